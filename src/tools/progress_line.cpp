// tools/progress_line.cpp: the bar, and when it is drawn.
#include "tools/progress_line.h"

#include <algorithm>
#include <unistd.h>

namespace {

constexpr int BarWidth = 30;
constexpr std::int64_t RedrawMicros = 100'000;

std::string Fixed(double v, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

}  // namespace

TProgressLine::TProgressLine(double total, TUnit unit, std::FILE* out, TClock& clock)
    : Total_(total), Unit_(unit), Out_(out), Clock_(clock), Terminal_(::isatty(::fileno(out)) == 1),
      Start_(clock.NowMicros()) {}

std::string TProgressLine::Text(double done, double total, TUnit unit, std::int64_t elapsedMicros) {
  // A total of zero or less counts as complete, which avoids the division; the clamp keeps both
  // repeat counts below from going negative.
  const double share = total > 0 ? std::clamp(done / total, 0.0, 1.0) : 1.0;
  // Rounds to the nearest cell: 12 of 41.5 gives 8.67, so 9 of 30 are filled.
  const int filled = int(share * BarWidth + 0.5);
  std::string line = "[" + std::string(std::size_t(filled), '#') + std::string(std::size_t(BarWidth - filled), '-') + "] ";
  if (unit == TUnit::Seconds) line += Fixed(done, 1) + " s of " + Fixed(total, 1) + " s";
  else line += Fixed(done, 0) + " of " + Fixed(total, 0) + " timbres";
  return line + ", " + Fixed(double(elapsedMicros) / 1e6, 1) + " s elapsed";
}

void TProgressLine::Update(double done) {
  if (!Terminal_ || Finished_) return;
  const std::int64_t now = Clock_.NowMicros();
  // An update that comes too soon is dropped, not queued, so the last one may never be drawn.
  if (now - Start_ < MomentMicros || (Shown_ && now - LastDraw_ < RedrawMicros)) return;
  LastDraw_ = now;
  Shown_ = true;
  // The erase code removes the tail of a longer earlier line.
  std::fprintf(Out_, "\r%s\x1b[K", Text(done, Total_, Unit_, now - Start_).c_str());
  std::fflush(Out_);
}

void TProgressLine::Finish() {
  // The destructor calls this again, and a second wipe could erase text printed since.
  if (Finished_) return;
  Finished_ = true;
  // Shown_ is set only on a terminal, so no escape codes reach a pipe or file.
  if (!Shown_) return;
  std::fputs("\r\x1b[K", Out_);
  std::fflush(Out_);
}

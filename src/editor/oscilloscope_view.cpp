// editor/oscilloscope_view.cpp: the trigger, the cycle and its picture.
#include "editor/oscilloscope_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/envelope.h"
#include "editor/test_note.h"
#include "fm/fm_tables.h"
#include "tv/draw_buffer.h"
#include "tv/view_host.h"

namespace {

constexpr TColorAttr TraceColor = 0x1A;   // light green on blue
constexpr TColorAttr TextColor = 0x1F;
constexpr TColorAttr LabelColor = 0x1E;

// The chip's own sample rate, whose clock the F-numbers count.
constexpr double ChipRate = 3579545.0 / 72;
// After the attacks, a few milliseconds more, so that the wave has settled.
constexpr double SettleMs = 5, LatestMs = 1000;

}  // namespace

double NotePeriodSamples(int note, int rate) {
  const std::uint8_t code = NoteCodeTable[std::size_t(std::clamp(note, 0, 127))];
  const int block = code >> 4;
  const double frequency = FNumberTable[code & 0x0F] * ChipRate / double(1 << (20 - block));
  return rate / frequency;
}

double ScopeTimeMs(const TTimbre& timbre, int note) {
  double risen = 0;
  for (TOperator op : {TOperator::Carrier, TOperator::Modulator}) {
    const double attack = EnvelopeOf(timbre, op, note).AttackMs;
    if (!std::isinf(attack)) risen = std::max(risen, attack);
  }
  return std::min(risen + SettleMs, LatestMs);
}

TOscilloscopeView::TOscilloscopeView(const TRect& bounds, TScopeSource source, const TSongInstrument& sound,
                                     int note, int velocity)
    : TView(bounds), Source_(std::move(source)), Sound_(sound), Note_(note), Velocity_(velocity) {
  Trace();
}

TOscilloscopeView::~TOscilloscopeView() {
  if (Timer_ != 0 && Timers_ != nullptr) Timers_->Kill(Timer_);
}

void TOscilloscopeView::SetTimbre(const TTimbre& timbre) {
  TSongInstrument sound;
  sound.Voices[0].Timbre = timbre;
  SetSound(sound);
}

void TOscilloscopeView::SetSound(const TSongInstrument& sound) {
  if (sound == Sound_) return;
  Sound_ = sound;
  Changed();
}

int TOscilloscopeView::PlayedNote() const {
  return std::clamp(int(Sound_.FixedNote.value_or(std::uint8_t(Note_))) + Sound_.Voices[0].NoteOffset, 0, 127);
}

void TOscilloscopeView::SetNote(int note, int velocity) {
  if (note == Note_ && velocity == Velocity_) return;
  Note_ = note;
  Velocity_ = velocity;
  Changed();
}

void TOscilloscopeView::Changed() {
  Pending_ = true;
  TViewHost* host = Host();
  if (host == nullptr) return Refresh();
  if (Timer_ != 0) return;
  Timers_ = &host->Timers();
  Timer_ = Timers_->Set(0, [this] {
    Timer_ = 0;   // a one-shot timer is gone once it has fired
    Refresh();
  });
}

void TOscilloscopeView::Refresh() {
  if (!Pending_) return;
  Pending_ = false;
  Trace();
  DrawView();
}

void TOscilloscopeView::Trace() {
  Cycle_.clear();
  if (!Source_) return;
  const int played = PlayedNote();
  const double period = NotePeriodSamples(played, ScopeRate);
  const int length = std::max(2, int(std::lround(period)));
  AtMs_ = ScopeTimeMs(Sound_.Voices[0].Timbre, played);
  const std::vector<std::int16_t> samples = Source_(Sound_, Note_, Velocity_, AtMs_, 2 * length + 2);
  // The trigger: where the wave first rises through the middle of its range within a
  // period (zero for a wave as much below as above it; a half sine's middle is above zero),
  // so that a cycle starts at the same phase however it changes; silence starts anywhere.
  std::size_t start = 0;
  if (samples.size() > std::size_t(length)) {
    const auto [low, high] = std::minmax_element(samples.begin(), samples.begin() + length);
    const int middle = (int(*low) + int(*high) + 1) / 2;
    for (std::size_t i = 1; *low != *high && i <= std::size_t(length); ++i)
      if (samples[i - 1] < middle && samples[i] >= middle) {
        start = i;
        break;
      }
  }
  if (samples.size() < start + std::size_t(length)) return;
  Cycle_.assign(samples.begin() + std::ptrdiff_t(start), samples.begin() + std::ptrdiff_t(start) + length);
  AtMs_ += start * 1000.0 / ScopeRate;
}

std::string TOscilloscopeView::Caption() const {
  if (!Source_) return "";
  int peak = 0;
  for (const std::int16_t s : Cycle_) peak = std::max(peak, std::abs(int(s)));
  char text[96];
  if (peak == 0) {
    std::snprintf(text, sizeof text, "One cycle of %s at %.0f ms: silent", NoteName(PlayedNote()).c_str(), AtMs_);
  } else {
    std::snprintf(text, sizeof text, "One cycle of %s at %.0f ms, velocity %d, peak %.0f dB of full scale",
                  NoteName(PlayedNote()).c_str(), AtMs_, Velocity_, 20 * std::log10(peak / 32767.0));
  }
  return text;
}

void TOscilloscopeView::Draw() {
  const int width = Size.X - LabelWidth;
  const int rows = TraceRows();
  const int dotRows = 4 * rows;
  const int dotColumns = 2 * std::max(0, width);
  int peak = 1;
  for (const std::int16_t s : Cycle_) peak = std::max(peak, std::abs(int(s)));
  // The dot row of a sample: the peak on the top row, minus the peak on the bottom one.
  const auto rowOf = [&](int sample) {
    return std::clamp(int(std::lround((peak - sample) * (dotRows - 1) / (2.0 * peak))), 0, dotRows - 1);
  };
  std::vector<std::uint8_t> dots(std::size_t(std::max(0, width * rows)), 0);
  const std::size_t n = Cycle_.size();
  int last = -1;   // the dot row where the previous column ended
  for (int x = 0; x < dotColumns && n > 0; ++x) {
    // The samples of this column's share of the cycle (the nearest one where the share
    // holds none), drawn from the highest to the lowest, joined to the previous column.
    std::size_t a = std::size_t(x) * n / std::size_t(dotColumns);
    std::size_t b = std::max(a + 1, std::size_t(x + 1) * n / std::size_t(dotColumns));
    b = std::min(b, n);
    int top = dotRows, bottom = -1;
    for (std::size_t i = a; i < b; ++i) {
      top = std::min(top, rowOf(Cycle_[i]));
      bottom = std::max(bottom, rowOf(Cycle_[i]));
    }
    if (last >= 0) {
      top = std::min(top, last);
      bottom = std::max(bottom, last);
    }
    last = rowOf(Cycle_[b - 1]);
    for (int r = top; r <= bottom; ++r)
      dots[std::size_t(r / 4 * width + x / 2)] |= BrailleDot(x % 2, r % 4);
  }
  TDrawBuffer b;
  for (int y = 0; y < rows; ++y) {
    b.MoveChar(0, ' ', TextColor, Size.X);
    if (y == rows / 2) b.MoveStr(0, "Osc", LabelColor);
    std::vector<TCell> cells(std::size_t(std::max(0, width)));
    for (int x = 0; x < width; ++x) cells[std::size_t(x)] = BrailleCell(dots[std::size_t(y * width + x)], TraceColor);
    b.MoveBuf(LabelWidth, cells.data(), width);
    WriteLine(0, y, Size.X, 1, b);
  }
  b.MoveChar(0, ' ', TextColor, Size.X);
  b.MoveStr(LabelWidth, Caption().substr(0, std::size_t(std::max(0, width))), TextColor);
  WriteLine(0, rows, Size.X, 1, b);
}

// editor/envelope_view.cpp: the graphs, the axis and the words.
#include "editor/envelope_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tv/draw_buffer.h"

namespace {

constexpr TColorAttr CarrierColor = 0x1E;    // yellow on blue
constexpr TColorAttr ModulatorColor = 0x1B;  // light cyan on blue
constexpr TColorAttr AxisColor = 0x17;
constexpr TColorAttr TextColor = 0x1F;

// The spans the axis can have: the first that holds the whole course.
constexpr double Spans[] = {100, 200, 300, 500, 1000, 2000, 3000, 5000, 10000, 20000, 30000, 60000};

// The longest the key is shown down, and the least: a note as long as the Note button's.
constexpr double MinKeyDownMs = 300, MaxKeyDownMs = 20000;

double Finite(double ms, double otherwise) { return std::isinf(ms) ? otherwise : ms; }

}  // namespace

TEnvelopeView::TEnvelopeView(const TRect& bounds, const TTimbre& timbre) : TView(bounds), Timbre_(timbre) {
  Measure();
}

void TEnvelopeView::SetTimbre(const TTimbre& timbre) {
  if (timbre == Timbre_) return;
  Timbre_ = timbre;
  Measure();
  DrawView();
}

void TEnvelopeView::SetNote(int note) {
  note = std::clamp(note, 0, 127);
  if (note == Note_) return;
  Note_ = note;
  Measure();
  DrawView();
}

void TEnvelopeView::Measure() {
  Carrier_ = EnvelopeOf(Timbre_, TOperator::Carrier, Note_);
  Modulator_ = EnvelopeOf(Timbre_, TOperator::Modulator, Note_);
  // The key stays down until both attacks and decays are over, and a quarter longer to
  // show the hold; then the slower release.
  double rise = 0, release = 0;
  for (const TEnvelopeShape* s : {&Carrier_, &Modulator_}) {
    rise = std::max(rise, Finite(s->AttackMs, 0) + Finite(s->DecayMs, 0));
    release = std::max(release, Finite(s->ReleaseMs, MaxKeyDownMs));
  }
  KeyOffMs_ = std::clamp(rise * 1.25, MinKeyDownMs, MaxKeyDownMs);
  const double total = KeyOffMs_ + release;
  SpanMs_ = Spans[std::size(Spans) - 1];
  for (double span : Spans) {
    if (span >= total) {
      SpanMs_ = span;
      break;
    }
  }
  KeyOffMs_ = std::min(KeyOffMs_, SpanMs_ * 0.75);
}

int TEnvelopeView::GraphRows() const {
  if (!ShowsDetails()) return std::max(1, (Size.Y - 1) / 2);
  return std::max(1, (Size.Y - 4) / 2);
}

std::string TEnvelopeView::BytesLine() const {
  std::string line = "Bytes:    ";
  char hex[4];
  for (std::uint8_t b : Timbre_.Bytes) {
    std::snprintf(hex, sizeof hex, " %02X", b);
    line += hex;
  }
  return line;
}

std::string TEnvelopeView::SummaryLine(bool carrier) const {
  return std::string(carrier ? "Carrier:   " : "Modulator: ") + EnvelopeSummary(carrier ? Carrier_ : Modulator_);
}

void TEnvelopeView::Draw() {
  const int width = Size.X - LabelWidth;
  const int rows = GraphRows();
  TDrawBuffer b;
  int y = 0;
  for (int op = 0; op < 2; ++op) {
    const TEnvelopeShape& shape = op == 0 ? Carrier_ : Modulator_;
    const TColorAttr color = op == 0 ? CarrierColor : ModulatorColor;
    // Eighths of the graph's height reached by each column.
    std::vector<int> eighths(std::size_t(std::max(0, width)));
    for (int x = 0; x < width; ++x) {
      const double ms = (x + 0.5) * SpanMs_ / width;
      const double db = EnvelopeLevelDb(shape, ms, KeyOffMs_);
      const double share = std::clamp((db + RangeDb) / RangeDb, 0.0, 1.0);
      eighths[std::size_t(x)] = int(std::lround(share * rows * 8));
    }
    for (int r = 0; r < rows; ++r, ++y) {
      b.MoveChar(0, ' ', TextColor, Size.X);
      if (r == rows - 1) b.MoveStr(0, op == 0 ? "Car" : "Mod", color);
      std::vector<TCell> cells(std::size_t(std::max(0, width)));
      const int below = (rows - 1 - r) * 8;   // eighths under this row
      for (int x = 0; x < width; ++x) cells[std::size_t(x)] = LowerEighths(eighths[std::size_t(x)] - below, color);
      b.MoveBuf(LabelWidth, cells.data(), width);
      WriteLine(0, y, Size.X, 1, b);
    }
  }
  // The axis: labelled in milliseconds every quarter of the span, with a triangle where the
  // key goes up. The triangle always shows: a label that would cover it, or stand right
  // against it, is left out (the key goes up at most three quarters along, so the last
  // label, with the unit, always stays).
  std::string axis(std::size_t(std::max(0, width)), char(0xC4));
  const int keyOff = int(KeyOffMs_ / SpanMs_ * width);
  const bool keyOffShown = keyOff >= 0 && keyOff < width;
  for (int mark = 0; mark <= 4; ++mark) {
    char label[16];
    std::snprintf(label, sizeof label, "%.0f", SpanMs_ * mark / 4);
    const std::string text = mark == 4 ? std::string(label) + " ms" : label;
    int x = mark * width / 4;
    if (mark == 4) x = width - int(text.size());
    else if (mark > 0) x -= int(text.size()) / 2;
    if (keyOffShown && keyOff >= x - 1 && keyOff <= x + int(text.size())) continue;
    for (std::size_t i = 0; i < text.size() && x + int(i) < width; ++i)
      if (x + int(i) >= 0) axis[std::size_t(x) + i] = text[i];
  }
  if (keyOffShown) axis[std::size_t(keyOff)] = char(0x1E);
  b.MoveChar(0, ' ', AxisColor, Size.X);
  b.MoveStr(LabelWidth, axis, AxisColor);
  WriteLine(0, y++, Size.X, 1, b);
  if (!ShowsDetails()) return;
  for (const std::string& line : {BytesLine(), SummaryLine(true), SummaryLine(false)}) {
    b.MoveChar(0, ' ', TextColor, Size.X);
    b.MoveStr(0, line.substr(0, std::size_t(Size.X)), TextColor);
    WriteLine(0, y++, Size.X, 1, b);
  }
  b.MoveChar(0, ' ', TextColor, Size.X);
  while (y < Size.Y) WriteLine(0, y++, Size.X, 1, b);
}

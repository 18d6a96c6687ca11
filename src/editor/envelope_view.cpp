// editor/envelope_view.cpp: the graphs, the axis and the words.
#include "editor/envelope_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tv/draw_buffer.h"

namespace {

constexpr TColorAttr CarrierColor = 0x1E;    // yellow on blue
constexpr TColorAttr ModulatorColor = 0x1B;  // light cyan on blue
constexpr TColorAttr AxisColor = 0x17;
constexpr TColorAttr TextColor = 0x1F;

// The longest the key is shown down, and the least: a note as long as the Note button's.
constexpr double MinKeyDownMs = 300, MaxKeyDownMs = 20000;

// Where the axis may begin: a decade from 0.1 ms to 100 ms. It spans three decades at
// least, so that a course of a few milliseconds is not spread over the whole width.
constexpr double EarliestMs = 0.1, LatestStartMs = 100;
constexpr double LeastDecades = 3;

double Finite(double ms, double otherwise) { return std::isinf(ms) ? otherwise : ms; }

// The first of 1, 2 and 5 times a power of ten that is at least `ms`.
double RoundUp(double ms) {
  const double decade = std::pow(10.0, std::floor(std::log10(ms)));
  for (double step : {1.0, 2.0, 5.0, 10.0})
    if (decade * step >= ms * (1 - 1e-9)) return decade * step;
  return decade * 10;
}

// A decade's label: "0.1 ms", "10 ms", "1 s".
std::string DecadeText(double ms) {
  char text[16];
  if (ms < 1) std::snprintf(text, sizeof text, "%g ms", ms);
  else if (ms < 1000) std::snprintf(text, sizeof text, "%.0f ms", ms);
  else std::snprintf(text, sizeof text, "%.0f s", ms / 1000);
  return text;
}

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
  // From a decade before the quicker attack rises to where the slower release ends.
  double quicker = NeverMs;
  for (const TEnvelopeShape* s : {&Carrier_, &Modulator_}) quicker = std::min(quicker, s->AttackMs);
  const double start = std::isinf(quicker) || quicker <= 0 ? EarliestMs : quicker / 10;
  FirstMs_ = std::clamp(std::pow(10.0, std::floor(std::log10(start) + 1e-9)), EarliestMs, LatestStartMs);
  LastMs_ = std::max(RoundUp(KeyOffMs_ + std::max(release, 1.0)), FirstMs_ * std::pow(10.0, LeastDecades));
}

double TEnvelopeView::TimeAt(double column) const {
  return FirstMs_ * std::pow(LastMs_ / FirstMs_, column / std::max(1, AxisWidth()));
}

int TEnvelopeView::ColumnOf(double ms) const {
  if (ms <= FirstMs_) return 0;
  return int(std::floor(AxisWidth() * std::log(ms / FirstMs_) / std::log(LastMs_ / FirstMs_) + 1e-9));
}

std::vector<TEnvelopeView::TAxisLabel> TEnvelopeView::AxisLabels() const {
  const int width = AxisWidth();
  std::vector<TAxisLabel> labels;
  for (double decade = FirstMs_; decade <= LastMs_ * (1 + 1e-9); decade *= 10) {
    TAxisLabel label{DecadeText(decade), 0};
    const int length = int(label.Text.size());
    // Centred on its decade's column; the first from the axis's start.
    label.X = decade == FirstMs_ ? 0 : std::clamp(ColumnOf(decade) - length / 2, 0, std::max(0, width - length));
    labels.push_back(std::move(label));
  }
  // A label that would cover the key-up's triangle, or stand right against it, moves to the
  // nearer side where it keeps a blank from the triangle and from its neighbours.
  const int keyOff = ColumnOf(KeyOffMs_);
  if (keyOff < 0 || keyOff >= width) return labels;
  const auto clear = [&](std::size_t i, int x) {
    const int length = int(labels[i].Text.size());
    if (x < 0 || x + length > width || (x <= keyOff + 1 && x + length >= keyOff)) return false;
    for (std::size_t j = 0; j < labels.size(); ++j)
      if (j != i && x <= labels[j].X + int(labels[j].Text.size()) && labels[j].X <= x + length) return false;
    return true;
  };
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (clear(i, labels[i].X)) continue;
    const int length = int(labels[i].Text.size());
    const int left = keyOff - 1 - length, right = keyOff + 2;
    const bool leftFirst = labels[i].X - left <= right - labels[i].X;
    for (const int x : leftFirst ? std::array{left, right} : std::array{right, left})
      if (clear(i, x)) {
        labels[i].X = x;
        break;
      }
  }
  return labels;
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
      const double ms = TimeAt(x + 0.5);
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
  // The axis: its decades' labels, and the triangle where the key goes up.
  std::string axis(std::size_t(std::max(0, width)), char(0xC4));
  for (const TAxisLabel& label : AxisLabels())
    for (std::size_t i = 0; i < label.Text.size(); ++i)
      if (label.X + int(i) >= 0 && label.X + int(i) < width) axis[std::size_t(label.X) + i] = label.Text[i];
  if (const int keyOff = ColumnOf(KeyOffMs_); keyOff >= 0 && keyOff < width) axis[std::size_t(keyOff)] = char(0x1E);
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

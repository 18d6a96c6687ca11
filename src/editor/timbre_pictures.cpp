// editor/timbre_pictures.cpp: the waveforms in braille and the routing in words.
#include "editor/timbre_pictures.h"

#include <cmath>
#include <numbers>

#include "tv/draw_buffer.h"

// Turns a timbre's wave select and connection into one-row text pictures. WaveDots samples
// WaveValue across one cycle and packs the results into braille cells, which TWavePicture draws;
// TRoutingView draws the string from RoutingText. Each view keeps only the number it shows, and
// its SetTimbre redraws when that number changes.
double WaveValue(int wave, double phase) {
  // Wraps any phase into one cycle, negative ones too: -0.25 becomes 0.75.
  phase -= std::floor(phase);
  const double sine = std::sin(2 * std::numbers::pi * phase);
  switch (wave & 3) {
    case 1: return phase < 0.5 ? sine : 0;            // half sine: the negative half silent
    case 2: return std::fabs(sine);                     // absolute sine: both halves up
    case 3: return std::fmod(phase, 0.5) < 0.25 ? std::fabs(sine) : 0;   // quarter sine, twice
    default: return sine;
  }
}

std::array<std::uint8_t, WavePictureCells> WaveDots(int wave) {
  std::array<std::uint8_t, WavePictureCells> cells{};
  constexpr int columns = 2 * WavePictureCells;
  for (int x = 0; x < columns; ++x) {
    // Eight columns sample at 1/16, 3/16 and so on, so none falls on a zero crossing. For wave 0,
    // column 0 gives about 0.38 (one dot) and column 1 about 0.92 (two).
    const double v = WaveValue(wave, (x + 0.5) / columns);
    std::uint8_t& dots = cells[std::size_t(x / 2)];
    // A level too small to show is left blank, so a silent part reads as the zero line's gap.
    if (v > 1e-9) dots |= BrailleDot(x % 2, 1);
    if (v > 0.5) dots |= BrailleDot(x % 2, 0);
    if (v < -1e-9) dots |= BrailleDot(x % 2, 2);
    if (v < -0.5) dots |= BrailleDot(x % 2, 3);
  }
  return cells;
}

// The literals are split because a hex escape takes every hex digit after it: unsplit, the C and a
// of Car would join \x1A.
std::string RoutingText(int connection) { return connection == 0 ? "Mod\x1A" "Car\x1A" "Out" : "Mod+Car\x1A" "Out"; }

TWavePicture::TWavePicture(const TRect& bounds, TOperator op, const TTimbre& timbre)
    : TView(bounds), Operator_(op), Wave_(timbre.WaveSelect(op)) {}

void TWavePicture::SetTimbre(const TTimbre& timbre) {
  const int wave = timbre.WaveSelect(Operator_);
  // An edit that leaves this operator's waveform alone costs no redraw.
  if (wave == Wave_) return;
  Wave_ = wave;
  DrawView();
}

void TWavePicture::Draw() {
  const TColorAttr color = GetColor(TColorRole::StaticText);
  TDrawBuffer b;
  b.MoveChar(0, ' ', color, Size.X);
  const auto dots = WaveDots(Wave_);
  std::array<TCell, WavePictureCells> cells{};
  for (int i = 0; i < WavePictureCells; ++i) cells[std::size_t(i)] = BrailleCell(dots[std::size_t(i)], color);
  // A view narrower than the picture shows only its first cells; a wider one keeps the blanks set
  // above.
  b.MoveBuf(0, cells.data(), std::min(Size.X, WavePictureCells));
  WriteLine(0, 0, Size.X, 1, b);
}

TRoutingView::TRoutingView(const TRect& bounds, const TTimbre& timbre)
    : TView(bounds), Connection_(timbre.Connection()) {}

void TRoutingView::SetTimbre(const TTimbre& timbre) {
  if (timbre.Connection() == Connection_) return;
  Connection_ = timbre.Connection();
  DrawView();
}

void TRoutingView::Draw() {
  const TColorAttr color = GetColor(TColorRole::StaticText);
  TDrawBuffer b;
  b.MoveChar(0, ' ', color, Size.X);
  b.MoveStr(0, RoutingText(Connection_), color);
  WriteLine(0, 0, Size.X, 1, b);
}

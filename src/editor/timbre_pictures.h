// editor/timbre_pictures.h: small pictures of the timbre under edit, beside its fields.
//
// TWavePicture shows one cycle of an operator's waveform in WavePictureCells braille
// cells, under its WaveForm field: the chip's sine, half sine, absolute sine and quarter
// sine (wave select 0-3). TRoutingView shows, under the connection, where the operators
// go: the modulator into the carrier and the carrier out (FM), or both out (AddSyn). Both
// follow every change of the timbre (SetTimbre) and draw in the dialog's text colours.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "bank/timbre.h"
#include "tv/view.h"

inline constexpr int WavePictureCells = 4;

// The chip's waveform `wave` (0-3) at `phase` of its cycle (0 to 1), from -1 to 1.
double WaveValue(int wave, double phase);
// The braille dots of one cycle of `wave`, two dot columns a cell: each column sampled at
// its middle and filled from the zero line, which lies between the second and the third of
// the four dot rows, one dot for any level and two above half of full.
std::array<std::uint8_t, WavePictureCells> WaveDots(int wave);
// "Mod→Car→Out" for FM (connection 0), "Mod+Car→Out" for AddSyn (1), in CP437.
std::string RoutingText(int connection);

class TWavePicture : public TView {
 public:
  TWavePicture(const TRect& bounds, TOperator op, const TTimbre& timbre);
  void SetTimbre(const TTimbre& timbre);
  int Wave() const { return Wave_; }
  void Draw() override;

 private:
  TOperator Operator_;
  int Wave_ = 0;
};

class TRoutingView : public TView {
 public:
  TRoutingView(const TRect& bounds, const TTimbre& timbre);
  void SetTimbre(const TTimbre& timbre);
  void Draw() override;

 private:
  int Connection_ = 0;
};

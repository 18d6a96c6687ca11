// bank/timbre.h: one FM instrument, the 16 bytes that an IBK bank stores for it.
//
// Bytes 0-10 are OPL2 register images in the chip's own bit layout, each modulator byte
// followed by its carrier byte; the sound code writes them to the chip unchanged. Bytes
// 11-15 mean nothing to this program but are kept: other programs keep percussion and
// transposition data there. The editor's view of the fields is in timbre_fields.h.
#pragma once

#include <array>
#include <cstdint>

enum class TOperator { Modulator = 0, Carrier = 1 };

// Register map (byte: bits, chip register that receives the byte)
//
//   0/1   ModChar/CarChar            x------- tremolo (AM)          0x20 + operator
//                                    -x------ vibrato (VIB)
//                                    --x----- sustaining envelope (EG type)
//                                    ---x---- envelope scaling with pitch (KSR)
//                                    ----xxxx frequency multiplier (MULT)
//   2/3   ModScaleLevel/CarScale...  xx------ key scale level (KSL)  0x40 + operator
//                                    --xxxxxx total level (TL), 0 loudest, 63 softest
//   4/5   ModAttackDecay/Car...      xxxx---- attack rate (AR)      0x60 + operator
//                                    ----xxxx decay rate (DR)
//   6/7   ModSustainRelease/Car...   xxxx---- sustain level (SL)    0x80 + operator
//                                    ----xxxx release rate (RR)
//   8/9   ModWaveSelect/CarWave...   ------xx waveform (WS)         0xE0 + operator
//                                    xxxxxx-- unused, kept
//   10    FeedbackConnection         ----xxx- modulator feedback (FB) 0xC0 + voice
//                                    -------x connection (CON): 0 FM, 1 additive
//                                    xxxx---- unused, kept
//   11-15 Reserved                   never written to the chip
struct TTimbre {
  static constexpr int ModChar = 0, CarChar = 1;
  static constexpr int ModScaleLevel = 2, CarScaleLevel = 3;
  static constexpr int ModAttackDecay = 4, CarAttackDecay = 5;
  static constexpr int ModSustainRelease = 6, CarSustainRelease = 7;
  static constexpr int ModWaveSelect = 8, CarWaveSelect = 9;
  static constexpr int FeedbackConnection = 10;
  static constexpr int Reserved = 11, ReservedCount = 5;

  std::array<std::uint8_t, 16> Bytes{};   // register images in file order

  bool operator==(const TTimbre&) const = default;

  // Fields, as the chip names them
  constexpr int Tremolo(TOperator op) const { return Get(Char(op), 7, 1); }
  constexpr int Vibrato(TOperator op) const { return Get(Char(op), 6, 1); }
  constexpr int SustainingEnvelope(TOperator op) const { return Get(Char(op), 5, 1); }
  constexpr int KeyScaleRate(TOperator op) const { return Get(Char(op), 4, 1); }
  constexpr int Multiplier(TOperator op) const { return Get(Char(op), 0, 0x0F); }
  constexpr int KeyScaleLevel(TOperator op) const { return Get(ModScaleLevel + Of(op), 6, 3); }
  constexpr int TotalLevel(TOperator op) const { return Get(ModScaleLevel + Of(op), 0, 0x3F); }
  constexpr int AttackRate(TOperator op) const { return Get(ModAttackDecay + Of(op), 4, 0x0F); }
  constexpr int DecayRate(TOperator op) const { return Get(ModAttackDecay + Of(op), 0, 0x0F); }
  constexpr int SustainLevel(TOperator op) const { return Get(ModSustainRelease + Of(op), 4, 0x0F); }
  constexpr int ReleaseRate(TOperator op) const { return Get(ModSustainRelease + Of(op), 0, 0x0F); }
  constexpr int WaveSelect(TOperator op) const { return Get(ModWaveSelect + Of(op), 0, 3); }
  constexpr int Feedback() const { return Get(FeedbackConnection, 1, 7); }
  constexpr int Connection() const { return Get(FeedbackConnection, 0, 1); }

  // Setters: the value is cut to the field's width; the byte's other bits stay.
  constexpr void SetTremolo(TOperator op, int v) { Set(Char(op), 7, 1, v); }
  constexpr void SetVibrato(TOperator op, int v) { Set(Char(op), 6, 1, v); }
  constexpr void SetSustainingEnvelope(TOperator op, int v) { Set(Char(op), 5, 1, v); }
  constexpr void SetKeyScaleRate(TOperator op, int v) { Set(Char(op), 4, 1, v); }
  constexpr void SetMultiplier(TOperator op, int v) { Set(Char(op), 0, 0x0F, v); }
  constexpr void SetKeyScaleLevel(TOperator op, int v) { Set(ModScaleLevel + Of(op), 6, 3, v); }
  constexpr void SetTotalLevel(TOperator op, int v) { Set(ModScaleLevel + Of(op), 0, 0x3F, v); }
  constexpr void SetAttackRate(TOperator op, int v) { Set(ModAttackDecay + Of(op), 4, 0x0F, v); }
  constexpr void SetDecayRate(TOperator op, int v) { Set(ModAttackDecay + Of(op), 0, 0x0F, v); }
  constexpr void SetSustainLevel(TOperator op, int v) { Set(ModSustainRelease + Of(op), 4, 0x0F, v); }
  constexpr void SetReleaseRate(TOperator op, int v) { Set(ModSustainRelease + Of(op), 0, 0x0F, v); }
  constexpr void SetWaveSelect(TOperator op, int v) { Set(ModWaveSelect + Of(op), 0, 3, v); }
  constexpr void SetFeedback(int v) { Set(FeedbackConnection, 1, 7, v); }
  constexpr void SetConnection(int v) { Set(FeedbackConnection, 0, 1, v); }

 private:
  static constexpr int Of(TOperator op) { return op == TOperator::Carrier ? 1 : 0; }
  static constexpr int Char(TOperator op) { return ModChar + Of(op); }
  constexpr int Get(int byte, int shift, int mask) const { return (Bytes[byte] >> shift) & mask; }
  constexpr void Set(int byte, int shift, int mask, int value) {
    Bytes[byte] = std::uint8_t((Bytes[byte] & ~(mask << shift)) | ((value & mask) << shift));
  }
};
static_assert(sizeof(TTimbre) == 16);

// Fills every slot of a new bank; also the instrument of the About box's fanfare, and the
// one the FM unit sounds before it is told another.
inline constexpr TTimbre DefaultTimbre{{0x21, 0x11, 0x11, 0x00, 0xA3, 0xC4, 0x43, 0x22, 0x02, 0x00, 0x0D, 0x00,
                                        0x00, 0x00, 0x00, 0x00}};

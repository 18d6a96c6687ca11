// bank/timbre.h: one FM instrument, the 16 bytes that an IBK bank stores for it.
//
// Bytes 0-10 are OPL2 register images in the chip's own bit layout, each modulator byte
// followed by its carrier byte; the sound code writes them to the chip unchanged. Bytes
// 11-15 mean nothing to this program but are kept: other programs keep percussion and
// transposition data there. The fields are the rows of one table, TTimbre::Fields, below
// the register map; the editor's values of them are in timbre_fields.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "bank/field_table.h"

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
 private:
  // Short names for the field table's columns.
  static constexpr TOperator Car = TOperator::Carrier, Mod = TOperator::Modulator;
  static constexpr TFieldShow Number = TFieldShow::Number, CheckBox = TFieldShow::CheckBox, Radio = TFieldShow::Radio;

 public:
  static constexpr int ModChar = 0, CarChar = 1;
  static constexpr int ModScaleLevel = 2, CarScaleLevel = 3;
  static constexpr int ModAttackDecay = 4, CarAttackDecay = 5;
  static constexpr int ModSustainRelease = 6, CarSustainRelease = 7;
  static constexpr int ModWaveSelect = 8, CarWaveSelect = 9;
  static constexpr int FeedbackConnection = 10;
  static constexpr int Reserved = 11, ReservedCount = 5;

  std::array<std::uint8_t, 16> Bytes{};   // register images in file order

  bool operator==(const TTimbre&) const = default;

  // The fields as the editor shows them, one row each, in the editor's order: the
  // carrier's, the modulator's, then the voice's (bank/field_table.h says what a row
  // holds). The accessors below, packing (bank/timbre_fields.h), the EDIT TIMBRE dialog's
  // controls, the tools' text and the envelope view all read this table. "Envelope Scale"
  // is the chip's envelope scaling with pitch (KSR), "Sustain Sound" its sustaining
  // envelope (EG type). The dialog names the connection by its items alone.
  static constexpr TField Fields[] = {
      // name, operator, byte, first bit, width, min, max, shown as, coding, items
      {"Attack",         Car, CarAttackDecay,     4, 4, 0, 15, Number},
      {"Decay",          Car, CarAttackDecay,     0, 4, 0, 15, Number},
      {"Sustain",        Car, CarSustainRelease,  4, 4, 0, 15, Number},
      {"Release",        Car, CarSustainRelease,  0, 4, 0, 15, Number},
      {"Envelope Scale", Car, CarChar,            4, 1, 0, 1,  CheckBox},
      {"Sustain Sound",  Car, CarChar,            5, 1, 0, 1,  CheckBox},
      {"FreqMult",       Car, CarChar,            0, 4, 0, 15, Number},
      {"OutLevel",       Car, CarScaleLevel,      0, 6, 0, 63, Number, TFieldCoding::Inverted},
      {"KSL",            Car, CarScaleLevel,      6, 2, 0, 3,  Number},
      {"WaveForm",       Car, CarWaveSelect,      0, 2, 0, 3,  Number},
      {"Vibrato",        Car, CarChar,            6, 1, 0, 1,  CheckBox},
      {"Tremolo",        Car, CarChar,            7, 1, 0, 1,  CheckBox},
      {"Attack",         Mod, ModAttackDecay,     4, 4, 0, 15, Number},
      {"Decay",          Mod, ModAttackDecay,     0, 4, 0, 15, Number},
      {"Sustain",        Mod, ModSustainRelease,  4, 4, 0, 15, Number},
      {"Release",        Mod, ModSustainRelease,  0, 4, 0, 15, Number},
      {"Envelope Scale", Mod, ModChar,            4, 1, 0, 1,  CheckBox},
      {"Sustain Sound",  Mod, ModChar,            5, 1, 0, 1,  CheckBox},
      {"FreqMult",       Mod, ModChar,            0, 4, 0, 15, Number},
      {"OutLevel",       Mod, ModScaleLevel,      0, 6, 0, 63, Number, TFieldCoding::Inverted},
      {"KSL",            Mod, ModScaleLevel,      6, 2, 0, 3,  Number},
      {"WaveForm",       Mod, ModWaveSelect,      0, 2, 0, 3,  Number},
      {"Vibrato",        Mod, ModChar,            6, 1, 0, 1,  CheckBox},
      {"Tremolo",        Mod, ModChar,            7, 1, 0, 1,  CheckBox},
      {"FB",             {},  FeedbackConnection, 1, 3, 0, 7,  Number},
      {"connection",     {},  FeedbackConnection, 0, 1, 0, 1,  Radio, TFieldCoding::Plain, {"FM", "AddSyn"}},
  };

  // A row by its name and operator (none: the voice's); a name the table lacks does not
  // compile.
  static consteval std::size_t Field(std::string_view name, std::optional<TOperator> op = std::nullopt) {
    return FieldRow(Fields, name, op);
  }
  // The rows of an operator's field, indexed by TOperator: the modulator's, the carrier's.
  using TOperatorRows = std::array<std::size_t, 2>;
  static consteval TOperatorRows OperatorRows(std::string_view name) {
    return {Field(name, TOperator::Modulator), Field(name, TOperator::Carrier)};
  }

  // Fields, as the chip names them: the bits as stored (TotalLevel is not inverted).
  constexpr int Tremolo(TOperator op) const { return Get(OperatorRows("Tremolo"), op); }
  constexpr int Vibrato(TOperator op) const { return Get(OperatorRows("Vibrato"), op); }
  constexpr int SustainingEnvelope(TOperator op) const { return Get(OperatorRows("Sustain Sound"), op); }
  constexpr int KeyScaleRate(TOperator op) const { return Get(OperatorRows("Envelope Scale"), op); }
  constexpr int Multiplier(TOperator op) const { return Get(OperatorRows("FreqMult"), op); }
  constexpr int KeyScaleLevel(TOperator op) const { return Get(OperatorRows("KSL"), op); }
  constexpr int TotalLevel(TOperator op) const { return Get(OperatorRows("OutLevel"), op); }
  constexpr int AttackRate(TOperator op) const { return Get(OperatorRows("Attack"), op); }
  constexpr int DecayRate(TOperator op) const { return Get(OperatorRows("Decay"), op); }
  constexpr int SustainLevel(TOperator op) const { return Get(OperatorRows("Sustain"), op); }
  constexpr int ReleaseRate(TOperator op) const { return Get(OperatorRows("Release"), op); }
  constexpr int WaveSelect(TOperator op) const { return Get(OperatorRows("WaveForm"), op); }
  constexpr int Feedback() const { return int(Fields[Field("FB")].Stored(Bytes)); }
  constexpr int Connection() const { return int(Fields[Field("connection")].Stored(Bytes)); }

  // Setters: the value is cut to the field's width; the byte's other bits stay.
  constexpr void SetTremolo(TOperator op, int v) { Set(OperatorRows("Tremolo"), op, v); }
  constexpr void SetVibrato(TOperator op, int v) { Set(OperatorRows("Vibrato"), op, v); }
  constexpr void SetSustainingEnvelope(TOperator op, int v) { Set(OperatorRows("Sustain Sound"), op, v); }
  constexpr void SetKeyScaleRate(TOperator op, int v) { Set(OperatorRows("Envelope Scale"), op, v); }
  constexpr void SetMultiplier(TOperator op, int v) { Set(OperatorRows("FreqMult"), op, v); }
  constexpr void SetKeyScaleLevel(TOperator op, int v) { Set(OperatorRows("KSL"), op, v); }
  constexpr void SetTotalLevel(TOperator op, int v) { Set(OperatorRows("OutLevel"), op, v); }
  constexpr void SetAttackRate(TOperator op, int v) { Set(OperatorRows("Attack"), op, v); }
  constexpr void SetDecayRate(TOperator op, int v) { Set(OperatorRows("Decay"), op, v); }
  constexpr void SetSustainLevel(TOperator op, int v) { Set(OperatorRows("Sustain"), op, v); }
  constexpr void SetReleaseRate(TOperator op, int v) { Set(OperatorRows("Release"), op, v); }
  constexpr void SetWaveSelect(TOperator op, int v) { Set(OperatorRows("WaveForm"), op, v); }
  constexpr void SetFeedback(int v) { Fields[Field("FB")].SetStored(Bytes, std::uint32_t(v)); }
  constexpr void SetConnection(int v) { Fields[Field("connection")].SetStored(Bytes, std::uint32_t(v)); }

 private:
  constexpr int Get(const TOperatorRows& rows, TOperator op) const {
    return int(Fields[rows[std::size_t(op)]].Stored(Bytes));
  }
  constexpr void Set(const TOperatorRows& rows, TOperator op, int value) {
    Fields[rows[std::size_t(op)]].SetStored(Bytes, std::uint32_t(value));
  }
};
static_assert(sizeof(TTimbre) == 16);
static_assert(FieldsFit(TTimbre::Fields, sizeof(TTimbre::Bytes)));

// Fills every slot of a new bank; also the instrument of the About box's fanfare, and the
// one the FM unit sounds before it is told another.
inline constexpr TTimbre DefaultTimbre{{0x21, 0x11, 0x11, 0x00, 0xA3, 0xC4, 0x43, 0x22, 0x02, 0x00, 0x0D, 0x00,
                                        0x00, 0x00, 0x00, 0x00}};

// bank/instrument_fields.h: what an OP2 or WOPL instrument has beyond its first voice, as
// the rows of a field table.
//
// Whether its second voice sounds ("Double Voice"), each voice's note offset (semitones
// added to the key), the second voice's fine tune (in 1/64 of a semitone, as both formats
// count it), and the fixed note that every key plays while "Fixed Pitch" is on (a drum). The
// second voice's own registers are a timbre (TTimbre::Fields); a four-operator WOPL
// instrument has no fields here beyond these, and is edited and heard as its first pair.
//
// TInstrumentExtras lays these out as a record of bytes, so that the table (field_table.h)
// names, ranges, shows and packs them as it does a timbre's fields; Of and ApplyTo move
// them between the record and an instrument, every other part of which stays as it was.
#pragma once

#include <array>
#include <cstdint>

#include "bank/field_table.h"
#include "bank/opl_bank.h"

struct TInstrumentExtras {
 private:
  static constexpr TFieldShow Number = TFieldShow::Number, CheckBox = TFieldShow::CheckBox;
  static constexpr TFieldCoding Signed = TFieldCoding::Signed;

 public:
  // Byte 0: the two flags; 1: the fixed note; 2-3, 4-5: the voices' note offsets (low byte
  // first); 6: the fine tune.
  std::array<std::uint8_t, 7> Bytes{};

  static constexpr TField Fields[] = {
      // name, operator, byte, first bit, width, min, max, shown as, coding
      {"Double Voice",        {}, 0, 0, 1,  0,    1,   CheckBox},
      {"Fixed Pitch",         {}, 0, 1, 1,  0,    1,   CheckBox},
      {"Fixed Note",          {}, 1, 0, 8,  0,    127, Number},
      {"Voice 1 Note Offset", {}, 2, 0, 16, -128, 127, Number, Signed},
      {"Voice 2 Note Offset", {}, 4, 0, 16, -128, 127, Number, Signed},
      {"Voice 2 Fine Tune",   {}, 6, 0, 8,  -128, 127, Number, Signed},
  };
  static consteval std::size_t Field(std::string_view name) { return FieldRow(Fields, name); }

  // The record of `instrument`; and `instrument` with the record's fields put in.
  static TInstrumentExtras Of(const TOplInstrument& instrument) {
    TInstrumentExtras e;
    Fields[Field("Double Voice")].SetStored(e.Bytes, instrument.DoubleVoice ? 1 : 0);
    Fields[Field("Fixed Pitch")].SetStored(e.Bytes, instrument.FixedPitch ? 1 : 0);
    Fields[Field("Fixed Note")].SetStored(e.Bytes, instrument.FixedNote);
    Fields[Field("Voice 1 Note Offset")].SetStored(e.Bytes, std::uint16_t(instrument.Voices[0].NoteOffset));
    Fields[Field("Voice 2 Note Offset")].SetStored(e.Bytes, std::uint16_t(instrument.Voices[1].NoteOffset));
    Fields[Field("Voice 2 Fine Tune")].SetStored(e.Bytes, std::uint8_t(instrument.SecondVoiceDetune));
    return e;
  }
  void ApplyTo(TOplInstrument& instrument) const {
    instrument.DoubleVoice = Fields[Field("Double Voice")].Stored(Bytes) != 0;
    instrument.FixedPitch = Fields[Field("Fixed Pitch")].Stored(Bytes) != 0;
    instrument.FixedNote = std::uint8_t(Fields[Field("Fixed Note")].Stored(Bytes));
    instrument.Voices[0].NoteOffset = std::int16_t(Fields[Field("Voice 1 Note Offset")].Stored(Bytes));
    instrument.Voices[1].NoteOffset = std::int16_t(Fields[Field("Voice 2 Note Offset")].Stored(Bytes));
    instrument.SecondVoiceDetune = std::int8_t(Fields[Field("Voice 2 Fine Tune")].Stored(Bytes));
  }
};
static_assert(FieldsFit(TInstrumentExtras::Fields, sizeof(TInstrumentExtras::Bytes)));

using TInstrumentValues = TFieldValues<TInstrumentExtras>;

// The cents the fine tune moves the second voice by: 1/64 of a semitone a step.
constexpr int FineTuneCents(int fineTune) { return fineTune * 100 / 64; }

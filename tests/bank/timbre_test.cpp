#include "bank/timbre_fields.h"

#include <gtest/gtest.h>

#include "bank/bank.h"

namespace {

TTimbre Bytes(std::array<std::uint8_t, 16> bytes) { return TTimbre{bytes}; }

TEST(DefaultTimbre, UnpacksToTheEditorsValuesAndPacksBack) {
  TTimbreFields expected;
  expected.Modulator = {.Attack = 10, .Decay = 3, .Sustain = 4, .Release = 3, .FreqMult = 1,
                        .OutLevel = 46, .KSL = 0, .WaveForm = 2, .EnvelopeScale = false,
                        .SustainSound = true, .Vibrato = false, .Tremolo = false};
  expected.Carrier = {.Attack = 12, .Decay = 4, .Sustain = 2, .Release = 2, .FreqMult = 1,
                      .OutLevel = 63, .KSL = 0, .WaveForm = 0, .EnvelopeScale = true,
                      .SustainSound = false, .Vibrato = false, .Tremolo = false};
  expected.Feedback = 6;
  expected.Connection = 1;
  EXPECT_EQ(UnpackTimbre(DefaultTimbre), expected);
  // Every byte is rebuilt from the fields: packing onto zeros gives the same 16 bytes.
  EXPECT_EQ(PackTimbre(expected, TTimbre{}), DefaultTimbre);
  EXPECT_EQ(PackTimbre(expected, DefaultTimbre), DefaultTimbre);
}

TEST(TimbreFields, LevelsAndFeedbackConnection) {
  struct Case {
    std::uint8_t ScaleLevel;
    std::uint16_t OutLevel, KSL;
  };
  for (const Case c : {Case{0x3F, 0, 0}, Case{0x00, 63, 0}, Case{0xC0, 63, 3}, Case{0x7F, 0, 1},
                       Case{0x91, 46, 2}}) {
    SCOPED_TRACE(int(c.ScaleLevel));
    TTimbre t{};
    t.Bytes[TTimbre::ModScaleLevel] = c.ScaleLevel;
    t.Bytes[TTimbre::CarScaleLevel] = c.ScaleLevel;
    const TTimbreFields f = UnpackTimbre(t);
    EXPECT_EQ(f.Modulator.OutLevel, c.OutLevel);
    EXPECT_EQ(f.Modulator.KSL, c.KSL);
    EXPECT_EQ(f.Carrier.OutLevel, c.OutLevel);
    EXPECT_EQ(PackTimbre(f, TTimbre{}), t);
  }
  TTimbre t{};
  t.Bytes[TTimbre::FeedbackConnection] = 0x0D;
  EXPECT_EQ(UnpackTimbre(t).Feedback, 6);
  EXPECT_EQ(UnpackTimbre(t).Connection, 1);
  TTimbreFields f{};
  f.Feedback = 7;
  f.Connection = 0;
  EXPECT_EQ(PackTimbre(f, TTimbre{}).Bytes[TTimbre::FeedbackConnection], 0x0E);
}

TEST(TimbreFields, CheckBoxesMeanWhatTheirLabelsSay) {
  // One characteristic byte per bit: which box or field it shows in.
  struct Case {
    std::uint8_t Char;
    std::uint16_t EnvelopeBoxes, ModulationBoxes, FreqMult;
  };
  const Case cases[] = {
      {0x10, 0b01, 0, 0},   // KSR: "Envelope Scale"
      {0x20, 0b10, 0, 0},   // EG type, the sustaining envelope: "Sustain Sound"
      {0x40, 0, 0b01, 0},   // "Vibrato"
      {0x80, 0, 0b10, 0},   // "Tremolo"
      {0x0F, 0, 0, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Char));
    for (TOperator op : {TOperator::Modulator, TOperator::Carrier}) {
      TTimbre t{};
      t.Bytes[op == TOperator::Carrier ? TTimbre::CarChar : TTimbre::ModChar] = c.Char;
      const TTimbreFields f = UnpackTimbre(t);
      const TOperatorFields& o = op == TOperator::Carrier ? f.Carrier : f.Modulator;
      EXPECT_EQ(o.EnvelopeBoxes(), c.EnvelopeBoxes);
      EXPECT_EQ(o.ModulationBoxes(), c.ModulationBoxes);
      EXPECT_EQ(o.FreqMult, c.FreqMult);

      // And back from the boxes' data words, as the dialog hands them over.
      TTimbreFields edited = UnpackTimbre(TTimbre{});
      TOperatorFields& e = op == TOperator::Carrier ? edited.Carrier : edited.Modulator;
      e.SetEnvelopeBoxes(c.EnvelopeBoxes);
      e.SetModulationBoxes(c.ModulationBoxes);
      e.FreqMult = c.FreqMult;
      EXPECT_EQ(PackTimbre(edited, TTimbre{}), t);
    }
  }
}

TEST(TimbreFields, PackingKeepsReservedBytesAndUnusedBits) {
  const TTimbre original = Bytes({0x21, 0x11, 0x11, 0x00, 0xA3, 0xC4, 0x43, 0x22,
                                  0xFE, 0xA9, 0xFD, 0x01, 0x80, 0x7F, 0xFF, 0x05});
  TTimbreFields f = UnpackTimbre(original);
  EXPECT_EQ(f.Modulator.WaveForm, 2);
  EXPECT_EQ(f.Carrier.WaveForm, 1);
  EXPECT_EQ(f.Feedback, 6);
  f.Carrier.Attack = 3;
  f.Modulator.WaveForm = 1;
  f.Feedback = 1;
  f.Connection = 0;
  const TTimbre packed = PackTimbre(f, original);
  TTimbre expected = original;
  expected.Bytes[TTimbre::CarAttackDecay] = 0x34;
  expected.Bytes[TTimbre::ModWaveSelect] = 0xFD;
  expected.Bytes[TTimbre::FeedbackConnection] = 0xF2;
  EXPECT_EQ(packed, expected);
}

TEST(TimbreAccessors, SettersChangeOnlyTheirField) {
  TTimbre t = DefaultTimbre;
  t.SetAttackRate(TOperator::Carrier, 0x1F);   // cut to 4 bits
  EXPECT_EQ(t.AttackRate(TOperator::Carrier), 15);
  EXPECT_EQ(t.DecayRate(TOperator::Carrier), 4);
  EXPECT_EQ(t.Bytes[TTimbre::ModAttackDecay], DefaultTimbre.Bytes[TTimbre::ModAttackDecay]);
  t.SetTotalLevel(TOperator::Modulator, 0);
  EXPECT_EQ(t.Bytes[TTimbre::ModScaleLevel], 0x00);
  t.SetKeyScaleLevel(TOperator::Modulator, 2);
  EXPECT_EQ(t.Bytes[TTimbre::ModScaleLevel], 0x80);
}

}  // namespace

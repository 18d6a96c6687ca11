#include "bank/timbre_fields.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "bank/bank.h"

namespace {

TTimbre Bytes(std::array<std::uint8_t, 16> bytes) { return TTimbre{bytes}; }

constexpr std::optional<TOperator> Voice = std::nullopt;
constexpr TOperator Car = TOperator::Carrier, Mod = TOperator::Modulator;

// The row of the field the editor calls `name` of `op` (none: the voice's).
std::size_t Row(std::string_view name, std::optional<TOperator> op) {
  const auto row = FindField(TTimbre::Fields, name, op);
  EXPECT_TRUE(row.has_value()) << name;
  return row.value_or(0);
}
template <class Values>
auto& At(Values&& values, std::string_view name, std::optional<TOperator> op) {
  return values[Row(name, op)];
}

TEST(DefaultTimbre, UnpacksToTheEditorsValuesAndPacksBack) {
  const struct {
    std::string_view Name;
    int Modulator, Carrier;
  } rows[] = {
      {"Attack", 10, 12},  {"Decay", 3, 4},     {"Sustain", 4, 2},        {"Release", 3, 2},
      {"FreqMult", 1, 1},  {"OutLevel", 46, 63}, {"KSL", 0, 0},           {"WaveForm", 2, 0},
      {"Envelope Scale", 0, 1}, {"Sustain Sound", 1, 0}, {"Vibrato", 0, 0}, {"Tremolo", 0, 0},
  };
  TTimbreValues expected{};
  for (const auto& r : rows) {
    At(expected, r.Name, Mod) = r.Modulator;
    At(expected, r.Name, Car) = r.Carrier;
  }
  At(expected, "FB", Voice) = 6;
  At(expected, "connection", Voice) = 1;
  EXPECT_EQ(UnpackTimbre(DefaultTimbre), expected);
  // Every byte is rebuilt from the fields: packing onto zeros gives the same 16 bytes.
  EXPECT_EQ(PackTimbre(expected, TTimbre{}), DefaultTimbre);
  EXPECT_EQ(PackTimbre(expected, DefaultTimbre), DefaultTimbre);
}

TEST(TimbreFields, LevelsAndFeedbackConnection) {
  struct Case {
    std::uint8_t ScaleLevel;
    int OutLevel, KSL;
  };
  for (const Case c : {Case{0x3F, 0, 0}, Case{0x00, 63, 0}, Case{0xC0, 63, 3}, Case{0x7F, 0, 1},
                       Case{0x91, 46, 2}}) {
    SCOPED_TRACE(int(c.ScaleLevel));
    TTimbre t{};
    t.Bytes[TTimbre::ModScaleLevel] = c.ScaleLevel;
    t.Bytes[TTimbre::CarScaleLevel] = c.ScaleLevel;
    const TTimbreValues f = UnpackTimbre(t);
    EXPECT_EQ(At(f, "OutLevel", Mod), c.OutLevel);
    EXPECT_EQ(At(f, "KSL", Mod), c.KSL);
    EXPECT_EQ(At(f, "OutLevel", Car), c.OutLevel);
    EXPECT_EQ(PackTimbre(f, TTimbre{}), t);
  }
  TTimbre t{};
  t.Bytes[TTimbre::FeedbackConnection] = 0x0D;
  EXPECT_EQ(At(UnpackTimbre(t), "FB", Voice), 6);
  EXPECT_EQ(At(UnpackTimbre(t), "connection", Voice), 1);
  TTimbreValues f{};
  At(f, "FB", Voice) = 7;
  At(f, "connection", Voice) = 0;
  EXPECT_EQ(PackTimbre(f, TTimbre{}).Bytes[TTimbre::FeedbackConnection], 0x0E);
}

TEST(TimbreFields, CheckBoxesMeanWhatTheirLabelsSay) {
  // One characteristic byte per bit: which box or field it shows in. The boxes as the
  // dialog's clusters hold them: bit 0 is the first box.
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
  const struct {
    std::string_view Name;
    std::uint16_t Case::*Boxes;
    int Bit;
  } boxes[] = {{"Envelope Scale", &Case::EnvelopeBoxes, 0}, {"Sustain Sound", &Case::EnvelopeBoxes, 1},
               {"Vibrato", &Case::ModulationBoxes, 0}, {"Tremolo", &Case::ModulationBoxes, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Char));
    for (TOperator op : {TOperator::Modulator, TOperator::Carrier}) {
      TTimbre t{};
      t.Bytes[op == TOperator::Carrier ? TTimbre::CarChar : TTimbre::ModChar] = c.Char;
      const TTimbreValues f = UnpackTimbre(t);
      for (const auto& box : boxes) EXPECT_EQ(At(f, box.Name, op), (c.*box.Boxes >> box.Bit) & 1) << box.Name;
      EXPECT_EQ(At(f, "FreqMult", op), c.FreqMult);

      // And back from the boxes, as the dialog hands them over.
      TTimbreValues edited = UnpackTimbre(TTimbre{});
      for (const auto& box : boxes) At(edited, box.Name, op) = (c.*box.Boxes >> box.Bit) & 1;
      At(edited, "FreqMult", op) = c.FreqMult;
      EXPECT_EQ(PackTimbre(edited, TTimbre{}), t);
    }
  }
}

TEST(TimbreFields, PackingKeepsReservedBytesAndUnusedBits) {
  const TTimbre original = Bytes({0x21, 0x11, 0x11, 0x00, 0xA3, 0xC4, 0x43, 0x22,
                                  0xFE, 0xA9, 0xFD, 0x01, 0x80, 0x7F, 0xFF, 0x05});
  TTimbreValues f = UnpackTimbre(original);
  EXPECT_EQ(At(f, "WaveForm", Mod), 2);
  EXPECT_EQ(At(f, "WaveForm", Car), 1);
  EXPECT_EQ(At(f, "FB", Voice), 6);
  At(f, "Attack", Car) = 3;
  At(f, "WaveForm", Mod) = 1;
  At(f, "FB", Voice) = 1;
  At(f, "connection", Voice) = 0;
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

// Every row of the table, each of its values, through unpacking and packing onto a timbre
// whose every bit is set and onto one of zeros: the value comes back, and only the row's
// own bits change. A new row is tried here as it is added.
TEST(TimbreFieldTable, EveryRowPacksAndUnpacksItsOwnBitsAlone) {
  for (std::size_t row = 0; row < std::size(TTimbre::Fields); ++row) {
    const TField& f = TTimbre::Fields[row];
    SCOPED_TRACE(std::string(f.Name) + (f.Operator ? *f.Operator == Car ? " carrier" : " modulator" : ""));
    for (const std::uint8_t fill : {std::uint8_t(0x00), std::uint8_t(0xFF)}) {
      TTimbre background;
      background.Bytes.fill(fill);
      for (int v = f.Min; v <= f.Max; ++v) {
        TTimbreValues values = UnpackTimbre(background);
        values[row] = v;
        const TTimbre packed = PackTimbre(values, background);
        EXPECT_EQ(UnpackTimbre(packed)[row], v);
        for (std::size_t b = 0; b < packed.Bytes.size(); ++b)
          EXPECT_EQ(packed.Bytes[b] & ~f.BitsIn(b), background.Bytes[b] & ~f.BitsIn(b)) << "byte " << b;
      }
    }
  }
  // What no row covers is what the register map calls unused or reserved.
  const std::uint8_t covered[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x03, 0x0F};
  for (std::size_t b = 0; b < 16; ++b) EXPECT_EQ(CoveredBits(TTimbre::Fields, b), covered[b]) << "byte " << b;
}

// The accessors, in the chip's names, read and write the bits of their rows.
TEST(TimbreFieldTable, AccessorsAreTheirRowsBits) {
  using TGet = int (TTimbre::*)(TOperator) const;
  using TSet = void (TTimbre::*)(TOperator, int);
  const struct {
    std::string_view Row;
    TGet Get;
    TSet Set;
  } accessors[] = {
      {"Tremolo", &TTimbre::Tremolo, &TTimbre::SetTremolo},
      {"Vibrato", &TTimbre::Vibrato, &TTimbre::SetVibrato},
      {"Sustain Sound", &TTimbre::SustainingEnvelope, &TTimbre::SetSustainingEnvelope},
      {"Envelope Scale", &TTimbre::KeyScaleRate, &TTimbre::SetKeyScaleRate},
      {"FreqMult", &TTimbre::Multiplier, &TTimbre::SetMultiplier},
      {"KSL", &TTimbre::KeyScaleLevel, &TTimbre::SetKeyScaleLevel},
      {"OutLevel", &TTimbre::TotalLevel, &TTimbre::SetTotalLevel},
      {"Attack", &TTimbre::AttackRate, &TTimbre::SetAttackRate},
      {"Decay", &TTimbre::DecayRate, &TTimbre::SetDecayRate},
      {"Sustain", &TTimbre::SustainLevel, &TTimbre::SetSustainLevel},
      {"Release", &TTimbre::ReleaseRate, &TTimbre::SetReleaseRate},
      {"WaveForm", &TTimbre::WaveSelect, &TTimbre::SetWaveSelect},
  };
  const TTimbre sample = Bytes({0x21, 0x11, 0x11, 0x00, 0xA3, 0xC4, 0x43, 0x22,
                                0xFE, 0xA9, 0xFD, 0x01, 0x80, 0x7F, 0xFF, 0x05});
  for (const auto& a : accessors) {
    for (TOperator op : {Mod, Car}) {
      SCOPED_TRACE(std::string(a.Row) + (op == Car ? " carrier" : " modulator"));
      const TField& f = TTimbre::Fields[*FindField(TTimbre::Fields, a.Row, op)];
      EXPECT_EQ((sample.*a.Get)(op), int(f.Stored(sample.Bytes)));
      TTimbre t = sample;
      (t.*a.Set)(op, int(f.Mask()) & 0x55);
      TTimbre expected = sample;
      f.SetStored(expected.Bytes, f.Mask() & 0x55);
      EXPECT_EQ(t, expected);
    }
  }
  EXPECT_EQ(sample.Feedback(), int(TTimbre::Fields[TTimbre::Field("FB")].Stored(sample.Bytes)));
  EXPECT_EQ(sample.Connection(), int(TTimbre::Fields[TTimbre::Field("connection")].Stored(sample.Bytes)));
}

// Rows of the same kind over another record: a record of 4 bytes with a signed 16-bit
// word across bytes 1-2, an inverted level and a box beside it, as the instrument formats'
// note offsets and flags are stored.
struct TTestRecord {
  std::array<std::uint8_t, 4> Bytes{};
  static constexpr TField Fields[] = {
      {"Level", std::nullopt, 0, 0, 6, 0, 63, TFieldShow::Number, TFieldCoding::Inverted},
      {"Fixed", std::nullopt, 0, 7, 1, 0, 1, TFieldShow::CheckBox},
      {"Note Offset", std::nullopt, 1, 0, 16, -128, 127, TFieldShow::Number, TFieldCoding::Signed},
      {"Mode", TOperator::Carrier, 3, 4, 2, 1, 3, TFieldShow::Radio, TFieldCoding::Plain, {"one", "two", "three"}},
  };
};
static_assert(FieldsFit(TTestRecord::Fields, 4));

TEST(FieldTable, RowsOverAnyRecordOfBytes) {
  const TTestRecord record{{0x4F, 0xF4, 0xFF, 0x3A}};   // level 63 - 15, fixed off, offset -12, mode 3
  const auto values = UnpackFields(record);
  EXPECT_EQ(values, (TFieldValues<TTestRecord>{48, 0, -12, 3}));
  const TTestRecord packed = PackFields(TFieldValues<TTestRecord>{0, 1, 127, 1}, record);
  EXPECT_EQ(packed.Bytes, (std::array<std::uint8_t, 4>{0xFF, 0x7F, 0x00, 0x1A}));   // bit 6, byte 3's others kept
  EXPECT_EQ(UnpackFields(packed), (TFieldValues<TTestRecord>{0, 1, 127, 1}));
  EXPECT_EQ(TTestRecord::Fields[2].BitsIn(2), 0xFF);
  static_assert(FieldRow(TTestRecord::Fields, "Mode", TOperator::Carrier) == 3);
  static_assert(!FindField(TTestRecord::Fields, "Mode"));
}

TEST(FieldTable, TablesThatDoNotFitTheirRecordAreRefused) {
  using S = TFieldShow;
  constexpr TField overlapping[] = {{"A", {}, 0, 0, 4, 0, 15}, {"B", {}, 0, 3, 2, 0, 3}};
  constexpr TField twice[] = {{"A", {}, 0, 0, 1}, {"A", {}, 0, 1, 1}};
  constexpr TField pastTheEnd[] = {{"A", {}, 1, 4, 8, 0, 255}};
  constexpr TField rangeTooWide[] = {{"A", {}, 0, 0, 4, 0, 16}};
  constexpr TField invertedShort[] = {{"A", {}, 0, 0, 4, 0, 14, S::Number, TFieldCoding::Inverted}};
  constexpr TField radioWithoutText[] = {{"A", {}, 0, 0, 2, 0, 2, S::Radio, TFieldCoding::Plain, {"x", "y"}}};
  constexpr TField wideBox[] = {{"A", {}, 0, 0, 2, 0, 3, S::CheckBox}};
  static_assert(!FieldsFit(overlapping, 2) && !FieldsFit(twice, 2) && !FieldsFit(pastTheEnd, 2));
  static_assert(!FieldsFit(rangeTooWide, 2) && !FieldsFit(invertedShort, 2));
  static_assert(!FieldsFit(radioWithoutText, 2) && !FieldsFit(wideBox, 2));
  static_assert(FieldsFit(pastTheEnd, 3));
  SUCCEED();
}

}  // namespace

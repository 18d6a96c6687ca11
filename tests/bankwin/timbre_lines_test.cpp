// The lines of a bank window's list at every size, and changes of a slot in words.
#include "bankwin/timbre_lines.h"

#include <gtest/gtest.h>

#include "tv/list_viewer.h"

namespace {

TEST(LayoutTimbreList, ColumnsNamesAndFieldsFollowTheListsSize) {
  struct TCase {
    const char* Name;
    TPoint ListSize;
    int LongestName;
    TTimbreListLayout Layout;
  };
  const TCase cases[] = {
      {"the first size keeps its two classic columns", {29, 8}, 9, {2, TTimbreLineKind::Classic, 8}},
      {"zoomed at 80x25: as many columns of names as fit", {63, 19}, 8, {4, TTimbreLineKind::Names, 8}},
      {"zoomed at 120x50: all 128 in three columns, with their fields", {103, 44}, 8,
       {3, TTimbreLineKind::Fields, 8}},
      {"a nine-character name leaves no room for the fields there", {103, 44}, 9, {3, TTimbreLineKind::Names, 9}},
      {"zoomed at 200x60: three wide columns", {183, 54}, 8, {3, TTimbreLineKind::Fields, 8}},
      {"tall and narrow: two columns of names", {29, 46}, 8, {2, TTimbreLineKind::Names, 8}},
      {"wide and low: as many columns as fit", {183, 8}, 8, {11, TTimbreLineKind::Names, 8}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TTimbreListLayout layout = LayoutTimbreList(c.ListSize, c.LongestName);
    EXPECT_EQ(layout.Columns, c.Layout.Columns);
    EXPECT_EQ(layout.Kind, c.Layout.Kind);
    EXPECT_EQ(layout.NameWidth, c.Layout.NameWidth);
    // What the layout puts in a column always fits it.
    const int room = TListViewer::TextRoom(c.ListSize.X, layout.Columns);
    const int line = layout.Kind == TTimbreLineKind::Fields ? 4 + layout.NameWidth + 1 + KeyFieldsWidth : 12;
    EXPECT_LE(line, room);
  }
}

TTimbre KeyTimbre() {
  TTimbre t = DefaultTimbre;
  t.SetConnection(0);
  t.SetWaveSelect(TOperator::Carrier, 1);
  t.SetWaveSelect(TOperator::Modulator, 0);
  t.SetAttackRate(TOperator::Carrier, 15);
  t.SetDecayRate(TOperator::Carrier, 4);
  t.SetSustainLevel(TOperator::Carrier, 2);
  t.SetReleaseRate(TOperator::Carrier, 5);
  t.SetAttackRate(TOperator::Modulator, 1);   // not shown
  return t;
}

TEST(TimbreLine, EachKindAsTheWindowShowsIt) {
  const TTimbreListLayout classic{2, TTimbreLineKind::Classic, 8};
  const TTimbreListLayout names{4, TTimbreLineKind::Names, 9};
  const TTimbreListLayout fields{3, TTimbreLineKind::Fields, 8};
  EXPECT_EQ(TimbreLine(7, "BASS", KeyTimbre(), classic), "  7 BASS    ");
  EXPECT_EQ(TimbreLine(42, "ABCDEFGHI", KeyTimbre(), classic), " 42 ABCDEFGH");
  EXPECT_EQ(TimbreLine(42, "ABCDEFGHI", KeyTimbre(), names), " 42 ABCDEFGHI");
  EXPECT_EQ(TimbreLine(4, "Electric", KeyTimbre(), fields), "  4 Electric FM  1 0 15  4  2  5");
  EXPECT_EQ(TimbreLine(127, "", DefaultTimbre, fields), "127          Add 0 2 12  4  2  2");
  EXPECT_EQ(TimbreListHeading(fields), "  # Name     Con Wave A  D  S  R");
  EXPECT_EQ(TimbreListHeading(TTimbreListLayout{3, TTimbreLineKind::Fields, 9}), "  # Name      Con Wave A  D  S  R");
  EXPECT_EQ(int(TimbreKeyFields(KeyTimbre()).size()), KeyFieldsWidth);
}

TEST(DescribeSlotChange, NamesTheFieldsThatDiffer) {
  const TOplInstrument before = InstrumentOfSlot({DefaultTimbre, {'O', 'l', 'd'}});
  const auto with = [&](auto change) {
    TOplInstrument after = before;
    change(after);
    return DescribeSlotChange("timbre 5", before, after);
  };
  using I = TOplInstrument;
  EXPECT_EQ(with([](I& i) { i.Voices[0].Timbre.SetAttackRate(TOperator::Carrier, 3); }), "Attack of timbre 5");
  EXPECT_EQ(with([](I& i) { i.Voices[0].Timbre.SetAttackRate(TOperator::Modulator, 3); }),
            "modulator Attack of timbre 5");
  EXPECT_EQ(with([](I& i) { i.SetName("New"); }), "name of timbre 5");
  EXPECT_EQ(with([](I& i) {
              i.Voices[0].Timbre.SetAttackRate(TOperator::Carrier, 3);
              i.Voices[0].Timbre.SetDecayRate(TOperator::Carrier, 1);
            }),
            "Attack and Decay of timbre 5");
  EXPECT_EQ(with([](I& i) {
              i.Voices[0].Timbre.SetFeedback(1);
              i.Voices[0].Timbre.SetConnection(0);
              i.Voices[0].Timbre.SetTremolo(TOperator::Modulator, 1);
            }),
            "3 fields of timbre 5");
  EXPECT_EQ(with([](I& i) { i.Voices[0].Timbre.Bytes[13] = 0x42; }), "hidden bytes of timbre 5");
  EXPECT_EQ(with([](I&) {}), "timbre 5");
  // What an OP2 instrument adds, in words.
  EXPECT_EQ(with([](I& i) { i.Voices[1].Timbre.SetReleaseRate(TOperator::Modulator, 9); }),
            "voice 2 modulator Release of timbre 5");
  EXPECT_EQ(with([](I& i) { i.FixedNote = 61; }), "fixed note of timbre 5");
  EXPECT_EQ(with([](I& i) { i.DoubleVoice = true; i.SecondVoiceDetune = 4; }), "double voice and voice 2 fine tune of timbre 5");
  EXPECT_EQ(with([](I& i) { i.Voices[1].NoteOffset = -12; }), "voice 2 note offset of timbre 5");
}

TEST(SlotNumber, ProgramsDrumsAndLaterBanks) {
  EXPECT_EQ(SlotNumber({false, 7, 0, 0, 7}), "  7");
  EXPECT_EQ(SlotNumber({true, 35, 0, 1, 0}), "k35");
  EXPECT_EQ(SlotNumber({true, 127, 0, 1, 127}), "k127");
  EXPECT_EQ(SlotNumber({false, 42, 1, 1, 42}), "1: 42");
  EXPECT_EQ(SlotNumber({true, 40, 2, 3, 40}), "2:k40");
  EXPECT_EQ(TimbreLine("k35", "Acoustic Bass Drum", DefaultTimbre, TTimbreListLayout{}), "k35 Acoustic");
  EXPECT_EQ(TimbreListHeading(TTimbreListLayout{3, TTimbreLineKind::Fields, 8}, 4), "   # Name     Con Wave A  D  S  R");
  EXPECT_EQ(TimbreKeyFields(KeyTimbre(), true), "4op 1 0 15  4  2  5");
}

}  // namespace

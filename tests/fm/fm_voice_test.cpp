// The driver's voice operations for a player that chooses its voices: only the registers
// that change are written, a voice struck while its key is on starts its envelope again,
// and the channel operations leave such voices alone.
#include <gtest/gtest.h>

#include "fm/fm_tables.h"
#include "fm_test_support.h"

namespace {

constexpr std::array<std::uint8_t, 16> Record = {0x21, 0x22, 0x10, 0x05, 0xF4, 0xF5, 0x46, 0x47, 0x01, 0x02, 0x0E};
constexpr TFmDriver::TVoiceLevels Levels{0x12, 0x08};
constexpr TFmDriver::TVoiceTone A4{0x41, 0x12}, C5{0x57, 0x15};

struct FmVoiceFixture : ::testing::Test {
  TFmRig Rig;
  void SetUp() override {
    ASSERT_TRUE(Rig.Unit.InitFmCard(0x220));
    Rig.Bus.Take();
  }
  TFmDriver& Driver() { return Rig.Unit.Driver(); }
};

TEST_F(FmVoiceFixture, KeysOnWithTheRegistersThatChangeAndStrikesAgainFromKeyOff) {
  const int m = OperatorOffset[4];
  Driver().KeyOnVoice(4, Record, Levels, A4, 2, 69);
  const TRegs first = Rig.Bus.Take();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.back(), (std::pair<int, int>{0xB4, 0x20 | 0x12}));   // the key last
  EXPECT_EQ(first[first.size() - 2], (std::pair<int, int>{0xA4, 0x41}));
  EXPECT_EQ(Driver().Voice(4).State, TFmDriver::TOwnerState::Sounding);
  EXPECT_TRUE(Driver().Voice(4).Direct);
  // Struck again while it sounds, another pitch: key off, the F-number, key on; nothing else.
  const std::uint32_t serial = Driver().KeyOnVoice(4, Record, Levels, C5, 2, 72);
  EXPECT_EQ(Rig.Bus.Take(), (TRegs{{0xB4, 0x12}, {0xA4, 0x57}, {0xB4, 0x20 | 0x15}}));
  EXPECT_EQ(Driver().Voice(4).Serial, serial);
  // Levels and pitch in place; a release at the voice's own pitch.
  Driver().SetVoiceLevels(4, {0x12, 0x20});
  EXPECT_EQ(Rig.Bus.Take(), (TRegs{{0x43 + m, 0x20}}));
  Driver().RetuneVoice(4, {0x60, 0x15});
  EXPECT_EQ(Rig.Bus.Take(), (TRegs{{0xA4, 0x60}}));
  EXPECT_GT(Driver().KeyOffVoice(4), serial);
  EXPECT_EQ(Rig.Bus.Take(), (TRegs{{0xB4, 0x15}}));
  EXPECT_EQ(Driver().Voice(4).State, TFmDriver::TOwnerState::Released);
}

TEST_F(FmVoiceFixture, ChannelOperationsLeaveTheCallersVoicesAlone) {
  Driver().KeyOnVoice(0, Record, Levels, A4, 0, 69);
  Rig.Bus.Take();
  Driver().ProgramChange(0, 0);
  Driver().InstrumentChanged(0);
  Driver().NoteOff(0, 69, 0);
  EXPECT_TRUE(Rig.Bus.Take().empty());
  EXPECT_TRUE(Driver().Voice(0).KeyOn);
  // The FM unit's own note takes a free voice, not this one.
  Rig.Unit.PlayNote(60, 100);
  EXPECT_EQ(Driver().Voice(1).State, TFmDriver::TOwnerState::Sounding);
  EXPECT_TRUE(Driver().Voice(0).Direct);
}

// A song plays on under the editor: the FM unit's loading, note-offs and silence keep off
// the voices a direct player holds, sounding or ringing; only a reset takes them back.
TEST_F(FmVoiceFixture, TheUnitsOwnOperationsLeaveTheCallersVoicesAndOnlyAResetTakesThemBack) {
  const std::uint32_t held = Driver().KeyOnVoice(0, Record, Levels, A4, 0, 69);
  Driver().KeyOnVoice(5, Record, Levels, C5, 3, 72);
  Driver().KeyOffVoice(5);   // released, still ringing: the player's too
  const std::uint32_t ringing = Driver().Voice(5).Serial;
  Rig.Bus.Take();
  TTimbre other = DefaultTimbre;
  other.Bytes[4] = 0x11;
  Rig.Unit.LoadTimbre(other.Bytes);
  Rig.Unit.PlayNote(60, 100);
  Rig.Unit.PlayNote(60, 0);
  Rig.Unit.SilenceFm();
  for (const auto& [reg, value] : Rig.Bus.Take()) {
    SCOPED_TRACE(reg);
    for (int v : {0, 5}) {
      const int m = OperatorOffset[std::size_t(v)];
      EXPECT_NE(reg, 0xB0 + v);
      EXPECT_NE(reg, 0xA0 + v);
      for (int base : {0x20, 0x40, 0x60, 0x80, 0xE0}) EXPECT_FALSE(reg == base + m || reg == base + m + 3);
      EXPECT_NE(reg, 0xC0 + v);
    }
  }
  EXPECT_EQ(Driver().Voice(0).Serial, held);
  EXPECT_TRUE(Driver().Voice(0).KeyOn);
  EXPECT_EQ(Driver().Voice(5).Serial, ringing);
  EXPECT_EQ(Driver().Voice(5).State, TFmDriver::TOwnerState::Released);
  Driver().FmDriverReset();
  for (int v = 0; v < 9; ++v) {
    EXPECT_EQ(Driver().Voice(v).State, TFmDriver::TOwnerState::Free);
    EXPECT_FALSE(Driver().Voice(v).KeyOn);
  }
}

// With every voice sounding, the unit's note cuts the player's lowest voice, not its own.
TEST_F(FmVoiceFixture, ANoteOnAFullChipTakesACallersVoiceBeforeTheUnitsOwn) {
  Rig.Unit.PlayNote(50, 100);   // voice 0
  for (int v = 1; v < 9; ++v) Driver().KeyOnVoice(v, Record, Levels, A4, 1, std::uint8_t(60 + v));
  Rig.Unit.PlayNote(52, 100);
  EXPECT_EQ(Driver().Voice(0).Note, 50);
  EXPECT_TRUE(Driver().Voice(0).KeyOn);
  EXPECT_EQ(Driver().Voice(1).Note, 52);
  EXPECT_FALSE(Driver().Voice(1).Direct);
}

TEST_F(FmVoiceFixture, ACutVoiceRingsNoLongerAndIsFree) {
  Driver().KeyOnVoice(2, Record, Levels, A4, 0, 69);
  Rig.Bus.Take();
  Driver().CutVoice(2);
  const int m = OperatorOffset[2];
  EXPECT_EQ(Rig.Bus.Take(), (TRegs{{0xB2, 0x12}, {0x80 + m, 0x0F}, {0x83 + m, 0x0F}}));
  EXPECT_EQ(Driver().Voice(2).State, TFmDriver::TOwnerState::Free);
  EXPECT_FALSE(Driver().Voice(2).Direct);
  // Its next note gives back the release registers the cut changed.
  Driver().KeyOnVoice(2, Record, Levels, A4, 0, 69);
  EXPECT_EQ(Rig.Bus.Take(), (TRegs{{0x80 + m, 0x46}, {0x83 + m, 0x47}, {0xB2, 0x20 | 0x12}}));
}

}  // namespace

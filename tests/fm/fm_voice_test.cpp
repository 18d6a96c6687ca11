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

// MIDI messages as notes: every channel, velocity 0 as note-off, the sustain pedal, all
// notes off, and program changes that browse the front bank (not while editing).
#include "play/midi_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "card/emulated_card.h"
#include "fm/fm_test_support.h"
#include "platform/terminal/headless_terminal.h"

namespace {

class MidiPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Rig.Unit.InitFmCard(0x220)); }
  std::vector<int> Sounding() {
    std::vector<int> notes = SoundingNotes(Rig.Unit.Driver());
    std::sort(notes.begin(), notes.end());
    return notes;
  }
  void Send(std::vector<TMidiMessage> messages) {
    for (const TMidiMessage& m : messages) Player.Handle(m);
  }

  THeadlessTerminal Term{80, 25};
  TNullRegisterSink Sink;
  TFmRig Rig{Term.Clock(), Sink};
  TAudition Audition{Rig.Unit};
  std::optional<TTimbre> Front = DefaultTimbre;
  std::vector<int> Focused;
  TMidiPlayer Player{Audition, {[this] { return Front; }, [this](int p) { Focused.push_back(p); }}};
};

TEST_F(MidiPlayerTest, NotesOfEveryChannelWithTheirVelocityAndTheSustainPedal) {
  Send({{0x90, 60, 100}, {0x95, 64, 1}, {0x9F, 67, 127}});
  EXPECT_EQ(Sounding(), (std::vector<int>{60, 64, 67}));
  EXPECT_EQ(Rig.Unit.Driver().Voice(1).Velocity, 1);
  EXPECT_EQ(Rig.Unit.TimbreBuffer(), DefaultTimbre.Bytes);
  Send({{0x90, 64, 0}});   // velocity 0: off
  EXPECT_EQ(Sounding(), (std::vector<int>{60, 67}));
  Send({{0xB0, MidiSustainPedal, 127}, {0x80, 60, 64}, {0x80, 67, 0}, {0x90, 72, 90}});
  EXPECT_EQ(Sounding(), (std::vector<int>{60, 67, 72}));   // held by the pedal
  Send({{0x90, 67, 80}});   // struck again while sustained: it stays when the pedal goes up
  Send({{0xB0, MidiSustainPedal, 0}});
  EXPECT_EQ(Sounding(), (std::vector<int>{67, 72}));
  Send({{0xB0, MidiAllNotesOff, 0}});
  EXPECT_TRUE(Sounding().empty());
  Front.reset();   // no bank window: nothing to play
  Send({{0x90, 60, 100}});
  EXPECT_TRUE(Sounding().empty());
}

TEST_F(MidiPlayerTest, ProgramChangesBrowseTheFrontBankButNotWhileTheTimbreIsEdited) {
  Send({{0xC0, 5, 0}, {0xC3, 127, 0}});
  EXPECT_EQ(Focused, (std::vector<int>{5, 127}));
  TTimbre edited = DefaultTimbre;
  edited.Bytes[5] = 0x11;
  Audition.SetEditedTimbre([&] { return edited; });
  Send({{0xC0, 9, 0}, {0x90, 60, 100}});
  EXPECT_EQ(Focused, (std::vector<int>{5, 127}));
  EXPECT_EQ(Rig.Unit.TimbreBuffer(), edited.Bytes);   // the notes play the timbre under edit
  EXPECT_EQ(Sounding(), std::vector<int>{60});
}

}  // namespace

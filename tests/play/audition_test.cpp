// The audition on a loop of its own: what it sounds and for how long, on the loop's timers
// and with the terminal's key releases, and that a note struck by two parts is one voice.
#include "play/audition.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "fm/fm_test_support.h"
#include "platform/os/timer_queue.h"
#include "platform/terminal/headless_terminal.h"
#include "platform/terminal/key_releases.h"

namespace {

constexpr std::array<std::uint8_t, 4> Triad = {3, 60, 64, 67};

class AuditionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Rig.Unit.InitFmCard(0x220)); }
  // Lets `ms` pass on the clock, running what falls due, as the event loop does.
  void Wait(int ms) {
    Clock.Advance(std::int64_t(ms) * 1000);
    Timers.RunDue();
  }
  std::vector<int> Sounding() { return SoundingNotes(Rig.Unit.Driver()); }

  TManualClock Clock;
  TNullRegisterSink Sink;
  TFmRig Rig{Clock, Sink};
  TTimerQueue Timers{Clock};
  THeadlessTerminal Term{80, 25};
  TKeyReleases KeyReleases{Term};
  TAudition Audition{Rig.Unit, TAuditionLoop{&Timers, &KeyReleases}};
};

TEST_F(AuditionTest, AChordTapSoundsForTapMsOnTheLoopsTimersAndTellsWhenItIsOver) {
  int told = 0;
  Audition.ChordTap(DefaultTimbre, Triad, 64, [&] { ++told; });
  EXPECT_EQ(Sounding(), (std::vector<int>{60, 64, 67}));
  Wait(TAudition::TapMs - 1);
  EXPECT_EQ(Sounding().size(), 3u);
  EXPECT_EQ(told, 0);
  Wait(1);
  EXPECT_TRUE(Sounding().empty());
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(Timers.NextDueMicros());
}

TEST_F(AuditionTest, WhatEndsAChordTapEarlyAndWhetherItIsTold) {
  struct TCase {
    const char* Name;
    void (*End)(TAudition&);
    int Told;
  };
  const TCase cases[] = {
      {"ChordOff of the chord: at once, untold", [](TAudition& a) { a.ChordOff(Triad); }, 0},
      {"AllNotesOff: told", [](TAudition& a) { a.AllNotesOff(); }, 1},
      {"Silence: told", [](TAudition& a) { a.Silence(); }, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    int told = 0;
    Audition.ChordTap(DefaultTimbre, Triad, 64, [&] { ++told; });
    c.End(Audition);
    EXPECT_TRUE(Sounding().empty());
    EXPECT_EQ(told, c.Told);
    EXPECT_FALSE(Timers.NextDueMicros()) << "no timer left to fire later";
    Wait(TAudition::TapMs);
    EXPECT_EQ(told, c.Told);
  }
}

TEST_F(AuditionTest, ANoteStruckByTwoPartsIsOneVoiceAndTheLastGestureEndsIt) {
  Audition.NoteOn(DefaultTimbre, 60, 100);                          // MIDI, say
  Audition.ChordTap(DefaultTimbre, std::array<std::uint8_t, 2>{1, 60}, 100, [] {});   // Note
  EXPECT_EQ(Sounding(), std::vector<int>{60});
  EXPECT_TRUE(Audition.Sounding(60));
  Wait(TAudition::TapMs);
  EXPECT_TRUE(Sounding().empty());
  EXPECT_FALSE(Audition.Sounding(60));
}

TEST_F(AuditionTest, AKeyTapsUnlessTheTerminalReportsReleasesWhileTheyAreWanted) {
  // Not reported: a tap, prolonged by the terminal's repeats.
  Audition.KeyPressed(DefaultTimbre, 60, 100);
  Wait(200);
  Audition.KeyPressed(DefaultTimbre, 60, 100);
  Wait(200);
  EXPECT_EQ(Sounding(), std::vector<int>{60});
  Wait(100);
  EXPECT_TRUE(Sounding().empty());
  // Reported while wanted: held until the release, however long.
  Term.CanReportKeyReleases(true);
  Audition.WantKeyReleases(true);
  EXPECT_TRUE(Audition.KeyReleasesReported());
  Audition.KeyPressed(DefaultTimbre, 62, 100);
  Wait(1000);
  EXPECT_EQ(Sounding(), std::vector<int>{62});
  Audition.KeyReleased(62);
  EXPECT_TRUE(Sounding().empty());
  Audition.WantKeyReleases(false);
  EXPECT_FALSE(Audition.KeyReleasesReported());
}

// Without a loop nothing ends on its own, and nothing is asked of a terminal.
TEST(AuditionWithoutLoop, TapsSoundUntilEndedAndKeysAlwaysTap) {
  TManualClock clock;
  TNullRegisterSink sink;
  TFmRig rig(clock, sink);
  ASSERT_TRUE(rig.Unit.InitFmCard(0x220));
  TAudition audition(rig.Unit);
  EXPECT_FALSE(audition.HasLoop());
  bool told = false;
  audition.ChordTap(DefaultTimbre, Triad, 64, [&] { told = true; });
  audition.KeyPressed(DefaultTimbre, 72, 100);
  clock.Advance(10'000'000);
  EXPECT_EQ(SoundingNotes(rig.Unit.Driver()), (std::vector<int>{60, 64, 67, 72}));
  audition.AllNotesOff();
  EXPECT_TRUE(told);
  EXPECT_TRUE(SoundingNotes(rig.Unit.Driver()).empty());
}

}  // namespace

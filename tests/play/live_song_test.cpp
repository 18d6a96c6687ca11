// The desktop's song on a loop's timers and the card's own clock: each event played when its
// timer fires, the timer due at the next event or the position's next second, the end, and
// a file that is not a song refused with the song before kept.
#include <gtest/gtest.h>

#include <string>

#include "fm/fm_test_support.h"
#include "platform/os/os_test_support.h"
#include "play/live_song.h"
#include "song_bytes.h"

namespace {

constexpr std::int64_t Ms = 1'000;

struct TLiveRig {
  TManualClock Clock;
  TNullRegisterSink Sink;
  TFmRig Fm{Clock, Sink, TRigPauses::OnCardClock};
  TTimerQueue Timers{Clock};
  TBankImage Melodic = TBankImage::New();
  TBankInstruments Instruments{&Melodic, nullptr};
  TLiveSong Song{Fm.Unit, Timers, Instruments};
  testing_support::TTempDir Dir;

  std::string Write(const std::string& name, const TBytes& bytes) {
    testing_support::WriteAll(Dir.File(name), testing_support::Bytes(bytes.begin(), bytes.end()));
    return Dir.File(name);
  }
  int KeysOn() {
    int n = 0;
    for (int v = 0; v < 9; ++v) n += Fm.Unit.Driver().Voice(v).KeyOn;
    return n;
  }
  // The loop: waits for the next timer on the clock and runs it.
  std::int64_t RunNextTimer() {
    const std::int64_t due = Timers.NextDueMicros().value();
    Clock.Advance(std::max<std::int64_t>(0, due - Clock.NowMicros()));
    Timers.RunDue();
    return due;
  }
};

// 120 beats a minute at 480 ticks a beat: a quarter note is 500 ms. C at 0, E at 1.5 s
// (after a rest longer than a second), both ended at 2 s.
TBytes TwoNotes() {
  return Smf(0, 480, {Cat({{0x00, 0x90, 60, 100}, Vlq(1440), {0x90, 64, 100}, Vlq(480), {0x80, 60, 0},
                           {0x00, 0x80, 64, 0}, EndOfTrack})});
}

TEST(LiveSong, PlaysEachEventWhenTheLoopsTimerFiresAndStopsAtTheEnd) {
  TLiveRig rig;
  ASSERT_TRUE(rig.Fm.Unit.InitFmCard(0x220));
  ASSERT_TRUE(rig.Song.Open(rig.Write("two.mid", TwoNotes())));
  EXPECT_TRUE(rig.Song.IsOpen());
  EXPECT_EQ(rig.Song.State(), TSongPlayer::TState::Stopped);
  EXPECT_EQ(rig.Song.LengthMicros(), 2000 * Ms);
  EXPECT_FALSE(rig.Timers.NextDueMicros());   // nothing to wake for while stopped

  ASSERT_TRUE(rig.Song.Play());
  EXPECT_EQ(rig.KeysOn(), 1);   // the first note at once
  const std::int64_t start = rig.Fm.Card.Clock().NowMicros() - rig.Song.PositionMicros();
  // The position's next second comes before the next note; then the note, on its time.
  rig.RunNextTimer();
  EXPECT_EQ(rig.Song.PositionMicros() / Ms, 1000);
  EXPECT_EQ(rig.KeysOn(), 1);
  const std::int64_t due = rig.RunNextTimer();
  EXPECT_GE(due, start + 1500 * Ms);
  EXPECT_LT(due, start + 1500 * Ms + Ms);   // a timer of whole milliseconds, late by less than one
  EXPECT_EQ(rig.KeysOn(), 2);
  while (rig.Timers.NextDueMicros()) rig.RunNextTimer();
  EXPECT_EQ(rig.Song.State(), TSongPlayer::TState::Stopped);
  EXPECT_EQ(rig.Song.PositionMicros(), 0);
  EXPECT_EQ(rig.KeysOn(), 0);

  // Pause keeps the place and wakes for nothing; Stop goes back to the start.
  ASSERT_TRUE(rig.Song.Play());
  rig.RunNextTimer();
  rig.Song.Pause();
  EXPECT_EQ(rig.Song.PositionMicros() / Ms, 1000);
  EXPECT_FALSE(rig.Timers.NextDueMicros());
  EXPECT_EQ(rig.KeysOn(), 0);
  rig.Song.Stop();
  EXPECT_EQ(rig.Song.PositionMicros(), 0);
}

TEST(LiveSong, WhatIsNoSongIsRefusedAndTheSongBeforeStays) {
  TLiveRig rig;
  ASSERT_TRUE(rig.Fm.Unit.InitFmCard(0x220));
  const std::string song = rig.Write("two.mid", TwoNotes());
  ASSERT_TRUE(rig.Song.Open(song));
  ASSERT_TRUE(rig.Song.Play());
  const Expected<void> refused = rig.Song.Open(rig.Write("bank.ibk", TBytes(3204, 0)));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().Message.find("not a song"), std::string::npos) << refused.error().Message;
  EXPECT_EQ(rig.Song.Path(), song);
  EXPECT_TRUE(rig.Song.Playing());
  EXPECT_FALSE(rig.Song.Open(rig.Dir.File("missing.mid")));
  EXPECT_TRUE(rig.Song.Playing());
}

TEST(LiveSong, WithoutACardNothingPlaysAndNothingIsWritten) {
  TLiveRig rig;   // the card was never found
  ASSERT_TRUE(rig.Song.Open(rig.Write("two.mid", TwoNotes())));
  rig.Fm.Bus.Take();
  EXPECT_FALSE(rig.Song.Play());
  EXPECT_EQ(rig.Song.State(), TSongPlayer::TState::Stopped);
  EXPECT_FALSE(rig.Timers.NextDueMicros());
  EXPECT_TRUE(rig.Fm.Bus.Take().empty());
}

}  // namespace

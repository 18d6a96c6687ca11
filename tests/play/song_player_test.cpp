// The song player on the card's own clock: events played when due and never early, late
// ones caught up without the lateness adding up, the end and a loop, pause and stop with no
// note left sounding; and a real Freedoom song through the Freedoom banks, its note-ons
// found in the card's stamped register writes at the tempo map's times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "fm/fm_test_support.h"
#include "play/song_file.h"
#include "play/song_player.h"
#include "sound/offline_audio.h"

namespace {

struct TStampingSink final : TRegisterSink {
  std::vector<TRegisterWrite> Writes;
  void Write(const TRegisterWrite& w) override { Writes.push_back(w); }
};

// An emulated card whose driver and player run on the card's own clock, as the program's do.
struct TPlayerRig {
  TManualClock Clock;
  TStampingSink Sink;
  TFmRig Fm{Clock, Sink, TRigPauses::OnCardClock};
  TBankImage Melodic = TBankImage::New();
  TBankInstruments Instruments{&Melodic, nullptr};
  TSongSynth Synth{Fm.Unit.Driver(), Instruments};
  TSongPlayer Player{Synth, Fm.Card.Clock()};
  TPlayerRig() { Fm.Unit.InitFmCard(0x220); }
  int KeysOn() {
    int n = 0;
    for (int v = 0; v < 9; ++v) n += Fm.Unit.Driver().Voice(v).KeyOn;
    return n;
  }
  // Moves the given clock on to clock time `micros` and lets the player play.
  void RunTo(std::int64_t micros) {
    Clock.Advance(std::max<std::int64_t>(0, micros - Clock.NowMicros()));
    Player.Service();
  }
};

// Events far enough apart that the card's writes for one (about 69 us each) are over
// before the next is due.
constexpr std::int64_t Ms = 1'000;
TSong NotesSong() {
  TSong song;
  song.Events = {
      {0, {0x90, 60, 100}},
      {100 * Ms, {0x90, 64, 100}},
      {250 * Ms, {0x80, 60, 0}},
      {250 * Ms, {0x90, 67, 100}},
  };
  song.LengthMicros = 400 * Ms;
  return song;
}

TEST(SongPlayer, PlaysEachEventWhenItFallsDue) {
  TPlayerRig rig;
  rig.Player.Load(NotesSong());
  rig.RunTo(100 * Ms);
  const std::int64_t start = rig.Fm.Card.Clock().NowMicros();
  rig.Player.Play();
  EXPECT_EQ(rig.Player.NextDueMicros(), start);
  rig.Player.Service();
  EXPECT_EQ(rig.KeysOn(), 1);
  EXPECT_EQ(rig.Player.NextDueMicros(), start + 100 * Ms);
  rig.RunTo(start + 99 * Ms);
  EXPECT_EQ(rig.KeysOn(), 1);   // not early
  // Late: both events at 2.5 ms and the one before play at once; the next still on time.
  rig.RunTo(start + 300 * Ms);
  EXPECT_EQ(rig.KeysOn(), 2);
  EXPECT_EQ(rig.Player.NextDueMicros(), start + 400 * Ms);
  EXPECT_EQ(rig.Player.State(), TSongPlayer::TState::Playing);
  // The end: every note released, the player stopped at the start.
  rig.RunTo(start + 400 * Ms);
  EXPECT_EQ(rig.KeysOn(), 0);
  EXPECT_EQ(rig.Player.State(), TSongPlayer::TState::Stopped);
  EXPECT_TRUE(rig.Player.Ended());
  EXPECT_EQ(rig.Player.PositionMicros(), 0);
  EXPECT_FALSE(rig.Player.NextDueMicros());
}

TEST(SongPlayer, LoopsOnTheSameGrid) {
  TPlayerRig rig;
  rig.Player.Load(NotesSong());
  rig.Player.SetLoop(true);
  rig.RunTo(10 * Ms);
  const std::int64_t start = rig.Fm.Card.Clock().NowMicros();
  rig.Player.Play();
  rig.RunTo(start + 400 * Ms);   // the end, and the first note of the next round
  EXPECT_EQ(rig.Player.State(), TSongPlayer::TState::Playing);
  EXPECT_EQ(rig.Player.OriginMicros(), start + 400 * Ms);
  EXPECT_EQ(rig.KeysOn(), 1);
  EXPECT_EQ(rig.Player.NextDueMicros(), start + 500 * Ms);
  rig.RunTo(start + 3 * 400 * Ms + 150 * Ms);   // two rounds late: caught up, still on the grid
  EXPECT_EQ(rig.Player.OriginMicros(), start + 3 * 400 * Ms);
  EXPECT_EQ(rig.Player.NextDueMicros(), start + 3 * 400 * Ms + 250 * Ms);
  // An hour away: the rounds missed whole are skipped, not played one by one.
  rig.RunTo(start + 3'600'000 * Ms + 50 * Ms);
  EXPECT_EQ(rig.Player.OriginMicros(), start + 3'600'000 * Ms);
  EXPECT_EQ(rig.KeysOn(), 1);
}

TEST(SongPlayer, PauseAndStopLeaveNoNoteSounding) {
  TPlayerRig rig;
  rig.Player.Load(NotesSong());
  rig.Player.Play();
  const std::int64_t start = rig.Player.OriginMicros();
  rig.Player.Service();
  rig.RunTo(start + 150 * Ms);
  EXPECT_EQ(rig.KeysOn(), 2);
  rig.Player.Pause();
  EXPECT_EQ(rig.KeysOn(), 0);
  const std::int64_t position = rig.Player.PositionMicros();   // and the last note's writes
  EXPECT_GE(position, 150 * Ms);
  EXPECT_LT(position, 151 * Ms);
  rig.RunTo(start + 900 * Ms);   // paused: nothing plays, the position stays
  EXPECT_EQ(rig.KeysOn(), 0);
  EXPECT_EQ(rig.Player.PositionMicros(), position);
  rig.Player.Play();           // on from where it was: the next event 100 ms on from the pause
  EXPECT_EQ(rig.Player.NextDueMicros(), rig.Fm.Card.Clock().NowMicros() + 250 * Ms - position);
  rig.RunTo(*rig.Player.NextDueMicros());
  EXPECT_EQ(rig.KeysOn(), 1);   // the notes the pause released stay released
  rig.Player.Stop();
  EXPECT_EQ(rig.KeysOn(), 0);
  EXPECT_EQ(rig.Player.PositionMicros(), 0);
  for (int v = 0; v < 9; ++v) EXPECT_EQ(rig.Fm.Unit.Driver().Voice(v).State, TFmDriver::TOwnerState::Free);
}

// An edit of the bank while the song plays is heard on the note that sounds, in the sound
// itself, from the moment it is made: here the carrier's level falls to silence at 1 s.
TEST(SongPlayer, AnEditDuringPlaybackIsHeardAtItsTime) {
  auto core = MakeOpl2Core("nuked", 48000);
  ASSERT_TRUE(core) << core.error().Message;
  TManualClock clock;
  TOfflineAudio audio(**core, 0);
  TFmRig rig(clock, audio, TRigPauses::OnCardClock);
  TFmUnit& unit = rig.Unit;
  ASSERT_TRUE(unit.InitFmCard(0x220));
  TBankImage melodic = TBankImage::New();
  // A sine that holds at full level while the key is down.
  melodic.Timbres[0].Bytes = {0x21, 0x21, 0x3F, 0x00, 0xF0, 0xF0, 0x0F, 0x0F, 0, 0, 0x00, 0, 0, 0, 0, 0};
  TBankInstruments instruments(&melodic, nullptr);
  TSongSynth synth(unit.Driver(), instruments);
  TSongPlayer player(synth, rig.Card.Clock());
  TSong song;
  song.Events = {{0, {0x90, 69, 127}}, {2'000 * Ms, {0x80, 69, 0}}};
  song.LengthMicros = 2'000 * Ms;
  player.Load(song);
  clock.Advance(100 * Ms);   // the card's writes of its set-up are behind us
  player.Play();
  const std::int64_t origin = player.OriginMicros();
  const std::int64_t first = audio.Renderer().PositionOf(origin);
  auto advance = [&](std::int64_t micros) { clock.Advance(std::max<std::int64_t>(0, micros - clock.NowMicros())); };
  auto runTo = [&](std::int64_t songMicros) {
    for (auto due = player.NextDueMicros(); due && *due <= origin + songMicros; due = player.NextDueMicros()) {
      advance(*due);
      player.Service();
    }
    advance(origin + songMicros);
    audio.RenderUntil(origin + songMicros);
  };
  runTo(1'000 * Ms);
  melodic.Timbres[0].Bytes[3] = 0x3F;
  synth.InstrumentChanged({TInstrumentSet::Melodic, 0});
  runTo(2'000 * Ms);
  const auto& samples = audio.Samples();
  auto rms = [&](std::int64_t fromMs, std::int64_t toMs) {
    const std::size_t a = std::size_t(first - audio.FirstSample() + fromMs * 48);
    const std::size_t b = std::size_t(first - audio.FirstSample() + toMs * 48);
    double sum = 0;
    for (std::size_t i = a; i < b; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(b - a));
  };
  EXPECT_GT(rms(500, 995), 1000);
  EXPECT_LT(rms(1'002, 1'500), 40);   // within 2 ms of the edit: its one register write
}

// The first note-on of every instant of D_MESSAG (156 tempo events) reaches the chip
// within a millisecond of its time on the tempo map, and each later note-on of the instant
// is behind it only by the card's own writes for the notes before it (about 69 us a write,
// as on the real card). The song ends with every key off.
TEST(SongPlayer, RealSongsNoteOnsLandAtTheTempoMapsTimes) {
  auto song = ReadSong(std::string(TIMBRIX_BANKS_DIR) + "/d_messag.mid");
  ASSERT_TRUE(song) << song.error().Message;
  auto melodic = ReadBankImage(std::string(TIMBRIX_BANKS_DIR) + "/freedoom-melodic.ibk");
  auto drums = ReadBankImage(std::string(TIMBRIX_BANKS_DIR) + "/freedoom-drums.ibk");
  ASSERT_TRUE(melodic && drums);

  TPlayerRig rig;
  rig.Melodic = *melodic;
  rig.Instruments.SetPercussion(&*drums);
  // The times the song's note-ons are due, for the notes that have an instrument.
  std::vector<std::int64_t> due;
  for (const TSongEvent& e : song->Events) {
    const bool drum = e.Message.Channel() == PercussionChannel;
    if (e.Message.NoteOn() && (!drum || (e.Message.Data1 >= 35 && e.Message.Data1 <= 81)))
      due.push_back(e.TimeMicros);
  }
  rig.Player.Load(*song);
  rig.Sink.Writes.clear();
  rig.Player.Play();
  const std::int64_t origin = rig.Player.OriginMicros();
  while (auto next = rig.Player.NextDueMicros()) rig.RunTo(*next);
  EXPECT_TRUE(rig.Player.Ended());
  EXPECT_EQ(rig.KeysOn(), 0);

  // Key-ons, in the order they were written: bit 5 of 0xB0 + v going from 0 to 1.
  std::vector<std::int64_t> keyOns;
  std::array<bool, 9> key{};
  for (const TRegisterWrite& w : rig.Sink.Writes) {
    if (w.Reg < 0xB0 || w.Reg > 0xB8) continue;
    const bool on = w.Value & 0x20;
    if (on && !key[w.Reg - 0xB0]) keyOns.push_back(w.TimeMicros - origin);
    key[w.Reg - 0xB0] = on;
  }
  ASSERT_EQ(keyOns.size(), due.size());
  std::int64_t worstFirst = 0, worst = 0;
  for (std::size_t i = 0; i < due.size(); ++i) {
    const std::int64_t late = keyOns[i] - due[i];
    ASSERT_GE(late, 0) << "note " << i << " sounded early";
    const bool first = i == 0 || due[i - 1] != due[i];
    if (first) worstFirst = std::max(worstFirst, late);
    worst = std::max(worst, late);
    // A later note of the instant: the writes since the one before, and no more.
    if (!first) {
      EXPECT_LE(keyOns[i] - keyOns[i - 1], 20 * TFmDriver::DataWaitMicros + 1000) << "note " << i;
    }
  }
  EXPECT_LE(worstFirst, 1000);
  RecordProperty("first_note_worst_late_us", int(worstFirst));
  RecordProperty("any_note_worst_late_us", int(worst));
}

}  // namespace

// OP2 and WOPL instruments as their games play them: what SongInstrumentOf makes of every
// kind, and the instrument player keying both voices of a double instrument at their
// offsets, a fixed-pitch drum at its note whatever the key, and an edit taken in place.
#include <gtest/gtest.h>

#include "fm/fm_test_support.h"
#include "play/instrument_player.h"
#include "play/song_instruments.h"
#include "play/voice_sound.h"

namespace {

TOplInstrument Double() {
  TOplInstrument i = TOplInstrument::New();
  i.Voices[1].Timbre = DefaultTimbre;
  i.Voices[1].Timbre.SetAttackRate(TOperator::Carrier, 3);
  i.Voices[0].NoteOffset = -12;
  i.Voices[1].NoteOffset = 7;
  i.SecondVoiceDetune = 32;   // half a semitone
  i.DoubleVoice = true;
  return i;
}

TEST(SongInstrumentOf, PlaysWhatTheGameWould) {
  const auto doubled = SongInstrumentOf(Double());
  ASSERT_TRUE(doubled);
  EXPECT_EQ(doubled->VoiceCount, 2);
  EXPECT_EQ(doubled->Voices[0].NoteOffset, -12);
  EXPECT_EQ(doubled->Voices[1].NoteOffset, 7);
  EXPECT_EQ(doubled->Voices[0].FineTune, 0);
  EXPECT_EQ(doubled->Voices[1].FineTune, 50);
  EXPECT_EQ(doubled->Voices[1].Timbre, Double().Voices[1].Timbre);
  EXPECT_FALSE(doubled->FixedNote);
  EXPECT_FALSE(IsPlain(*doubled));

  // A second voice that is not used is not heard; a four-operator one is heard as its first pair.
  TOplInstrument single = Double();
  single.DoubleVoice = false;
  TOplInstrument fourOp = Double();
  fourOp.FourOperator = true;
  for (const TOplInstrument& i : {single, fourOp}) {
    const auto one = SongInstrumentOf(i);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->VoiceCount, 1);
    EXPECT_EQ(one->Voices[1], TSongVoice{});
  }
  TOplInstrument drum = TOplInstrument::New();
  drum.FixedPitch = true;
  drum.FixedNote = 49;
  EXPECT_EQ(SongInstrumentOf(drum)->FixedNote, std::optional<std::uint8_t>(49));
  drum.FixedPitch = false;   // the note stays in the file, unheard
  EXPECT_FALSE(SongInstrumentOf(drum)->FixedNote);
  EXPECT_TRUE(IsPlain(*SongInstrumentOf(drum)));
  EXPECT_FALSE(SongInstrumentOf(TOplInstrument::MakeBlank()));
}

struct TPlayerRig {
  TFmRig Fm;
  TFmUnit& Unit = Fm.Unit;
  TInstrumentPlayer Player{Unit.Driver()};
  TPlayerRig() { Unit.InitFmCard(0x220); }
  // The tones of the voices keyed on, in voice order.
  std::vector<TFmDriver::TVoiceTone> Keyed() {
    std::vector<TFmDriver::TVoiceTone> tones;
    for (int v = 0; v < 9; ++v) {
      const auto& voice = Unit.Driver().Voice(v);
      if (voice.KeyOn) tones.push_back({voice.FreqLow, voice.FreqHigh});
    }
    return tones;
  }
};

bool SameTone(const TFmDriver::TVoiceTone& a, const TFmDriver::TVoiceTone& b) {
  return a.FreqLow == b.FreqLow && a.FreqHigh == b.FreqHigh;
}

TEST(InstrumentPlayer, KeysBothVoicesAtTheirOffsetsAndReleasesThemByTheirKey) {
  TPlayerRig rig;
  const TSongInstrument doubled = *SongInstrumentOf(Double());
  rig.Player.NoteOn(doubled, 60, 100);
  auto tones = rig.Keyed();
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_TRUE(SameTone(tones[0], VoiceTone(48, 0)));
  EXPECT_TRUE(SameTone(tones[1], VoiceTone(67, 50)));
  EXPECT_TRUE(rig.Player.Sounding(60));
  rig.Player.NoteOff(60);
  EXPECT_TRUE(rig.Keyed().empty());
  EXPECT_FALSE(rig.Player.Sounding(60));

  // A fixed-pitch drum sounds its note, whatever key strikes it.
  TOplInstrument drum = TOplInstrument::New();
  drum.FixedPitch = true;
  drum.FixedNote = 72;
  for (const std::uint8_t key : {35, 60, 100}) {
    rig.Player.NoteOn(*SongInstrumentOf(drum), key, 100);
    tones = rig.Keyed();
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_TRUE(SameTone(tones[0], VoiceTone(72, 0)));
    rig.Player.NoteOff(key);
  }

  // An edit while a note sounds: its voices take the new offset in place.
  rig.Player.NoteOn(doubled, 60, 100);
  TOplInstrument moved = Double();
  moved.Voices[0].NoteOffset = 0;
  rig.Player.Change(*SongInstrumentOf(moved));
  tones = rig.Keyed();
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_TRUE(SameTone(tones[0], VoiceTone(60, 0)));
  rig.Player.ReleaseAll();
  EXPECT_TRUE(rig.Keyed().empty());
}

}  // namespace

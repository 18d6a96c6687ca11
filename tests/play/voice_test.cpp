// The voice rules of the song synth: the allocator on tables of voice states and of event
// sequences (stealing, the sustain pedal, a voice reused for its timbre), the levels and
// pitches of a note in register terms, and what the controllers do to notes that sound.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "fm/fm_tables.h"
#include "fm/fm_test_support.h"
#include "play/song_synth.h"
#include "play/voice_allocator.h"
#include "play/voice_sound.h"

namespace {

using TState = TFmDriver::TOwnerState;

// A timbre told apart from every other by its byte 0; levels 0 (loudest), FM connection.
TTimbre Timbre(int n) {
  return {{std::uint8_t(n), 0x01, 0x00, 0x00, 0xF4, 0xF4, 0x44, 0x44, 0, 0, 0x00, 0, 0, 0, 0, 0}};
}

// Instruments by reference; a program without an entry sounds Timbre(program).
class TFakeInstruments final : public TInstrumentSource {
 public:
  std::optional<TSongInstrument> Instrument(TInstrumentRef ref) const override {
    if (auto it = Table.find(Key(ref)); it != Table.end()) return it->second;
    if (ref.Set == TInstrumentSet::Percussion) return std::nullopt;
    TSongInstrument i;
    i.Voices[0].Timbre = Timbre(ref.Number);
    return i;
  }
  static int Key(TInstrumentRef ref) { return int(ref.Set) * 128 + ref.Number; }
  std::map<int, TSongInstrument> Table;
};

struct TSynthRig {
  TFmRig Fm;
  TFakeInstruments Instruments;
  TSongSynth Synth{Fm.Unit.Driver(), Instruments};
  TSynthRig() {
    Fm.Unit.InitFmCard(0x220);
    Fm.Bus.Take();
  }
  TFmDriver& Driver() { return Fm.Unit.Driver(); }
  void Send(std::uint8_t status, std::uint8_t d1, std::uint8_t d2 = 0) { Synth.Handle({status, d1, d2}); }
  // The voice that sounds `key` on `channel` for the synth, -1 if none.
  int VoiceOf(int channel, int key, int part = 0) const {
    for (int v = 0; v < 9; ++v) {
      const auto use = Synth.VoiceUse(v);
      if (use && use->Channel == channel && use->Key == key && use->Part == part) return v;
    }
    return -1;
  }
  int Writes(std::uint8_t status, std::uint8_t d1, std::uint8_t d2 = 0) {
    Fm.Bus.Take();
    Send(status, d1, d2);
    return int(Fm.Bus.Take().size());
  }
};

TEST(VoiceAllocator, TakesFreeThenLongestReleasedThenOldestLowestPriority) {
  const TVoiceCandidate S{TState::Sounding, false, 0, TNotePriority::Held};
  auto with = [](TVoiceCandidate c, TState state, bool holds, std::uint32_t serial,
                 TNotePriority p = TNotePriority::Held) {
    c.State = state, c.HoldsTimbre = holds, c.Serial = serial, c.Priority = p;
    return c;
  };
  auto foreign = [](TVoiceCandidate c) {
    c.Foreign = true;
    return c;
  };
  struct Case {
    const char* Name;
    std::array<TVoiceCandidate, 9> Voices;
    int Expected;
  } cases[] = {
      {"a free voice, the lowest",
       {S, S, with(S, TState::Free, false, 9), with(S, TState::Free, false, 1), S, S, S, S, S}, 2},
      {"a free voice holding the timbre before a lower one",
       {with(S, TState::Free, false, 0), with(S, TState::Free, true, 0), S, S, S, S, S, S, S}, 1},
      {"a free voice before any released one",
       {with(S, TState::Released, true, 1), S, S, S, S, S, S, S, with(S, TState::Free, false, 50)}, 8},
      {"the voice released longest ago",
       {with(S, TState::Released, false, 30), with(S, TState::Released, false, 10),
        with(S, TState::Released, false, 20), S, S, S, S, S, S}, 1},
      {"a released voice holding the timbre before one released longer ago",
       {with(S, TState::Released, false, 10), with(S, TState::Released, true, 40),
        with(S, TState::Released, true, 30), S, S, S, S, S, S}, 2},
      {"all sounding: the oldest",
       {with(S, TState::Sounding, false, 5), with(S, TState::Sounding, false, 3),
        with(S, TState::Sounding, false, 4), with(S, TState::Sounding, false, 6),
        with(S, TState::Sounding, false, 7), with(S, TState::Sounding, false, 8),
        with(S, TState::Sounding, false, 9), with(S, TState::Sounding, false, 10),
        with(S, TState::Sounding, false, 11)}, 1},
      {"all sounding: a pedal-held note before an older key held down",
       {with(S, TState::Sounding, false, 1), with(S, TState::Sounding, false, 2),
        with(S, TState::Sounding, false, 9, TNotePriority::Sustained),
        with(S, TState::Sounding, false, 8, TNotePriority::Sustained), S, S, S, S, S}, 3},
      {"all sounding: a second voice first, however young",
       {with(S, TState::Sounding, false, 1, TNotePriority::Sustained), S, S, S, S, S, S,
        with(S, TState::Sounding, false, 99, TNotePriority::SecondVoice), S}, 7},
      {"the song's own released voice before the editor's, released longer ago and holding the timbre",
       {foreign(with(S, TState::Released, true, 1)), with(S, TState::Released, false, 50), S, S, S, S, S, S, S}, 1},
      {"the editor's released voice before any sounding note of the song",
       {with(S, TState::Sounding, false, 1, TNotePriority::SecondVoice), foreign(with(S, TState::Released, false, 9)),
        S, S, S, S, S, S, S}, 1},
      {"all sounding: the editor's notes last, however old",
       {foreign(with(S, TState::Sounding, false, 1)), with(S, TState::Sounding, false, 40),
        with(S, TState::Sounding, false, 41), with(S, TState::Sounding, false, 42),
        with(S, TState::Sounding, false, 43), with(S, TState::Sounding, false, 44),
        with(S, TState::Sounding, false, 45), with(S, TState::Sounding, false, 46),
        foreign(with(S, TState::Sounding, false, 2))}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ChooseVoice(c.Voices), c.Expected);
  }
}

// Sequences of messages and the voice each note ends on.
TEST(SongSynth, AllotsVoicesAsTheEventsCome) {
  struct TStep {
    std::uint8_t Status, D1, D2;
  };
  struct TExpect {
    int Channel, Key, Voice;   // -1: the note sounds nowhere
  };
  struct Case {
    const char* Name;
    std::vector<TStep> Steps;
    std::vector<TExpect> Expected;
  };
  std::vector<TStep> nineHeld, nineReleased;
  for (int k = 0; k < 9; ++k) {
    nineHeld.push_back({0xC0, std::uint8_t(10 + k), 0});
    nineHeld.push_back({0x90, std::uint8_t(60 + k), 100});
    nineReleased.push_back({0xC0, std::uint8_t(10 + k), 0});
    nineReleased.push_back({0x90, std::uint8_t(60 + k), 100});
    nineReleased.push_back({0x80, std::uint8_t(60 + k), 0});
  }
  auto then = [](std::vector<TStep> a, std::vector<TStep> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"free voices in order", nineHeld, {{0, 60, 0}, {0, 64, 4}, {0, 68, 8}}},
      {"the tenth note steals the oldest", then(nineHeld, {{0x90, 80, 100}}), {{0, 80, 0}, {0, 60, -1}}},
      {"a released voice that holds the timbre, before the one released longest ago",
       then(nineReleased, {{0xC0, 15, 0}, {0x90, 40, 100}}), {{0, 40, 5}}},
      {"a timbre no voice holds: the voice released longest ago",
       then(nineReleased, {{0xC0, 99, 0}, {0x90, 40, 100}}), {{0, 40, 0}}},
      {"a note released under the pedal keeps its voice",
       {{0xB0, 64, 127}, {0x90, 60, 100}, {0x80, 60, 0}, {0x90, 62, 100}}, {{0, 60, 0}, {0, 62, 1}}},
      {"pedal-held notes are stolen before keys held down, the oldest first",
       then(then({{0xB0, 64, 127}}, nineHeld), {{0x80, 66, 0}, {0x80, 65, 0}, {0x90, 90, 100}}),
       {{0, 90, 5}, {0, 66, 6}, {0, 60, 0}}},
      {"channels of their own keep their notes apart",
       {{0x90, 60, 100}, {0x91, 60, 100}, {0x80, 60, 0}}, {{0, 60, -1}, {1, 60, 1}}},
      {"a key struck again sounds once",
       {{0x90, 60, 100}, {0x90, 60, 90}}, {{0, 60, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TSynthRig rig;
    for (const TStep& s : c.Steps) rig.Send(s.Status, s.D1, s.D2);
    for (const TExpect& e : c.Expected)
      EXPECT_EQ(rig.VoiceOf(e.Channel, e.Key), e.Voice) << "channel " << e.Channel << " key " << e.Key;
  }
}

TEST(SongSynth, AVoiceThatHoldsTheTimbreSoundsWithoutALoad) {
  TSynthRig rig;
  // A voice fresh from a reset: the seven registers of the timbre that differ from the
  // driver's neutral instrument, both levels, the pitch and the key.
  EXPECT_EQ(rig.Writes(0x90, 60, 100), 7 + 2 + 2);
  for (int k = 1; k < 9; ++k) rig.Send(0x90, std::uint8_t(60 + k), 100);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(rig.Writes(0x80, std::uint8_t(60 + k), 0), 1);   // the key alone
  // Every voice holds the timbre now. Voice 0, released longest ago, sounds the same note
  // again with the key alone; another pitch and velocity on the next: F-number, level, key.
  EXPECT_EQ(rig.Writes(0x90, 60, 100), 1);
  EXPECT_EQ(rig.VoiceOf(0, 60), 0);
  EXPECT_EQ(rig.Writes(0x90, 72, 40), 3);
  EXPECT_EQ(rig.VoiceOf(0, 72), 1);
  // Another instrument loads only what differs: Timbre(1) differs in byte 0.
  rig.Send(0xC1, 1);
  EXPECT_EQ(rig.Writes(0x91, 60, 100), 1 + 2);
}

TEST(SongSynth, LevelsFollowVelocityVolumeAndExpression) {
  struct Case {
    int CarrierTl, ModulatorTl, Connection, Velocity, Volume, Expression;
    int Carrier, Modulator;
  } cases[] = {
      {0, 20, 0, 127, 127, 127, 1, 20},        // the driver's table: velocity 127 gives 1
      {0, 20, 0, 1, 127, 127, 32, 20},
      {10, 20, 0, 64, 127, 127, 24, 20},
      {0, 20, 0, 127, 100, 127, 7, 20},        // volume 100: about 4.2 dB, 6 steps
      {0, 20, 0, 127, 64, 127, 17, 20},        // volume 64: about 11.9 dB, 16 steps
      {0, 20, 0, 127, 64, 64, 33, 20},         // expression adds its own
      {0, 20, 0, 127, 0, 127, 63, 20},         // volume 0: silent
      {0, 20, 1, 127, 100, 127, 7, 27},        // AddSyn: the modulator is heard, and scaled too
      {63, 20, 0, 127, 127, 127, 63, 20},      // a silent carrier stays silent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tl " << c.CarrierTl << " vel " << c.Velocity << " vol "
                                    << c.Volume << " expr " << c.Expression);
    TTimbre t = Timbre(1);
    t.Bytes[2] = std::uint8_t(0x40 | c.ModulatorTl);   // key scale bits stay as they are
    t.Bytes[3] = std::uint8_t(0x80 | c.CarrierTl);
    t.Bytes[10] = std::uint8_t(c.Connection);
    const auto levels = VoiceLevels(t, std::uint8_t(c.Velocity), std::uint8_t(c.Volume), std::uint8_t(c.Expression));
    EXPECT_EQ(levels.Carrier, 0x80 | c.Carrier);
    EXPECT_EQ(levels.Modulator, 0x40 | c.Modulator);
  }
}

TEST(SongSynth, PitchesAreTheDriversNotesAndTheCentsBetween) {
  struct Case {
    int Note, Cents, Block, FNumber;
  } cases[] = {
      {60, 0, 4, FNumberTable[0]},   // whole notes: the driver's own F-numbers
      {69, 0, 4, 577},
      {67, 200, 4, 577},             // a whole-tone bend up from G is A
      {71, -100, 4, FNumberTable[10]},
      {60, 50, 4, 353},              // a quarter tone: 343 x 2^(1/24)
      {21, 0, 0, 577},               // A0, the lowest A the chip has at full resolution
      {9, 0, 0, 289},                // below it: block 0 with the F-number halved
      {108, 0, 7, 686},              // C8: block 7, twice C7's F-number
      {127, 0, 7, 1023},             // beyond the chip's top: its highest F-number
      {-5, 0, 0, 172},               // below note 0: note 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "note " << c.Note << " cents " << c.Cents);
    const auto tone = VoiceTone(c.Note, c.Cents);
    EXPECT_EQ(tone.FreqHigh >> 2, c.Block);
    EXPECT_EQ((tone.FreqHigh & 3) << 8 | tone.FreqLow, c.FNumber);
  }
}

TEST(SongSynth, ControllersChangeTheNotesThatSound) {
  TSynthRig rig;
  rig.Send(0x90, 67, 127);
  const int v = rig.VoiceOf(0, 67);
  const int m = OperatorOffset[std::size_t(v)];
  auto reg = [&](int r) { return rig.Fm.Card.Register(std::uint8_t(r)); };
  // Pitch bend: the whole range up, 2 semitones by default, then 12 once RPN 0 says so.
  rig.Send(0xE0, 0x7F, 0x7F);
  EXPECT_EQ(reg(0xA0 + v) | (reg(0xB0 + v) & 3) << 8, 576);   // 199 cents up from G: just under A
  rig.Send(0xB0, 101, 0), rig.Send(0xB0, 100, 0), rig.Send(0xB0, 6, 12);
  EXPECT_EQ(reg(0xB0 + v) >> 2 & 7, 5);                         // an octave up, the next block
  // Volume and expression: the carrier's level at once.
  rig.Send(0xB0, 7, 64);
  EXPECT_EQ(reg(0x43 + m), 17);
  rig.Send(0xB0, 11, 64);
  EXPECT_EQ(reg(0x43 + m), 33);
  // Reset all controllers: expression and bend back, not the volume.
  rig.Send(0xB0, 121, 0);
  EXPECT_EQ(reg(0x43 + m), 17);
  EXPECT_EQ(reg(0xA0 + v) | (reg(0xB0 + v) & 3) << 8, VoiceTone(67, 0).FreqLow | (VoiceTone(67, 0).FreqHigh & 3) << 8);
  EXPECT_EQ(rig.Synth.Channel(0).BendRangeCents, 1200);   // RPN 0 stays as set; only the selection goes
  // All notes off releases, as the keys going up; with the pedal down, the pedal holds them.
  rig.Send(0xB0, 64, 127);
  rig.Send(0xB0, 123, 0);
  EXPECT_EQ(rig.Driver().Voice(v).State, TState::Sounding);
  rig.Send(0xB0, 64, 0);
  EXPECT_EQ(rig.Driver().Voice(v).State, TState::Released);
  EXPECT_FALSE(rig.Driver().Voice(v).KeyOn);
  // All sound off cuts: the fastest release, and the voice is free.
  rig.Send(0x90, 60, 100);
  const int w = rig.VoiceOf(0, 60);
  rig.Send(0xB0, 120, 0);
  EXPECT_EQ(rig.Driver().Voice(w).State, TState::Free);
  EXPECT_EQ(reg(0x83 + OperatorOffset[std::size_t(w)]), 0x0F);
}

TEST(SongSynth, PercussionPlaysByKeyAtItsFixedNote) {
  TSynthRig rig;
  TSongInstrument drum;
  drum.Voices[0].Timbre = Timbre(35);
  drum.FixedNote = 21;
  rig.Instruments.Table[TFakeInstruments::Key({TInstrumentSet::Percussion, 35})] = drum;
  TSongInstrument tom;
  tom.Voices[0].Timbre = Timbre(45);
  tom.Voices[0].NoteOffset = -12;
  rig.Instruments.Table[TFakeInstruments::Key({TInstrumentSet::Percussion, 45})] = tom;
  rig.Send(0xC9, 50);           // a program change on channel 10 chooses nothing
  rig.Send(0x99, 35, 100);
  rig.Send(0x99, 45, 100);
  rig.Send(0x99, 60, 100);      // a key the set has no instrument for: not played
  const int bass = rig.VoiceOf(9, 35), low = rig.VoiceOf(9, 45);
  ASSERT_GE(bass, 0);
  ASSERT_GE(low, 0);
  EXPECT_EQ(rig.VoiceOf(9, 60), -1);
  EXPECT_EQ(rig.Driver().Voice(bass).Chip[0], 35);
  EXPECT_EQ(rig.Driver().Voice(bass).FreqLow, VoiceTone(21, 0).FreqLow);
  EXPECT_EQ(rig.Driver().Voice(low).FreqHigh, VoiceTone(33, 0).FreqHigh);
  EXPECT_EQ(rig.Driver().Voice(low).FreqLow, VoiceTone(33, 0).FreqLow);
  const auto sounding = rig.Synth.Sounding();
  EXPECT_TRUE(sounding.Has({TInstrumentSet::Percussion, 35}));
  EXPECT_FALSE(sounding.Has({TInstrumentSet::Melodic, 50}));
}

TEST(SongSynth, IbkDrumBankSlotsAreTheKeys35To81) {
  TBankImage drums = TBankImage::New();
  drums.Timbres[0].Bytes[0] = 0x35;
  drums.Timbres[46].Bytes[0] = 0x81;
  TBankInstruments banks(nullptr, &drums);
  EXPECT_EQ(banks.Instrument({TInstrumentSet::Percussion, 35})->Voices[0].Timbre.Bytes[0], 0x35);
  EXPECT_EQ(banks.Instrument({TInstrumentSet::Percussion, 81})->Voices[0].Timbre.Bytes[0], 0x81);
  EXPECT_EQ(banks.Instrument({TInstrumentSet::Percussion, 81})->VoiceCount, 1);
  EXPECT_FALSE(banks.Instrument({TInstrumentSet::Percussion, 34}));
  EXPECT_FALSE(banks.Instrument({TInstrumentSet::Percussion, 82}));
  EXPECT_FALSE(banks.Instrument({TInstrumentSet::Melodic, 0}));   // no melodic bank
}

TEST(SongSynth, TwoVoiceInstrumentsSoundBothAndLoseTheSecondFirst) {
  TSynthRig rig;
  TSongInstrument pad;
  pad.VoiceCount = 2;
  pad.Voices[0].Timbre = Timbre(1);
  pad.Voices[1].Timbre = Timbre(2);
  pad.Voices[1].FineTune = 50;
  rig.Instruments.Table[TFakeInstruments::Key({TInstrumentSet::Melodic, 7})] = pad;
  rig.Send(0xC0, 7);
  rig.Send(0x90, 60, 100);
  const int first = rig.VoiceOf(0, 60, 0), second = rig.VoiceOf(0, 60, 1);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_EQ(rig.Driver().Voice(second).FreqLow, VoiceTone(60, 50).FreqLow);
  for (int k = 0; k < 7; ++k) rig.Send(0x91, std::uint8_t(70 + k), 100);   // voices full
  rig.Send(0x91, 90, 100);
  EXPECT_EQ(rig.VoiceOf(1, 90), second);
  EXPECT_EQ(rig.VoiceOf(0, 60, 0), first);
}

TEST(SongSynth, AnEditIsHeardOnTheNotesThatSoundAndAtTheNext) {
  TSynthRig rig;
  rig.Send(0xC0, 3);
  rig.Send(0x90, 60, 100);
  rig.Send(0x91, 64, 100);   // another instrument: untouched by the edit
  const int v = rig.VoiceOf(0, 60);
  TSongInstrument edited;
  edited.Voices[0].Timbre = Timbre(3);
  edited.Voices[0].Timbre.Bytes[5] = 0x1F;   // the carrier's attack and decay
  rig.Instruments.Table[TFakeInstruments::Key({TInstrumentSet::Melodic, 3})] = edited;
  rig.Fm.Bus.Take();
  rig.Synth.InstrumentChanged({TInstrumentSet::Melodic, 3});
  EXPECT_EQ(rig.Fm.Bus.Take(), (TRegs{{0x63 + OperatorOffset[std::size_t(v)], 0x1F}}));
  rig.Send(0x90, 62, 100);
  EXPECT_EQ(rig.Driver().Voice(rig.VoiceOf(0, 62)).Chip[5], 0x1F);
}

TEST(SongSynth, MuteAndSoloSilenceTheirNotes) {
  TSynthRig rig;
  rig.Send(0xC0, 1), rig.Send(0xC1, 2);
  rig.Send(0x90, 60, 100), rig.Send(0x91, 60, 100);
  rig.Synth.SetMuted({TInstrumentSet::Melodic, 1}, true);
  EXPECT_EQ(rig.VoiceOf(0, 60), -1);
  rig.Send(0x90, 62, 100);
  EXPECT_EQ(rig.VoiceOf(0, 62), -1);
  rig.Synth.SetMuted({TInstrumentSet::Melodic, 1}, false);
  rig.Synth.SetSolo(TInstrumentRef{TInstrumentSet::Melodic, 1});
  EXPECT_EQ(rig.VoiceOf(1, 60), -1);
  rig.Send(0x90, 64, 100);
  EXPECT_GE(rig.VoiceOf(0, 64), 0);
  rig.Synth.SetSolo(std::nullopt);
  rig.Send(0x91, 65, 100);
  EXPECT_GE(rig.VoiceOf(1, 65), 0);
}

// The editor's note and a song on one chip: the song takes the voices of the editor's notes
// only when it has no other, and the editor's loading and silence leave the song's notes.
TEST(SongSynth, TheEditorsNotesAreTakenLastAndLeaveTheSongsAlone) {
  TSynthRig rig;
  rig.Fm.Unit.PlayNote(72, 100);   // the editor's note, on voice 0
  for (int k = 0; k < 8; ++k) rig.Send(0x90, std::uint8_t(60 + k), 100);
  rig.Send(0x90, 40, 100);         // every voice sounds: the song's oldest goes, not the editor's
  EXPECT_EQ(rig.Driver().Voice(0).Note, 72);
  EXPECT_FALSE(rig.Driver().Voice(0).Direct);
  EXPECT_EQ(rig.VoiceOf(0, 60), -1);
  EXPECT_GE(rig.VoiceOf(0, 40), 1);
  rig.Fm.Unit.PlayNote(72, 0);
  TTimbre other = DefaultTimbre;
  other.Bytes[5] = 0x31;
  rig.Fm.Unit.LoadTimbre(other.Bytes);
  rig.Fm.Unit.SilenceFm();
  for (int k = 1; k < 8; ++k) EXPECT_GE(rig.VoiceOf(0, std::uint8_t(60 + k)), 1) << k;
  EXPECT_EQ(SoundingNotes(rig.Driver()).size(), 8u);
}

// The synth shares the driver: a voice the FM unit takes from under it is no longer its own.
TEST(SongSynth, AVoiceTakenByTheFmUnitIsLetGo) {
  TSynthRig rig;
  for (int k = 0; k < 9; ++k) rig.Send(0x90, std::uint8_t(60 + k), 100);
  rig.Fm.Unit.PlayNote(40, 100);   // all sounding: the unit's driver cuts voice 0
  EXPECT_EQ(rig.VoiceOf(0, 60), -1);
  rig.Fm.Bus.Take();
  rig.Send(0x80, 60, 0);           // the song's note-off for it touches nothing
  EXPECT_TRUE(rig.Fm.Bus.Take().empty());
  EXPECT_TRUE(rig.Driver().Voice(0).KeyOn);
}

}  // namespace

// Tests of the FM driver and unit: register sequences, voice rules, velocity scaling,
// detection, and the operations that do nothing without a card.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "fm/fm_tables.h"
#include "fm_test_support.h"

namespace {

using Owner = TFmDriver::TOwnerState;

// A timbre whose every byte is recognisable in the writes.
constexpr std::array<std::uint8_t, 16> Marked = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                                 0x01, 0x02, 0x0B, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};

TRegs LoadWrites(int v, const std::array<std::uint8_t, 16>& r, int carrierLevel = -1) {
  const int m = OperatorOffset[v];
  return {{0x20 + m, r[0]}, {0x23 + m, r[1]}, {0x40 + m, r[2]},
          {0x43 + m, carrierLevel < 0 ? r[3] : carrierLevel},
          {0x60 + m, r[4]}, {0x63 + m, r[5]}, {0x80 + m, r[6]}, {0x83 + m, r[7]},
          {0xE0 + m, r[8]}, {0xE3 + m, r[9]}, {0xC0 + v, r[10]}};
}

TRegs Concat(std::initializer_list<TRegs> parts) {
  TRegs all;
  for (const TRegs& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct FmUnitFixture : ::testing::Test {
  TFmRig Rig;
  void SetUp() override {
    ASSERT_TRUE(Rig.Unit.InitFmCard(0x220));
    Rig.Unit.LoadTimbre(Marked);
    Rig.Bus.Take();
  }
  TFmDriver& Driver() { return Rig.Unit.Driver(); }
};

TEST(FmDetection, FindsTheCardWhereItAnswers) {
  struct Case {
    TCardKind Kind;
    std::uint16_t Port;
    bool Found;
    int Detect;
  } cases[] = {
      {TCardKind::SoundBlaster, 0x0380, true, 2},   // the AdLib ports of any Sound Blaster
      {TCardKind::SoundBlaster, 0x0220, true, 2 | 4},
      {TCardKind::SoundBlaster, 0x0240, false, 0},
      {TCardKind::AdLib, 0x0380, true, 2},
      {TCardKind::AdLib, 0x0220, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "port " << std::hex << c.Port);
    TManualClock clock;
    TNullRegisterSink sink;
    TFmRig rig(clock, sink, TRigPauses::OnGivenClock, c.Kind);
    EXPECT_EQ(rig.Unit.Driver().DetectCard(c.Port), c.Detect);
    EXPECT_EQ(rig.Unit.InitFmCard(c.Port), c.Found);
    EXPECT_EQ(rig.Unit.FmCardPresent(), c.Found);
    EXPECT_EQ(rig.Unit.FmBasePort(), c.Port);
  }
}

// The program drives the emulated card with the driver pausing on the card's own clock:
// detection finds it where it sits and nowhere else, while the clock the card was given
// does not move at all, and every write still follows the last by its pauses.
TEST(FmDetection, OnTheCardsOwnClockFindsTheCardWithoutWaiting) {
  struct TStampingSink final : TRegisterSink {
    std::vector<std::int64_t> Times;
    void Write(const TRegisterWrite& w) override { Times.push_back(w.TimeMicros); }
  };
  struct Case {
    TCardKind Kind;
    std::uint16_t Port;
    bool Found;
  } cases[] = {
      {TCardKind::SoundBlaster, 0x0220, true},  {TCardKind::SoundBlaster, 0x0380, true},
      {TCardKind::SoundBlaster, 0x0240, false}, {TCardKind::AdLib, 0x0380, true},
      {TCardKind::AdLib, 0x0220, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "port " << std::hex << c.Port);
    TManualClock given(5'000);
    TStampingSink sink;
    TFmRig rig(given, sink, TRigPauses::OnCardClock, c.Kind);
    EXPECT_EQ(rig.Unit.InitFmCard(c.Port), c.Found);
    EXPECT_EQ(given.NowMicros(), 5'000);   // nothing waited
    if (!c.Found) continue;
    const std::size_t detected = sink.Times.size();
    rig.Unit.LoadTimbre(DefaultTimbre.Bytes);
    EXPECT_EQ(given.NowMicros(), 5'000);
    // From the set-up on, each write lands one index and one data pause after the last.
    ASSERT_GT(sink.Times.size(), detected + 100);
    for (std::size_t i = detected + 1; i < sink.Times.size(); ++i)
      ASSERT_EQ(sink.Times[i] - sink.Times[i - 1], TFmDriver::IndexWaitMicros + TFmDriver::DataWaitMicros)
          << "write " << i;
    EXPECT_EQ(rig.Card.Clock().NowMicros(), sink.Times.back() + TFmDriver::DataWaitMicros);
  }
}

TEST(FmDetection, NoCardAndAnEchoingPortAreAbsent) {
  TManualClock clock;
  TEmptyBus empty;
  TFmUnit unit(empty, clock, DefaultTimbre.Bytes);
  EXPECT_EQ(unit.FmBasePort(), 0x220);
  EXPECT_FALSE(unit.InitFmCard(0x2A0));
  EXPECT_EQ(unit.FmBasePort(), 0x2A0);

  struct TEchoBus final : TPortBus {
    std::uint8_t Last = 0;
    void out8(std::uint16_t, std::uint8_t v) override { Last = v; }
    std::uint8_t in8(std::uint16_t) override { return Last; }
  } echo;
  TFmUnit echoed(echo, clock, DefaultTimbre.Bytes);
  EXPECT_EQ(echoed.Driver().DetectCard(0x220), 1);
  EXPECT_FALSE(echoed.InitFmCard(0x220));
}

TEST(FmDetection, ALaterFailureLeavesTheOldCardAlone) {
  TFmRig rig;
  ASSERT_TRUE(rig.Unit.InitFmCard(0x380));
  rig.Unit.PlayNote(60, 100);
  rig.Bus.Take();
  EXPECT_FALSE(rig.Unit.InitFmCard(0x240));
  for (auto [reg, value] : rig.Bus.Take()) {
    (void)value;
    EXPECT_TRUE(reg == 0x01 || reg == 0x02 || reg == 0x04) << std::hex << reg;   // the timer test only
  }
  EXPECT_EQ(rig.Card.Register(0xB0) & 0x20, 0x20);   // the note still sounds
  rig.Unit.PlayNote(60, 0);                           // and nothing reaches the card now
  EXPECT_TRUE(rig.Bus.Take().empty());
}

TEST(FmUnitWithoutCard, EveryOperationDoesNothing) {
  TFmRig rig;
  rig.Unit.PlayNote(60, 100);
  rig.Unit.PlayChord(std::array<std::uint8_t, 3>{2, 60, 64}, 64);
  rig.Unit.LoadTimbre(Marked);
  rig.Unit.ChangeTimbre(Marked);
  rig.Unit.SilenceFm();
  rig.Unit.DoneFmCard();
  EXPECT_TRUE(rig.Bus.Writes.empty());
  // The program's default timbre, as its bytes stand.
  EXPECT_EQ(rig.Unit.TimbreBuffer(), (std::array<std::uint8_t, 16>{0x21, 0x11, 0x11, 0x00, 0xA3, 0xC4, 0x43, 0x22, 0x02, 0x00,
                                                  0x0D, 0x00, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_FALSE(rig.Unit.FmCardPresent());
}

TEST(FmUnitInit, LeavesTheChipSetUpWithEveryVoiceNeutral) {
  TFmRig rig;
  ASSERT_TRUE(rig.Unit.InitFmCard(0x220));
  EXPECT_EQ(rig.Card.Register(0x01), 0x20);
  EXPECT_EQ(rig.Card.Register(0xBD), 0xC0);
  EXPECT_EQ(rig.Card.Register(0x08), 0x00);
  for (int v = 0; v < 9; ++v) {
    const int m = OperatorOffset[v];
    EXPECT_EQ(rig.Card.Register(0x20 + m), NeutralInstrument[0]);
    EXPECT_EQ(rig.Card.Register(0x83 + m), NeutralInstrument[7]);
    EXPECT_EQ(rig.Card.Register(0xC0 + v), NeutralInstrument[10]);
    EXPECT_EQ(rig.Card.Register(0xB0 + v) & 0x20, 0);
    EXPECT_EQ(rig.Unit.Driver().Voice(v).State, Owner::Free);
  }
}

TEST_F(FmUnitFixture, LoadTimbreWritesAllNotesOffThenNineNeutralVoicesAtTwoPausesEach) {
  const std::int64_t before = Rig.Clock.NowMicros();
  Rig.Unit.LoadTimbre(Marked);
  const TRegs writes = Rig.Bus.Take();
  TRegs expected = {{0xBD, 0xC0}};
  for (int v = 8; v >= 0; --v) expected.push_back({0xB0 + v, 0});
  for (int v = 0; v < 9; ++v) {
    expected.push_back({0xBD, 0xC0});
    expected.push_back({0x08, 0x00});
    std::array<std::uint8_t, 16> neutral{};
    std::copy(NeutralInstrument.begin(), NeutralInstrument.end(), neutral.begin());
    const TRegs load = LoadWrites(v, neutral);
    expected.insert(expected.end(), load.begin(), load.end());
  }
  EXPECT_EQ(writes, expected);
  EXPECT_EQ(writes.size(), 10u + 9 * 13);
  EXPECT_EQ(Rig.Clock.NowMicros() - before, std::int64_t(writes.size()) * 69);
}

TEST_F(FmUnitFixture, FirstNoteLoadsTheTimbreAndScalesTheCarrier) {
  Rig.Unit.PlayNote(60, 100);
  // Carrier level 63 - 4 = 59, scaled by (100 | 0x80) / 256: 59 * 228 / 256 = 52 -> TL 11.
  EXPECT_EQ(Rig.Bus.Take(),
            Concat({LoadWrites(0, Marked), {{0x43, 63 - 52}, {0xA0, 0x57}, {0xB0, 0x31}}}));
  EXPECT_EQ(Driver().Voice(0).State, Owner::Sounding);
  // Release at the voice's own pitch, key bit cleared.
  Rig.Unit.PlayNote(60, 0);
  EXPECT_EQ(Rig.Bus.Take(), (TRegs{{0xA0, 0x57}, {0xB0, 0x11}}));
  EXPECT_EQ(Driver().Voice(0).State, Owner::Released);
  // The next press takes the released voice back without loading again.
  Rig.Unit.PlayNote(60, 100);
  EXPECT_EQ(Rig.Bus.Take(), (TRegs{{0x43, 11}, {0xA0, 0x57}, {0xB0, 0x31}}));
}

TEST(FmVelocity, ScalesTheCarrierLevelAndKeepsItsKeyScaleBits) {
  struct Case {
    int TotalLevel, Velocity, Written;
  } cases[] = {
      {0, 1, 32},   {10, 1, 37},  {32, 1, 48},  {63, 1, 63},  {0, 64, 16},  {10, 64, 24},
      {32, 64, 40}, {63, 64, 63}, {0, 100, 7},  {10, 100, 16}, {32, 100, 36}, {63, 100, 63},
      {0, 127, 1},  {10, 127, 11}, {32, 127, 33}, {63, 127, 63}, {0, 200, 14},  {0, 255, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "TL " << c.TotalLevel << " velocity " << c.Velocity);
    TFmRig rig;
    ASSERT_TRUE(rig.Unit.InitFmCard(0x220));
    auto timbre = Marked;
    timbre[3] = std::uint8_t(0x80 | c.TotalLevel);
    rig.Unit.LoadTimbre(timbre);
    rig.Unit.PlayNote(69, std::uint8_t(c.Velocity));
    EXPECT_EQ(rig.Card.Register(0x43), 0x80 | c.Written);
    EXPECT_EQ(rig.Card.Register(0x40), Marked[2]);   // the modulator is never scaled
  }
}

TEST_F(FmUnitFixture, NoteNumbersMapToBlockAndFNumber) {
  struct Case {
    int Note, SameAs;
  } cases[] = {{12, 0}, {17, 5}, {23, 11}, {108, 96}, {113, 101}, {119, 107},
               {120, 119}, {127, 119}, {128, 0}, {200, 0}, {255, 0}};
  auto frequency = [&](int note) {
    Rig.Unit.PlayNote(std::uint8_t(note), 100);
    const std::pair f{int(Rig.Card.Register(0xA0)), int(Rig.Card.Register(0xB0))};
    Rig.Unit.PlayNote(std::uint8_t(note), 0);   // found by the number it was played with
    EXPECT_EQ(Driver().Voice(0).State, Owner::Released) << note;
    return f;
  };
  EXPECT_EQ(frequency(60), (std::pair{0x57, 0x31}));    // block 4, C, F-number 343
  EXPECT_EQ(frequency(69), (std::pair{0x41, 0x32}));    // block 4, A, 577
  EXPECT_EQ(frequency(119), (std::pair{0x87, 0x3E}));   // block 7, B, 647
  EXPECT_EQ(frequency(0), (std::pair{0x57, 0x21}));     // block 0, C
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Note);
    EXPECT_EQ(frequency(c.Note), frequency(c.SameAs));
  }
}

TEST_F(FmUnitFixture, VoiceRulesPreferOwnReleasedThenFreeThenOthersReleasedThenVoiceZero) {
  // Rule 2: free voices, lowest first.
  for (int n = 0; n < 9; ++n) Driver().NoteOn(0, std::uint8_t(40 + n), 100);
  for (int v = 0; v < 9; ++v) EXPECT_EQ(Driver().Voice(v).Note, 40 + v);
  // Rule 1: released by the same channel, lowest first, even with others released lower.
  Driver().NoteOff(0, 45, 0);
  Driver().NoteOff(0, 47, 0);
  Driver().ProgramChange(1, 0);
  Driver().NoteOff(0, 41, 0);
  Driver().NoteOn(1, 70, 100);   // channel 1 has no released voice, none is free: rule 3
  EXPECT_EQ(Driver().Voice(1).Note, 70);
  EXPECT_EQ(Driver().Voice(1).Channel, 1);
  Rig.Bus.Take();
  Driver().NoteOn(0, 71, 100);   // rule 1 for channel 0: voice 5, no reload
  EXPECT_EQ(Driver().Voice(5).Note, 71);
  EXPECT_EQ(Rig.Bus.Take().size(), 3u);
  Driver().NoteOn(0, 72, 100);   // voice 7
  EXPECT_EQ(Driver().Voice(7).Note, 72);
  Rig.Bus.Take();
  // Rule 4: all sounding, voice 0 is cut at its pitch first.
  Driver().NoteOn(1, 73, 100);
  const TRegs writes = Rig.Bus.Take();
  ASSERT_GE(writes.size(), 2u);
  // Note 40 is block 2, E (F-number 432 = 0x1B0), keyed off.
  EXPECT_EQ(writes[0], (std::pair{0xA0, 0xB0}));
  EXPECT_EQ(writes[1], (std::pair{0xB0, 0x09}));
  EXPECT_EQ(writes.size(), 2u + 11 + 3);   // another channel's voice: instrument loaded
  EXPECT_EQ(Driver().Voice(0).Note, 73);
}

TEST_F(FmUnitFixture, TenNoteChordGivesTheTenthToVoiceZeroAndReleasesWhatStillSounds) {
  const std::array<std::uint8_t, 11> chord = {10, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59};
  Rig.Unit.PlayChord(chord, 64);
  EXPECT_EQ(Driver().Voice(0).Note, 59);
  for (int v = 1; v < 9; ++v) EXPECT_EQ(Driver().Voice(v).Note, 50 + v);
  Rig.Bus.Take();
  Rig.Unit.PlayChord(chord, 0);
  // Note 50 lost its voice and is ignored; the other nine are released.
  EXPECT_EQ(Rig.Bus.Take().size(), 9u * 2);
  for (int v = 0; v < 9; ++v) EXPECT_EQ(Driver().Voice(v).State, Owner::Released);
}

TEST_F(FmUnitFixture, ChordEdgeCases) {
  Rig.Unit.PlayChord(std::array<std::uint8_t, 1>{0}, 64);
  Rig.Unit.PlayChord({}, 64);
  EXPECT_TRUE(Rig.Bus.Take().empty());
  // A note twice sounds on two voices, and the release releases both.
  const std::array<std::uint8_t, 3> twice = {2, 60, 60};
  Rig.Unit.PlayChord(twice, 64);
  EXPECT_EQ(Driver().Voice(0).Note, 60);
  EXPECT_EQ(Driver().Voice(1).Note, 60);
  Rig.Unit.PlayChord(twice, 0);
  EXPECT_EQ(Driver().Voice(0).State, Owner::Released);
  EXPECT_EQ(Driver().Voice(1).State, Owner::Released);
  // A count beyond the list is cut to it.
  Rig.Unit.PlayChord(std::array<std::uint8_t, 2>{9, 64}, 64);
  EXPECT_EQ(Driver().Voice(0).Note, 64);
  EXPECT_EQ(Driver().Voice(1).State, Owner::Released);
}

TEST_F(FmUnitFixture, ReleasingANoteThatIsNotSoundingDoesNothing) {
  Rig.Unit.PlayNote(61, 0);
  Rig.Unit.PlayNote(60, 100);
  Rig.Bus.Take();
  Rig.Unit.PlayNote(62, 0);
  Driver().NoteOff(3, 60, 0);   // another channel's note
  EXPECT_TRUE(Rig.Bus.Take().empty());
}

TEST_F(FmUnitFixture, ReservedBytesHaveNoEffect) {
  auto other = Marked;
  for (int i = 11; i < 16; ++i) other[std::size_t(i)] = std::uint8_t(i * 7);
  Rig.Unit.PlayNote(60, 100);
  const TRegs first = Rig.Bus.Take();
  Rig.Unit.LoadTimbre(other);
  Rig.Bus.Take();
  Rig.Unit.PlayNote(60, 100);
  EXPECT_EQ(Rig.Bus.Take(), first);
  EXPECT_EQ(Rig.Unit.TimbreBuffer(), other);   // kept whole in the buffer all the same
}

TEST_F(FmUnitFixture, SilenceLetsNothingRingOnAndTheNextNoteReloads) {
  auto endless = Marked;
  endless[7] = 0x20;   // carrier release rate 0: would sound for ever after key-off
  Rig.Unit.LoadTimbre(endless);
  Rig.Unit.PlayChord(std::array<std::uint8_t, 3>{2, 60, 64}, 100);
  Rig.Bus.Take();
  Rig.Unit.SilenceFm();
  const TRegs writes = Rig.Bus.Take();
  ASSERT_EQ(writes.size(), 10u + 18);
  for (int v = 0; v < 9; ++v) {
    EXPECT_EQ(Rig.Card.Register(0xB0 + v) & 0x20, 0);
    EXPECT_EQ(Rig.Card.Register(0x80 + OperatorOffset[v]) & 0x0F, 0x0F);
    EXPECT_EQ(Rig.Card.Register(0x83 + OperatorOffset[v]) & 0x0F, 0x0F);
    EXPECT_EQ(Driver().Voice(v).State, Owner::Free);
  }
  Rig.Unit.PlayNote(60, 100);
  EXPECT_EQ(Rig.Bus.Take().size(), 14u);
  EXPECT_EQ(Rig.Card.Register(0x83), 0x20);
}

TEST_F(FmUnitFixture, ProgramChangeFreesReleasedVoicesAndReloadsSoundingOnes) {
  Rig.Unit.PlayChord(std::array<std::uint8_t, 3>{2, 60, 64}, 100);
  Rig.Unit.PlayNote(60, 0);
  Rig.Bus.Take();
  Driver().ProgramChange(0, 5);   // beyond the one-entry table: the neutral instrument
  EXPECT_EQ(Driver().Voice(0).State, Owner::Free);
  EXPECT_EQ(Driver().Voice(1).State, Owner::Sounding);
  std::array<std::uint8_t, 16> neutral{};
  std::copy(NeutralInstrument.begin(), NeutralInstrument.end(), neutral.begin());
  EXPECT_EQ(Rig.Bus.Take(), LoadWrites(1, neutral));
}

TEST_F(FmUnitFixture, ChangeTimbreRewritesOnlyWhatDiffersInHeldAndRingingVoices) {
  Rig.Unit.PlayChord(std::array<std::uint8_t, 3>{2, 60, 64}, 100);   // voices 0 and 1
  Rig.Unit.PlayNote(64, 0);                                          // voice 1 rings on
  Rig.Bus.Take();
  auto changed = Marked;
  changed[3] = 0x40 | 10;   // carrier KSL 1, total level 10 (level 53)
  changed[5] = 0x66;        // carrier attack and decay
  changed[10] = 0x0C;       // feedback and connection
  Rig.Unit.ChangeTimbre(changed);
  // Level 53 at velocity 100 is total level 16; no key is touched.
  EXPECT_EQ(Rig.Bus.Take(), (TRegs{{0x43, 0x50}, {0x63, 0x66}, {0xC0, 0x0C},
                                   {0x44, 0x50}, {0x64, 0x66}, {0xC1, 0x0C}}));
  EXPECT_EQ(Driver().Voice(0).State, Owner::Sounding);
  EXPECT_EQ(Driver().Voice(1).State, Owner::Released);
  EXPECT_EQ(Rig.Card.Register(0xB0) & 0x20, 0x20);
  EXPECT_EQ(Rig.Unit.TimbreBuffer(), changed);
  // A free voice loads the new timbre with its note; the ringing one is taken back
  // without a load, since it already holds it.
  Rig.Unit.PlayNote(64, 100);
  EXPECT_EQ(Rig.Bus.Take(), (TRegs{{0x44, 0x50}, {0xA1, 0xB0}, {0xB1, 0x31}}));
  Rig.Unit.PlayNote(67, 100);
  const TRegs load = Rig.Bus.Take();
  ASSERT_EQ(load.size(), 14u);
  EXPECT_EQ(load[5], (std::pair<int, int>{0x65, 0x66}));
}

TEST_F(FmUnitFixture, ChangeTimbreWritesNothingWhileNothingSoundsAndTheNextNoteLoadsIt) {
  Rig.Unit.PlayNote(60, 100);
  Rig.Unit.SilenceFm();   // every voice free
  Rig.Bus.Take();
  auto changed = Marked;
  changed[4] = 0x77;
  Rig.Unit.ChangeTimbre(changed);
  EXPECT_TRUE(Rig.Bus.Take().empty());
  Rig.Unit.PlayNote(60, 100);
  const TRegs load = Rig.Bus.Take();
  ASSERT_EQ(load.size(), 14u);
  EXPECT_EQ(load[4], (std::pair<int, int>{0x60, 0x77}));
}

TEST(FmUnitDone, ResetsEveryVoiceToNeutral) {
  TFmRig rig;
  ASSERT_TRUE(rig.Unit.InitFmCard(0x220));
  rig.Unit.LoadTimbre(Marked);
  rig.Unit.PlayNote(60, 100);
  rig.Unit.DoneFmCard();
  EXPECT_EQ(rig.Card.Register(0xB0) & 0x20, 0);
  EXPECT_EQ(rig.Card.Register(0x20), NeutralInstrument[0]);
  EXPECT_EQ(rig.Unit.Driver().Voice(0).State, Owner::Free);
}

}  // namespace

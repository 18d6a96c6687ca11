// Tests of the emulated card: where it answers, its OPL2 timers and status, the
// waveform-select enable, and the sound processor stub.
#include "card/emulated_card.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TRecordingSink final : TRegisterSink {
  std::vector<TRegisterWrite> Writes;
  void Write(const TRegisterWrite& w) override { Writes.push_back(w); }
};

struct CardFixture : ::testing::Test {
  TManualClock Clock{1000};
  TRecordingSink Sink;
  TEmulatedCard Card{Clock, Sink};   // Sound Blaster at 220h

  void Reg(std::uint8_t reg, std::uint8_t value, std::uint16_t address = 0x388) {
    Card.out8(address, reg);
    Card.out8(address + 1, value);
  }
  std::uint8_t Status() { return Card.in8(0x388); }
};

TEST(EmulatedCardPorts, AnswersWhereTheCardSits) {
  TManualClock clock;
  TRecordingSink sink;
  struct Case {
    TCardKind Kind;
    std::uint16_t Port;
    bool FmAnswers;
  } cases[] = {
      {TCardKind::SoundBlaster, 0x228, true},  {TCardKind::SoundBlaster, 0x388, true},
      {TCardKind::SoundBlaster, 0x248, false}, {TCardKind::AdLib, 0x388, true},
      {TCardKind::AdLib, 0x228, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "port " << std::hex << c.Port);
    TEmulatedCard card(clock, sink, c.Kind);
    // An idle OPL2 reads status 0 in bits 7-5; an empty port floats at 0xFF.
    EXPECT_EQ(card.in8(c.Port), c.FmAnswers ? 0x00 : 0xFF);
    sink.Writes.clear();
    card.out8(c.Port, 0x20);
    card.out8(c.Port + 1, 0x21);
    EXPECT_EQ(sink.Writes.size(), c.FmAnswers ? 1u : 0u);
  }
  TEmulatedCard sb(clock, sink);
  EXPECT_EQ(sb.in8(0x300), 0xFF);
  EXPECT_EQ(sb.in8(0x229), 0xFF);   // the data port is write-only
}

TEST_F(CardFixture, WritesReachTheChipStampedWithTheClock) {
  Reg(0x20, 0x01);
  Clock.Advance(69);
  Reg(0xA0, 0x41, 0x228);   // the Sound Blaster's own FM ports reach the same chip
  ASSERT_EQ(Sink.Writes.size(), 2u);
  EXPECT_EQ(Sink.Writes[0], (TRegisterWrite{1000, 0x20, 0x01}));
  EXPECT_EQ(Sink.Writes[1], (TRegisterWrite{1069, 0xA0, 0x41}));
  EXPECT_EQ(Card.Register(0xA0), 0x41);
}

TEST_F(CardFixture, ItsOwnClockMovesOnWithoutWaitingButNeverFarAhead) {
  TClock& own = Card.Clock();
  EXPECT_EQ(own.NowMicros(), 1000);
  own.SleepMicros(69);
  Reg(0x20, 0x01);
  own.SleepMicros(69);
  Reg(0x20, 0x02);
  EXPECT_EQ(Clock.NowMicros(), 1000);   // the clock the card was given did not move
  ASSERT_EQ(Sink.Writes.size(), 2u);
  EXPECT_EQ(Sink.Writes[0].TimeMicros, 1069);
  EXPECT_EQ(Sink.Writes[1].TimeMicros, 1138);
  // The given clock catching up takes the lead back; the card is never behind it.
  Clock.Advance(10'000);
  EXPECT_EQ(own.NowMicros(), 11'000);
  // A pause that would put the card more than its lead ahead waits for the rest, and for
  // the catch-up besides.
  own.SleepMicros(TEmulatedCard::MaxLeadMicros + 30'000);
  EXPECT_EQ(Clock.NowMicros(), 41'000 + TEmulatedCard::CatchUpMicros);
  EXPECT_EQ(own.NowMicros(), 11'000 + TEmulatedCard::MaxLeadMicros + 30'000);
}

// A clock that records how it was asked to wait.
struct TRecordingClock final : TClock {
  std::int64_t Now = 0;
  std::vector<std::int64_t> Spins, Naps;   // SleepMicros, SleepAtLeastMicros
  std::int64_t NowMicros() const override { return Now; }
  void SleepMicros(std::int64_t micros) override { Spins.push_back(micros), Now += micros; }
  void SleepAtLeastMicros(std::int64_t micros) override { Naps.push_back(micros), Now += micros; }
};

// A burst of writes far beyond the lead (a MIDI flood): the thread that drives the card
// naps now and then instead of spinning at every write, and every write keeps its place in
// time, one driver's pause after the last.
TEST(EmulatedCardClock, ALongBurstNapsInsteadOfSpinningAndKeepsItsTiming) {
  TRecordingClock given;
  TRecordingSink sink;
  TEmulatedCard card(given, sink);
  constexpr int Writes = 10'000;   // 0.69 s of the driver's pauses
  for (int i = 0; i < Writes; ++i) {
    card.out8(0x388, 0xA0);
    card.Clock().SleepMicros(9);
    card.out8(0x389, std::uint8_t(i));
    card.Clock().SleepMicros(60);
  }
  EXPECT_TRUE(given.Spins.empty());
  const std::int64_t total = Writes * 69;
  EXPECT_LE(given.Naps.size(), std::size_t(total / TEmulatedCard::CatchUpMicros + 1));
  for (std::int64_t nap : given.Naps) EXPECT_GE(nap, TEmulatedCard::CatchUpMicros);
  ASSERT_EQ(sink.Writes.size(), std::size_t(Writes));
  for (int i = 1; i < Writes; ++i) ASSERT_EQ(sink.Writes[i].TimeMicros - sink.Writes[i - 1].TimeMicros, 69) << i;
  // Never further ahead than its lead.
  EXPECT_LE(card.Clock().NowMicros() - given.Now, TEmulatedCard::MaxLeadMicros);
}

TEST_F(CardFixture, TimerOneSetsItsFlagAfterItsCount) {
  Reg(0x04, 0x60);
  Reg(0x04, 0x80);
  EXPECT_EQ(Status() & 0xE0, 0x00);
  Reg(0x02, 0xFE);   // two steps of 80 us
  Reg(0x04, 0x21);
  Clock.Advance(159);
  EXPECT_EQ(Status() & 0xE0, 0x00);
  Clock.Advance(1);
  EXPECT_EQ(Status() & 0xE0, 0xC0);
  Clock.Advance(10'000);
  EXPECT_EQ(Status() & 0xE0, 0xC0);   // the flag stays until reset
  Reg(0x04, 0x80);
  EXPECT_EQ(Status() & 0xE0, 0x00);
  Clock.Advance(160);                 // still running: the next overflow flags again
  EXPECT_EQ(Status() & 0xE0, 0xC0);
}

TEST_F(CardFixture, TimerTwoCountsInLongerStepsAndMasksHideFlags) {
  Reg(0x03, 0xFF);
  Reg(0x04, 0x42);   // start timer 2, mask timer 1
  Clock.Advance(319);
  EXPECT_EQ(Status(), 0x00);
  Clock.Advance(1);
  EXPECT_EQ(Status(), 0xA0);
  Reg(0x04, 0x80);
  Reg(0x02, 0xFF);
  Reg(0x04, 0x61);   // timer 1 runs, but masked
  Clock.Advance(1000);
  EXPECT_EQ(Status(), 0x00);
}

TEST_F(CardFixture, TimerRegistersStayOnTheCard) {
  Reg(0x02, 0xFF);
  Reg(0x03, 0xFF);
  Reg(0x04, 0x21);
  EXPECT_TRUE(Sink.Writes.empty());
}

TEST_F(CardFixture, WaveSelectNeedsTheEnableBit) {
  Reg(0xE0, 0x02);
  Reg(0xE3, 0x03);
  ASSERT_EQ(Sink.Writes.size(), 2u);
  EXPECT_EQ(Sink.Writes[0].Value, 0x00);   // the sine while disabled
  EXPECT_EQ(Sink.Writes[1].Value, 0x00);
  EXPECT_EQ(Card.Register(0xE0), 0x02);    // the card remembers what was written

  auto waveWrites = [&](std::size_t from) {
    std::vector<std::pair<int, int>> w;
    for (std::size_t i = from; i < Sink.Writes.size(); ++i)
      if (Sink.Writes[i].Reg >= 0xE0 && Sink.Writes[i].Value)
        w.push_back({Sink.Writes[i].Reg, Sink.Writes[i].Value});
    return w;
  };
  std::size_t mark = Sink.Writes.size();
  Reg(0x01, 0x20);
  EXPECT_EQ(waveWrites(mark), (std::vector<std::pair<int, int>>{{0xE0, 2}, {0xE3, 3}}));
  Reg(0xE8, 0x01);
  EXPECT_EQ(Sink.Writes.back(), (TRegisterWrite{1000, 0xE8, 0x01}));

  mark = Sink.Writes.size();
  Reg(0x01, 0x00);   // disabled again: every operator back to the sine
  EXPECT_TRUE(waveWrites(mark).empty());
  EXPECT_EQ(Sink.Writes.size() - mark, 1u + 18u);
}

TEST_F(CardFixture, SoundProcessorAnswersResetAndIdentify) {
  Card.out8(0x226, 1);
  Card.out8(0x226, 0);
  EXPECT_EQ(Card.in8(0x22E) & 0x80, 0x80);
  EXPECT_EQ(Card.in8(0x22A), 0xAA);
  EXPECT_EQ(Card.in8(0x22E) & 0x80, 0x00);
  EXPECT_EQ(Card.in8(0x22C) & 0x80, 0x00);   // ready for a command
  Card.out8(0x22C, 0xE0);
  Card.out8(0x22C, 0x5A);
  EXPECT_EQ(Card.in8(0x22A), 0xA5);
  Card.out8(0x22C, 0xE1);
  EXPECT_EQ(Card.in8(0x22A), 2);
  EXPECT_EQ(Card.in8(0x22A), 1);
  // A write to the read-data port is not echoed.
  Card.out8(0x22A, 0x5A);
  EXPECT_NE(Card.in8(0x22A), 0x5A);

  TEmulatedCard adlib(Clock, Sink, TCardKind::AdLib);
  adlib.out8(0x226, 1);
  adlib.out8(0x226, 0);
  EXPECT_EQ(adlib.in8(0x22A), 0xFF);
}

}  // namespace

// The envelope figures: the chip's documented rate tables, the key scaling by the note,
// and the times against what the emulated chip renders for the same timbre (attack and
// release within 10 %).
#include "editor/envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "card/emulated_card.h"
#include "chip/opl2_core.h"
#include "fm/fm_test_support.h"
#include "sound/audio_output.h"
#include "sound/offline_audio.h"

namespace {

TEST(Envelope, TimesComeFromTheChipsRateTables) {
  // The tables' own figures at a few effective rates.
  const struct {
    int Rate;
    double Attack, Decay;
  } rows[] = {{4, 2826.24, 39280.64}, {5, 2252.80, 31416.32}, {7, 1597.44, 22446.08},
              {8, 1413.12, 19640.32}, {24, 88.32, 1227.52},   {42, 3.68, 51.12},
              {51, 0.80, 10.96},      {59, 0.20, 2.74},       {60, 0, 2.40},  {63, 0, 2.40}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Rate);
    EXPECT_NEAR(AttackTimeMs(r.Rate), r.Attack, r.Attack * 0.001 + 0.001);
    EXPECT_NEAR(DecayTimeMs(r.Rate), r.Decay, r.Decay * 0.001);
  }
  EXPECT_TRUE(std::isinf(AttackTimeMs(3)) && std::isinf(DecayTimeMs(0)));
  // Key scaling: note 60 is block 4 with F-number 343 (top bit 0), key scale number 8;
  // "Envelope Scale" adds all of it, else a quarter. Note 72 (block 5) adds 10 or 2.
  EXPECT_EQ(EffectiveRate(10, true, 60), 48);
  EXPECT_EQ(EffectiveRate(10, false, 60), 42);
  EXPECT_EQ(EffectiveRate(10, true, 72), 50);
  EXPECT_EQ(EffectiveRate(15, true, 60), 63);
  EXPECT_EQ(EffectiveRate(0, true, 60), 0);   // rate 0 never moves, whatever the note
  constexpr TOperator Car = TOperator::Carrier;
  TTimbre op{};
  op.SetAttackRate(Car, 10), op.SetDecayRate(Car, 5), op.SetSustainLevel(Car, 3), op.SetReleaseRate(Car, 7);
  op.SetSustainingEnvelope(Car, 1);
  const TEnvelopeShape s = EnvelopeOf(op, Car);
  EXPECT_DOUBLE_EQ(s.AttackMs, AttackTimeMs(42));
  EXPECT_DOUBLE_EQ(s.SustainDb, -9);
  EXPECT_DOUBLE_EQ(s.DecayMs, DecayTimeMs(22) * 9 / 96);
  EXPECT_DOUBLE_EQ(s.ReleaseMs, DecayTimeMs(30) * 87 / 96);
  EXPECT_EQ(EnvelopeSummary(s), "attack 3.7 ms, decay 153 ms to -9 dB, release 371 ms");
  op.SetSustainingEnvelope(Car, 0), op.SetSustainLevel(Car, 0);
  EXPECT_EQ(EnvelopeSummary(EnvelopeOf(op, Car)), "attack 3.7 ms, no decay, release 409 ms, no hold");
  op.SetAttackRate(Car, 0);
  EXPECT_EQ(EnvelopeSummary(EnvelopeOf(op, Car)), "attack never: silent");
  // The course: silence, full level at the attack's end, the sustain level held, then
  // the release from it.
  op = TTimbre{};
  op.SetAttackRate(Car, 8), op.SetDecayRate(Car, 6), op.SetSustainLevel(Car, 4), op.SetReleaseRate(Car, 6);
  op.SetSustainingEnvelope(Car, 1);
  const TEnvelopeShape h = EnvelopeOf(op, Car);
  EXPECT_DOUBLE_EQ(EnvelopeLevelDb(h, 0, 1000), EnvelopeFloorDb);
  EXPECT_NEAR(EnvelopeLevelDb(h, h.AttackMs, 1000), 0, 0.5);
  EXPECT_DOUBLE_EQ(EnvelopeLevelDb(h, 900, 1000), -12);
  EXPECT_NEAR(EnvelopeLevelDb(h, 1000 + h.ReleaseMs / 2, 1000), -54, 0.01);
}

// What the emulated chip renders for note 60 of a carrier-only timbre, as levels in dB
// per millisecond.
std::vector<double> RenderedDb(const TTimbre& timbre, int holdMs, int tailMs) {
  TManualClock clock;
  auto core = MakeOpl2Core("nuked", 48000).value();
  TOfflineAudio audio(*core, 0);
  TFmRig rig(clock, audio);
  TFmUnit& unit = rig.Unit;
  EXPECT_TRUE(unit.InitFmCard(DefaultCardBase));
  unit.LoadTimbre(timbre.Bytes);
  const std::int64_t on = clock.NowMicros();
  unit.PlayNote(60, 127);
  clock.Advance(on + holdMs * 1000ll - clock.NowMicros());
  unit.PlayNote(60, 0);
  audio.RenderUntil(clock.NowMicros() + tailMs * 1000ll);
  const auto& s = audio.Samples();
  const std::size_t first = std::size_t(audio.Renderer().PositionOf(on));
  // Each millisecond's level over the two cycles of the note around it (8 ms), so that a
  // window's share of a cycle makes no ripple.
  constexpr std::size_t Half = 192;
  std::vector<double> db;
  for (std::size_t i = first; i + Half <= s.size(); i += 48) {
    const std::size_t from = i >= first + Half ? i - Half : first;
    double sum = 0;
    for (std::size_t k = from; k < i + Half; ++k) sum += double(s[k]) * s[k];
    db.push_back(10 * std::log10(sum / double(i + Half - from) + 1e-9));
  }
  return db;
}

TEST(Envelope, AttackAndReleaseTimesMatchTheRenderedChipWithinTenPercent) {
  for (const auto& [attack, release] : {std::pair{6, 6}, std::pair{5, 7}, std::pair{7, 5}}) {
    SCOPED_TRACE("attack " + std::to_string(attack) + ", release " + std::to_string(release));
    // The carrier alone (the modulator at its lowest level), full sustain, no scaling.
    TTimbre t{{0x21, 0x21, 0x3F, 0x00, 0x00, std::uint8_t(attack << 4), 0x00, std::uint8_t(release),
               0, 0, 0, 0, 0, 0, 0, 0}};
    const TEnvelopeShape shape = EnvelopeOf(t, TOperator::Carrier);
    const int hold = int(shape.AttackMs) + 300;
    const auto db = RenderedDb(t, hold, int(shape.ReleaseMs));
    ASSERT_GT(db.size(), std::size_t(hold));
    const double full = db[std::size_t(hold) - 50];
    // Attack: the rendered chip is at its full level (within 0.25 dB) at the attack
    // time, and half way up in decibels (-6 dB) when the model is.
    const auto reached = [&](double below) {
      return double(std::find_if(db.begin(), db.end(), [&](double d) { return d > full - below; }) - db.begin());
    };
    EXPECT_NEAR(reached(0.25), shape.AttackMs, shape.AttackMs * 0.10);
    double model = 0;
    while (EnvelopeLevelDb(shape, model, hold) < -6) model += 0.1;
    EXPECT_NEAR(reached(6), model, shape.AttackMs * 0.10);
    // Release: linear in decibels; its slope between -6 and -36 dB, as time for 96 dB.
    const auto at = [&](double below) {
      return double(std::find_if(db.begin() + hold, db.end(), [&](double d) { return d < full - below; }) - db.begin());
    };
    const double per96 = (at(36) - at(6)) / 30 * 96;
    EXPECT_NEAR(per96, DecayTimeMs(shape.ReleaseRate), DecayTimeMs(shape.ReleaseRate) * 0.10);
  }
}

}  // namespace

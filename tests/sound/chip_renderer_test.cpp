// Tests of the renderer: writes at their samples, bit for bit against the core alone, no
// write lost or reordered across threads, and no core work while everything is silent.
#include "sound/chip_renderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "fm/fm_test_support.h"
#include "platform/audio/sound_analysis.h"
#include "sound/offline_audio.h"

namespace {

constexpr int Rate = 48000;

struct TRecordingSink final : TRegisterSink {
  std::vector<TRegisterWrite> Writes;
  void Write(const TRegisterWrite& w) override { Writes.push_back(w); }
};

// The editor's path on a manual clock: detection, a timbre, a chord held and released.
std::vector<TRegisterWrite> ChordSession(std::int64_t holdMicros, const TTimbre& timbre = DefaultTimbre) {
  TManualClock clock;
  TRecordingSink sink;
  TFmRig rig(clock, sink);
  TFmUnit& unit = rig.Unit;
  EXPECT_TRUE(unit.InitFmCard(0x220));
  unit.LoadTimbre(timbre.Bytes);
  const std::array<std::uint8_t, 7> chord = {6, 36, 48, 58, 62, 65, 69};
  unit.PlayChord(chord, 64);
  clock.Advance(holdMicros);
  unit.PlayChord(chord, 0);
  return sink.Writes;
}

// The core alone, fed each write just before sample `position`.
std::vector<std::int16_t> CoreAlone(const std::vector<TRegisterWrite>& writes,
                                    std::size_t total, int rate = Rate) {
  auto core = MakeOpl2Core("nuked", rate);
  std::vector<std::int16_t> out(total);
  std::size_t at = 0;
  for (const TRegisterWrite& w : writes) {
    const std::size_t p = std::size_t(w.TimeMicros * rate / 1'000'000);
    (*core)->Generate(std::span(out).subspan(at, p - at));
    at = p;
    (*core)->Write(w.Reg, w.Value);
  }
  (*core)->Generate(std::span(out).subspan(at));
  return out;
}

TEST(ChipRenderer, GivesTheCoreAlonesSamplesBitForBit) {
  const auto writes = ChordSession(400'000);
  const std::size_t total = Rate * 2;
  const auto reference = CoreAlone(writes, total);
  ASSERT_GT(sound::Peak(reference), 500);

  // Written as the editor would, rendered in device-sized blocks as writes arrive.
  auto core = MakeOpl2Core("nuked", Rate);
  TChipRenderer renderer(**core);
  std::vector<std::int16_t> ours(total);
  std::size_t next = 0;
  for (std::size_t block = 0; block * 256 < total; ++block) {
    const std::int64_t blockEndMicros = std::int64_t((block + 1) * 256) * 1'000'000 / Rate;
    while (next < writes.size() && writes[next].TimeMicros < blockEndMicros)
      renderer.Write(writes[next++]);
    renderer.Render(std::span(ours).subspan(block * 256, std::min<std::size_t>(256, total - block * 256)));
  }
  EXPECT_EQ(renderer.LateWrites(), 0);
  EXPECT_EQ(ours, reference);
}

// A JACK server at 44.1 kHz answers once the card's first writes wait for a core at 48 kHz:
// the renderer takes the server's core before its first block, and gives what that core
// alone gives for the same writes at 44.1 kHz; the first core is no longer needed.
TEST(ChipRenderer, ACoreTakenBeforeTheFirstBlockPlaysTheWaitingWritesAtItsRate) {
  const auto writes = ChordSession(400'000);
  constexpr int ServerRate = 44100;
  const std::size_t total = ServerRate * 2;
  auto first = MakeOpl2Core("nuked", Rate);
  TChipRenderer renderer(**first);
  for (const TRegisterWrite& w : writes) renderer.Write(w);
  auto server = MakeOpl2Core("nuked", ServerRate);
  renderer.UseCore(**server);
  first->reset();
  std::vector<std::int16_t> ours(total);
  for (std::size_t at = 0; at < total; at += 256)
    renderer.Render(std::span(ours).subspan(at, std::min<std::size_t>(256, total - at)));
  EXPECT_EQ(renderer.LateWrites(), 0);
  EXPECT_EQ(ours, CoreAlone(writes, total, ServerRate));
}

TEST(ChipRenderer, ALateWriteLandsAtTheNextBlockInOrder) {
  auto core = MakeOpl2Core("nuked", Rate);
  TChipRenderer renderer(**core);
  std::vector<std::int16_t> block(256);
  renderer.Render(block);
  // Both belong to samples already played: they land at sample 256, in their order.
  renderer.Write({1000, 0xA0, 0x41});
  renderer.Write({2000, 0xA0, 0x42});
  renderer.Render(block);
  EXPECT_EQ(renderer.LateWrites(), 2);
  EXPECT_EQ(renderer.Position(), 512);
}

TEST(ChipRenderer, DelayAndOriginPlaceWritesAfterTheirTime) {
  auto core = MakeOpl2Core("nuked", Rate);
  TChipRenderer renderer(**core);
  renderer.SetOrigin(1'000'000, 256);
  EXPECT_EQ(renderer.PositionOf(1'000'000), 256);
  EXPECT_EQ(renderer.PositionOf(1'000'000 + 1'000), 256 + 48);
  EXPECT_EQ(renderer.PositionOf(0), -48'000 + 256);
}

TEST(ChipRenderer, StopsRunningTheCoreWhileSilentAndWakesOnAWrite) {
  TTimbre quick = DefaultTimbre;
  quick.Bytes[6] = 0x46, quick.Bytes[7] = 0x27;   // release rates 6 and 7: gone within a second or so
  const auto writes = ChordSession(100'000, quick);
  auto core = MakeOpl2Core("nuked", Rate);
  TOfflineAudio audio(**core, 0);
  for (const auto& w : writes) audio.Write(w);
  audio.RenderUntil(5'000'000);
  TChipRenderer& r = audio.Renderer();
  EXPECT_TRUE(r.Idle());
  EXPECT_LT(r.CoreSamples(), 3 * Rate);
  const auto& s = audio.Samples();
  EXPECT_LE(sound::Peak(std::span(s).last(2 * Rate)), TChipRenderer::SilenceLevel);
  EXPECT_EQ(sound::Peak(std::span(s).last(Rate)), 0);   // idle: the core is not asked

  const std::int64_t before = r.CoreSamples();
  audio.RenderUntil(10'000'000);
  EXPECT_EQ(r.CoreSamples(), before);

  // A new note: the core runs again and sounds.
  audio.Write({10'000'000, 0xB0, 0x31});
  audio.RenderUntil(10'500'000);
  EXPECT_FALSE(r.Idle());
  EXPECT_GT(sound::Peak(std::span(audio.Samples()).last(Rate / 4)), 100);
}

TEST(ChipRenderer, HeldKeysKeepTheCoreRunningThroughSilence) {
  auto core = MakeOpl2Core("nuked", Rate);
  TChipRenderer renderer(**core);
  renderer.Write({0, 0x43, 0x3F});   // silent carrier
  renderer.Write({0, 0xB0, 0x31});   // but keyed on
  std::vector<std::int16_t> s(Rate);
  renderer.Render(s);
  EXPECT_FALSE(renderer.Idle());
  EXPECT_EQ(renderer.CoreSamples(), Rate);
}

TEST(ChipRenderer, AStoppedConsumerCostsOneWaitThenWritesAreCountedAsLost) {
  auto core = MakeOpl2Core("nuked", Rate);
  auto renderer = std::make_unique<TChipRenderer>(**core, std::chrono::milliseconds(20));
  for (std::size_t i = 0; i < TChipRenderer::QueueCapacity; ++i) renderer->Write({0, 0xA0, 1});
  EXPECT_EQ(renderer->DroppedWrites(), 0);
  const auto before = std::chrono::steady_clock::now();
  renderer->Write({0, 0xA0, 2});   // waits the stall time, then gives up
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(20));
  renderer->Write({0, 0xA0, 3});   // at once
  EXPECT_EQ(renderer->DroppedWrites(), 2);
  std::vector<std::int16_t> block(16);
  renderer->Render(block);         // the consumer is back: the ring has room again
  renderer->Write({0, 0xA0, 4});
  EXPECT_EQ(renderer->DroppedWrites(), 2);
}

TEST(SpscQueue, CarriesEveryItemInOrderBetweenThreads) {
  auto queue = std::make_unique<TSpscQueue<std::uint32_t, 64>>();
  constexpr std::uint32_t Count = 200'000;
  std::atomic<bool> stop{false};   // the consumer gave up: the producer must not wait on
  std::thread producer([&] {
    for (std::uint32_t i = 0; i < Count && !stop.load(); ++i)
      while (!queue->TryPush(i) && !stop.load()) std::this_thread::yield();
  });
  // The first item out of place, if any, as (expected, found); checked once the producer
  // has been joined, so that a failure ends the test and not the process.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> misplaced;
  std::uint32_t expected = 0;
  while (expected < Count) {
    if (const std::uint32_t* item = queue->Front()) {
      if (*item != expected) {
        misplaced.emplace(expected, *item);
        break;
      }
      queue->Pop();
      ++expected;
    } else {
      std::this_thread::yield();
    }
  }
  stop.store(true);
  producer.join();
  ASSERT_FALSE(misplaced) << "item " << misplaced->first << " came out as " << misplaced->second;
  EXPECT_TRUE(queue->Empty());
}

}  // namespace

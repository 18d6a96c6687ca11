// The bounded queue between a MIDI source and the program: a flood never grows it past its
// bound, the latest notes are the ones kept, and nothing that ends a sound is lost.
#include "platform/midi/midi_queue.h"

#include <gtest/gtest.h>

#include <bitset>
#include <vector>

#include "platform/midi/midi_source.h"

namespace {

TTimedMidi At(std::int64_t micros, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
  return {TMidiMessage{status, data1, data2}, micros};
}

std::vector<TTimedMidi> Drain(TMidiQueue& queue) {
  std::vector<TTimedMidi> all;
  while (const auto m = queue.Pop()) all.push_back(*m);
  return all;
}

// The keys still sounding once `messages` have played, from silence.
std::bitset<16 * 128> Sounding(const std::vector<TTimedMidi>& messages) {
  std::bitset<16 * 128> on;
  for (const TTimedMidi& t : messages) {
    const std::size_t key = t.Message.Channel() * 128u + t.Message.Data1;
    if (t.Message.NoteOn()) on[key] = true;
    if (t.Message.NoteOff()) on[key] = false;
  }
  return on;
}

TEST(MidiQueue, KeepsEverythingInOrderWithinItsCapacity) {
  TMidiQueue queue;
  for (int i = 0; i < int(TMidiQueue::Capacity); ++i) queue.Push(At(i, 0x90, std::uint8_t(i % 128), 100));
  const auto all = Drain(queue);
  ASSERT_EQ(all.size(), TMidiQueue::Capacity);
  for (int i = 0; i < int(all.size()); ++i) EXPECT_EQ(all[std::size_t(i)].ReadMicros, i);
  EXPECT_EQ(queue.DroppedNotes(), 0);
}

// 50,000 note on/off pairs in one write, with the pedal and a controller among them, nothing
// taken meanwhile: the queue stays within its bound all along, drops only note-ons (the
// oldest), keeps the last notes and every pedal and controller message, and what is left
// leaves no key sounding.
TEST(MidiQueue, AFloodOfNotesDropsTheOldestNotesAndNothingElse) {
  TMidiQueue queue;
  std::size_t most = 0;
  std::int64_t t = 0;
  int controllers = 0;
  for (int i = 0; i < 50'000; ++i) {
    // On three channels, with note-offs in both forms.
    const auto key = std::uint8_t(36 + i % 48);
    const auto channel = std::uint8_t(i % 3);
    queue.Push(At(t++, 0x90 | channel, key, 100));
    queue.Push(i % 2 ? At(t++, 0x80 | channel, key, 64) : At(t++, 0x90 | channel, key, 0));
    if (i % 1000 == 0) {
      queue.Push(At(t++, 0xB0, 64, i % 2000 ? 0 : 127));
      queue.Push(At(t++, 0xB0, 7, std::uint8_t(i / 1000)));
      controllers += 2;
    }
    most = std::max(most, queue.Size());
  }
  queue.Push(At(t++, 0x90, 60, 99));   // the last note, still held
  EXPECT_LE(most, TMidiQueue::Capacity);
  const auto all = Drain(queue);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().Message, (TMidiMessage{0x90, 60, 99}));
  int notesKept = 0, controllersKept = 0;
  std::int64_t last = -1;
  for (const TTimedMidi& m : all) {
    EXPECT_GT(m.ReadMicros, last);   // in order
    last = m.ReadMicros;
    notesKept += m.Message.NoteOn();
    controllersKept += m.Message.Kind() == MidiControlChange;
  }
  EXPECT_EQ(controllersKept, controllers);
  EXPECT_EQ(queue.DroppedNotes(), 50'001 - notesKept);
  auto on = Sounding(all);
  EXPECT_TRUE(on[60]);
  on[60] = false;
  EXPECT_TRUE(on.none());
}

// A flood without notes (a wheel or a pedal gone wrong, note-offs sent again and again):
// only what a later message makes redundant goes, and the queue still stays bounded.
TEST(MidiQueue, AFloodWithoutNotesKeepsTheLatestOfEachKindWithinItsBound) {
  TMidiQueue queue;
  std::size_t most = 0;
  std::int64_t t = 0;
  for (int i = 0; i < 200'000; ++i) {
    const auto n = std::uint8_t((i / 4) % 128);
    switch (i % 4) {
      case 0: queue.Push(At(t++, 0xE0 | (n % 16), n, 64)); break;   // pitch bend
      case 1: queue.Push(At(t++, 0xB1, n, n)); break;
      case 2: queue.Push(At(t++, 0x82, n, 0)); break;
      default: queue.Push(At(t++, 0xD0, n, 0)); break;              // pressure
    }
    most = std::max(most, queue.Size());
  }
  EXPECT_LE(most, 2 * TMidiQueue::KindCount);
  EXPECT_EQ(queue.DroppedNotes(), 0);
  const auto all = Drain(queue);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().ReadMicros, t - 1);   // the very last message is there
  // Every controller number got its latest value; every key its note-off.
  std::bitset<128> controllerSeen, offSeen;
  for (const TTimedMidi& m : all) {
    if (m.Message.Status == 0xB1) controllerSeen[m.Message.Data1] = true;
    if (m.Message.Status == 0x82) offSeen[m.Message.Data1] = true;
  }
  EXPECT_TRUE(controllerSeen.all());
  EXPECT_TRUE(offSeen.all());
}

// A source whose deliveries the test makes on its own thread.
struct TScriptedSource final : TMidiSource {
  using TMidiSource::Deliver;
};

TEST(MidiSource, WakesWhenMessagesStartWaitingNotForEveryDelivery) {
  TScriptedSource source;
  int wakes = 0;
  source.SetWake([&] { ++wakes; });
  const TTimedMidi note = At(1, 0x90, 60, 100);
  source.Deliver(std::span(&note, 1));
  source.Deliver(std::span(&note, 1));
  EXPECT_EQ(wakes, 1);   // the taker comes for both
  EXPECT_TRUE(source.Next());
  EXPECT_TRUE(source.Next());
  EXPECT_FALSE(source.Next());
  source.Deliver(std::span(&note, 1));
  EXPECT_EQ(wakes, 2);   // none waited: woken again
}

}  // namespace

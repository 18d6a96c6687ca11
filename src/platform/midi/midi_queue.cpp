// platform/midi/midi_queue.cpp
#include "platform/midi/midi_queue.h"

#include <algorithm>
#include <bitset>
#include <cassert>

namespace {

// The kind of message, for the ones that a later message of the same kind makes redundant;
// KindCount for a note-on, which nothing replaces.
std::size_t KindOf(const TMidiMessage& m) {
  const std::size_t channel = m.Channel();
  const std::size_t number = m.Data1 & 0x7F;
  if (m.NoteOn()) return TMidiQueue::KindCount;
  if (m.NoteOff()) return channel * 128 + number;
  switch (m.Kind()) {
    case 0xA0: return 2048 + channel * 128 + number;   // poly pressure
    case 0xB0: return 4096 + channel * 128 + number;   // controller
    case 0xC0: return 6144 + channel;                  // program
    case 0xD0: return 6160 + channel;                  // channel pressure
    default: return 6176 + channel;                    // pitch bend
  }
}

}  // namespace

void TMidiQueue::Push(const TTimedMidi& message) {
  if (Messages_.size() >= CompactAt_) MakeRoom();
  Messages_.push_back(message);
}

std::optional<TTimedMidi> TMidiQueue::Pop() {
  if (Messages_.empty()) return std::nullopt;
  TTimedMidi m = Messages_.front();
  Messages_.pop_front();
  return m;
}

void TMidiQueue::MakeRoom() {
  const std::size_t target = Capacity / 2;
  std::size_t excess = Messages_.size() - std::min(Messages_.size(), target);
  std::deque<TTimedMidi> kept;
  for (const TTimedMidi& m : Messages_) {
    if (excess > 0 && m.Message.NoteOn()) {
      --excess;
      ++DroppedNotes_;
      continue;
    }
    kept.push_back(m);
  }
  // No note-on is left: the messages that a later one of their kind makes redundant go,
  // note-offs first (the key is released all the same), then, only if that was not enough,
  // the older values of controllers, pressure, bend and program.
  const auto keepLatest = [&kept](bool (*redundantKind)(const TMidiMessage&)) {
    std::bitset<KindCount> seen;
    std::deque<TTimedMidi> latest;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
      const std::size_t kind = KindOf(it->Message);
      assert(kind < KindCount);
      if (redundantKind(it->Message)) {
        if (seen[kind]) continue;
        seen[kind] = true;
      }
      latest.push_front(*it);
    }
    kept = std::move(latest);
  };
  if (excess > 0) keepLatest([](const TMidiMessage& m) { return m.NoteOff(); });
  if (excess > 0 && kept.size() > target) keepLatest([](const TMidiMessage&) { return true; });
  Messages_ = std::move(kept);
  // However little went, the next compaction is as far off as this one's result is long.
  CompactAt_ = std::max(Capacity, 2 * Messages_.size());
}

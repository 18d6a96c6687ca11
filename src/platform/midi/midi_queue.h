// platform/midi/midi_queue.h: the messages a MIDI source has read and the program has not
// yet taken, within a bound.
//
// A source can send far more than the card can play (a pipe, a device gone wrong: tens of
// thousands of notes a second, where the card sounds a few thousand), so what waits is
// bounded. Once Capacity messages wait, the oldest note-ons are dropped, down to half of
// it: the notes heard are the latest. Nothing else is dropped while a note-on is left, so
// no key is left sounding and no pedal held: note-offs, controllers, program changes,
// pressure and pitch bend all stay. Should only those fill the queue, a message that a
// later one of its kind makes redundant goes: first a note-off of a key that a later
// note-off releases again (the key is released all the same), then, in a flood of them,
// the older value of a controller, pressure, bend or program. At most one message of each
// kind per channel and key or controller number (KindCount) is then left, so however long
// a flood lasts the queue never holds more than about twice as many messages as that.
// Not thread-safe: its owner locks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "platform/midi/midi_parser.h"

struct TTimedMidi {
  TMidiMessage Message;
  std::int64_t ReadMicros = 0;   // when it was read, on the system clock
};

class TMidiQueue {
 public:
  // About a fifth of a second of a flood at the pace the card plays it.
  static constexpr std::size_t Capacity = 1024;
  // Note-offs and poly pressure per channel and key, controllers per channel and number,
  // and program, channel pressure and bend per channel.
  static constexpr std::size_t KindCount = 3 * 16 * 128 + 3 * 16;

  void Push(const TTimedMidi& message);
  std::optional<TTimedMidi> Pop();   // the oldest, if any
  std::size_t Size() const { return Messages_.size(); }
  // How many note-ons were dropped for room since the queue was made.
  std::int64_t DroppedNotes() const { return DroppedNotes_; }

 private:
  void MakeRoom();

  std::deque<TTimedMidi> Messages_;
  std::size_t CompactAt_ = Capacity;
  std::int64_t DroppedNotes_ = 0;
};

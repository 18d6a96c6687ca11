// platform/midi/midi_source.h: where MIDI messages meet the program, whatever they come from.
//
// A source (a raw MIDI device or a named pipe, midi_input.h; any other kind alike) reads on a
// thread of its own and hands what it reads to Deliver; the program takes the messages on
// its own thread with Next, one at a time and as many as it has time for, and is woken
// when messages start waiting. Between the two sits a bounded queue (midi_queue.h), so a
// source that sends more than can be played costs no more memory the longer it goes on:
// its oldest notes are dropped, and DroppedNotes counts them.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "platform/midi/midi_queue.h"

class TMidiSource {
 public:
  using TTimed = TTimedMidi;
  virtual ~TMidiSource() = default;

  // Called on the source's thread when messages start waiting (none were) and when the
  // source has ended; it must return at once (waking the event loop is the idea). A taker
  // that leaves messages waiting comes back for them by itself. Set before messages matter.
  void SetWake(std::function<void()> wake);
  // The oldest message waiting, with when it was read.
  std::optional<TTimed> Next();
  // How many notes were dropped because more came than were taken.
  std::int64_t DroppedNotes() const;
  // Why the source ended, once it has ("the MIDI device went away"); empty while it runs.
  std::string Ended() const;

 protected:
  // For the source's thread: messages read, in order; the end of the source, with why.
  void Deliver(std::span<const TTimed> messages);
  void End(const std::string& why);

 private:
  void Wake();

  mutable std::mutex Mutex_;
  TMidiQueue Queue_;
  std::string Ended_;
  std::function<void()> Wake_;
};

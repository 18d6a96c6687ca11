// platform/midi/midi_opening.h: MIDI input opened on a thread of its own while the program
// starts.
//
// Opening what --midi names can take a while (a JACK client opens in tens of milliseconds;
// a JACK server that does not answer takes the whole deadline, platform/os/bounded_call.h),
// and the program's first frame should not wait for it. So the program takes this source at
// once; the input (TMidiInput::OpenSource) opens behind it, and once it is open, what it
// reads is delivered here, on its thread, in order and with the time it was read; when it
// ends, this source ends with it.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/midi/midi_input.h"
#include "platform/midi/midi_source.h"

class TMidiOpening final : public TMidiSource {
 public:
  // How the opening went: the input's Path() (empty: nothing found, or an error), the
  // error of a named source that cannot be had, the notice OpenSource gave.
  struct TOutcome {
    std::string Path, Error, Notice;
  };

  // Starts opening `source` (as TMidiInput::OpenSource takes it) and returns at once.
  explicit TMidiOpening(std::string source, TMidiPlaces places = {});
  // Waits for the opening, then closes the input.
  ~TMidiOpening() override;
  TMidiOpening(const TMidiOpening&) = delete;
  TMidiOpening& operator=(const TMidiOpening&) = delete;

  // Waits for the opening (which is bounded) and says how it went.
  const TOutcome& Outcome();

 private:
  void Open(const std::string& source, const TMidiPlaces& places);
  // On the input's thread: what waits there comes here.
  void Relay();

  std::mutex Mutex_;
  std::condition_variable Opened_;
  bool Done_ = false;
  TOutcome Outcome_;
  std::unique_ptr<TMidiInput> Input_;   // set once, on the opener's thread, before it relays
  std::mutex RelayMutex_;
  bool EndRelayed_ = false;
  std::thread Opener_;
};

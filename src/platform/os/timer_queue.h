// platform/os/timer_queue.h: timers on a clock, run by the loop that waits for input.
//
// A timer is a callback due at a time on the TClock it was given, once or again every
// repeatMs. Nothing runs by itself: the loop that owns the queue waits no longer than
// NextDueMicros says and calls RunDue when it wakes. The event loop owns one for the whole
// program; what plays sound (a note that sounds for a set time) sets its timers there.
// Single-threaded: the loop's.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/os/clock.h"

using TTimerId = int;   // 0 is no timer

class TTimerQueue {
 public:
  explicit TTimerQueue(const TClock& clock) : Clock_(clock) {}
  TTimerQueue(const TTimerQueue&) = delete;
  TTimerQueue& operator=(const TTimerQueue&) = delete;

  // Due `ms` from now; then, when repeatMs > 0, every repeatMs until killed.
  TTimerId Set(int ms, std::function<void()> callback, int repeatMs = 0);
  // Kills a timer; one that fired once already, was killed, or never was: nothing.
  void Kill(TTimerId id);
  void Clear();

  // When the earliest timer is due (clock time), or nothing while there is none.
  std::optional<std::int64_t> NextDueMicros() const;
  // The clock the timers are due on.
  const TClock& Clock() const { return Clock_; }
  // Runs the timers due now, earliest first, each through `run` (the loop's wrapper: it
  // calls what it is given), or directly without one. A callback may set and kill timers:
  // one it kills that was due too does not run, one it sets waits for the next RunDue, and
  // a repeating timer runs at most once a call.
  using TRunner = std::function<void(const std::function<void()>& callback)>;
  void RunDue(const TRunner& run = nullptr);

 private:
  struct TTimer {
    TTimerId Id;
    std::int64_t DueMicros;
    int RepeatMs;
    std::function<void()> Callback;
  };
  std::vector<TTimer>::iterator Find(TTimerId id);

  const TClock& Clock_;
  std::vector<TTimer> Timers_;
  TTimerId NextId_ = 1;
};

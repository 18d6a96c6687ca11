// platform/os/clock.h: the monotonic clock and the pauses that everything above waits on.
//
// The program reads time only through a TClock, so that tests can swap in a TManualClock
// that advances when asked and never sleeps: the emulated card's OPL2 timers, the FM
// driver's pauses between register writes, the framework's timers and the terminal's Esc
// timeout all run on it.
#pragma once

#include <atomic>
#include <cstdint>

class TClock {
 public:
  virtual ~TClock() = default;
  // Microseconds since an arbitrary start; never goes backwards. Any thread may call it.
  virtual std::int64_t NowMicros() const = 0;
  // Waits about `micros` microseconds (a manual clock advances by that much instead).
  // Pauses of a few microseconds are honoured: short ones spin rather than sleep.
  virtual void SleepMicros(std::int64_t micros) = 0;
  // Waits at least `micros` microseconds, asleep the whole time: never a spin, so the wait
  // may end a little late. For waits that only let time pass (the emulated card letting
  // the sound catch up), where a busy thread would be worse than a late one.
  virtual void SleepAtLeastMicros(std::int64_t micros) { SleepMicros(micros); }
};

class TSystemClock final : public TClock {
 public:
  std::int64_t NowMicros() const override;
  void SleepMicros(std::int64_t micros) override;
  void SleepAtLeastMicros(std::int64_t micros) override;
};

// A clock for tests: time moves only through SleepMicros and Advance.
class TManualClock final : public TClock {
 public:
  explicit TManualClock(std::int64_t start = 0) : Now_(start) {}
  std::int64_t NowMicros() const override { return Now_.load(std::memory_order_acquire); }
  void SleepMicros(std::int64_t micros) override { Advance(micros); }
  void Advance(std::int64_t micros) { Now_.fetch_add(micros, std::memory_order_acq_rel); }
 private:
  std::atomic<std::int64_t> Now_;
};

// The process's system clock; the program's one real clock.
TClock& SystemClock();

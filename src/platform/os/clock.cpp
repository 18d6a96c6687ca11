// platform/os/clock.cpp: the system clock on CLOCK_MONOTONIC.
#include "platform/os/clock.h"

#include <ctime>

namespace {

// Below this a sleep's own wake-up latency (tens of microseconds) would dominate, so the
// pause spins on the clock instead.
constexpr std::int64_t SpinLimitMicros = 2000;

std::int64_t MonotonicMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

}  // namespace

std::int64_t TSystemClock::NowMicros() const { return MonotonicMicros(); }

void TSystemClock::SleepMicros(std::int64_t micros) {
  if (micros <= 0) return;
  const std::int64_t end = MonotonicMicros() + micros;
  if (micros > SpinLimitMicros) {
    const std::int64_t sleep = micros - SpinLimitMicros / 2;
    timespec ts{time_t(sleep / 1'000'000), long(sleep % 1'000'000) * 1000};
    while (nanosleep(&ts, &ts) != 0) {
    }
  }
  while (MonotonicMicros() < end) {
  }
}

void TSystemClock::SleepAtLeastMicros(std::int64_t micros) {
  if (micros <= 0) return;
  const std::int64_t end = MonotonicMicros() + micros;
  for (std::int64_t left = micros; left > 0; left = end - MonotonicMicros()) {
    timespec ts{time_t(left / 1'000'000), long(left % 1'000'000) * 1000};
    while (nanosleep(&ts, &ts) != 0) {
    }
  }
}

TClock& SystemClock() {
  static TSystemClock clock;
  return clock;
}

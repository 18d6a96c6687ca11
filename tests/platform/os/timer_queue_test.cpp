// The timer queue on a manual clock: what is due runs, earliest first, once or again; what a
// callback kills or sets meanwhile.
#include "platform/os/timer_queue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(TimerQueue, DueTimersRunEarliestFirstOnceOrEveryRepeat) {
  TManualClock clock;
  TTimerQueue timers(clock);
  std::vector<std::string> fired;
  timers.Set(30, [&] { fired.push_back("once at 30"); });
  const TTimerId tick = timers.Set(10, [&] { fired.push_back("tick"); }, 20);
  timers.Set(10, [&] { fired.push_back("once at 10"); });
  EXPECT_EQ(timers.NextDueMicros(), std::optional<std::int64_t>(10'000));
  clock.Advance(9'999);
  timers.RunDue();
  EXPECT_TRUE(fired.empty());
  clock.Advance(1);
  timers.RunDue();   // due together: in the order they were set
  EXPECT_EQ(fired, (std::vector<std::string>{"tick", "once at 10"}));
  clock.Advance(40'000);   // at 50: the tick (due at 30 again) runs once a call, however late
  timers.RunDue();
  EXPECT_EQ(fired, (std::vector<std::string>{"tick", "once at 10", "once at 30", "tick"}));
  timers.Kill(tick);
  EXPECT_FALSE(timers.NextDueMicros());
  clock.Advance(100'000);
  timers.RunDue();
  EXPECT_EQ(fired.size(), 4u);
  timers.Kill(tick);   // twice, or an id never given: nothing
  timers.Kill(12345);
}

TEST(TimerQueue, ACallbackKillsOrSetsTimersAndEachRunsThroughTheLoopsWrapper) {
  TManualClock clock;
  TTimerQueue timers(clock);
  std::vector<std::string> fired;
  TTimerId second = 0;
  timers.Set(10, [&] {
    fired.push_back("first");
    timers.Kill(second);                                    // due too: it does not run
    timers.Set(0, [&] { fired.push_back("set meanwhile"); });   // waits for the next call
  });
  second = timers.Set(10, [&] { fired.push_back("second"); });
  int wrapped = 0;
  const auto wrapper = [&](const std::function<void()>& callback) {
    ++wrapped;
    callback();
  };
  clock.Advance(10'000);
  timers.RunDue(wrapper);
  EXPECT_EQ(fired, std::vector<std::string>{"first"});
  timers.RunDue(wrapper);
  EXPECT_EQ(fired, (std::vector<std::string>{"first", "set meanwhile"}));
  EXPECT_EQ(wrapped, 2);
}

}  // namespace

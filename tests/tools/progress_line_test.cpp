// The progress bar of long renders: its text, and that nothing is written where stderr is
// not a terminal, nor before a moment has passed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/progress_line.h"

namespace {

TEST(ProgressLine, SaysHowMuchOfTheWholeIsDoneAndHowLongItTook) {
  struct Case {
    double Done, Total;
    TProgressLine::TUnit Unit;
    std::int64_t Elapsed;
    const char* Text;
  } cases[] = {
      {0, 123.7, TProgressLine::TUnit::Seconds, 600'000,
       "[------------------------------] 0.0 s of 123.7 s, 0.6 s elapsed"},
      {61.85, 123.7, TProgressLine::TUnit::Seconds, 1'260'000,
       "[###############---------------] 61.9 s of 123.7 s, 1.3 s elapsed"},
      {12, 128, TProgressLine::TUnit::Timbres, 800'000,
       "[###---------------------------] 12 of 128 timbres, 0.8 s elapsed"},
      {140, 128, TProgressLine::TUnit::Timbres, 0,   // past the whole: a full bar
       "[##############################] 140 of 128 timbres, 0.0 s elapsed"},
      {0, 0, TProgressLine::TUnit::Seconds, 0,   // an empty song is done at once
       "[##############################] 0.0 s of 0.0 s, 0.0 s elapsed"},
  };
  for (const Case& c : cases) EXPECT_EQ(TProgressLine::Text(c.Done, c.Total, c.Unit, c.Elapsed), c.Text);
}

TEST(ProgressLine, WritesNothingWhereItsOutputIsNoTerminal) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  TManualClock clock;
  {
    TProgressLine line(10, TProgressLine::TUnit::Seconds, file, clock);
    clock.Advance(5'000'000);
    line.Update(5);
  }
  EXPECT_EQ(std::ftell(file), 0);
  std::fclose(file);
}

// On a terminal: nothing for the first moment, then the bar in place, at most ten times a
// second, and at the end the line wiped.
TEST(ProgressLine, OnATerminalDrawsTheBarInPlaceAfterAMoment) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::FILE* tty = std::fopen(ptsname(master), "w");
  ASSERT_NE(tty, nullptr);
  auto drain = [&] {
    std::string got;
    char buffer[512];
    const int flags = fcntl(master, F_GETFL);
    fcntl(master, F_SETFL, flags | O_NONBLOCK);
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) got.append(buffer, std::size_t(n));
    fcntl(master, F_SETFL, flags);
    return got;
  };
  TManualClock clock;
  {
    TProgressLine line(10, TProgressLine::TUnit::Seconds, tty, clock);
    clock.Advance(400'000);
    line.Update(1);
    EXPECT_EQ(drain(), "");
    clock.Advance(200'000);
    line.Update(2);
    EXPECT_EQ(drain(), "\r" + TProgressLine::Text(2, 10, TProgressLine::TUnit::Seconds, 600'000) + "\x1b[K");
    clock.Advance(50'000);
    line.Update(3);   // too soon after the last
    EXPECT_EQ(drain(), "");
  }
  EXPECT_EQ(drain(), "\r\x1b[K");
  std::fclose(tty);
  close(master);
}

}  // namespace

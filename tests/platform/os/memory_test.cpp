// Tests of the available-memory figure and its six-character form.
#include "platform/os/memory.h"

#include <gtest/gtest.h>

namespace {

TEST(AvailableMemory, ReadsMemAvailableElseMemFree) {
  const auto both = AvailableMemoryFrom("MemTotal:  1000 kB\nMemFree:  200 kB\nMemAvailable:  500 kB\n");
  ASSERT_TRUE(both);
  EXPECT_EQ(*both, 500u * 1024);
  const auto old = AvailableMemoryFrom("MemTotal: 1000 kB\nMemFree: 200 kB\n");
  ASSERT_TRUE(old);
  EXPECT_EQ(*old, 200u * 1024);
  EXPECT_FALSE(AvailableMemoryFrom("garbage\n"));
  const auto real = AvailableMemory();
  ASSERT_TRUE(real) << real.error().Message;
  EXPECT_GT(*real, 0u);
}

TEST(SixCharMemoryText, FitsSixCharactersWithKAndM) {
  struct Case {
    std::uint64_t Bytes;
    const char* Text;
  } cases[] = {
      {0, "0"},
      {999'999, "999999"},
      {1'000'000, "976K"},
      {99'999ull * 1024, "99999K"},
      {100'000ull * 1024, "97M"},
      {16ull << 30, "16384M"},
      {99'999ull << 20, "99999M"},
      {100'000ull << 20, "97G"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SixCharMemoryText(c.Bytes), c.Text) << c.Bytes;
    EXPECT_LE(SixCharMemoryText(c.Bytes).size(), 6u);
  }
}

}  // namespace

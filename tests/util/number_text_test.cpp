/*
 * Checks ParseNumber against a table that pairs each input text with the number it should give, or
 * with nullopt where the conversion must fail. A mismatch is reported with its input and does not
 * stop the later cases.
 */
#include "util/number_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseNumber, DecimalAndDollarHexWithBlanksAndSign) {
  // The dollar sign marks hex and comes after the sign, so "-$10" is -16. The range applies to the
  // signed result: "$80000000" fails, yet "-$80000000" is INT32_MIN.
  const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
      {"544", 544},
      {"$220", 0x220},
      {"   $220", 0x220},
      {" 7", 7},
      {"+5", 5},
      {"-12", -12},
      {"-$10", -16},
      {"$abCD", 0xABCD},
      {"$9", 9},
      {"0", 0},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"$7FFFFFFF", 0x7FFFFFFF},
      {"-$80000000", INT32_MIN},
      // Failed conversions
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"$", std::nullopt},
      {"-", std::nullopt},
      {"+$", std::nullopt},
      {"$22G", std::nullopt},
      {"7 ", std::nullopt},
      {"1e3", std::nullopt},
      {"0x220", std::nullopt},
      {"$ 9", std::nullopt},
      {"- 9", std::nullopt},
      {"+-1", std::nullopt},
      {"22$", std::nullopt},
      {"\t7", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"$80000000", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"$FFFFFFFFFFFFFFFFFFFF", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(std::string("[") + text + "]");
    EXPECT_EQ(ParseNumber(text), expected);
  }
}

}  // namespace

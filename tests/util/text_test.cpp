/*
 * Checks the text helpers that copy to and from zero-terminated buffers, trim, change to upper
 * case and split a text into tokens. NextToken starts a scan when given a text and continues it
 * when given nullopt, with the position kept in the shared TokenScan. A separate TTokenScan object
 * keeps a scan of its own.
 */
#include "util/text.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CopyToZ, WritesTheTextAndAZeroWithinTheBuffer) {
  struct Case {
    std::string Text;
    std::size_t Size;
    std::string Expected;   // the buffer's bytes afterwards, up to and with the zero
  };
  // The lengths given to std::string keep the final zero in the expected bytes, which a plain
  // literal would lose. Nine bytes hold eight characters and the zero, so the eleven letters are
  // cut after H.
  const Case cases[] = {
      {"", 9, std::string(1, '\0')},
      {"Piano", 9, std::string("Piano\0", 6)},
      {"ABCDEFGH", 9, std::string("ABCDEFGH\0", 9)},
      {"ABCDEFGHIJK", 9, std::string("ABCDEFGH\0", 9)},   // cut so that the zero still fits
      {"AB", 1, std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text + " into " + std::to_string(c.Size));
    // A guard byte after the buffer shows any write past its end.
    std::vector<char> memory(c.Size + 1, '#');
    CopyToZ(c.Text, std::span<char>(memory.data(), c.Size));
    EXPECT_EQ(std::string(memory.data(), c.Expected.size()), c.Expected);
    EXPECT_EQ(memory[c.Size], '#');
  }
}

TEST(CopyFromZ, StopsAtTheZeroAtTheEndOfTheSourceAndAt255) {
  // The bytes after the zero stand for leftovers in a fixed-size field and must not reach the
  // result.
  const char name[9] = {'S', 'n', 'a', 'r', 'e', '\0', 'x', 'y', 'z'};
  EXPECT_EQ(CopyFromZ(name), "Snare");
  const char full[9] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'};   // no zero at all
  EXPECT_EQ(CopyFromZ(full), "ABCDEFGHI");
  const std::string many(300, 'q');
  EXPECT_EQ(CopyFromZ(std::span<const char>(many.data(), many.size())), std::string(255, 'q'));
  EXPECT_EQ(CopyFromZ(std::span<const char>()), "");
}

TEST(TrimRightAndUpperStr, ChangeTheTextInPlaceAndReturnIt) {
  const std::pair<std::string, std::string> trims[] = {
      {"   ", ""}, {"7 ", "7"}, {" 7", " 7"}, {"a b  ", "a b"}, {"tab\t", "tab\t"}, {"", ""}};
  for (const auto& [in, out] : trims) {
    SCOPED_TRACE("[" + in + "]");
    std::string text = in;
    EXPECT_EQ(TrimRight(text), out);
    EXPECT_EQ(text, out);
  }
  // The characters `, { and @ lie directly beside the ranges a-z and A-Z, so a range that is one
  // too wide would change them. The byte E4 shows that only ASCII letters are converted.
  std::string text = "vmode=43/50lines {`@} \xE4z";
  EXPECT_EQ(UpperStr(text), "VMODE=43/50LINES {`@} \xE4Z");
  EXPECT_EQ(text, "VMODE=43/50LINES {`@} \xE4Z");
}

std::vector<std::string> AllTokens(const std::string& text, const TCharSet& delimiters) {
  std::vector<std::string> tokens;
  // Only the first call passes the text. Passing it again would restart the scan at the first
  // token, and the loop would not end.
  for (auto t = NextToken(text, delimiters); t; t = NextToken(std::nullopt, delimiters)) {
    tokens.push_back(*t);
  }
  return tokens;
}

TEST(NextToken, SplitsOnRunsOfDelimiters) {
  using V = std::vector<std::string>;
  const std::pair<std::string, V> cases[] = {
      {"KEY=VALUE", V{"KEY", "VALUE"}},
      {"KEY = VALUE", V{"KEY", "VALUE"}},
      {"KEY==VALUE", V{"KEY", "VALUE"}},
      {"   A  B", V{"A", "B"}},
      {"VMODE=25 Lines", V{"VMODE", "25", "Lines"}},
      {"\tK\v\fV\r\n", V{"K", "V"}},
      {"", V{}},
      {" =\t\r\n= ", V{}},
      {"x", V{"x"}},
  };
  for (const auto& [text, tokens] : cases) {
    SCOPED_TRACE("[" + text + "]");
    EXPECT_EQ(AllTokens(text, SettingsDelimiters), tokens);
    EXPECT_FALSE(TokenScan.Active());
  }
}

TEST(NextToken, AnEndedScanStaysEndedUntilANewText) {
  EXPECT_EQ(NextToken("KEY=VALUE", SettingsDelimiters), "KEY");
  EXPECT_EQ(NextToken(std::nullopt, SettingsDelimiters), "VALUE");
  EXPECT_EQ(NextToken(std::nullopt, SettingsDelimiters), std::nullopt);
  EXPECT_EQ(NextToken(std::nullopt, SettingsDelimiters), std::nullopt);
  // A new text abandons a scan under way.
  EXPECT_EQ(NextToken("A B C", SettingsDelimiters), "A");
  EXPECT_EQ(NextToken("X Y", SettingsDelimiters), "X");
  EXPECT_EQ(NextToken(std::nullopt, SettingsDelimiters), "Y");
  EXPECT_EQ(NextToken(std::nullopt, SettingsDelimiters), std::nullopt);
}

TEST(NextToken, UsesUpTheDelimiterThatEndsAToken) {
  // The delimiter after a token goes with it even when the next call uses another set.
  TTokenScan scan;
  const TCharSet semicolon(";");
  const TCharSet none("");
  EXPECT_EQ(scan.Next("A;;B", semicolon), "A");
  // The first call took "A" and one semicolon, which leaves ";B". With no delimiters in the set,
  // all of that is one token.
  EXPECT_EQ(scan.Next(std::nullopt, none), ";B");
  // A token that reaches the end of the text ends the scan at once, without a further call that
  // gives nullopt.
  EXPECT_FALSE(scan.Active());
}

TEST(NextToken, LeavesTheCallersTextAndEarlierTokensAlone) {
  const std::string line = "FMADDR=$220";
  auto key = NextToken(line, SettingsDelimiters);
  auto value = NextToken(std::nullopt, SettingsDelimiters);
  // This starts another scan in the shared state. Tokens that merely pointed into the scanned text
  // could change here, so key and value are checked afterwards.
  NextToken("something else", SettingsDelimiters);
  EXPECT_EQ(line, "FMADDR=$220");
  EXPECT_EQ(key, "FMADDR");
  EXPECT_EQ(value, "$220");
}

}  // namespace

// Wildcard matching, hidden names and typed-name expansion of the file dialog.
#include "tv/wildcard.h"

#include <gtest/gtest.h>

namespace {

TEST(Wildcard, MatchesWithoutRegardToCase) {
  // A star also matches nothing, so "*.IBK" takes ".IBK", while the dot in "*.*" must really be
  // there. Brackets stand for themselves. "*a" against "banana" needs the star to stretch on past
  // the first two a's until the last one ends the name.
  struct Case { const char* pattern; const char* name; bool match; } cases[] = {
      {"*.IBK", "bank.ibk", true},   {"*.IBK", "BANK.IBK", true},  {"*.ibk", "Mixed.IbK", true},
      {"*.IBK", "bank.ibk.bak", false}, {"*.IBK", "bankibk", false}, {"*.IBK", ".IBK", true},
      {"*", "anything", true},        {"*", "", true},               {"?.ibk", "a.ibk", true},
      {"?.ibk", "ab.ibk", false},     {"a*b*c", "aXXbYYc", true},    {"a*b*c", "aXXbYY", false},
      {"*.*", "noext", false},        {"[ab].ibk", "[ab].IBK", true}, {"*a", "banana", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match);
  }
}

TEST(Wildcard, HidesDotNamesUnlessThePatternStartsWithADot) {
  EXPECT_FALSE(FileMatches("*.IBK", ".hidden.ibk"));
  EXPECT_FALSE(FileMatches("*", ".profile"));
  EXPECT_TRUE(FileMatches(".*", ".profile"));
  EXPECT_TRUE(FileMatches(".*.ibk", ".hidden.IBK"));
  EXPECT_TRUE(FileMatches("*.IBK", "shown.ibk"));
  // For directories only the leading dot counts: "Banks" is shown although it does not match
  // "*.IBK".
  EXPECT_FALSE(DirectoryShown("*.IBK", ".git"));
  EXPECT_TRUE(DirectoryShown(".*", ".git"));
  EXPECT_TRUE(DirectoryShown("*.IBK", "Banks"));
}

TEST(Wildcard, ExpandsTypedNames) {
  struct Case { const char* typed; std::string expected; } cases[] = {
      {"BANK2", "/home/u/banks/BANK2.IBK"},         // extension added, case kept
      {"bank2", "/home/u/banks/bank2.IBK"},
      {"bank2.ibk", "/home/u/banks/bank2.ibk"},     // own extension kept
      {"my.bank", "/home/u/banks/my.bank"},
      {".hidden", "/home/u/banks/.hidden.IBK"},     // a leading dot is no extension
      {"../Other", "/home/u/Other.IBK"},
      {"/tmp/x", "/tmp/x.IBK"},
      {"sub.d/name", "/home/u/banks/sub.d/name.IBK"},  // a dot in the directory does not count
      {"A Long Name With Blanks", "/home/u/banks/A Long Name With Blanks.IBK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // A relative name is joined to the directory, with ".." resolved, and an absolute one replaces
    // it. The pattern supplies an extension only where the last part of the name has none.
    EXPECT_EQ(ExpandFileName(c.typed, "/home/u/banks", "*.IBK"), c.expected);
  }
  // Neither pattern has a definite extension to add, so the name stays bare. A wildcard inside the
  // extension, as in "*.I?K" below, rules it out as well.
  EXPECT_EQ(ExpandFileName("x", "/d", "*"), "/d/x");
  EXPECT_EQ(ExpandFileName("x", "/d", "*.*"), "/d/x");
  EXPECT_EQ(WildcardExtension("*.IBK"), ".IBK");
  EXPECT_EQ(WildcardExtension("*.I?K"), "");
}

}  // namespace

// Wildcard matching, hidden names and typed-name expansion of the file dialog.
#include "tv/wildcard.h"

#include <gtest/gtest.h>

#include "platform/os/os_test_support.h"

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

// A wildcard may list several patterns, as Open's does for every format it reads.
TEST(Wildcard, AListMatchesWhatAnyOfItsPatternsMatches) {
  constexpr const char* Banks = "*.IBK;*.SBI;*.OP2;*.BNK";
  for (const char* name : {"a.ibk", "B.IBK", "c.Sbi", "d.op2", "E.BNK"}) EXPECT_TRUE(FileMatches(Banks, name)) << name;
  for (const char* name : {"notes.txt", "a.ibk.bak", ".hidden.ibk", "ibk", "a.ibk;x"})
    EXPECT_FALSE(FileMatches(Banks, name)) << name;
  EXPECT_TRUE(FileMatches("*.IBK;.*", ".profile"));   // a dot pattern of the list shows dot names
  EXPECT_FALSE(DirectoryShown(Banks, ".git"));
  EXPECT_TRUE(DirectoryShown("*.IBK;.*", ".git"));
  EXPECT_EQ(WildcardExtension(Banks), ".IBK");   // the first pattern's
  EXPECT_FALSE(FileMatches(";", "a"));
}

// A typed name without an extension is the file of the list's first extension that is
// there (in any case), else a new one with the first extension.
TEST(Wildcard, ATypedNameTakesTheFirstExtensionOfTheListThatIsOnDisk) {
  testing_support::TTempDir dir;
  for (const char* name : {"song.op2", "both.OP2", "both.ibk", "Drums.BNK"})
    testing_support::WriteAll(dir.File(name), std::string_view("x"));
  constexpr const char* Banks = "*.IBK;*.SBI;*.OP2;*.BNK";
  struct Case {
    const char* Typed;
    const char* Expected;
  } cases[] = {{"song", "song.op2"}, {"both", "both.ibk"}, {"Drums", "Drums.BNK"}, {"new", "new.IBK"},
               {"drums", "drums.IBK"}, {"song.txt", "song.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    EXPECT_EQ(ExpandFileName(c.Typed, dir.Path(), Banks), dir.File(c.Expected));
  }
}

}  // namespace

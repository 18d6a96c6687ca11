#include "tv/format_str.h"

#include <gtest/gtest.h>

namespace {

struct TFormatCase {
  const char* Format;
  std::vector<TFormatArg> Params;
  const char* Expected;
};

TEST(FormatStr, ConversionsWidthsAndPadding) {
  const TFormatCase cases[] = {
      // timbre list lines: number right-aligned in 3, name left-aligned in 8
      {"%3d %-8s", {0L, std::string("PIANO1")}, "  0 PIANO1  "},
      {"%3d %-8s", {127L, std::string("")}, "127         "},
      {"%3d %-8s", {5L, std::string("LONGNAME9")}, "  5 LONGNAME9"},  // never cut
      // window titles
      {"%-s", {std::string("NONAME.IBK")}, "NONAME.IBK"},
      {"%-s<%02d>", {std::string("NONAME.IBK"), 1L}, "NONAME.IBK<01>"},
      {"%-s<%02d>", {std::string("A.IBK"), 123L}, "A.IBK<123>"},
      // hexadecimal is upper case with either letter
      {"%3x", {0x380L}, "380"},
      {"%3x", {0x88L}, " 88"},
      {"%3x", {0xABCDL}, "ABCD"},
      {"%x", {0xabL}, "AB"},
      {"Sound Blaster/Adlib FM Card Not Found at %X (hex)", {0x380L},
       "Sound Blaster/Adlib FM Card Not Found at 380 (hex)"},
      {"%X", {-1L}, "FFFFFFFF"},  // a 32-bit value
      {"%04X", {0x2AL}, "002A"},
      // decimal, signs and zero padding
      {"Number must be from %d to %d.", {0L, 127L}, "Number must be from 0 to 127."},
      {"%d", {-42L}, "-42"},
      {"%05d", {-42L}, "-0042"},
      {"%-5d|", {42L}, "42   |"},
      {"%-05d|", {42L}, "42   |"},  // left alignment wins over zeros
      // texts
      {"Couldn't Save File: %s.", {std::string("/tmp/A.IBK")}, "Couldn't Save File: /tmp/A.IBK."},
      {"File has Changed: %s.  Save it?", {std::string("B.IBK")}, "File has Changed: B.IBK.  Save it?"},
      {"[%6s]", {std::string("ab")}, "[    ab]"},
      // characters and percent signs
      {"%c%c", {65L, 0xF0L}, "A\xF0"},
      {"[%3c]", {'x'}, "[  x]"},
      {"100%%", {}, "100%"},
  };
  for (const TFormatCase& c : cases) {
    SCOPED_TRACE(c.Format);
    EXPECT_EQ(FormatStr(c.Format, std::span<const TFormatArg>(c.Params)), c.Expected);
  }
}

TEST(FormatStr, MissingOrMismatchedParametersNeverReadPastTheList) {
  EXPECT_EQ(FormatStr("a%db%sc", {}), "abc");
  EXPECT_EQ(FormatStr("%d and %d", {7L}), "7 and ");
  EXPECT_EQ(FormatStr("%s", {12L}), "12");
  EXPECT_EQ(FormatStr("%3d", {std::string("ab")}), " ab");
  EXPECT_EQ(FormatStr("50%", {1L}), "50%");       // dangling percent kept
  EXPECT_EQ(FormatStr("%q%d", {3L}), "%q3");      // unknown conversion copied
}

TEST(FormatStr, TextsAreBytesSoCp437NamesKeepTheirWidth) {
  EXPECT_EQ(FormatStr("%-4s|", {std::string("\xB0\x01")}), "\xB0\x01  |");
  EXPECT_EQ(FormatStr("%s", {std::string("a\0b", 3)}), std::string("a\0b", 3));
}

}  // namespace

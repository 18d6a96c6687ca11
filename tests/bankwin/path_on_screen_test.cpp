// File names on disk are UTF-8; titles and messages are drawn in code page 437.
#include "bankwin/path_on_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PathOnScreen, Utf8BecomesCp437AndOtherBytesStayAsTheyAre) {
  const struct {
    std::string path;
    std::string shown;
  } cases[] = {
      {"/tmp/A.IBK", "/tmp/A.IBK"},
      {"dr\xC3\xA4ms \xC3\xB6.ibk", "dr\x84ms \x94.ibk"},          // ä ö
      {"\xE2\x99\xAA \xC3\x9F", "\x0D \xE1"},                     // ♪ ß: three- and two-byte forms
      {"\xE9\x9F\xB3\xF0\x9F\x8E\xB9.ibk", "??.ibk"},             // no CP437 glyph
      {"my b\x84nk.IBK", "my b\x84nk.IBK"},                       // typed in CP437: not UTF-8
      {"a\xC3", "a\xC3"},                                         // cut short at the end
      {"\xC3(\xC0\x80\xED\xA0\x80", "\xC3(\xC0\x80\xED\xA0\x80"},  // bad follower, overlong, surrogate
      {"\x1B[31m\x07", "\x1B[31m\x07"},                           // control bytes are glyphs too
  };
  for (const auto& c : cases) EXPECT_EQ(PathOnScreen(c.path), c.shown) << c.path;
}

}  // namespace

// Names on disk are UTF-8 (or any bytes); the screen and the input lines hold code page 437.
#include "platform/terminal/cp437_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Cp437Text, Utf8BecomesCp437AndOtherBytesStayAsTheyAre) {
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
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp437Text(c.path), c.shown) << c.path;
}

TEST(Cp437Text, TypedTextBecomesUtf8AndComesBackAsTyped) {
  EXPECT_EQ(Cp437TextToUtf8("my b\x84nk"), "my b\xC3\xA4nk");          // ä
  EXPECT_EQ(Cp437TextToUtf8("\xE1\xC4\xFF/x"), "\xC3\x9F\xE2\x94\x80\xC2\xA0/x");  // ß ─ nbsp
  EXPECT_EQ(Cp437TextToUtf8("plain\x1B"), "plain\x1B");               // ASCII as it is
  // Every byte survives the way to disk and back to the screen.
  std::string all;
  for (int b = 0; b < 256; ++b) all += char(b);
  EXPECT_EQ(Utf8ToCp437Text(Cp437TextToUtf8(all)), all);
}

}  // namespace

// The real program on a terminal: the about box and the start-up warning, the menus by mouse and by key, and
// Save greyed until a bank is open; once under libvterm, once under tmux.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e/support/tmux_session.h"
#include "e2e/support/vterm_session.h"
#include "support/optional_tools.h"

namespace {

// Where `text` first appears on the screen (UTF-8 compared cell by cell); (-1, -1) when not.
std::pair<int, int> Find(const TVtermScreen& screen, const std::string& text) {
  for (int y = 0; y < screen.Rows(); ++y) {
    const std::string row = screen.RowText(y);
    const std::size_t at = row.find(text);
    if (at == std::string::npos) continue;
    // Count cells before the byte offset (every glyph is one cell).
    int x = 0;
    for (std::size_t i = 0; i < at; ++i)
      if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) ++x;
    return {x, y};
  }
  return {-1, -1};
}

TEST(MenusEndToEnd, WarningMouseMenusAndGreyedSave) {
  TVtermSession::TConfig config;
  config.Argv = {TIMBRIX_BINARY, "--card=none", "--audio=none", "--midi=none"};
  std::string error;
  auto s = TVtermSession::Start(config, &error);
  ASSERT_TRUE(s) << error;
  // The about box comes first; the warning once it is closed.
  ASSERT_TRUE(s->WaitForText("Timbrix Version 1.0")) << s->Screen().Text();
  EXPECT_EQ(Find(s->Screen(), "Found at 380").first, -1);
  s->SendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(s->WaitForText("Found at 380 (hex)")) << s->Screen().Text();
  EXPECT_NE(Find(s->Screen(), " Warning ").first, -1);

  // The OK button, by mouse.
  const auto [okX, okY] = Find(s->Screen(), "OK");
  ASSERT_NE(okX, -1);
  s->Click(okX, okY);
  ASSERT_TRUE(s->WaitFor([&] { return Find(s->Screen(), "Found at 380").first == -1; })) << s->Screen().Text();

  // Press on File and drag onto Save: greyed, and a release there leaves the box open.
  s->MouseDown(5, 0);
  ASSERT_TRUE(s->WaitForText("Change Dir...")) << s->Screen().Text();
  s->MouseMove(8, 4);
  s->MouseUp(8, 4);
  s->WaitForQuiet();
  const auto [saveX, saveY] = Find(s->Screen(), "Save  ");
  ASSERT_EQ(saveY, 4) << s->Screen().Text();
  EXPECT_EQ(s->Screen().PcAttr(saveX + 1, saveY), 0x28) << "greyed, under the highlight";
  EXPECT_NE(Find(s->Screen(), "Change Dir...").first, -1) << "the box stays open";

  // New (a click on it) makes Save available.
  s->Click(8, 3);
  ASSERT_TRUE(s->WaitFor([&] { return Find(s->Screen(), "Change Dir...").first == -1; })) << s->Screen().Text();
  s->SendChar('f', VTERM_MOD_ALT);
  ASSERT_TRUE(s->WaitForText("Change Dir...")) << s->Screen().Text();
  s->WaitForQuiet();
  EXPECT_EQ(s->Screen().PcAttr(7, 4), 0x70) << s->Screen().Text();
  s->SendKey(VTERM_KEY_ESCAPE);
  s->SendKey(VTERM_KEY_ESCAPE);

  s->SendChar('x', VTERM_MOD_ALT);
  const std::optional<int> status = s->WaitExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_FALSE(s->Screen().AltScreen());
}

TEST(MenusEndToEnd, KeyboardMenusUnderTmux) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  std::string error;
  auto t = TTmuxSession::Start({TIMBRIX_BINARY, "--card=none", "--audio=none", "--midi=none"}, 80, 25, &error);
  ASSERT_TRUE(t) << error;
  ASSERT_TRUE(t->WaitForText("Timbrix Version 1.0")) << t->Capture();
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("Found at 380 (hex)")) << t->Capture();
  t->SendKeys({"Enter"});
  t->SendKeys({"F10", "Right", "Right", "Down"});
  ASSERT_TRUE(t->WaitForText("Save Setup")) << t->Capture();
  EXPECT_NE(t->Capture().find("Options..."), std::string::npos);
  t->SendKeys({"Left"});   // the File menu drops in its place
  ASSERT_TRUE(t->WaitForText("Change Dir...")) << t->Capture();
  EXPECT_EQ(t->Capture().find("Save Setup"), std::string::npos);
  t->SendKeys({"Escape", "Escape", "M-x"});
  const std::optional<int> status = t->WaitExit();
  ASSERT_TRUE(status) << t->Capture();
  EXPECT_EQ(*status, 0);
}

}  // namespace

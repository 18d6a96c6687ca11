// The program as a user meets it: the real binary on a pty under libvterm, and once under
// tmux. Start, the File menu from F10 and from the mouse, a terminal too small and back, and
// Alt-X: exit code 0 with the terminal given back.
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>
#include <utility>

#include "e2e/support/scratch_dir.h"
#include "e2e/support/tmux_session.h"
#include "e2e/support/expect_restored.h"
#include "e2e/support/vterm_session.h"
#include "support/optional_tools.h"

namespace {

namespace fs = std::filesystem;

TVtermSession::TConfig DesktopConfig(const TScratch& scratch, int columns = 80, int rows = 25) {
  TVtermSession::TConfig config;
  config.Argv = {TIMBRIX_BINARY, "--audio=none", "--midi=none"};
  config.Columns = columns;
  config.Rows = rows;
  config.WorkingDirectory = scratch.Dir.string();
  config.Env = scratch.Env();
  return config;
}

// Start-up may greet with modal boxes (the About box, a card warning), the About box after
// a fanfare of about a second where the card is heard; each is answered with Enter until
// the desktop stands alone.
bool StartupBoxShown(const TVtermSession& s) {
  const std::string text = s.Screen().Text();
  return text.find("Timbrix Version") != std::string::npos || text.find("Warning") != std::string::npos ||
         text.find("Information") != std::string::npos;
}

void DismissStartupBoxes(TVtermSession& s) {
  // The About box comes at every start; a box after it is drawn in the frame that takes the
  // About box away.
  EXPECT_TRUE(s.WaitForText("Timbrix Version", 15000)) << s.Screen().Text();
  for (int box = 0; box < 4 && StartupBoxShown(s); ++box) {
    const std::string before = s.Screen().Text();
    s.SendKey(VTERM_KEY_ENTER);
    EXPECT_TRUE(s.WaitFor([&] { return s.Screen().Text() != before; }, 10000)) << before;
    s.WaitForQuiet(100, 5000);
  }
}

std::unique_ptr<TVtermSession> StartDesktop(const TScratch& scratch, int columns = 80, int rows = 25) {
  std::string error;
  auto s = TVtermSession::Start(DesktopConfig(scratch, columns, rows), &error);
  EXPECT_TRUE(s) << error;
  if (!s) return s;
  EXPECT_TRUE(s->WaitForText("Alt-X Exit", 10000)) << s->Screen().Text();
  DismissStartupBoxes(*s);
  EXPECT_FALSE(StartupBoxShown(*s)) << s->Screen().Text();
  return s;
}

void QuitWithAltX(TVtermSession& s) {
  s.SendChar('x', VTERM_MOD_ALT);
  const auto status = s.WaitExit();
  ASSERT_TRUE(status) << s.Screen().Text();
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  ExpectRestored(s);
}

bool FileMenuOpen(const TVtermSession& s) {
  const std::string text = s.Screen().Text();
  return text.find("Open...") != std::string::npos && text.find("Change Dir...") != std::string::npos;
}

void OpenFileMenuWithF10(TVtermSession& s) {
  s.SendKey(FunctionKey(10));
  s.SendKey(VTERM_KEY_RIGHT);
  s.SendKey(VTERM_KEY_ENTER);
}

TEST(Desktop, StartsShowsMenuBarAndStatusLineAndQuitsWithAltX) {
  TScratch scratch;
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  auto s = TVtermSession::Start(DesktopConfig(scratch), &error);
  ASSERT_TRUE(s) << error;
  ASSERT_TRUE(s->WaitForText("Alt-X Exit", 10000)) << s->Screen().Text();
  const auto firstFrame = std::chrono::steady_clock::now() - start;
  std::cout << "[ figures  ] start-up to the first full frame: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(firstFrame).count() << " ms, "
            << s->Output().size() << " bytes\n";
  DismissStartupBoxes(*s);

  const auto& screen = s->Screen();
  EXPECT_TRUE(screen.AltScreen());
  EXPECT_EQ(screen.MouseMode(), VTERM_PROP_MOUSE_DRAG);
  const std::string bar = screen.RowText(0);
  EXPECT_NE(bar.find("\xe2\x89\xa1"), std::string::npos) << bar;   // the system menu's CP437 0xF0
  EXPECT_NE(bar.find("File"), std::string::npos) << bar;
  EXPECT_NE(bar.find("Config"), std::string::npos) << bar;
  EXPECT_NE(screen.RowText(24).find("Alt-X Exit"), std::string::npos) << screen.RowText(24);
  QuitWithAltX(*s);
}

TEST(Desktop, OpensTheFileMenuFromF10AndFromTheMouse) {
  TScratch scratch;
  auto s = StartDesktop(scratch);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForQuiet());

  // F10 takes the bar with the system menu selected, as in a classic desktop; Right and
  // Enter drop the File menu down.
  std::size_t mark = s->Output().size();
  OpenFileMenuWithF10(*s);
  ASSERT_TRUE(s->WaitFor([&] { return FileMenuOpen(*s); })) << s->Screen().Text();
  ASSERT_TRUE(s->WaitForQuiet());
  std::cout << "[ figures  ] bytes for opening the File menu with F10: " << s->BytesSince(mark) << "\n";
  const std::string menu = s->Screen().Text();
  EXPECT_NE(menu.find("F3"), std::string::npos);
  EXPECT_NE(menu.find("Alt-X"), std::string::npos);
  s->SendKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(s->WaitFor([&] { return !FileMenuOpen(*s); })) << s->Screen().Text();

  // Column of "File": count cells, not bytes (the system menu glyph is 3 bytes).
  int column = -1;
  for (int x = 0; x < 80; ++x)
    if (s->Screen().Cell(x, 0).Glyph == "F" && s->Screen().Cell(x + 1, 0).Glyph == "i") column = x;
  ASSERT_GE(column, 0);
  mark = s->Output().size();
  s->Click(column + 1, 0);
  ASSERT_TRUE(s->WaitFor([&] { return FileMenuOpen(*s); })) << s->Screen().Text();
  ASSERT_TRUE(s->WaitForQuiet());
  std::cout << "[ figures  ] bytes for opening the File menu with the mouse: " << s->BytesSince(mark) << "\n";
  s->SendKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(s->WaitFor([&] { return !FileMenuOpen(*s); }));
  QuitWithAltX(*s);
}

TEST(Desktop, ShowsANoticeWhileTheTerminalIsTooSmallAndComesBack) {
  TScratch scratch;
  auto s = StartDesktop(scratch);
  ASSERT_TRUE(s);
  s->Resize(70, 20);
  ASSERT_TRUE(s->WaitForText("needs at least 80x25")) << s->Screen().Text();
  EXPECT_EQ(s->Screen().Text().find("Alt-X Exit"), std::string::npos);
  s->Resize(80, 25);
  ASSERT_TRUE(s->WaitForText("Alt-X Exit")) << s->Screen().Text();
  EXPECT_EQ(s->Screen().Text().find("needs at least"), std::string::npos);
  EXPECT_NE(s->Screen().RowText(0).find("File"), std::string::npos);
  // still usable after the round trip
  OpenFileMenuWithF10(*s);
  EXPECT_TRUE(s->WaitFor([&] { return FileMenuOpen(*s); })) << s->Screen().Text();
  s->SendKey(VTERM_KEY_ESCAPE);
  QuitWithAltX(*s);
}

TEST(Desktop, EndsOnSignalsWithTheTerminalRestored) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    TScratch scratch;
    auto s = TVtermSession::Start(DesktopConfig(scratch));
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->WaitForText("Alt-X Exit", 10000)) << s->Screen().Text();
    s->Signal(sig);   // boxes of the start-up may be up: the signal ends those too
    const auto status = s->WaitExit();
    ASSERT_TRUE(status) << s->Screen().Text();
    // the program ends normally, then raises the signal again so the shell sees it
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), sig);
    ExpectRestored(*s);
  }
}

TEST(Desktop, SuspendsWithCtrlZAndRepaintsOnResume) {
  TScratch scratch;
  std::string error;
  auto config = DesktopConfig(scratch);
  config.JobControl = true;
  auto s = TVtermSession::Start(config, &error);
  ASSERT_TRUE(s) << error;
  ASSERT_TRUE(s->WaitForText("Alt-X Exit", 10000)) << s->Screen().Text();
  DismissStartupBoxes(*s);
  s->SendBytes("\x1a");
  ASSERT_TRUE(s->WaitForText("[stopped]")) << s->Screen().Text();
  EXPECT_FALSE(s->Screen().AltScreen());
  EXPECT_TRUE(s->Screen().CursorVisible());
  ASSERT_TRUE(s->WaitFor([&] { return s->Screen().AltScreen(); }));
  EXPECT_TRUE(s->WaitForText("Alt-X Exit")) << s->Screen().Text();
  EXPECT_NE(s->Screen().RowText(0).find("File"), std::string::npos);
  QuitWithAltX(*s);
}

TEST(Desktop, RunsUnderTmux) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  TScratch scratch;
  std::string error;
  const std::string command = "cd " + ShellQuote(scratch.Dir.string()) + " && HOME=" + ShellQuote(scratch.Dir.string()) +
                              " XDG_CONFIG_HOME=" + ShellQuote((scratch.Dir / "config").string()) + " exec " +
                              ShellQuote(TIMBRIX_BINARY) + " --audio=none --midi=none";
  auto t = TTmuxSession::Start({"/bin/sh", "-c", command}, 80, 25, &error);
  ASSERT_TRUE(t) << error;
  ASSERT_TRUE(t->WaitForText("Alt-X Exit", 10000)) << t->Capture();
  // The About box comes at every start (with --audio=none without waiting for its fanfare);
  // any box after it (a card warning, a no-sound notice) is drawn in the same frame that
  // takes the About box away.
  ASSERT_TRUE(t->WaitForText("Timbrix Version", 15000)) << t->Capture();
  auto boxShown = [](const std::string& text) {
    return text.find("Timbrix Version") != std::string::npos || text.find(" Warning ") != std::string::npos ||
           text.find(" Information ") != std::string::npos;
  };
  for (int box = 0; box < 4 && boxShown(t->Capture()); ++box) {
    const std::string before = t->Capture();
    t->SendKeys({"Enter"});
    ASSERT_TRUE(t->WaitFor([&](const std::string& now) { return now != before; }, 10000)) << before;
    std::string last;   // and settled: two captures alike
    ASSERT_TRUE(t->WaitFor([&](const std::string& now) { return std::exchange(last, now) == now; }, 10000)) << last;
  }
  ASSERT_FALSE(boxShown(t->Capture())) << t->Capture();
  t->SendKeys({"F10", "Right", "Enter"});
  ASSERT_TRUE(t->WaitForText("Change Dir...")) << t->Capture();
  t->SendKeys({"Escape"});
  t->SendKeys({"M-x"});
  const auto status = t->WaitExit();
  ASSERT_TRUE(status) << t->Capture();
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(t->Capture().find("Alt-X Exit"), std::string::npos);   // primary screen back
}

}  // namespace

namespace {

// An SGR mouse report (1-based cells): press, drag with the left button held, release.
std::string Sgr(int code, int x, int y, bool release = false) {
  return "\x1b[<" + std::to_string(code) + ";" + std::to_string(x + 1) + ";" + std::to_string(y + 1) +
         (release ? "m" : "M");
}

// The row where `title` shows framed as the active window ("[■]" on its line), or -1.
int ActiveTitleRow(const std::string& screen, const std::string& title) {
  std::size_t start = 0;
  for (int row = 0; start < screen.size(); ++row) {
    const std::size_t end = std::min(screen.find('\n', start), screen.size());
    const std::string line = screen.substr(start, end - start);
    if (line.find(" " + title + " ") != std::string::npos && line.find("[\xe2\x96\xa0]") != std::string::npos)
      return row;
    start = end + 1;
  }
  return -1;
}

TEST(Desktop, TwoBankWindowsByMouseAndKeysUnderTmux) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  TScratch scratch;
  fs::copy_file(fs::path(TIMBRIX_BANKS_DIR) / "freedoom-melodic.ibk", scratch.Dir / "A.IBK");
  fs::copy_file(fs::path(TIMBRIX_BANKS_DIR) / "freedoom-drums.ibk", scratch.Dir / "B.IBK");
  const std::string command = "cd " + ShellQuote(scratch.Dir.string()) + " && HOME=" + ShellQuote(scratch.Dir.string()) +
                              " XDG_CONFIG_HOME=" + ShellQuote((scratch.Dir / "config").string()) + " exec " +
                              ShellQuote(TIMBRIX_BINARY) + " --audio=none --midi=none A.IBK B.IBK";
  std::string error;
  auto t = TTmuxSession::Start({"/bin/sh", "-c", command}, 80, 25, &error);
  ASSERT_TRUE(t) << error;
  ASSERT_TRUE(t->WaitForText("Timbrix Version", 15000)) << t->Capture();
  t->SendKeys({"Enter"});
  // B in front, cascaded one row below A, whose title shows above it without icons.
  ASSERT_TRUE(t->WaitFor([](const std::string& s) { return ActiveTitleRow(s, "B.IBK") == 3; }, 10000)) << t->Capture();
  EXPECT_EQ(ActiveTitleRow(t->Capture(), "A.IBK"), -1);

  // One press on A's title, a drag and a release: A comes to the front and moves with it.
  t->SendKeys({Sgr(0, 12, 2) + Sgr(32, 20, 12) + Sgr(0, 20, 12, true)}, true);
  EXPECT_TRUE(t->WaitFor([](const std::string& s) { return ActiveTitleRow(s, "A.IBK") == 12; })) << t->Capture();
  EXPECT_EQ(ActiveTitleRow(t->Capture(), "B.IBK"), -1);
  // F6 and Shift-F6 go round the windows; Alt-F3 closes the one in front.
  t->SendKeys({"F6"});
  EXPECT_TRUE(t->WaitFor([](const std::string& s) { return ActiveTitleRow(s, "B.IBK") == 3; })) << t->Capture();
  t->SendKeys({"S-F6"});
  EXPECT_TRUE(t->WaitFor([](const std::string& s) { return ActiveTitleRow(s, "A.IBK") == 12; })) << t->Capture();
  t->SendKeys({"M-F3"});
  EXPECT_TRUE(t->WaitFor([](const std::string& s) {
    return s.find(" A.IBK ") == std::string::npos && ActiveTitleRow(s, "B.IBK") == 3;
  })) << t->Capture();
  t->SendKeys({"M-x"});
  const auto status = t->WaitExit(10000);
  ASSERT_TRUE(status) << t->Capture();
  EXPECT_EQ(*status, 0);
}

}  // namespace

// The editor in tmux, the terminal on this machine, meeting what terminals do: the screen
// after a box closes is the screen before it, whatever class the terminal answers; a paste
// with control characters in it (Ctrl-C among them) is text typed into the input line, and
// the program runs on; a terminal's replies are never typed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "e2e/support/scratch_dir.h"
#include "e2e/support/tmux_desktop.h"
#include "e2e/support/tmux_session.h"
#include "support/optional_tools.h"

namespace {

namespace fs = std::filesystem;

std::string TmuxVersion() {
  std::string version;
  if (FILE* p = popen("tmux -V 2>/dev/null", "r")) {
    char line[128] = {};
    if (std::fgets(line, sizeof line, p)) version = line;
    pclose(p);
  }
  while (!version.empty() && (version.back() == '\n' || version.back() == '\r')) version.pop_back();
  return version;
}

// Waits until two captures in a row agree: the program has drawn what it will.
std::string Settled(TTmuxSession& t) {
  std::string last;
  t.WaitFor([&](const std::string& now) { return std::exchange(last, now) == now; }, 5000);
  return last;
}

std::unique_ptr<TTmuxSession> StartOnABank(const TScratch& scratch) {
  fs::copy_file(fs::path(TIMBRIX_BANKS_DIR) / "freedoom-melodic.ibk", scratch.Dir / "bank.ibk");
  auto t = StartEditorInTmux(scratch, TIMBRIX_BINARY, {"bank.ibk"});
  if (!t) return t;
  AnswerStartupBoxes(*t);
  EXPECT_TRUE(t->WaitForText("0 Acoustic")) << t->Capture();
  return t;
}

// tmux 3.3 repeats only characters of one byte; told that the terminal is of the VT220
// class (as a tmux 3.3 was seen to answer), the program drew box lines and the desktop's
// pattern with REP, and a box that closed left pieces of itself over most of the screen.
TEST(TmuxTerminal, TheScreenAfterABoxClosesIsAsBeforeWhateverClassTheTerminalAnswers) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  std::printf("[ tmux     ] %s\n", TmuxVersion().c_str());
  TScratch scratch;
  auto t = StartOnABank(scratch);
  ASSERT_TRUE(t);
  // The answer to the program's device attributes query that such a tmux gives: ESC [ ? 62 ; 22 c.
  t->SendKeys({"-H", "1b", "5b", "3f", "36", "32", "3b", "32", "32", "63"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string before = Settled(*t);
  const struct {
    const char* What;
    const char* Open;
    const char* Shows;
  } boxes[] = {{"the Open dialog", "F3", "Open a File"}, {"the File menu", "M-f", "Change Dir..."}};
  for (const auto& box : boxes) {
    SCOPED_TRACE(box.What);
    t->SendKeys({box.Open});
    ASSERT_TRUE(t->WaitForText(box.Shows)) << t->Capture();
    Settled(*t);
    t->SendKeys({"Escape"});
    ASSERT_TRUE(t->WaitFor([&](const std::string& s) { return s.find(box.Shows) == std::string::npos; }))
        << t->Capture();
    const std::string after = Settled(*t);
    for (int row = 0; row < 25; ++row) EXPECT_EQ(PaneRow(after, row), PaneRow(before, row)) << "row " << row;
  }
  t->SendKeys({"M-x"});
  EXPECT_EQ(t->WaitExit(), 0) << t->Capture();
}

// The name line of the Open dialog has the focus. A paste is text: its Ctrl-C neither ends
// the program (it did, with status 130) nor acts as a key, and its line break presses no
// button; the terminal's replies that arrive meanwhile are not typed either.
TEST(TmuxTerminal, APasteWithCtrlCInItIsTextAndRepliesAreNeverTyped) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  TScratch scratch;
  auto t = StartOnABank(scratch);
  ASSERT_TRUE(t);
  t->SendKeys({"F3"});
  ASSERT_TRUE(t->WaitForText("Open a File")) << t->Capture();
  t->SendKeys({"BSpace"});   // the filter in the name line, gone
  t->Paste("ab\x03" "cd\x1a" "ef\n");
  ASSERT_TRUE(t->WaitForText("abcdef")) << t->Capture();
  // An OSC colour reply, a DCS name reply and a CSI with an intermediate byte, as a terminal
  // sends them; then two characters typed.
  t->SendKeys({"-H", "1b", "5d", "31", "31", "3b", "72", "67", "62", "3a", "66", "66", "2f", "66", "66", "2f", "66", "66",
               "1b", "5c"});
  t->SendKeys({"-H", "1b", "50", "3e", "7c", "58", "54", "65", "72", "6d", "28", "33", "39", "30", "29", "1b", "5c"});
  t->SendKeys({"-H", "1b", "5b", "32", "3b", "31", "24", "79"});
  t->SendKeys({"gh"}, true);
  ASSERT_TRUE(t->WaitForText("abcdefgh")) << t->Capture();
  EXPECT_NE(t->Capture().find("Open a File"), std::string::npos) << "the pasted line break pressed Open";
  t->SendKeys({"Escape"});
  ASSERT_TRUE(t->WaitFor([](const std::string& s) { return s.find("Open a File") == std::string::npos; }))
      << t->Capture();
  t->SendKeys({"M-x"});
  EXPECT_EQ(t->WaitExit(), 0) << t->Capture();
}

}  // namespace

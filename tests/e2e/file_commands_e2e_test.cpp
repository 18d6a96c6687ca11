// The file commands on the real binary with the real banks: a bank opened by typing its
// path in the Open dialog and saved elsewhere with Save as (the copy compared byte for byte
// on disk, the window retitled), a new bank saved as that copy (asked about, and not
// saved), banks named on the command line with one missing, in tmux; and a bank named on
// the command line read back cell by cell under libvterm.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/support/output_files.h"
#include "e2e/support/scratch_dir.h"
#include "e2e/support/tmux_desktop.h"
#include "e2e/support/tmux_session.h"
#include "e2e/support/vterm_session.h"
#include "support/optional_tools.h"

namespace {

using testing_support::ReadFile;

namespace fs = std::filesystem;

std::string Bank(const char* name) { return fs::canonical(fs::path(TIMBRIX_BANKS_DIR) / name).string(); }

// The list line of timbre n as the bank window shows it: number in three places, a blank,
// the name (ASCII in these banks) padded to eight.
std::string TimbreLine(const std::string& bytes, int n) {
  std::string name = bytes.substr(2052 + 9 * std::size_t(n), 9);
  name = name.substr(0, std::min<std::size_t>(name.find('\0'), 8));
  char line[32];
  std::snprintf(line, sizeof line, "%3d %-8s", n, name.c_str());
  return line;
}

// The program in tmux, in the scratch directory, with `args` after the binary.
std::unique_ptr<TTmuxSession> StartInTmux(const TScratch& scratch, const std::vector<std::string>& args) {
  return StartEditorInTmux(scratch, TIMBRIX_BINARY, args);
}

bool Shows(const TTmuxSession& t, const std::string& text) { return t.Capture().find(text) != std::string::npos; }

// Waits until the file's contents satisfy `done`.
bool WaitForFile(const std::string& path, const std::function<bool(const std::string&)>& done, int timeoutMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (done(ReadFile(path))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done(ReadFile(path));
}

bool WaitForFile(const std::string& path, std::size_t size, int timeoutMs = 5000) {
  return WaitForFile(path, [size](const std::string& now) { return now.size() == size; }, timeoutMs);
}

TEST(FileCommandsEndToEnd, OpenByTypingThePathThenSaveAsGivesTheSameBytes) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  TScratch scratch;
  const std::string melodic = Bank("freedoom-melodic.ibk");
  const std::string original = ReadFile(melodic);
  ASSERT_EQ(original.size(), 3204u);
  auto t = StartInTmux(scratch, {});
  ASSERT_TRUE(t);
  AnswerStartupBoxes(*t);

  t->SendKeys({"F3"});
  ASSERT_TRUE(t->WaitForText("Open a File")) << t->Capture();
  t->SendKeys({melodic}, /*literal=*/true);
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText(TimbreLine(original, 0))) << t->Capture();
  EXPECT_EQ(TimbreLine(original, 0).rfind("  0 ", 0), 0u);
  EXPECT_TRUE(Shows(*t, "freedoom-melodic.ibk")) << t->Capture();
  EXPECT_FALSE(Shows(*t, "Open a File")) << t->Capture();

  // File, Save as, a name in the scratch directory.
  const std::string copy = (scratch.Dir / "copy.ibk").string();
  t->SendKeys({"M-f"});
  ASSERT_TRUE(t->WaitForText("Change Dir...")) << t->Capture();
  t->SendKeys({"a"});
  ASSERT_TRUE(t->WaitForText("Save File As")) << t->Capture();
  t->SendKeys({copy}, /*literal=*/true);
  t->SendKeys({"Enter"});
  ASSERT_TRUE(WaitForFile(copy, original.size())) << t->Capture();
  EXPECT_TRUE(ReadFile(copy) == original) << "the saved copy differs from the bank it was opened from";
  // Nothing else was left behind (no temporary file), and the original is as it was. (The
  // program's own settings and state live in directories of their own.)
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(scratch.Dir))
    if (e.path().filename() != "config" && e.path().filename() != "state") names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"copy.ibk"});
  EXPECT_TRUE(ReadFile(melodic) == original);
  // The window is titled by the file it now holds.
  ASSERT_TRUE(t->WaitForText(" copy.ibk ")) << t->Capture();
  EXPECT_FALSE(Shows(*t, "freedoom-melodic.ibk")) << t->Capture();

  // A new bank of default timbres saved as that copy, which the other window holds: refused,
  // and the dialog comes back. Saved over a bank that no window holds: the program asks
  // first, and No goes back to the dialog; Esc there saves nothing.
  const std::string other = (scratch.Dir / "other.ibk").string();
  fs::copy_file(melodic, other);
  t->SendKeys({"M-f"});
  ASSERT_TRUE(t->WaitForText("Change Dir...")) << t->Capture();
  t->SendKeys({"n"});
  ASSERT_TRUE(t->WaitForText("NONAME.IBK")) << t->Capture();
  t->SendKeys({"M-f"});
  ASSERT_TRUE(t->WaitForText("Change Dir...")) << t->Capture();
  t->SendKeys({"a"});
  ASSERT_TRUE(t->WaitForText("Save File As")) << t->Capture();
  t->SendKeys({copy}, /*literal=*/true);
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("is open in another window.")) << t->Capture();
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitFor([](const std::string& s) {
    return s.find("another window") == std::string::npos && s.find("Save File As") != std::string::npos;
  })) << t->Capture();
  t->SendKeys({other}, /*literal=*/true);
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("Overwrite it?")) << t->Capture();
  EXPECT_TRUE(Shows(*t, "exists.")) << t->Capture();
  t->SendKeys({"n"});
  ASSERT_TRUE(t->WaitFor([](const std::string& s) {
    return s.find("Overwrite it?") == std::string::npos && s.find("Save File As") != std::string::npos;
  })) << t->Capture();
  t->SendKeys({"Escape"});
  ASSERT_TRUE(t->WaitFor([](const std::string& s) { return s.find("Save File As") == std::string::npos; }))
      << t->Capture();
  EXPECT_TRUE(ReadFile(copy) == original) << "the copy was overwritten";
  EXPECT_TRUE(ReadFile(other) == original) << "the bank was overwritten";

  // Not modified: Alt-X quits without a question.
  t->SendKeys({"M-x"});
  const std::optional<int> status = t->WaitExit();
  ASSERT_TRUE(status) << t->Capture();
  EXPECT_EQ(*status, 0);
}

// An AdLib BNK bank and a single SBI instrument, opened with F3 by their content: each a
// new bank, the BNK one saved as IBK under a new name (the IBK bank the tools make of it,
// byte for byte), the BNK file untouched. (An OP2 or WOPL file opens as itself: op2_e2e.)
TEST(FileCommandsEndToEnd, OtherFormatsOpenByF3AsNewBanks) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  TScratch scratch;
  const std::string bnk = (scratch.Dir / "ADLIB.BNK").string(), made = (scratch.Dir / "made.ibk").string();
  ASSERT_EQ(std::system(("'" + std::string(TIMBRIX_BINARY) + "' convert '" + Bank("freedoom-melodic.ibk") + "' '" + bnk +
                         "' 2>/dev/null").c_str()),
            0);
  ASSERT_EQ(std::system(("'" + std::string(TIMBRIX_BINARY) + "' convert '" + bnk + "' '" + made + "'").c_str()), 0);
  const std::string bnkBytes = ReadFile(bnk);
  const std::string melodic = ReadFile(made);
  std::string sbi = std::string("SBI\x1a") + "Lead" + std::string(28, '\0');
  sbi += melodic.substr(4 + 16 * 30, 16);
  { std::ofstream(scratch.Dir / "lead.sbi", std::ios::binary) << sbi; }
  auto t = StartInTmux(scratch, {});
  ASSERT_TRUE(t);
  AnswerStartupBoxes(*t);

  t->SendKeys({"F3"});
  ASSERT_TRUE(t->WaitForText("Open a File")) << t->Capture();
  t->SendKeys({"ADLIB.BNK"}, /*literal=*/true);
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText(TimbreLine(melodic, 0))) << t->Capture();
  EXPECT_TRUE(Shows(*t, "ADLIB.IBK")) << t->Capture();

  t->SendKeys({"F2"});   // a new bank: Save As
  ASSERT_TRUE(t->WaitForText("Save File As")) << t->Capture();
  const std::string saved = (scratch.Dir / "DOOM.IBK").string();
  t->SendKeys({saved}, /*literal=*/true);
  t->SendKeys({"Enter"});
  ASSERT_TRUE(WaitForFile(saved, melodic.size())) << t->Capture();
  EXPECT_TRUE(ReadFile(saved) == melodic);
  EXPECT_TRUE(ReadFile(bnk) == bnkBytes);

  t->SendKeys({"F3"});
  ASSERT_TRUE(t->WaitForText("Open a File")) << t->Capture();
  t->SendKeys({"lead.sbi"}, /*literal=*/true);
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("  0 Lead")) << t->Capture();
  EXPECT_TRUE(Shows(*t, "lead.IBK")) << t->Capture();

  // The instrument into slot 9 of the saved bank, named in "Into:", then that bank saved:
  // slot 9 holds the SBI's 16 bytes and its name.
  t->SendKeys({"c"});
  ASSERT_TRUE(t->WaitForText("Copy Timbre")) << t->Capture();
  t->SendKeys({"Tab"});
  t->SendKeys({"DOOM.IBK"}, /*literal=*/true);
  t->SendKeys({"Tab", "9", "Enter"});
  ASSERT_TRUE(t->WaitFor([](const std::string& s) { return s.find("Copy Timbre") == std::string::npos; }))
      << t->Capture();
  t->SendKeys({"F6", "F2"});
  ASSERT_TRUE(WaitForFile(saved, [&](const std::string& now) { return now != melodic; })) << t->Capture();
  const std::string withLead = ReadFile(saved);
  ASSERT_EQ(withLead.size(), 3204u);
  EXPECT_EQ(withLead.substr(4 + 16 * 9, 16), sbi.substr(36, 16)) << "slot 9 is the SBI's timbre";
  EXPECT_EQ(withLead.substr(2052 + 9 * 9, 9), std::string("Lead") + std::string(5, '\0'));
  std::string expected = melodic;
  expected.replace(4 + 16 * 9, 16, sbi.substr(36, 16));
  expected.replace(2052 + 9 * 9, 9, std::string("Lead") + std::string(5, '\0'));
  EXPECT_TRUE(withLead == expected) << "only slot 9 changed";

  // The instrument's bank is modified: quitting asks, and No drops it.
  t->SendKeys({"M-x"});
  ASSERT_TRUE(t->WaitForText("New File is Modified.")) << t->Capture();
  t->SendKeys({"n"});
  const std::optional<int> status = t->WaitExit();
  ASSERT_TRUE(status) << t->Capture();
  EXPECT_EQ(*status, 0);
}

TEST(FileCommandsEndToEnd, BanksOnTheCommandLineOpenAndAMissingOneSaysSo) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  TScratch scratch;
  fs::copy_file(Bank("freedoom-melodic.ibk"), scratch.Dir / "A.IBK");
  fs::copy_file(Bank("freedoom-drums.ibk"), scratch.Dir / "B.IBK");
  const std::string drums = ReadFile((scratch.Dir / "B.IBK").string());
  auto t = StartInTmux(scratch, {"A.IBK", "MISSING.IBK", "B.IBK"});
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->WaitForText("Timbrix Version", 10000)) << t->Capture();
  t->SendKeys({"Enter"});
  // After the start-up boxes: A.IBK is open, and the missing file's error stands over it.
  ASSERT_TRUE(t->WaitForText("Couldn't open File:")) << t->Capture();
  EXPECT_TRUE(Shows(*t, "MISSING.IBK")) << t->Capture();
  EXPECT_TRUE(Shows(*t, " Error ")) << t->Capture();
  EXPECT_TRUE(Shows(*t, "A.IBK")) << t->Capture();
  EXPECT_FALSE(Shows(*t, "B.IBK")) << t->Capture();
  t->SendKeys({"Enter"});
  // The rest still opens, in front.
  ASSERT_TRUE(t->WaitForText("B.IBK")) << t->Capture();
  ASSERT_TRUE(t->WaitForText(TimbreLine(drums, 0))) << t->Capture();
  EXPECT_FALSE(Shows(*t, "Couldn't open")) << t->Capture();
  EXPECT_TRUE(Shows(*t, "A.IBK")) << t->Capture();
  t->SendKeys({"M-x"});
  const std::optional<int> status = t->WaitExit();
  ASSERT_TRUE(status) << t->Capture();
  EXPECT_EQ(*status, 0);
}

TEST(FileCommandsEndToEnd, ABankWindowShowsItsTitleAndSixteenTimbres) {
  TScratch scratch;
  const std::string melodic = Bank("freedoom-melodic.ibk");
  const std::string bytes = ReadFile(melodic);
  TVtermSession::TConfig config;
  config.Argv = {TIMBRIX_BINARY, "--audio=none", "--midi=none", melodic};
  config.WorkingDirectory = scratch.Dir.string();
  config.Env = scratch.Env();
  std::string error;
  auto s = TVtermSession::Start(config, &error);
  ASSERT_TRUE(s) << error;
  ASSERT_TRUE(s->WaitForText("Timbrix Version", 10000)) << s->Screen().Text();
  s->SendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(s->WaitForText(TimbreLine(bytes, 0))) << s->Screen().Text();
  s->WaitForQuiet();
  const TVtermScreen& screen = s->Screen();

  // The window at (2,1) of the desktop: its title on screen row 2, its list on rows 4-11,
  // timbres 0-7 in the left column and 8-15 in the right one.
  EXPECT_NE(screen.RowText(2).find(" freedoom-melodic.ibk "), std::string::npos) << screen.RowText(2);
  for (int row = 0; row < 8; ++row) {
    const std::string text = screen.RowText(4 + row);
    const std::size_t left = text.find(TimbreLine(bytes, row));
    const std::size_t right = text.find(TimbreLine(bytes, row + 8));
    EXPECT_NE(left, std::string::npos) << row << ": " << text;
    EXPECT_NE(right, std::string::npos) << row << ": " << text;
    if (left != std::string::npos && right != std::string::npos) {
      EXPECT_LT(left, right) << text;
    }
  }
  const std::string all = screen.Text();
  EXPECT_EQ(all.find(TimbreLine(bytes, 16)), std::string::npos) << "only sixteen lines show";
  EXPECT_EQ(all.find("Couldn't open"), std::string::npos);

  s->SendChar('x', VTERM_MOD_ALT);
  const std::optional<int> status = s->WaitExit();
  ASSERT_TRUE(status) << s->Screen().Text();
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace

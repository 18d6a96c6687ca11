// Config and Copy on the real binary in tmux: a 50-row terminal shows its 50 rows from the
// start and after the switch to 43/50 lines, Save Setup writes the settings file and the
// next start comes up in 50 lines; and a timbre of one real bank copied into another with a double-click on the
// target, saved, gives a file whose slot and name are the source's, byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "e2e/support/output_files.h"
#include "e2e/support/scratch_dir.h"
#include "e2e/support/tmux_desktop.h"
#include "support/optional_tools.h"

namespace {

using testing_support::ReadFile;

namespace fs = std::filesystem;

bool WaitForFile(const fs::path& path, const std::function<bool(const std::string&)>& done, int timeoutMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (done(ReadFile(path))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done(ReadFile(path));
}

// The program beside its own settings file: a copy in the scratch directory, whose
// directory is writable, so TIMBRIX.INI is the scratch directory's and no run reads or
// writes the one beside the build.
fs::path InstallInScratch(const TScratch& scratch) {
  const fs::path copy = scratch.Dir / "timbrix";
  fs::copy_file(TIMBRIX_BINARY, copy);
  fs::permissions(copy, fs::perms::owner_all, fs::perm_options::add);
  return copy;
}

bool StatusLineOnRow(const std::string& pane, int row) { return PaneRow(pane, row).find("Alt-X Exit") != std::string::npos; }

void QuitWithAltX(TTmuxSession& t) {
  t.SendKeys({"M-x"});
  const std::optional<int> status = t.WaitExit();
  ASSERT_TRUE(status) << t.Capture();
  EXPECT_EQ(*status, 0);
}

TEST(OptionsEndToEnd, FiftyLinesAtOnceAndAfterSaveSetupAtTheNextStart) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  TScratch scratch;
  const fs::path binary = InstallInScratch(scratch);
  {
    auto t = StartEditorInTmux(scratch, binary.string(), {}, 80, 50);
    ASSERT_TRUE(t);
    AnswerStartupBoxes(*t);
    // 25 lines are the least the desktop has: on 50 rows it takes them all at once.
    ASSERT_TRUE(StatusLineOnRow(t->Capture(), 49)) << t->Capture();
    EXPECT_NE(PaneRow(t->Capture(), 40).find("\xe2\x96\x91\xe2\x96\x91\xe2\x96\x91"), std::string::npos) << t->Capture();

    t->SendKeys({"M-c"});
    ASSERT_TRUE(t->WaitForText("Save Setup")) << t->Capture();
    t->SendKeys({"Enter"});
    ASSERT_TRUE(t->WaitForText("Set Options")) << t->Capture();
    EXPECT_NE(t->Capture().find("Base FM I/O Port (hex): 380"), std::string::npos) << t->Capture();
    t->SendKeys({"Down", "Enter"});
    ASSERT_TRUE(t->WaitFor([](const std::string& s) { return StatusLineOnRow(s, 49); })) << t->Capture();
    const std::string pane = t->Capture();
    EXPECT_EQ(pane.find("Set Options"), std::string::npos) << pane;
    EXPECT_NE(PaneRow(pane, 40).find("\xe2\x96\x91\xe2\x96\x91\xe2\x96\x91"), std::string::npos) << pane;   // desktop
    EXPECT_FALSE(fs::exists(scratch.Dir / "TIMBRIX.INI")) << "nothing is written before Save Setup";

    t->SendKeys({"M-c"});
    ASSERT_TRUE(t->WaitForText("Save Setup")) << t->Capture();
    t->SendKeys({"s"});
    EXPECT_TRUE(WaitForFile(scratch.Dir / "TIMBRIX.INI",
                            [](const std::string& text) { return text == "VMODE=43/50Lines\r\nFMADDR=$380\r\n"; }))
        << ReadFile(scratch.Dir / "TIMBRIX.INI");
    QuitWithAltX(*t);
  }
  auto t = StartEditorInTmux(scratch, binary.string(), {}, 80, 50);
  ASSERT_TRUE(t);
  AnswerStartupBoxes(*t);
  EXPECT_TRUE(StatusLineOnRow(t->Capture(), 49)) << t->Capture();
  QuitWithAltX(*t);
}

// An SGR mouse report (0-based cells): press or release of the left button.
std::string Sgr(int x, int y, bool release) {
  return "\x1b[<0;" + std::to_string(x + 1) + ";" + std::to_string(y + 1) + (release ? "m" : "M");
}

TEST(CopyEndToEnd, TimbreFiveOfOneRealBankIntoSlotNineOfAnotherAndSaved) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  TScratch scratch;
  fs::copy_file(fs::path(TIMBRIX_BANKS_DIR) / "freedoom-melodic.ibk", scratch.Dir / "A.IBK");
  fs::copy_file(fs::path(TIMBRIX_BANKS_DIR) / "freedoom-drums.ibk", scratch.Dir / "B.IBK");
  const std::string source = ReadFile(scratch.Dir / "A.IBK");
  const std::string target = ReadFile(scratch.Dir / "B.IBK");
  ASSERT_EQ(source.size(), 3204u);
  ASSERT_EQ(target.size(), 3204u);
  const std::string sourceName = source.substr(2052 + 9 * 5, 9);
  ASSERT_NE(sourceName, target.substr(2052 + 9 * 9, 9)) << "the banks should differ where the copy goes";

  // B opens first, A in front of it: A is the source.
  auto t = StartEditorInTmux(scratch, TIMBRIX_BINARY, {"B.IBK", "A.IBK"});
  ASSERT_TRUE(t);
  AnswerStartupBoxes(*t);
  t->SendKeys({"Down", "Down", "Down", "Down", "Down", "c"});
  ASSERT_TRUE(t->WaitForText("Copy Timbre")) << t->Capture();
  const std::string name(sourceName.c_str());
  EXPECT_NE(PaneRow(t->Capture(), 7).find("Copy:  " + name), std::string::npos) << t->Capture();
  // A double-click on B, the first bank of the list (the dialog is centred: the list's first
  // line is row 12, from column 26): "Into:" names it and the focus goes there.
  t->SendKeys({Sgr(27, 12, false) + Sgr(27, 12, true) + Sgr(27, 12, false) + Sgr(27, 12, true)}, true);
  ASSERT_TRUE(t->WaitFor([](const std::string& s) { return PaneRow(s, 8).find("Into:  B.IBK") != std::string::npos; }))
      << t->Capture();
  t->SendKeys({"Tab", "9", "Enter"});
  ASSERT_TRUE(t->WaitFor([](const std::string& s) { return s.find("Copy Timbre") == std::string::npos; }))
      << t->Capture();

  // B to the front, and saved.
  t->SendKeys({"F6", "F2"});
  ASSERT_TRUE(WaitForFile(scratch.Dir / "B.IBK", [&](const std::string& now) { return now != target; }))
      << t->Capture();
  const std::string saved = ReadFile(scratch.Dir / "B.IBK");
  ASSERT_EQ(saved.size(), 3204u);
  EXPECT_EQ(saved.substr(4 + 16 * 9, 16), source.substr(4 + 16 * 5, 16)) << "slot 9 is timbre 5 of A";
  EXPECT_EQ(saved.substr(2052 + 9 * 9, 9), sourceName) << "name 9 is name 5 of A, all nine bytes";
  // Nothing else changed, and the source is as it was.
  std::string expected = target;
  expected.replace(4 + 16 * 9, 16, source.substr(4 + 16 * 5, 16));
  expected.replace(2052 + 9 * 9, 9, sourceName);
  EXPECT_TRUE(saved == expected);
  EXPECT_TRUE(ReadFile(scratch.Dir / "A.IBK") == source);
  // Neither bank is modified now: Alt-X asks nothing.
  QuitWithAltX(*t);
}

}  // namespace

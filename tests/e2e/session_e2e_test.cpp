// A session on the real binary in tmux as a user has one: the program started in a
// terminal of 25 rows with 43/50 lines set, which takes them as the terminal grows; the
// keys box; Open listing an OP2 bank beside the IBK ones, and Save As offering its IBK
// name; and a timbre's eight-character name whole in EDIT TIMBRE's name line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e/support/scratch_dir.h"
#include "e2e/support/tmux_desktop.h"
#include "support/optional_tools.h"

namespace {

namespace fs = std::filesystem;

bool StatusLineOnRow(const std::string& pane, int row) { return PaneRow(pane, row).find("Alt-X Exit") != std::string::npos; }

TEST(SessionEndToEnd, FiftyLinesWhenTheTerminalGrowsEveryFormatListedAndNamesWhole) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  TScratch scratch;
  // The program beside its own settings file, which asks for 43/50 lines.
  const fs::path binary = scratch.Dir / "timbrix";
  fs::copy_file(TIMBRIX_BINARY, binary);
  fs::permissions(binary, fs::perms::owner_all, fs::perm_options::add);
  { std::ofstream(scratch.Dir / "TIMBRIX.INI", std::ios::binary) << "VMODE=43/50Lines\r\n"; }
  fs::copy_file(fs::path(TIMBRIX_BANKS_DIR) / "freedoom-melodic.ibk", scratch.Dir / "melodic.ibk");
  fs::copy_file(fs::path(TIMBRIX_BANKS_DIR) / "freedoom-genmidi.op2", scratch.Dir / "GENMIDI.op2");

  auto t = StartEditorInTmux(scratch, binary.string(), {}, 80, 25);
  ASSERT_TRUE(t);
  AnswerStartupBoxes(*t);
  ASSERT_TRUE(StatusLineOnRow(t->Capture(), 24)) << t->Capture();
  t->Resize(80, 50);
  ASSERT_TRUE(t->WaitFor([](const std::string& s) { return StatusLineOnRow(s, 49); })) << t->Capture();

  // The keys box names the window keys, now that bank windows zoom and have numbers.
  t->SendKeys({"F1"});
  ASSERT_TRUE(t->WaitForText("Keyboard piano")) << t->Capture();
  EXPECT_NE(t->Capture().find("zoom the window"), std::string::npos) << t->Capture();
  EXPECT_NE(t->Capture().find("Alt-1..9, Alt-0"), std::string::npos) << t->Capture();
  t->SendKeys({"Escape"});
  ASSERT_TRUE(t->WaitFor([](const std::string& s) { return s.find("Keyboard piano") == std::string::npos; }));

  // Open lists both banks; the OP2 one opens as itself, titled by its own name, and F2
  // writes it back as it was read.
  t->SendKeys({"F3"});
  ASSERT_TRUE(t->WaitForText("Open a File")) << t->Capture();
  ASSERT_TRUE(t->WaitForText("GENMIDI.op2")) << t->Capture();
  EXPECT_NE(t->Capture().find("melodic.ibk"), std::string::npos) << t->Capture();
  t->SendKeys({"GENMIDI"}, /*literal=*/true);
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText(" GENMIDI.op2 ")) << t->Capture();
  EXPECT_NE(t->Capture().find("  0 Acoustic"), std::string::npos) << t->Capture();
  const std::string op2 = [&] {
    std::ifstream in(scratch.Dir / "GENMIDI.op2", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  t->SendKeys({"F2"});
  ASSERT_TRUE(t->WaitForText("Saved GENMIDI.op2 (11908 bytes)")) << t->Capture();
  {
    std::ifstream in(scratch.Dir / "GENMIDI.op2", std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == op2);
  }
  t->SendKeys({"F3"});
  ASSERT_TRUE(t->WaitForText("Open a File")) << t->Capture();
  t->SendKeys({"melodic.ibk"}, /*literal=*/true);
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText(" melodic.ibk ")) << t->Capture();

  // EDIT TIMBRE on "Acoustic": the name line, focused, shows all eight characters.
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("EDIT TIMBRE")) << t->Capture();
  for (int i = 0; i < 10; ++i) t->SendKeys({"Tab"});
  ASSERT_TRUE(t->WaitFor([](const std::string& s) {
    return s.find("Acoustic ▐↓▌") != std::string::npos || s.find("◄coustic") != std::string::npos;
  })) << t->Capture();
  EXPECT_NE(t->Capture().find("[ ] Tremolo      Acoustic ▐↓▌"), std::string::npos) << t->Capture();
  t->SendKeys({"Escape"});
  ASSERT_TRUE(t->WaitFor([](const std::string& s) { return s.find("EDIT TIMBRE") == std::string::npos; }));
  t->SendKeys({"M-x"});
  const std::optional<int> status = t->WaitExit();
  ASSERT_TRUE(status) << t->Capture();
  EXPECT_EQ(*status, 0);
}

}  // namespace

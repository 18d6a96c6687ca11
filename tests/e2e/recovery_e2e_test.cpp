// A closed terminal window and a kill lose no edit: the real program in tmux edits a copy
// of a real bank twice (the second edit within a second of the first, so that the
// throttle still holds it back), and is then hung up on (tmux kill-session: the pty goes,
// SIGHUP) or killed (kill -TERM). Started again in the same home, it asks about the
// unsaved changes; Yes shows both edits in the bank's window, and F2 saves them into the
// original file.
#include <signal.h>
#include <sys/stat.h>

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
#include "e2e/support/tmux_session.h"
#include "support/optional_tools.h"

namespace {

using testing_support::ReadFile;

namespace fs = std::filesystem;

constexpr std::size_t AttackDecay0 = 4 + 5;        // timbre 0's carrier Attack and Decay
constexpr std::size_t AttackDecay1 = 4 + 16 + 5;   // timbre 1's

// Whether process `pid` has ended (gone, or a zombie that nobody has reaped yet).
bool Ended(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  if (!stat.is_open() || text.empty()) return true;
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 15000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// EDIT TIMBRE on the focused line: the carrier's Attack from 10 to 4, OK.
void EditAttack(TTmuxSession& t) {
  t.SendKeys({"Enter"});
  ASSERT_TRUE(t.WaitForText("10 ▲▼")) << t.Capture();
  t.SendKeys({"4"}, /*literal=*/true);
  ASSERT_TRUE(t.WaitForText(" 4  ▲▼")) << t.Capture();
  t.SendKeys({"Enter"});
  ASSERT_TRUE(t.WaitFor([](const std::string& s) { return s.find("EDIT TIMBRE") == std::string::npos; }))
      << t.Capture();
}

class RecoveryEndToEnd : public ::testing::TestWithParam<const char*> {};

TEST_P(RecoveryEndToEnd, TheEditsComeBackAtTheNextStartAndF2SavesThemToTheOriginal) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  const std::string how = GetParam();
  TScratch scratch;
  const fs::path bank = scratch.Dir / "bank.ibk";
  fs::copy_file(fs::path(TIMBRIX_BANKS_DIR) / "freedoom-melodic.ibk", bank);
  const std::string before = ReadFile(bank);
  ASSERT_EQ(std::uint8_t(before[AttackDecay0]), 0xA1);
  ASSERT_EQ(std::uint8_t(before[AttackDecay1]), 0xA1);
  const fs::path recovery = scratch.Dir / "state" / "timbrix" / "recovery";
  const fs::path file = recovery / "bank.ibk.recovery";

  {
    auto t = StartEditorInTmux(scratch, TIMBRIX_BINARY, {"bank.ibk"});
    ASSERT_TRUE(t);
    AnswerStartupBoxes(*t);
    ASSERT_TRUE(t->WaitForText("  0 Acoustic")) << t->Capture();
    EditAttack(*t);
    ASSERT_TRUE(fs::exists(file));   // the first change, written at once
    struct stat st {};
    ASSERT_EQ(::stat(recovery.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    t->SendKeys({"Down"});
    EditAttack(*t);
    // Whether this run caught the throttle holding the second edit back (it usually does;
    // the headless tests make sure of that case on the program's own clock).
    const std::string held = ReadFile(file);
    RecordProperty("second_edit_held_back",
                   held.size() >= 3204 && std::uint8_t(held[held.size() - 3204 + AttackDecay1]) == 0xA1 ? 1 : 0);
    const auto pid = t->PanePid();
    ASSERT_TRUE(pid);
    if (how == std::string("kill-session")) {
      t->KillSession();   // the terminal window goes
    } else {
      ASSERT_EQ(::kill(pid_t(*pid), SIGTERM), 0);
      EXPECT_EQ(t->WaitExit(), 128 + SIGTERM);   // it ends as the signal says, terminal restored
    }
    ASSERT_TRUE(WaitUntil([&] { return Ended(*pid); })) << "the program did not end";
  }
  EXPECT_EQ(ReadFile(bank), before);   // nothing was saved
  const std::string kept = ReadFile(file);
  ASSERT_GE(kept.size(), 3204u);
  EXPECT_EQ(kept.substr(0, 19), "TIMBRIX RECOVERY 1\n");
  const std::string image = kept.substr(kept.size() - 3204);
  EXPECT_EQ(std::uint8_t(image[AttackDecay0]), 0x41);
  EXPECT_EQ(std::uint8_t(image[AttackDecay1]), 0x41);   // also the change the throttle held back

  // The next start, in the same home, with no file named.
  auto t = StartEditorInTmux(scratch, TIMBRIX_BINARY, {});
  ASSERT_TRUE(t);
  AnswerStartupBoxes(*t);
  ASSERT_TRUE(t->WaitForText("Open them?")) << t->Capture();
  const std::string question = t->Capture();
  EXPECT_NE(question.find(" Confirm "), std::string::npos) << question;
  EXPECT_NE(question.find("Unsaved changes of"), std::string::npos) << question;
  EXPECT_NE(question.find((scratch.Dir / "bank.ibk").string()), std::string::npos) << question;
  t->SendKeys({"y"}, /*literal=*/true);
  ASSERT_TRUE(t->WaitForText(" bank.ibk ")) << t->Capture();
  ASSERT_TRUE(t->WaitForText("  0 Acoustic")) << t->Capture();
  // Both edits are there: the two timbres' Attack shows 4.
  for (const char* key : {"Up", "Down"}) {
    t->SendKeys({key});
    t->SendKeys({"Enter"});
    ASSERT_TRUE(t->WaitForText("EDIT TIMBRE")) << t->Capture();
    EXPECT_TRUE(t->WaitForText(" 4  ▲▼")) << key << "\n" << t->Capture();
    t->SendKeys({"Escape"});
    ASSERT_TRUE(t->WaitFor([](const std::string& s) { return s.find("EDIT TIMBRE") == std::string::npos; }));
  }
  t->SendKeys({"F2"});
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(bank) != before; })) << t->Capture();
  const std::string after = ReadFile(bank);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    const bool edited = i == AttackDecay0 || i == AttackDecay1;
    EXPECT_EQ(std::uint8_t(after[i]), edited ? 0x41 : std::uint8_t(before[i])) << "byte " << i;
  }
  ASSERT_TRUE(WaitUntil([&] { return !fs::exists(file); })) << "the recovery file stayed";
  t->SendKeys({"M-x"});
  EXPECT_EQ(t->WaitExit(), 0) << t->Capture();   // saved: no question on the way out
  EXPECT_TRUE(fs::is_empty(recovery));
}

INSTANTIATE_TEST_SUITE_P(HangUpAndKill, RecoveryEndToEnd, ::testing::Values("kill-session", "kill-TERM"),
                         [](const auto& test) {
                           return std::string(test.param) == "kill-session" ? "TmuxKillSession" : "KillTerm";
                         });

}  // namespace

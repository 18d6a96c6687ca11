// Two copies of the real program on one bank, each in its own tmux session with the same
// home: the second is told that the first has the bank open; it edits timbre 1 and saves.
// The first, which edited timbre 0, is then asked before its F2 writes over that save: No
// leaves the second's bank on disk, Yes writes the first's. Both end without a question and
// leave nothing in the recovery directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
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

bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The text of the box in front, its lines joined by single blanks: the same words however
// the box wraps them (the path's length moves the breaks).
std::string BoxWords(const std::string& screen) {
  std::string words;
  std::size_t at = 0;
  while (at < screen.size()) {
    const std::size_t end = std::min(screen.find('\n', at), screen.size());
    const std::string line = screen.substr(at, end - at);
    at = end + 1;
    // The box's own sides are the last two on its lines (a window behind it shows its left
    // side only).
    const std::string side = "║";
    const std::size_t right = line.rfind(side);
    if (right == std::string::npos || right == 0) continue;
    const std::size_t left = line.rfind(side, right - 1);
    if (left == std::string::npos) continue;
    std::string inner = line.substr(left + side.size(), right - left - side.size());
    inner.erase(0, inner.find_first_not_of(' '));
    inner.erase(inner.find_last_not_of(' ') + 1);
    if (!inner.empty()) words += (words.empty() ? "" : " ") + inner;
  }
  return words;
}

// Waits until the box in front says `text`.
bool WaitForBox(const TTmuxSession& t, const std::string& text) {
  return t.WaitFor([&](const std::string& s) { return BoxWords(s).find(text) != std::string::npos; });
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

TEST(TwoInstancesEndToEnd, TheSecondIsToldAndTheFirstIsAskedBeforeItsSaveGoesOverTheSeconds) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  TScratch scratch;
  const fs::path bank = scratch.Dir / "bank.ibk";
  fs::copy_file(fs::path(TIMBRIX_BANKS_DIR) / "freedoom-melodic.ibk", bank);
  const std::string before = ReadFile(bank);
  ASSERT_EQ(std::uint8_t(before[AttackDecay0]), 0xA1);
  ASSERT_EQ(std::uint8_t(before[AttackDecay1]), 0xA1);

  auto first = StartEditorInTmux(scratch, TIMBRIX_BINARY, {"bank.ibk"});
  ASSERT_TRUE(first);
  AnswerStartupBoxes(*first);
  ASSERT_TRUE(first->WaitForText("  0 Acoustic")) << first->Capture();
  EditAttack(*first);

  // The second copy: past its About box, the notice comes.
  auto second = StartEditorInTmux(scratch, TIMBRIX_BINARY, {"bank.ibk"});
  ASSERT_TRUE(second);
  ASSERT_TRUE(second->WaitForText("Timbrix Version", 15000)) << second->Capture();
  second->SendKeys({"Enter"});
  ASSERT_TRUE(WaitForBox(*second, "File " + bank.string() + " is open in another Timbrix as well."))
      << second->Capture();
  EXPECT_NE(second->Capture().find(" Warning "), std::string::npos) << second->Capture();
  second->SendKeys({"Enter"});
  ASSERT_TRUE(second->WaitFor([](const std::string& s) { return s.find(" Warning ") == std::string::npos; }))
      << second->Capture();
  second->SendKeys({"Down"});
  EditAttack(*second);
  second->SendKeys({"F2"});
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(bank) != before; })) << second->Capture();
  const std::string theirs = ReadFile(bank);
  EXPECT_EQ(std::uint8_t(theirs[AttackDecay0]), 0xA1);
  EXPECT_EQ(std::uint8_t(theirs[AttackDecay1]), 0x41);

  // The first copy's F2: asked; No writes nothing.
  first->SendKeys({"F2"});
  ASSERT_TRUE(WaitForBox(*first, "File " + bank.string() + " has changed since it was opened. Overwrite it?"))
      << first->Capture();
  first->SendKeys({"n"}, /*literal=*/true);
  ASSERT_TRUE(first->WaitFor([](const std::string& s) { return s.find("has changed since") == std::string::npos; }))
      << first->Capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ReadFile(bank), theirs);
  // Asked again, and Yes writes this copy's bank: its edit, not the other's.
  first->SendKeys({"F2"});
  ASSERT_TRUE(WaitForBox(*first, "has changed since it was opened.")) << first->Capture();
  first->SendKeys({"y"}, /*literal=*/true);
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(bank) != theirs; })) << first->Capture();
  const std::string mine = ReadFile(bank);
  ASSERT_EQ(mine.size(), before.size());
  for (std::size_t i = 0; i < mine.size(); ++i)
    EXPECT_EQ(std::uint8_t(mine[i]), i == AttackDecay0 ? 0x41 : std::uint8_t(before[i])) << "byte " << i;

  // Both were saved: they end without a question, and leave no mark behind.
  first->SendKeys({"M-x"});
  EXPECT_EQ(first->WaitExit(), 0) << first->Capture();
  second->SendKeys({"M-x"});
  EXPECT_EQ(second->WaitExit(), 0) << second->Capture();
  EXPECT_TRUE(fs::is_empty(scratch.Dir / "state" / "timbrix" / "recovery"));
  EXPECT_EQ(ReadFile(bank), mine);
}

}  // namespace

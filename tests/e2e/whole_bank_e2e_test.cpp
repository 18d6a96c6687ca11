// The whole bank at a glance, on the real binary in a 120x50 tmux pane: the desktop takes
// the pane, F5 shows all 128 names of a real bank with their key fields, Find goes from one
// open bank to "Marimba" in another in a few keys, Space there is heard (WAV), an edit puts
// the mark on the frame and F2 says what it saved and takes the mark away (checked on disk).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/support/output_files.h"
#include "e2e/support/scratch_dir.h"
#include "e2e/support/tmux_desktop.h"
#include "e2e/support/tmux_session.h"
#include "support/optional_tools.h"

namespace {

using testing_support::ReadFile;
using testing_support::WavSamples;

namespace fs = std::filesystem;

constexpr int Rate = 48000;

// The 16-bit samples of a WAV as our writer makes it (a 44-byte header), one channel.
int Peak(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
  int peak = 0;
  for (std::size_t i = from; i < to && i < s.size(); ++i) peak = std::max(peak, std::abs(int(s[i])));
  return peak;
}

// Whether a row of `pane` holds both `title` and, after it, `end` (a frame's number and icon).
bool FrameRow(const std::string& pane, const std::string& title, const std::string& end) {
  for (int row = 0; row < 50; ++row) {
    const std::string line = PaneRow(pane, row);
    const std::size_t at = line.find(" " + title + " ");
    if (at != std::string::npos && line.find(end, at) != std::string::npos) return true;
  }
  return false;
}

// The 128 lines "%3d NAME" of a bank file's names, as the zoomed list shows them.
std::vector<std::string> NameLines(const std::string& bank) {
  std::vector<std::string> lines;
  for (int n = 0; n < 128; ++n) {
    const char* entry = bank.data() + 2052 + 9 * n;
    char line[32];
    std::snprintf(line, sizeof line, "%3d %.8s", n, entry);
    lines.push_back(line);
  }
  return lines;
}

TEST(WholeBankEndToEnd, AllOfABankAtOnceAndFindAcrossBanksAt120By50) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  TScratch scratch;
  fs::copy_file(fs::path(TIMBRIX_BANKS_DIR) / "freedoom-melodic.ibk", scratch.Dir / "melodic.ibk");
  fs::copy_file(fs::path(TIMBRIX_BANKS_DIR) / "freedoom-drums.ibk", scratch.Dir / "drums.ibk");
  const std::string before = ReadFile(scratch.Dir / "melodic.ibk");
  const fs::path wav = scratch.Dir / "session.wav";

  auto t = StartEditorInTmux(scratch, TIMBRIX_BINARY, {"melodic.ibk", "drums.ibk"}, 120, 50,
                             "--audio=wav:" + wav.string());
  ASSERT_TRUE(t);
  AnswerStartupBoxes(*t);
  // The pane, whole: the menu bar with its new menu after Config, the status line at the
  // bottom, the windows numbered in their frames.
  const std::string desk = t->Capture();
  EXPECT_NE(PaneRow(desk, 0).find("File  Config  Window"), std::string::npos) << desk;
  EXPECT_NE(PaneRow(desk, 49).find("Alt-X Exit"), std::string::npos) << desk;
  EXPECT_TRUE(FrameRow(desk, "drums.ibk", "2═[↑]")) << desk;

  // drums.ibk is in front; Alt-1 brings melodic.ibk, F5 zooms it: every name at once.
  t->SendKeys({"M-1"});
  t->SendKeys({"F5"});
  const std::vector<std::string> lines = NameLines(before);
  ASSERT_TRUE(t->WaitFor([&](const std::string& s) {
    for (const std::string& line : lines)
      if (s.find(line) == std::string::npos) return false;
    return true;
  })) << t->Capture();
  const std::string zoomed = t->Capture();
  EXPECT_NE(PaneRow(zoomed, 2).find("  # Name     Con Wave A  D  S  R"), std::string::npos) << zoomed;
  EXPECT_NE(zoomed.find(" 12 Marimba  FM  "), std::string::npos) << zoomed;
  t->SendKeys({"F5"});

  // From drums.ibk: "/", the name, Enter for the list of the other banks, Enter to go.
  t->SendKeys({"M-2"});
  t->SendKeys({"/"});
  t->SendKeys({"marimba"}, /*literal=*/true);
  ASSERT_TRUE(t->WaitForText("Find: marimba_  Enter: 1 in other banks")) << t->Capture();
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("Found in Other Banks")) << t->Capture();
  EXPECT_NE(t->Capture().find("melodic.ibk  12 Marimba"), std::string::npos) << t->Capture();
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitFor([](const std::string& s) {
    return s.find("Found in Other Banks") == std::string::npos && FrameRow(s, "melodic.ibk", "1═[↑]") &&
           s.find("[■]") < s.find("melodic.ibk");
  })) << t->Capture();

  // Heard: silence first, then Space sounds Marimba.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  t->SendKeys({"Space"});
  std::this_thread::sleep_for(std::chrono::milliseconds(800));

  // An edit of Marimba (its carrier's Attack one down) marks the frame; F2 saves and says so.
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("EDIT TIMBRE")) << t->Capture();
  t->SendKeys({"-"}, /*literal=*/true);
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("* melodic.ibk")) << t->Capture();
  t->SendKeys({"F2"});
  ASSERT_TRUE(t->WaitForText("Saved melodic.ibk (3204 bytes)")) << t->Capture();
  EXPECT_EQ(t->Capture().find("* melodic.ibk"), std::string::npos) << t->Capture();
  t->SendKeys({"M-x"});
  ASSERT_EQ(t->WaitExit(), 0) << t->Capture();

  // On disk: only timbre 12's carrier attack/decay byte changed, its attack one lower.
  const std::string after = ReadFile(scratch.Dir / "melodic.ibk");
  ASSERT_EQ(after.size(), 3204u);
  const std::size_t attackDecay = 4 + 16 * 12 + 5;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (i == attackDecay)
      EXPECT_EQ(std::uint8_t(after[i]), std::uint8_t(before[i] - 0x10)) << "byte " << i;
    else
      EXPECT_EQ(after[i], before[i]) << "byte " << i;
  }
  // By ear: the 300 ms note of Space after a second and a half of silence.
  const auto s = WavSamples(wav);
  ASSERT_GT(s.size(), std::size_t(Rate) * 2);
  // Back from the end to the start of the last stretch of sound: a second of quiet before it.
  std::size_t start = s.size();
  for (std::size_t i = s.size(); i-- > 0;) {
    if (std::abs(int(s[i])) > 200) start = i;
    else if (start != s.size() && start - i > std::size_t(Rate)) break;   // a second of quiet before it
  }
  ASSERT_LT(start, s.size()) << "no sound at all";
  ASSERT_GT(start, std::size_t(Rate));
  EXPECT_LT(Peak(s, start - Rate, start - Rate / 10), 200);
  EXPECT_GT(Peak(s, start, start + Rate / 3), 1000);
}

}  // namespace

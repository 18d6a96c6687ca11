// The real program's sound and screen at their limits, as a user meets them under libvterm:
// an ALSA configuration that is empty or broken, which once killed the program with SIGABRT
// before it drew anything; and the desktop drawn with REP for a terminal that has it, cell
// for cell the screen it is without, in a fraction of the bytes.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "e2e/support/scratch_dir.h"
#include "e2e/support/vterm_session.h"

namespace {

namespace fs = std::filesystem;

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(SoundEndToEnd, AnEmptyOrBrokenAlsaConfigurationRunsWithoutTheDeviceAndSaysSoOnce) {
  for (const char* config : {"", "pcm.!default { type"}) {
    SCOPED_TRACE(std::string("ALSA configuration: '") + config + "'");
    TScratch scratch;
    std::ofstream(scratch.Dir / "asound.conf") << config;
    TVtermSession::TConfig c;
    c.Argv = {TIMBRIX_BINARY, "--audio=alsa", "--midi=none"};   // the sound device
    c.WorkingDirectory = scratch.Dir.string();
    c.Env = scratch.Env();
    c.Env.push_back("ALSA_CONFIG_PATH=" + (scratch.Dir / "asound.conf").string());
    c.Env.push_back("JACK_NO_START_SERVER=1");
    std::string error;
    auto s = TVtermSession::Start(c, &error);
    ASSERT_TRUE(s) << error;
    // The card is there (no warning), then the About box, then why there is no sound,
    // once.
    ASSERT_TRUE(s->WaitForText("Timbrix Version", 15000)) << s->Screen().Text();
    s->SendKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(s->WaitForText("No sound:", 10000)) << s->Screen().Text();
    s->WaitForQuiet(100, 5000);
    EXPECT_EQ(Count(s->Screen().Text(), "No sound:"), 1) << s->Screen().Text();
    EXPECT_EQ(s->Screen().Text().find("Not Found"), std::string::npos) << s->Screen().Text();
    s->SendKey(VTERM_KEY_ENTER);
    EXPECT_TRUE(s->WaitFor([&] { return s->Screen().Text().find("No sound:") == std::string::npos; }, 10000))
        << s->Screen().Text();
    EXPECT_NE(s->Screen().RowText(24).find("Alt-X Exit"), std::string::npos) << s->Screen().Text();
    s->SendChar('x', VTERM_MOD_ALT);
    const auto status = s->WaitExit();
    ASSERT_TRUE(status) << s->Screen().Text();
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }
}

// Each cell's glyph and the colours it shows, row by row: a blank shows its background only.
std::vector<std::pair<std::string, int>> Cells(const TVtermSession& s) {
  std::vector<std::pair<std::string, int>> cells;
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x) {
      const std::string glyph = s.Screen().Cell(x, y).Glyph;
      const bool blank = glyph.empty() || glyph == " " || glyph == "\xc2\xa0";
      cells.emplace_back(glyph, s.Screen().PcAttr(x, y) & (blank ? 0xF0 : 0xFF));
    }
  return cells;
}

TEST(SoundEndToEnd, ATerminalWithRepGetsTheSameScreenInFarFewerBytes) {
  struct TRun {
    std::vector<std::pair<std::string, int>> Cells;
    std::size_t Bytes = 0;
  };
  const auto run = [](const char* term) {
    TScratch scratch;
    TVtermSession::TConfig c;
    c.Argv = {TIMBRIX_BINARY, "--card=none", "--audio=none", "--midi=none", TIMBRIX_BANKS_DIR "/freedoom-melodic.ibk"};
    c.WorkingDirectory = scratch.Dir.string();
    c.Env = scratch.Env();
    c.Env.push_back(std::string("TERM=") + term);
    std::string error;
    auto s = TVtermSession::Start(c, &error);
    EXPECT_TRUE(s) << error;
    TRun r;
    if (!s) return r;
    // Without a card: the About box at once, then the warning, then the bank window.
    EXPECT_TRUE(s->WaitForText("Timbrix Version", 15000)) << s->Screen().Text();
    s->WaitForQuiet(200, 5000);
    const std::size_t first = s->Output().size();
    const auto boxShown = [&] {
      const std::string text = s->Screen().Text();
      return text.find("Timbrix Version") != std::string::npos || text.find("Warning") != std::string::npos;
    };
    for (int box = 0; box < 3 && boxShown(); ++box) {
      const std::string before = s->Screen().Text();
      s->SendKey(VTERM_KEY_ENTER);
      EXPECT_TRUE(s->WaitFor([&] { return s->Screen().Text() != before; }, 10000)) << before;
      s->WaitForQuiet(200, 5000);
    }
    EXPECT_NE(s->Screen().Text().find("freedoom-melodic.ibk"), std::string::npos) << s->Screen().Text();
    r.Cells = Cells(*s);
    r.Bytes = first;
    s->SendChar('x', VTERM_MOD_ALT);
    EXPECT_TRUE(s->WaitExit());
    return r;
  };
  const TRun plain = run("xterm-256color");   // libvterm answers as a VT100: no REP
  const TRun repeated = run("xterm-kitty");   // a terminal that names itself as one with REP
  ASSERT_EQ(plain.Cells.size(), repeated.Cells.size());
  for (std::size_t i = 0; i < plain.Cells.size(); ++i)
    ASSERT_EQ(repeated.Cells[i], plain.Cells[i]) << "cell " << i % 80 << "," << i / 80;
  std::cout << "[ figures  ] up to the About box: " << plain.Bytes << " bytes without REP, " << repeated.Bytes
            << " with\n";
  EXPECT_LT(repeated.Bytes * 2, plain.Bytes);
}

}  // namespace

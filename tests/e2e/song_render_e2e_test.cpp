// End to end: `timbrix render --song` typed in a real terminal (tmux): the progress bar
// while it runs, wiped when it is done, and the song in the WAV on disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "e2e/support/tmux_session.h"
#include "support/optional_tools.h"

namespace {

TEST(SongRenderE2e, ShowsItsProgressOnTheTerminalAndWritesTheSong) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  char name[] = "/tmp/timbrix-song-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::filesystem::path dir = name, out = dir / "messag.wav";
  std::string error;
  // Two minutes of music through the exact core: a second or two of work.
  auto t = TTmuxSession::Start({TIMBRIX_BINARY, "render", "--song", TIMBRIX_BANKS_DIR "/d_messag.mid",
                                TIMBRIX_BANKS_DIR "/freedoom-genmidi.op2", "--core=nuked", "-o", out.string()},
                               80, 25, &error);
  ASSERT_TRUE(t) << error;
  EXPECT_TRUE(t->WaitFor([](const std::string& screen) {
    return screen.find("] ") != std::string::npos && screen.find(" s of 123.7 s, ") != std::string::npos &&
           screen.find(" s elapsed") != std::string::npos && screen.find("[#") != std::string::npos;
  }, 20000)) << t->Capture();
  ASSERT_EQ(t->WaitExit(60000), 0) << t->Capture();
  // The bar is gone: nothing is left on the screen but tmux's own note on the ended pane.
  const std::string screen = t->Capture();
  EXPECT_EQ(screen.find("s elapsed"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("timbrix"), std::string::npos) << screen;

  std::ifstream in(out, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 44u);
  ASSERT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
  std::vector<std::int16_t> s((bytes.size() - 44) / 2);
  std::memcpy(s.data(), bytes.data() + 44, s.size() * 2);
  EXPECT_GE(double(s.size()) / 48000, 123.7);
  int loudest = 0, lastQuarter = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    loudest = std::max(loudest, std::abs(int(s[i])));
    if (i + 12000 >= s.size()) lastQuarter = std::max(lastQuarter, std::abs(int(s[i])));
  }
  EXPECT_GT(loudest, 2000);
  EXPECT_LE(lastQuarter, 40);   // it ends in silence
  std::filesystem::remove_all(dir);
}

}  // namespace

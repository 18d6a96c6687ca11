// End to end: `timbrix render` typed in a real terminal (tmux), checked on the screen, on
// disk and by ear (the level and pitch of what it wrote).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

#include "e2e/support/tmux_session.h"
#include "support/optional_tools.h"

namespace {

struct RenderE2e : ::testing::Test {
  std::filesystem::path Dir;
  void SetUp() override {
    char name[] = "/tmp/timbrix-render-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    Dir = name;
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  // Mono 16-bit samples of a WAV that our writer made (a 44-byte header).
  static std::vector<std::int16_t> Samples(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::int16_t> s;
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return s;
    s.resize((bytes.size() - 44) / 2);
    std::memcpy(s.data(), bytes.data() + 44, s.size() * 2);
    return s;
  }
};

double Magnitude(const std::vector<std::int16_t>& s, std::size_t from, std::size_t n, double hz) {
  double re = 0, im = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double phase = 2 * std::numbers::pi * hz * double(i) / 48000;
    re += s[from + i] * std::cos(phase);
    im -= s[from + i] * std::sin(phase);
  }
  return std::hypot(re, im) / double(n);
}

TEST_F(RenderE2e, WritesTheInstrumentQuietlyAndSaysWhatIsWrong) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  const std::string bank = TIMBRIX_BANKS_DIR "/freedoom-melodic.ibk";
  const auto out = Dir / "piano.wav";
  std::string error;
  auto t = TTmuxSession::Start({TIMBRIX_BINARY, "render", bank, "--timbre", "0", "--note", "69",
                                "-o", out.string()},
                               80, 25, &error);
  ASSERT_TRUE(t) << error;
  ASSERT_EQ(t->WaitExit(20000), 0) << t->Capture();
  // Nothing on the screen but tmux's own note on the ended pane: no chatter from the
  // sound libraries, no progress noise.
  std::string screen = t->Capture();
  if (const auto dead = screen.find("Pane is dead"); dead != std::string::npos) screen.erase(dead);
  EXPECT_EQ(screen.find_first_not_of(" \n"), std::string::npos) << screen;
  const auto s = Samples(out);
  ASSERT_GT(s.size(), 48000u * 2);
  // The piano sounds, at the note's pitch more than at the neighbouring semitones.
  const double at = Magnitude(s, 2400, 24000, 437.7);
  EXPECT_GT(at, 20);
  EXPECT_GT(at, 4 * Magnitude(s, 2400, 24000, 413.2));
  EXPECT_GT(at, 4 * Magnitude(s, 2400, 24000, 463.7));

  const auto bad = Dir / "bad.wav";
  // Through a shell that keeps the pane alive a moment, so that tmux's note on the ended
  // pane does not scroll the message away before we read it.
  const std::string command = ShellQuote(TIMBRIX_BINARY) + " render " + ShellQuote(bank) +
                              " --timbre 200 -o " + ShellQuote(bad.string()) +
                              "; s=$?; sleep 1; exit $s";
  t = TTmuxSession::Start({"/bin/sh", "-c", command}, 80, 25, &error);
  ASSERT_TRUE(t) << error;
  EXPECT_TRUE(t->WaitForText("timbrix render: --timbre must be a number from 0 to 127, not '200'", 15000))
      << t->Capture();
  EXPECT_EQ(t->WaitExit(10000), 2);   // a bad command line
  EXPECT_FALSE(std::filesystem::exists(bad));
}

}  // namespace

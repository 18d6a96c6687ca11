// A song through the banks being edited, in a real terminal (tmux), its sound in a WAV file:
// Freedoom's D_INTROA opened from the Song menu, the drums from the drum bank picked in
// Song > Percussion..., looped, played with F9; EDIT TIMBRE on the instrument that carries
// most of the song, its attack taken to 0 while the song plays, heard at once: the next
// round of the loop, at the same places of the song, lacks it, and the drums play on. Ctrl-F9
// stops the song, and nothing sounds after it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/support/output_files.h"
#include "e2e/support/scratch_dir.h"
#include "e2e/support/tmux_desktop.h"
#include "e2e/support/tmux_session.h"
#include "platform/audio/sound_analysis.h"
#include "play/song_file.h"
#include "support/optional_tools.h"

namespace {

using testing_support::WavSamples;

namespace fs = std::filesystem;
using TClockTime = std::chrono::steady_clock::time_point;

constexpr int Rate = 48000;

// The melodic program whose notes carry the most of the song: velocity squared times length.
int LoudestProgram(const TSong& song) {
  std::array<std::uint8_t, 16> program{};
  std::map<std::pair<int, int>, std::pair<std::int64_t, int>> on;   // channel, key: start, weight
  std::map<int, double> energy;
  for (const TSongEvent& e : song.Events) {
    const TMidiMessage& m = e.Message;
    const int c = m.Channel();
    if (c == PercussionChannel) continue;
    if (m.Kind() == MidiProgramChange) program[std::size_t(c)] = m.Data1;
    if (m.NoteOn()) on[{c, m.Data1}] = {e.TimeMicros, m.Data2 * m.Data2};
    if (m.NoteOff())
      if (auto it = on.find({c, m.Data1}); it != on.end()) {
        energy[program[std::size_t(c)]] += double(it->second.second) * double(e.TimeMicros - it->second.first);
        on.erase(it);
      }
  }
  int loudest = 0;
  for (const auto& [p, joules] : energy)
    if (joules > energy[loudest]) loudest = p;
  return loudest;
}

TEST(SongEndToEnd, AnEditOfTheLoudestInstrumentIsHeardInTheSongAtOnceAndStopEndsIt) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  TScratch scratch;
  for (const char* file : {"freedoom-melodic.ibk", "freedoom-drums.ibk", "d_introa.mid"})
    fs::copy_file(fs::path(TIMBRIX_BANKS_DIR) / file, scratch.Dir / file);
  const Expected<TSong> song = ReadSong((scratch.Dir / "d_introa.mid").string());
  ASSERT_TRUE(song);
  const int loudest = LoudestProgram(*song);
  const fs::path wav = scratch.Dir / "session.wav";
  const TClockTime launched = std::chrono::steady_clock::now();
  auto t = StartEditorInTmux(scratch, TIMBRIX_BINARY, {"freedoom-melodic.ibk", "freedoom-drums.ibk"}, 80, 25,
                             "--audio=wav:" + wav.string());
  ASSERT_TRUE(t);
  AnswerStartupBoxes(*t);
  t->SendKeys({"M-s", "o"});
  ASSERT_TRUE(t->WaitForText("Open a Song")) << t->Capture();
  t->SendKeys({"d_introa.mid"}, /*literal=*/true);
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("F9 Play")) << t->Capture();
  // The drums from the drum bank: the fourth line, after the two every session offers and
  // the melodic bank.
  t->SendKeys({"M-s", "e"});
  ASSERT_TRUE(t->WaitForText("The song's drums")) << t->Capture();
  t->SendKeys({"Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(t->WaitForText("drums freedoom-drums.ibk")) << t->Capture();
  t->SendKeys({"M-s", "l"});
  ASSERT_TRUE(t->WaitForText(" loop ")) << t->Capture();
  // The melodic bank to the front, its list on the loudest instrument.
  t->SendKeys({"M-1"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  t->SendKeys(std::vector<std::string>(std::size_t(loudest), "Down"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const TClockTime played = std::chrono::steady_clock::now();
  t->SendKeys({"F9"});
  ASSERT_TRUE(t->WaitForText("F9 Pause")) << t->Capture();
  const auto length = std::chrono::microseconds(song->LengthMicros);
  // Halfway through the first round: EDIT TIMBRE, the carrier's attack down to 0.
  std::this_thread::sleep_until(played + length / 2);
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("EDIT TIMBRE")) << t->Capture();
  t->SendKeys({"NPage", "NPage", "NPage", "NPage"});
  ASSERT_TRUE(t->WaitFor([](const std::string& s) { return s.find("   0  ▲▼") != std::string::npos; }))
      << t->Capture();
  // The second round, the dialog still open; then OK, the song stopped, the program left.
  std::this_thread::sleep_until(played + length + std::chrono::seconds(4));
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitFor([](const std::string& s) { return s.find("EDIT TIMBRE") == std::string::npos; }));
  t->SendKeys({"C-F9"});
  ASSERT_TRUE(t->WaitForText("F9 Play")) << t->Capture();
  const TClockTime stopped = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  t->SendKeys({"M-x"});
  ASSERT_TRUE(t->WaitForText(" Warning ")) << t->Capture();   // File has Changed ... Save it?
  t->SendKeys({"n"});
  ASSERT_EQ(t->WaitExit(), 0) << t->Capture();

  const std::vector<std::int16_t> samples = WavSamples(wav);
  // Sample 0 is about when the program started: the same offset, whatever it is, for every
  // window below, which are all reckoned from the F9 press.
  auto at = [&](TClockTime when, double plusSeconds) {
    const double s = std::chrono::duration<double>(when - launched).count() + plusSeconds;
    return std::min(samples.size(), std::size_t(std::max(0.0, s) * Rate));
  };
  auto rms = [&](std::size_t from, std::size_t to) {
    return sound::Rms(std::span(samples).subspan(from, to > from ? to - from : 0));
  };
  const double round = double(song->LengthMicros) / 1e6;
  ASSERT_GT(samples.size(), at(stopped, 1.0)) << "the WAV runs to the end of the session";
  // The same stretch of the song in both rounds: before the edit, and after it.
  const double before = rms(at(played, 0.5), at(played, round / 2 - 0.3));
  const double after = rms(at(played, round + 0.5), at(played, round + round / 2 - 0.3));
  EXPECT_GT(before, 500) << "the first round sounds";
  EXPECT_LT(after, before * 0.5) << "the loudest instrument is gone from the second round (" << after << " of "
                                 << before << ")";
  EXPECT_GT(after, 50) << "the drums play on";
  // Stopped: silent from a moment after Ctrl-F9.
  EXPECT_LT(rms(at(stopped, 0.3), at(stopped, 1.3)), 20);
}

}  // namespace

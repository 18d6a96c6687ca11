// A sound designer at work, in a real terminal (tmux) with the sound going to a WAV file:
// on "Acoustic" of a copy of a real bank, the attack, the waveform and the feedback
// reshaped in six keys (seen at once in the wave's picture and the envelope), a note
// played on the piano to set the test note, A and B compared at that pitch, the result
// exported as a WAV, OK, F2, Alt-X.
// Checked on screen, on disk (the bank's three bytes, the export equal to `timbrix render`
// of the saved timbre at that note) and by ear: in the session's sound, the A of A/B is the
// timbre as it was and the B the reshaped one, each at the test note.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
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

namespace fs = std::filesystem;

constexpr int Rate = 48000;
// Timbre 0's bytes in the file: the carrier's attack and decay, waveform, the feedback.
constexpr std::size_t CarrierAttackDecay = 4 + 5, CarrierWave = 4 + 9, FeedbackConnection = 4 + 10;

// The samples of a WAV file of the program's.
std::vector<double> Samples(const fs::path& path) {
  const std::vector<std::int16_t> raw = testing_support::WavSamples(path);
  return std::vector<double>(raw.begin(), raw.end());
}

// The level in dB of windows of `ms` from `from` on, for `count` of them.
std::vector<double> Levels(const std::vector<double>& s, std::size_t from, std::size_t count, int ms = 1) {
  const std::size_t Window = std::size_t(Rate / 1000 * ms);
  std::vector<double> db;
  for (std::size_t w = 0; w < count; ++w) {
    double sum = 0;
    for (std::size_t i = from + w * Window; i < from + (w + 1) * Window; ++i) {
      const double x = i < s.size() ? s[i] : 0;
      sum += x * x;
    }
    db.push_back(10 * std::log10(sum / double(Window) + 1));
  }
  return db;
}

// Where each note starts (in samples): the first millisecond above 40 dB after at least
// 300 ms at or below it.
std::vector<std::size_t> NoteStarts(const std::vector<double>& s) {
  const std::vector<double> ms = Levels(s, 0, s.size() / (Rate / 1000));
  std::vector<std::size_t> starts;
  std::size_t quiet = 300;
  for (std::size_t i = 0; i < ms.size(); ++i) {
    if (ms[i] <= 40) {
      ++quiet;
      continue;
    }
    if (quiet >= 300) starts.push_back(i * (Rate / 1000));
    quiet = 0;
  }
  return starts;
}

// Milliseconds from a note's start until its level first comes within 3 dB of its
// loudest in the first 300 ms, in windows of 5 ms.
int RiseMs(const std::vector<double>& s, std::size_t start) {
  const std::vector<double> windows = Levels(s, start, 60, 5);
  const double top = *std::max_element(windows.begin(), windows.end());
  return 5 * int(std::find_if(windows.begin(), windows.end(), [top](double d) { return d > top - 3; }) -
                 windows.begin());
}

double MeanDifference(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0;
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) sum += std::abs(a[i] - b[i]);
  return sum / double(n);
}

// `timbrix render` of timbre 0 of `bank` at `note`, held for `holdMs`.
std::string Render(const fs::path& bank, int note, int holdMs, const fs::path& out) {
  const std::string command = ShellQuote(TIMBRIX_BINARY) + " render " + ShellQuote(bank.string()) +
                              " --timbre 0 --note " + std::to_string(note) + " --hold " + std::to_string(holdMs) +
                              " -o " + ShellQuote(out.string());
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ReadFile(out);
}

TEST(SoundDesignEndToEnd, AReshapedTimbreIsSeenComparedWithItsOriginalAndExported) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  TScratch scratch;
  const fs::path original = fs::path(TIMBRIX_BANKS_DIR) / "freedoom-melodic.ibk";
  const fs::path bank = scratch.Dir / "bank.ibk";
  fs::copy_file(original, bank);
  const std::string before = ReadFile(bank);
  ASSERT_EQ(std::uint8_t(before[CarrierAttackDecay]), 0xA1);   // Attack 10, Decay 1
  ASSERT_EQ(std::uint8_t(before[CarrierWave]), 0x00);
  ASSERT_EQ(std::uint8_t(before[FeedbackConnection]), 0x0A);   // FB 5, FM
  const fs::path wav = scratch.Dir / "session.wav";

  auto t = StartEditorInTmux(scratch, TIMBRIX_BINARY, {"bank.ibk"}, 80, 25, "--audio=wav:" + wav.string());
  ASSERT_TRUE(t);
  AnswerStartupBoxes(*t);
  ASSERT_TRUE(t->WaitForText("  0 Acoustic")) << t->Capture();
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("10 ▲▼")) << t->Capture();   // the carrier's Attack, focused
  const std::string shown = t->Capture();
  // The dialog is at (3, 3): its row 11 (the screen's 14) has the waves; the screen's row
  // 21 the carrier's envelope.
  EXPECT_NE(PaneRow(shown, 14).find("⠚⠓⢤⡤"), std::string::npos) << shown;   // sine
  const std::string envelopeBefore = PaneRow(shown, 21);

  // The reshape, six keys: Attack 4 (a rise of about 60 ms at E5 in place of 2); the
  // carrier's WaveForm one up (half sine); the feedback two up (7).
  t->SendKeys({"4"}, /*literal=*/true);
  t->SendKeys({"M-w", "Up", "M-f", "Up", "Up"});
  ASSERT_TRUE(t->WaitFor([](const std::string& s) { return s.find(" 7  ▲▼") != std::string::npos; })) << t->Capture();
  const std::string reshaped = t->Capture();
  EXPECT_NE(PaneRow(reshaped, 14).find("⠚⠓  "), std::string::npos) << reshaped;   // half sine
  EXPECT_NE(PaneRow(reshaped, 21), envelopeBefore) << reshaped;                    // a slower rise
  EXPECT_LT(PaneRow(reshaped, 21).find("█"), std::string::npos);
  EXPECT_GT(PaneRow(reshaped, 21).find("█"), envelopeBefore.find("█"));

  // The pitch that matters: E5 on the piano, then A and B there.
  t->SendKeys({"F8"});
  t->SendKeys({"e"}, /*literal=*/true);
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  t->SendKeys({"Escape"});
  ASSERT_TRUE(t->WaitForText("E5 vel 100")) << t->Capture();
  t->SendKeys({"M-b"});
  ASSERT_TRUE(t->WaitForText("A/B: A, as opened")) << t->Capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  t->SendKeys({"M-b"});
  ASSERT_TRUE(t->WaitForText("A/B: B, as edited")) << t->Capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));

  // Export: the Tools menu, its WAV item, a name in the file dialog.
  t->SendKeys({"M-t"});
  ASSERT_TRUE(t->WaitForText("Export WAV...")) << t->Capture();
  t->SendKeys({"w"}, /*literal=*/true);
  ASSERT_TRUE(t->WaitForText(" Export WAV ")) << t->Capture();
  t->SendKeys({"reshaped.wav"}, /*literal=*/true);
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("Wrote reshaped.wav (")) << t->Capture();
  t->SendKeys({"Enter"});   // OK
  ASSERT_TRUE(t->WaitFor([](const std::string& s) { return s.find("EDIT TIMBRE") == std::string::npos; }))
      << t->Capture();
  t->SendKeys({"F2"});
  const auto saved = [&] { return ReadFile(bank) != before; };
  for (int i = 0; i < 100 && !saved(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  t->SendKeys({"M-x"});
  ASSERT_EQ(t->WaitExit(), 0) << t->Capture();

  // On disk: the three bytes, nothing else; the export as `timbrix render` makes it.
  const std::string after = ReadFile(bank);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    const std::uint8_t expected = i == CarrierAttackDecay ? 0x41
                                  : i == CarrierWave      ? 0x01
                                  : i == FeedbackConnection ? 0x0E
                                                            : std::uint8_t(before[i]);
    EXPECT_EQ(std::uint8_t(after[i]), expected) << "byte " << i;
  }
  const std::string exported = ReadFile(scratch.Dir / "reshaped.wav");
  ASSERT_GT(exported.size(), 44u);
  EXPECT_EQ(exported, Render(bank, 76, 1000, scratch.Dir / "render.wav"));

  // By ear: the last two notes are A and B at E5, each rising as its render at that note
  // does (the original within two or three milliseconds, the reshaped one more slowly),
  // and sounding as it, not as the other.
  const auto session = Samples(wav);
  const std::vector<std::size_t> starts = NoteStarts(session);
  ASSERT_GE(starts.size(), 3u);
  const std::size_t a = starts[starts.size() - 2], b = starts.back();
  Render(original, 76, 300, scratch.Dir / "a.wav");
  Render(bank, 76, 300, scratch.Dir / "b.wav");
  const auto originalNote = Samples(scratch.Dir / "a.wav"), reshapedNote = Samples(scratch.Dir / "b.wav");
  const std::size_t originalStart = NoteStarts(originalNote).front(), reshapedStart = NoteStarts(reshapedNote).front();
  // The reshaped attack (rate 4) rises in about 25-30 ms, which 5 ms windows round either
  // way: slower than A by far, and as its own render rises.
  EXPECT_LE(RiseMs(session, a), 5);
  EXPECT_GE(RiseMs(session, b), 20);
  EXPECT_NEAR(RiseMs(session, b), RiseMs(reshapedNote, reshapedStart), 5);
  // In windows of 5 ms, over which the reshaped wave's silent halves and its feedback's
  // noise even out.
  const auto heardA = Levels(session, a, 50, 5), heardB = Levels(session, b, 50, 5);
  const auto renderA = Levels(originalNote, originalStart, 50, 5);
  const auto renderB = Levels(reshapedNote, reshapedStart, 50, 5);
  EXPECT_LT(MeanDifference(heardA, renderA), 1.5);
  EXPECT_LT(MeanDifference(heardB, renderB), 1.5);
  EXPECT_GT(MeanDifference(heardA, renderB), 3 * MeanDifference(heardA, renderA));
  EXPECT_GT(MeanDifference(heardB, renderA), 3 * MeanDifference(heardB, renderB));
}

}  // namespace

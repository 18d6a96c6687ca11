// Editing a timbre in a real terminal (tmux) with the sound going to a WAV file: a copy of
// a real bank opened, Enter on "Acoustic" (a first look cancelled with Esc, then again), the
// carrier's Attack typed, Alt-N, OK, F2, Alt-X.
// Checked on disk (exactly that byte differs) and by ear: the note in the WAV has the
// envelope that `timbrix render` gives the edited timbre held for 300 ms, not the
// original timbre's attack, nor a longer note.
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
constexpr std::size_t CarrierAttackDecay = 4 + 5;   // timbre 0, byte 5, in the file

// The samples of a WAV file of the program's, with the
// DC taken out (a one-pole high-pass at about 30 Hz): a note cut by a load stops at its
// phase, which leaves a slowly fading offset that nobody hears.
std::vector<double> Samples(const fs::path& path) {
  const std::vector<std::int16_t> raw = testing_support::WavSamples(path);
  std::vector<double> s(raw.size());
  constexpr double Pole = 0.996;
  double last = 0, y = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    y = Pole * (y + raw[i] - last);
    last = raw[i];
    s[i] = y;
  }
  return s;
}

// The level in dB of windows of `ms` from `from` on, for `count` windows.
std::vector<double> Envelope(const std::vector<double>& s, std::size_t from, int count, int ms = 5) {
  const std::size_t window = std::size_t(Rate / 1000 * ms);
  std::vector<double> db;
  for (int w = 0; w < count; ++w) {
    double sum = 0;
    for (std::size_t i = from + std::size_t(w) * window; i < from + std::size_t(w + 1) * window; ++i) {
      const double x = i < s.size() ? s[i] : 0;
      sum += x * x;
    }
    db.push_back(10 * std::log10(sum / double(window) + 1));
  }
  return db;
}

// Where the last note starts: the first millisecond above 40 dB after at least 300 ms
// below it, with 200 ms of sound after it. (The click of a load or of the card's reset at
// the end, and a cut note's fading offset, are no note.)
std::size_t NoteStart(const std::vector<double>& s) {
  const std::vector<double> ms = Envelope(s, 0, int(s.size() / (Rate / 1000)), 1);
  const auto lasts = [&ms](std::size_t i) {
    return i + 200 <= ms.size() && std::count_if(ms.begin() + long(i), ms.begin() + long(i) + 200,
                                                 [](double d) { return d > 40; }) > 190;
  };
  std::size_t start = 0, quiet = 300;
  for (std::size_t i = 0; i < ms.size(); ++i) {
    if (ms[i] <= 40) {
      ++quiet;
      continue;
    }
    if (quiet >= 300 && lasts(i)) start = i;
    quiet = 0;
  }
  return start * (Rate / 1000);
}

double MeanDifference(const std::vector<double>& a, const std::vector<double>& b, int from, int to) {
  double sum = 0;
  for (int i = from; i < to; ++i) sum += std::abs(a[std::size_t(i)] - b[std::size_t(i)]);
  return sum / (to - from);
}

// Milliseconds from the start until the level first comes within 3 dB of the note's
// level (its median from 100 to 250 ms).
int RiseMs(const std::vector<double>& s, std::size_t start) {
  const std::vector<double> ms = Envelope(s, start, 250, 1);
  std::vector<double> body(ms.begin() + 100, ms.end());
  std::nth_element(body.begin(), body.begin() + long(body.size() / 2), body.end());
  const double level = body[body.size() / 2];
  return int(std::find_if(ms.begin(), ms.end(), [level](double d) { return d > level - 3; }) - ms.begin());
}

// `timbrix render` of timbre 0 (note 60, velocity 100, as the Note button plays it).
std::vector<double> Render(const fs::path& bank, int holdMs, const fs::path& out) {
  const std::string command = ShellQuote(TIMBRIX_BINARY) + " render " + ShellQuote(bank.string()) +
                              " --timbre 0 --hold " + std::to_string(holdMs) + " --tail 500 -o " +
                              ShellQuote(out.string());
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return Samples(out);
}

TEST(EditTimbreEndToEnd, TheEditedAttackIsHeardForThreeHundredMillisecondsAndSavedAsOneByte) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  TScratch scratch;
  const fs::path original = fs::path(TIMBRIX_BANKS_DIR) / "freedoom-melodic.ibk";
  const fs::path bank = scratch.Dir / "bank.ibk";
  fs::copy_file(original, bank);
  const std::string before = ReadFile(bank);
  ASSERT_EQ(before.size(), 3204u);
  ASSERT_EQ(std::uint8_t(before[CarrierAttackDecay]), 0xA1);   // Attack 10, Decay 1
  const fs::path wav = scratch.Dir / "session.wav";

  auto t = StartEditorInTmux(scratch, TIMBRIX_BINARY, {"bank.ibk"}, 80, 25, "--audio=wav:" + wav.string());
  ASSERT_TRUE(t);
  AnswerStartupBoxes(*t);
  ASSERT_TRUE(t->WaitForText("  0 Acoustic")) << t->Capture();
  // A first look, cancelled: the card is silenced as the dialog closes, and with it the
  // About box's fanfare, whose release would still ring under the note.
  const auto dialogGone = [](const std::string& s) { return s.find("EDIT TIMBRE") == std::string::npos; };
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("EDIT TIMBRE")) << t->Capture();
  t->SendKeys({"Escape"});
  ASSERT_TRUE(t->WaitFor(dialogGone)) << t->Capture();
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("EDIT TIMBRE")) << t->Capture();
  ASSERT_TRUE(t->WaitForText("10 ▲▼")) << t->Capture();   // the carrier's Attack, focused
  t->SendKeys({"4"}, /*literal=*/true);
  ASSERT_TRUE(t->WaitForText(" 4  ▲▼")) << t->Capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));   // nothing sounds before the note
  t->SendKeys({"M-n"});   // at once: the typed digit is heard
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitFor(dialogGone)) << t->Capture();
  t->SendKeys({"F2"});
  const auto saved = [&] { return ReadFile(bank) != before; };
  for (int i = 0; i < 100 && !saved(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  t->SendKeys({"M-x"});
  ASSERT_EQ(t->WaitExit(), 0) << t->Capture();

  // On disk: exactly the carrier's attack and decay byte, Attack 4, Decay 1.
  const std::string after = ReadFile(bank);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i)
    EXPECT_EQ(std::uint8_t(after[i]), i == CarrierAttackDecay ? 0x41 : std::uint8_t(before[i])) << "byte " << i;

  // By ear: the session's last note (after the About box's fanfare) against renders
  // of the timbre before and after the edit, each from the moment it becomes audible.
  const auto session = Samples(wav);
  ASSERT_GT(session.size(), std::size_t(Rate) * 2);
  const auto edited = Render(bank, 300, scratch.Dir / "edited.wav");
  const auto longer = Render(bank, 1000, scratch.Dir / "longer.wav");
  const auto unedited = Render(original, 300, scratch.Dir / "original.wav");
  constexpr int Windows = 110;   // 550 ms: the note and the first 250 ms of its release
  const std::size_t note = NoteStart(session);
  const auto heard = Envelope(session, note, Windows);
  const auto editedEnv = Envelope(edited, NoteStart(edited), Windows);
  const auto longerEnv = Envelope(longer, NoteStart(longer), Windows);
  const auto uneditedEnv = Envelope(unedited, NoteStart(unedited), Windows);
  ASSERT_GT(note, std::size_t(Rate));

  // The attack: rate 4 takes tens of milliseconds to full level, rate 10 one or two.
  const int rise = RiseMs(session, note);
  EXPECT_LE(RiseMs(unedited, NoteStart(unedited)), 5);
  EXPECT_GE(RiseMs(edited, NoteStart(edited)), 15);
  EXPECT_NEAR(rise, RiseMs(edited, NoteStart(edited)), 10);
  EXPECT_GT(MeanDifference(heard, uneditedEnv, 0, 6), 3 * MeanDifference(heard, editedEnv, 0, 6));
  // The whole note is the edited timbre's; about 300 ms long, for then the release sets in,
  // as in the 300 ms render and not the 1 s one.
  EXPECT_LT(MeanDifference(heard, editedEnv, 0, Windows), 2);
  EXPECT_GT(MeanDifference(heard, longerEnv, 65, Windows), 5);
  EXPECT_GT(MeanDifference(heard, longerEnv, 65, Windows), 3 * MeanDifference(heard, editedEnv, 65, Windows));
}

}  // namespace

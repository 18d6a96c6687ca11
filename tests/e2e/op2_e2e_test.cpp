// A Doom modder's GENMIDI in a real terminal (tmux), the sound in a WAV file: the lump
// opened as itself, the second voice of Honky-tonk Piano and the fixed note of Bass Drum 1
// edited through EDIT TIMBRE, INSTRUMENT and the second voice's EDIT TIMBRE while heard,
// F2, and on disk exactly those two bytes differ; the piano in an OP2 window sounds both
// voices of a double instrument (two partials in the WAV) and a fixed-pitch drum at its
// fixed note whatever key plays it.
#include <gtest/gtest.h>

#include <chrono>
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
#include "platform/audio/sound_analysis.h"
#include "support/optional_tools.h"

namespace {

using testing_support::ReadFile;
using testing_support::WavSamples;

namespace fs = std::filesystem;

constexpr int Rate = 48000;

// Where an OP2 file keeps instrument i: 36 bytes after the signature each, the second
// voice from the record's 20th byte (its carrier's attack and decay 8 bytes on), the fixed
// note at its 3rd.
constexpr std::size_t Record(int i) { return 8 + 36 * std::size_t(i); }

void Wait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(Op2EndToEnd, ADrumsFixedNoteAndASecondVoiceEditedWhileHeardChangeOnlyTheirBytes) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  TScratch scratch;
  const fs::path op2 = scratch.Dir / "GENMIDI.op2", wav = scratch.Dir / "session.wav";
  fs::copy_file(fs::path(TIMBRIX_BANKS_DIR) / "freedoom-genmidi.op2", op2);
  const std::string original = ReadFile(op2);
  auto t = StartEditorInTmux(scratch, TIMBRIX_BINARY, {"GENMIDI.op2"}, 80, 25, "--audio=wav:" + wav.string());
  ASSERT_TRUE(t);
  AnswerStartupBoxes(*t);
  ASSERT_TRUE(t->WaitForText(" GENMIDI.op2 ")) << t->Capture();
  ASSERT_TRUE(t->WaitForText("  3 Honky-to")) << t->Capture();

  // Honky-tonk Piano's second voice: its carrier's Attack one up, heard with Alt-N.
  t->SendKeys({"Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(t->WaitForText("EDIT TIMBRE")) << t->Capture();
  t->SendKeys({"M-i"});
  ASSERT_TRUE(t->WaitForText(" INSTRUMENT ")) << t->Capture();
  EXPECT_NE(t->Capture().find("Honky-tonk Piano"), std::string::npos) << t->Capture();
  EXPECT_NE(t->Capture().find("[X] Double Voice"), std::string::npos) << t->Capture();
  t->SendKeys({"M-v"});
  ASSERT_TRUE(t->WaitForText("EDIT TIMBRE: VOICE 2")) << t->Capture();
  t->SendKeys({"+"});
  t->SendKeys({"M-n"});
  Wait(500);
  t->SendKeys({"Enter"});   // the second voice's OK
  ASSERT_TRUE(t->WaitFor([](const std::string& s) { return s.find("VOICE 2") == std::string::npos; })) << t->Capture();
  t->SendKeys({"M-o"});     // INSTRUMENT's
  ASSERT_TRUE(t->WaitFor([](const std::string& s) { return s.find(" INSTRUMENT ") == std::string::npos; }))
      << t->Capture();
  t->SendKeys({"M-o"});     // EDIT TIMBRE's
  ASSERT_TRUE(t->WaitFor([](const std::string& s) { return s.find("EDIT TIMBRE") == std::string::npos; }))
      << t->Capture();

  // Bass Drum 1 (key 36), found by name: its fixed note 40, heard with Alt-N.
  t->SendKeys({"/"});
  t->SendKeys({"Bass Drum 1"}, /*literal=*/true);
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("k36 Bass Dru")) << t->Capture();
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("EDIT TIMBRE")) << t->Capture();
  t->SendKeys({"M-i"});
  ASSERT_TRUE(t->WaitForText(" INSTRUMENT ")) << t->Capture();
  EXPECT_NE(t->Capture().find("[X] Fixed Pitch"), std::string::npos) << t->Capture();
  t->SendKeys({"Tab", "Tab"});   // past the name and the boxes: the fixed note, selected
  t->SendKeys({"40"}, /*literal=*/true);
  t->SendKeys({"M-n"});
  Wait(500);
  t->SendKeys({"M-o"});
  ASSERT_TRUE(t->WaitFor([](const std::string& s) { return s.find(" INSTRUMENT ") == std::string::npos; }))
      << t->Capture();
  t->SendKeys({"M-o"});
  ASSERT_TRUE(t->WaitFor([](const std::string& s) { return s.find("EDIT TIMBRE") == std::string::npos; }))
      << t->Capture();
  t->SendKeys({"F2"});
  ASSERT_TRUE(t->WaitForText("Saved GENMIDI.op2 (11908 bytes)")) << t->Capture();
  t->SendKeys({"M-x"});
  ASSERT_EQ(t->WaitExit(), 0) << t->Capture();

  const std::string saved = ReadFile(op2);
  ASSERT_EQ(saved.size(), original.size());
  std::vector<std::size_t> differ;
  for (std::size_t i = 0; i < saved.size(); ++i)
    if (saved[i] != original[i]) differ.push_back(i);
  const std::size_t secondAttack = Record(3) + 20 + 8, fixedNote = Record(128 + 1) + 3;
  EXPECT_EQ(differ, (std::vector<std::size_t>{secondAttack, fixedNote}));
  EXPECT_EQ(std::uint8_t(saved[secondAttack]), std::uint8_t(original[secondAttack]) + 0x10);
  EXPECT_EQ(std::uint8_t(saved[fixedNote]), 40);
  // Both were heard while edited.
  const auto samples = WavSamples(wav);
  ASSERT_GT(samples.size(), std::size_t(Rate));
  EXPECT_GT(sound::Peak(samples), 1000);
}

// A bank of sine voices: program 0 two voices a fifth apart (the second's note offset 7),
// program 1 one voice an octave up (its offset 12), the drum of key 35 fixed at note 72.
std::string SineOp2() {
  // A voice in OP2's order: the modulator's characteristic, attack/decay, sustain/release,
  // wave, key scale and level (63: silent), the feedback; the carrier's characteristic,
  // attack/decay, sustain/release, wave, key scale and level (0: loudest), an unused byte,
  // then the note offset.
  const auto voice = [](std::int16_t offset) {
    std::string v(16, '\0');
    const unsigned char sine[14] = {0x21, 0xF0, 0x0F, 0x00, 0x00, 0x3F, 0x00, 0x21, 0xF0, 0x0C, 0x00, 0x00, 0x00, 0x00};
    std::memcpy(v.data(), sine, sizeof sine);
    v[14] = char(offset & 0xFF);
    v[15] = char(offset >> 8);
    return v;
  };
  std::string file = "#OPL_II#";
  for (int i = 0; i < 175; ++i) {
    std::string record(4, '\0');
    record[2] = char(128);   // no fine tune
    if (i == 0) record[0] = 0x04;          // double voice
    if (i == 128) record[0] = 0x01, record[3] = 72;   // fixed pitch at note 72
    record += voice(i == 1 ? 12 : 0);
    record += voice(i == 0 ? 7 : 0);
    file += record;
  }
  for (int i = 0; i < 175; ++i) {
    std::string name(32, '\0');
    const std::string text = i == 0 ? "Fifth" : i == 1 ? "Octave" : i == 128 ? "Fixed" : "";
    name.replace(0, text.size(), text);
    file += name;
  }
  return file;
}

struct TSegment {
  std::size_t Start, End;
};

// The stretches that sound, parted by at least 100 ms of quiet.
std::vector<TSegment> Notes(const std::vector<std::int16_t>& s) {
  constexpr std::size_t Window = Rate / 100;
  std::vector<TSegment> notes;
  std::size_t quiet = 100;
  for (std::size_t w = 0; (w + 1) * Window <= s.size(); ++w) {
    if (sound::Rms(std::span(s).subspan(w * Window, Window)) < 300) {
      ++quiet;
      continue;
    }
    if (quiet >= 10 || notes.empty()) notes.push_back({w * Window, (w + 1) * Window});
    else notes.back().End = (w + 1) * Window;
    quiet = 0;
  }
  return notes;
}

TEST(Op2EndToEnd, ThePianoSoundsBothVoicesAndADrumAtItsFixedNoteWhateverTheKey) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  TScratch scratch;
  const fs::path wav = scratch.Dir / "piano.wav";
  { std::ofstream(scratch.Dir / "SINES.op2", std::ios::binary) << SineOp2(); }
  auto t = StartEditorInTmux(scratch, TIMBRIX_BINARY, {"SINES.op2"}, 80, 25, "--audio=wav:" + wav.string());
  ASSERT_TRUE(t);
  AnswerStartupBoxes(*t);
  ASSERT_TRUE(t->WaitForText("  0 Fifth")) << t->Capture();
  // A look into the editor, cancelled: the card is silenced as the dialog closes, and with
  // it the About box's fanfare.
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("EDIT TIMBRE")) << t->Capture();
  t->SendKeys({"Escape"});
  ASSERT_TRUE(t->WaitFor([](const std::string& s) { return s.find("EDIT TIMBRE") == std::string::npos; }));
  Wait(300);
  t->SendKeys({"F8"});
  ASSERT_TRUE(t->WaitForText("Piano C4")) << t->Capture();
  t->SendKeys({"z"});   // C4: the fifth's two voices
  Wait(600);
  t->SendKeys({"Down", "z"});   // the octave's one voice, an octave up
  Wait(600);
  t->SendKeys({"F8", "/"});
  t->SendKeys({"Fixed"}, /*literal=*/true);
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("k35 Fixed")) << t->Capture();
  t->SendKeys({"F8"});
  for (const char* key : {"z", "e", "q"}) {   // C4, E5, C5: all the fixed note
    Wait(200);
    t->SendKeys({key});
    Wait(600);
  }
  t->SendKeys({"F8", "M-x"});
  ASSERT_EQ(t->WaitExit(), 0) << t->Capture();

  const auto samples = WavSamples(wav);
  const auto notes = Notes(samples);
  ASSERT_GE(notes.size(), 5u) << "the fanfare, then ours";
  const std::vector<TSegment> ours(notes.end() - 5, notes.end());
  const auto peaks = [&](const TSegment& n) {
    const std::size_t from = n.Start + Rate / 50, length = std::min<std::size_t>(Rate / 5, n.End - n.Start - Rate / 25);
    return sound::SpectralPeaks(std::span(samples).subspan(from, length), Rate, 150, 700, 20);
  };
  // Notes 60 and 67, 72: F-numbers 343 and 514 of block 4, 343 of block 5.
  const double c4 = sound::OplFrequency(343, 4), g4 = sound::OplFrequency(514, 4), c5 = sound::OplFrequency(343, 5);
  const auto both = peaks(ours[0]);
  ASSERT_EQ(both.size(), 2u) << testing::PrintToString(both);
  EXPECT_NEAR(both[0], c4, 2);
  EXPECT_NEAR(both[1], g4, 2);
  const auto octave = peaks(ours[1]);
  ASSERT_EQ(octave.size(), 1u) << testing::PrintToString(octave);
  EXPECT_NEAR(octave[0], c5, 2);
  for (int i = 2; i < 5; ++i) {
    SCOPED_TRACE(i);
    const auto fixed = peaks(ours[std::size_t(i)]);
    ASSERT_EQ(fixed.size(), 1u) << testing::PrintToString(fixed);
    EXPECT_NEAR(fixed[0], c5, 2);
  }
}

}  // namespace

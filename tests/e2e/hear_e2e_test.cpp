// Hearing banks in a real terminal (tmux), with the sound in a WAV file: MIDI bytes
// written into a named pipe given with --midi (by two writers, one after the other) play
// the focused timbre at the notes' pitches, and Space in the bank window sounds it for
// about 300 ms.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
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

using testing_support::WavSamples;

namespace fs = std::filesystem;

constexpr int Rate = 48000;

// An IBK bank whose timbre 0, "SINE", is the carrier's sine alone (the modulator at its
// lowest level), with an instant attack, full sustain and a fast release.
void WriteSineBank(const fs::path& path) {
  std::string bytes = "IBK\x1A";
  const unsigned char sine[16] = {0x21, 0x21, 0x3F, 0x00, 0xF0, 0xF0, 0x0F, 0x0C, 0, 0, 0x00, 0, 0, 0, 0, 0};
  for (int t = 0; t < 128; ++t) bytes.append(reinterpret_cast<const char*>(sine), 16);
  for (int t = 0; t < 128; ++t) bytes.append(t == 0 ? std::string("SINE\0\0\0\0\0", 9) : std::string(9, '\0'));
  std::ofstream(path, std::ios::binary) << bytes;
}

struct TSegment {
  std::size_t Start, End;   // samples
};

// The stretches that sound (10 ms windows above a level), parted by at least 100 ms of quiet.
std::vector<TSegment> Notes(const std::vector<std::int16_t>& s) {
  constexpr std::size_t Window = Rate / 100;
  std::vector<TSegment> notes;
  std::size_t quiet = 100;
  for (std::size_t w = 0; (w + 1) * Window <= s.size(); ++w) {
    const double rms = sound::Rms(std::span(s).subspan(w * Window, Window));
    if (rms < 300) {
      ++quiet;
      continue;
    }
    if (quiet >= 10 || notes.empty()) notes.push_back({w * Window, (w + 1) * Window});
    else notes.back().End = (w + 1) * Window;
    quiet = 0;
  }
  return notes;
}

void WritePipe(const fs::path& pipe, const std::vector<unsigned char>& bytes) {
  const int fd = open(pipe.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  close(fd);
}

TEST(HearEndToEnd, MidiFromANamedPipeAndSpaceInTheBankWindowAreHeardAtTheirPitches) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  TScratch scratch;
  const fs::path bank = scratch.Dir / "sine.ibk", pipe = scratch.Dir / "midi", wav = scratch.Dir / "session.wav";
  WriteSineBank(bank);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  auto t = StartEditorInTmux(scratch, TIMBRIX_BINARY, {"--midi=" + pipe.string(), "sine.ibk"}, 80, 25,
                             "--audio=wav:" + wav.string());
  ASSERT_TRUE(t);
  AnswerStartupBoxes(*t);
  ASSERT_TRUE(t->WaitForText("  0 SINE")) << t->Capture();
  // A look into the editor, cancelled: the card is silenced as the dialog closes, and
  // with it the About box's fanfare, whose release would ring on under the first note.
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("EDIT TIMBRE")) << t->Capture();
  t->SendKeys({"Escape"});
  ASSERT_TRUE(t->WaitFor([](const std::string& s) { return s.find("EDIT TIMBRE") == std::string::npos; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Middle C from one writer, under running status with a velocity-0 note-off and clock
  // bytes in between; G from the next writer.
  WritePipe(pipe, {0x90, 60, 100});
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  WritePipe(pipe, {0xF8, 0x90, 60, 0});
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  WritePipe(pipe, {0x93, 67, 110});
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  WritePipe(pipe, {0x83, 67, 64});
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  t->SendKeys({"Space"});
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  t->SendKeys({"M-x"});
  ASSERT_EQ(t->WaitExit(), 0) << t->Capture();

  const auto samples = WavSamples(wav);
  const auto notes = Notes(samples);
  ASSERT_GE(notes.size(), 4u) << "the fanfare, then ours";
  const std::vector<TSegment> ours(notes.end() - 3, notes.end());
  // The pitches the driver plays: F-number 343 and 514 in block 4 on a 49.716 kHz chip.
  const double expected[] = {sound::OplFrequency(343, 4), sound::OplFrequency(514, 4), sound::OplFrequency(343, 4)};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const TSegment& n = ours[std::size_t(i)];
    const std::size_t from = n.Start + Rate / 50, length = std::min<std::size_t>(Rate / 5, n.End - n.Start - Rate / 25);
    const double pitch = sound::StrongestFrequency(std::span(samples).subspan(from, length), Rate, 100, 1000);
    EXPECT_NEAR(pitch, expected[i], expected[i] * 0.01);
  }
  const auto ms = [](const TSegment& n) { return double(n.End - n.Start) * 1000 / Rate; };
  EXPECT_NEAR(ms(ours[0]), 400, 60);   // the MIDI notes as long as they were held
  EXPECT_NEAR(ms(ours[1]), 400, 60);
  EXPECT_NEAR(ms(ours[2]), 300, 50);   // Space: 300 ms (tmux reports no releases)
}

}  // namespace

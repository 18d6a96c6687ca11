// MIDI in: the parser's tables, and the input on a named pipe that writers come and go on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/midi/midi_input.h"
#include "platform/midi/midi_opening.h"
#include "platform/midi/midi_parser.h"

namespace {

using TBytes = std::vector<std::uint8_t>;
using TMessages = std::vector<TMidiMessage>;

TMessages Parse(const TBytes& bytes) {
  TMidiParser parser;
  TMessages out;
  for (std::uint8_t b : bytes)
    if (auto m = parser.Feed(b)) out.push_back(*m);
  return out;
}

TEST(MidiParser, ReadsTheStreamAsKeyboardsSendIt) {
  const struct {
    const char* What;
    TBytes Bytes;
    TMessages Messages;
  } cases[] = {
      {"note on, note off", {0x90, 60, 100, 0x80, 60, 64}, {{0x90, 60, 100}, {0x80, 60, 64}}},
      {"running status", {0x90, 60, 100, 64, 90, 67, 80}, {{0x90, 60, 100}, {0x90, 64, 90}, {0x90, 67, 80}}},
      {"velocity 0 under running status", {0x93, 60, 100, 60, 0}, {{0x93, 60, 100}, {0x93, 60, 0}}},
      {"every channel", {0x9F, 1, 2, 0x85, 3, 4}, {{0x9F, 1, 2}, {0x85, 3, 4}}},
      {"sustain pedal", {0xB0, 64, 127, 0xB0, 64, 0}, {{0xB0, 64, 127}, {0xB0, 64, 0}}},
      {"program change: one data byte, running", {0xC0, 5, 6}, {{0xC0, 5, 0}, {0xC0, 6, 0}}},
      {"real-time bytes inside a message", {0x90, 0xF8, 60, 0xFE, 100, 0xFA, 62, 0xFF, 90},
       {{0x90, 60, 100}, {0x90, 62, 90}}},
      {"SysEx skipped, running status ended", {0x90, 60, 100, 0xF0, 0x7E, 1, 2, 0xF7, 62, 90, 0x80, 60, 0},
       {{0x90, 60, 100}, {0x80, 60, 0}}},
      {"system common skipped with its data", {0x90, 60, 100, 0xF2, 10, 20, 0xF3, 1, 0x90, 61, 1},
       {{0x90, 60, 100}, {0x90, 61, 1}}},
      {"a truncated message is dropped by the next status", {0x90, 60, 0x80, 61, 0}, {{0x80, 61, 0}}},
      {"data before any status is noise", {60, 100, 0x90, 60, 100}, {{0x90, 60, 100}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(Parse(c.Bytes), c.Messages);
  }
  EXPECT_TRUE((TMidiMessage{0x90, 60, 0}).NoteOff());
  EXPECT_FALSE((TMidiMessage{0x90, 60, 0}).NoteOn());
}

class MidiInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = std::filesystem::temp_directory_path() /
          ("timbrix-midi-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }
  // What arrives within a few seconds, until `count` messages are there.
  static TMessages Collect(TMidiSource& input, std::size_t count) {
    TMessages got;
    for (int i = 0; i < 500 && got.size() < count; ++i) {
      while (const auto t = input.Next()) got.push_back(t->Message);
      if (got.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return got;
  }
  static void WriteOnce(const std::filesystem::path& pipe, const TBytes& bytes) {
    const int fd = open(pipe.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
  }
  std::filesystem::path Dir;
};

TEST_F(MidiInputTest, APipeIsReadAgainAfterEachWriterClosesAndWakesTheProgram) {
  const auto pipe = Dir / "midi";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  auto input = TMidiInput::Open(pipe.string());   // never waits for a writer
  ASSERT_TRUE(input) << input.error().Message;
  std::atomic<int> wakes{0};
  (*input)->SetWake([&] { ++wakes; });
  WriteOnce(pipe, {0x90, 60, 100});
  EXPECT_EQ(Collect(**input, 1), (TMessages{{0x90, 60, 100}}));
  // The next writer starts afresh: no running status from the last one.
  WriteOnce(pipe, {62, 90, 0x80, 60, 0});
  EXPECT_EQ(Collect(**input, 1), (TMessages{{0x80, 60, 0}}));
  WriteOnce(pipe, {0x91, 64, 1});
  EXPECT_EQ(Collect(**input, 1), (TMessages{{0x91, 64, 1}}));
  EXPECT_GE(wakes.load(), 3);
  EXPECT_EQ((*input)->Ended(), "");
}

// Opened behind the program's first frame: the source is there at once; once the input is
// open, what its writers send comes through it in order, waking the program, and how the
// opening went is told; a named source that cannot be had is an error and a silent source.
TEST_F(MidiInputTest, AnOpeningSourceRelaysTheInputOnceItIsOpenAndTellsHowItWent) {
  const auto pipe = Dir / "midi";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  TMidiOpening opening(pipe.string());
  std::atomic<int> wakes{0};
  opening.SetWake([&] { ++wakes; });
  EXPECT_EQ(opening.Outcome().Path, pipe.string());
  EXPECT_EQ(opening.Outcome().Error, "");
  WriteOnce(pipe, {0x90, 60, 100, 0x80, 60, 0});
  WriteOnce(pipe, {0x91, 64, 1});
  EXPECT_EQ(Collect(opening, 3), (TMessages{{0x90, 60, 100}, {0x80, 60, 0}, {0x91, 64, 1}}));
  EXPECT_GE(wakes.load(), 1);
  EXPECT_EQ(opening.Ended(), "");

  TMidiOpening missing((Dir / "none").string());
  EXPECT_EQ(missing.Outcome().Path, "");
  EXPECT_NE(missing.Outcome().Error.find("No such file or directory"), std::string::npos) << missing.Outcome().Error;
  EXPECT_FALSE(missing.Next());
}

TEST_F(MidiInputTest, OnlyDevicesAndPipesAreOpenedAndTheFirstDeviceIsFound) {
  const auto file = Dir / "file";
  { std::ofstream(file) << "x"; }
  auto refused = TMidiInput::Open(file.string());
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().Message.find("neither a MIDI device nor a named pipe"), std::string::npos);
  auto missing = TMidiInput::Open((Dir / "none").string());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().Message.find("No such file or directory"), std::string::npos);
  EXPECT_FALSE(TMidiInput::FindDevice(Dir.string()));
  for (const char* name : {"midiC2D0", "midiC1D1", "midiC1D0x", "pcmC0D0p", "midiC1D3"}) {
    std::ofstream(Dir / name) << "";
  }
  EXPECT_EQ(TMidiInput::FindDevice(Dir.string()), (Dir / "midiC1D1").string());
}

}  // namespace

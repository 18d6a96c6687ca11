// Tests of the sound system as the desktop builds it from the command line: which card
// answers where, and sound that cannot be had becoming a reason, not a failure.
#include "app/sound_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/audio/sound_analysis.h"
#include "platform/audio/wav_file.h"
#include "platform/os/os_test_support.h"

namespace {

// Audio defaults to None so that tests of the card alone need no sound device.
TOptions Options(TCardChoice card, TAudioChoice audio = TAudioChoice::None) {
  TOptions o;
  o.Card = card;
  o.Audio = audio;
  return o;
}

TEST(SoundSystem, TheCardAnswersAtThePortsOfItsKind) {
  struct Case {
    TCardChoice Card;
    std::uint16_t Port;
    bool Found;
  } cases[] = {
      {TCardChoice::SoundBlaster, 0x0380, true}, {TCardChoice::SoundBlaster, 0x0220, true},
      {TCardChoice::SoundBlaster, 0x0240, false}, {TCardChoice::AdLib, 0x0380, true},
      {TCardChoice::AdLib, 0x0220, false},       {TCardChoice::None, 0x0380, false},
      {TCardChoice::None, 0x0220, false},
  };
  // Declared outside the loop so that it outlives each sound system that is given it.
  TManualClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Card) << " at " << std::hex << c.Port);
    // A fresh system for each case keeps a card found at one port from affecting the next.
    auto sound = TSoundSystem::Create(Options(c.Card), clock);
    ASSERT_TRUE(sound);
    EXPECT_EQ((*sound)->FmUnit().InitFmCard(c.Port), c.Found);
    // The base port is the one asked for even when no card answered, so it can't be used to tell
    // whether one was found.
    EXPECT_EQ((*sound)->FmUnit().FmBasePort(), c.Port);
    // Choosing no audio does not count as sound that failed, so the reason stays empty, even
    // without a card.
    EXPECT_EQ((*sound)->NoSoundReason(), "");
  }
}

TEST(SoundSystem, AnUnknownCoreIsTheOnlyError) {
  TOptions o = Options(TCardChoice::SoundBlaster);
  o.Core = "nope";
  auto sound = TSoundSystem::Create(o);
  // The error may be read only when there is no value, so the test must stop here otherwise.
  ASSERT_FALSE(sound);
  EXPECT_NE(sound.error().Message.find("unknown OPL2 core 'nope'"), std::string::npos);
}

struct SoundSystemFiles : ::testing::Test {
  testing_support::TTempDir Temp;
  const std::filesystem::path Dir{Temp.Path()};
  void SetUp() override { ASSERT_FALSE(Temp.Path().empty()); }
};

TEST_F(SoundSystemFiles, WithoutADeviceTheCardIsStillThereAndStderrStaysClean) {
  // Points the default ALSA device at a card number that an ordinary machine doesn't have, so
  // opening it should fail even where real hardware exists.
  std::ofstream(Dir / "asound.conf") << "pcm.!default { type hw card 97 }\n";
  // Both variables must be set before Create, and they stay set for later tests in this process.
  setenv("ALSA_CONFIG_PATH", (Dir / "asound.conf").c_str(), 1);
  setenv("JACK_NO_START_SERVER", "1", 1);
  std::fflush(stderr);
  const int saved = dup(2);
  const int fd = open((Dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, 2);
  close(fd);
  auto sound = TSoundSystem::Create(Options(TCardChoice::SoundBlaster, TAudioChoice::Auto));
  // Restored before the first assertion, since a failing ASSERT returns at once and would leave
  // stderr going to the file.
  dup2(saved, 2);
  close(saved);
  ASSERT_TRUE(sound);
  EXPECT_EQ((*sound)->NoSoundReason().rfind("No sound: ", 0), 0u) << (*sound)->NoSoundReason();
  EXPECT_TRUE((*sound)->FmUnit().InitFmCard(0x380));
  // The capture works on the descriptor, so messages printed by the audio libraries themselves
  // would count too.
  EXPECT_EQ(std::filesystem::file_size(Dir / "stderr.txt"), 0u);
}

TEST_F(SoundSystemFiles, AWavOutputRecordsWhatWasPlayedInRealTime) {
  const std::string path = Dir / "played.wav";
  {
    auto sound = TSoundSystem::Create(Options(TCardChoice::SoundBlaster, TAudioChoice::Wav));
    ASSERT_TRUE(sound);   // no path given: a reason, still no failure
    EXPECT_NE((*sound)->NoSoundReason(), "");
  }
  TOptions o = Options(TCardChoice::SoundBlaster, TAudioChoice::Wav);
  o.WavPath = path;
  {
    // The inner block matters: the recording is finished when the sound system is destroyed at its
    // end, and just then can it be read.
    auto sound = TSoundSystem::Create(o);
    ASSERT_TRUE(sound);
    EXPECT_EQ((*sound)->NoSoundReason(), "");
    TFmUnit& unit = (*sound)->FmUnit();
    ASSERT_TRUE(unit.InitFmCard(0x380));
    unit.LoadTimbre(TFmUnit::InitialTimbre);
    unit.PlayNote(69, 100);
    // No manual clock is passed here, so real time has to pass for samples to be recorded: 300 ms
    // gives at least 14400 at 48000 Hz.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    unit.PlayNote(69, 0);
    EXPECT_FALSE(std::filesystem::exists(path));   // complete only when closed
  }
  auto wav = ReadWav(path);
  ASSERT_TRUE(wav) << wav.error().Message;
  EXPECT_GE(wav->Samples.size(), std::size_t(48000 * 3 / 10));
  // The length check alone would accept silence, so the peak shows that the note was recorded.
  EXPECT_GT(sound::Peak(wav->Samples), 300);
}

}  // namespace

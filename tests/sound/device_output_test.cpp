// Tests of the PortAudio output through an ALSA configuration of the test's own: the
// default PCM converts to 16-bit and writes a WAV file instead of playing, so no sound
// card is needed. ALSA reads ALSA_CONFIG_PATH when PortAudio first starts it, and ctest
// runs every test in a process of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fm/fm_test_support.h"
#include "platform/audio/sound_analysis.h"
#include "platform/audio/wav_file.h"
#include "platform/os/os_test_support.h"
#include "sound/audio_output.h"

namespace {

struct DeviceFixture : ::testing::Test {
  testing_support::TTempDir Temp;
  const std::filesystem::path Dir{Temp.Path()};
  void SetUp() override { ASSERT_FALSE(Temp.Path().empty()); }

  // ALSA reads the file again only when its name, inode or time changed: a new name each.
  void UseAlsaConfig(const std::string& text, const std::string& name = "asound.conf") {
    const auto path = Dir / name;
    std::ofstream(path) << text;
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
  }
  std::string Captured() const { return (Dir / "captured.wav").string(); }
  std::string FileConfig() const {
    return "pcm.!default { type plug slave { pcm \"capture\" format S16_LE } }\n"
           "pcm.capture { type file slave.pcm \"nullsink\" file \"" + Captured() +
           "\" format \"wav\" }\n"
           "pcm.nullsink { type null }\n";
  }
};

// Runs `body` with fd 2 sent to a file, and returns what was written there.
template <class Body>
std::string StderrOf(const std::filesystem::path& file, Body body) {
  std::fflush(stderr);
  const int saved = dup(2);
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, 2);
  close(fd);
  body();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(DeviceFixture, StreamPlaysANoteThroughTheDeviceQuietly) {
  UseAlsaConfig(FileConfig());
  auto core = MakeOpl2Core("nuked", 48000);
  ASSERT_TRUE(core);
  std::unique_ptr<TAudioOutput> output;
  std::string openError;
  const std::string chatter = StderrOf(Dir / "stderr.txt", [&] {
    auto opened = OpenDeviceOutput(**core, SystemClock());
    if (opened) output = std::move(*opened);
    else openError = opened.error().Message;
  });
  ASSERT_TRUE(output) << openError;
  EXPECT_EQ(chatter, "");
  ASSERT_NE(output->Stream(), nullptr);

  TFmRig rig(SystemClock(), output->Sink());
  TFmUnit& unit = rig.Unit;
  ASSERT_TRUE(unit.InitFmCard(0x220));
  unit.LoadTimbre(DefaultTimbre.Bytes);
  unit.PlayNote(69, 127);
  // The null device may take samples faster than real time (silence before the note costs
  // the renderer nothing, so it may have taken seconds of it already): wait for frames
  // after the note, not for time.
  const std::int64_t noted = output->Stream()->FramesPulled();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (output->Stream()->FramesPulled() < noted + 48000 * 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(output->Stream()->FramesPulled(), noted + 48000 * 2);
  const std::string closing = StderrOf(Dir / "stderr2.txt", [&] { output.reset(); });
  EXPECT_EQ(closing, "");

  auto wav = ReadWav(Captured());
  ASSERT_TRUE(wav) << wav.error().Message;
  EXPECT_EQ(wav->Channels, 2);
  EXPECT_EQ(wav->SampleRate, 48000);
  EXPECT_GT(sound::Peak(wav->Samples), 500);   // the note reached the file
}

TEST_F(DeviceFixture, NoDeviceIsAReasonNotAFailureAndSaysNothingOnStderr) {
  UseAlsaConfig("pcm.!default { type hw card 97 }\nctl.!default { type hw card 97 }\n");
  auto core = MakeOpl2Core("nuked", 48000);
  ASSERT_TRUE(core);
  bool opened = true;
  std::string reason;
  const std::string chatter = StderrOf(Dir / "stderr.txt", [&] {
    auto output = OpenDeviceOutput(**core, SystemClock());
    opened = bool(output);
    if (!output) reason = output.error().Message;
  });
  EXPECT_FALSE(opened);
  EXPECT_EQ(reason.rfind("No sound: ", 0), 0u) << reason;
  EXPECT_EQ(chatter, "");
}

// An ALSA configuration that does not load, or names no device at all, made libportaudio
// assert and the program die before it drew anything. Now it is a reason like any other.
TEST_F(DeviceFixture, ABrokenOrEmptyAlsaConfigurationIsAReasonNotACrash) {
  const struct {
    const char* Config;
    const char* Reason;
  } cases[] = {
      {"", "No sound: no sound device (the ALSA configuration names no default device)"},
      {"pcm.quiet { type null }\n",
       "No sound: no sound device (the ALSA configuration names no default device)"},
      {"pcm.!default { type", "No sound: the ALSA configuration does not load ("},
  };
  auto core = MakeOpl2Core("nuked", 48000);
  ASSERT_TRUE(core);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Config);
    UseAlsaConfig(c.Config, "asound-" + std::to_string(n++) + ".conf");
    std::string reason;
    const std::string chatter = StderrOf(Dir / "stderr.txt", [&] {
      auto output = OpenDeviceOutput(**core, SystemClock());
      if (!output) reason = output.error().Message;
    });
    EXPECT_EQ(reason.rfind(c.Reason, 0), 0u) << reason;
    EXPECT_EQ(chatter, "");
  }
}

// The stream asks for two periods of buffer, unless told otherwise.
TEST_F(DeviceFixture, TheBufferIsTwoPeriodsOrWhatWasAskedFor) {
  UseAlsaConfig(FileConfig());
  auto core = MakeOpl2Core("nuked", 48000);
  ASSERT_TRUE(core);
  for (const double asked : {0.0, 0.060}) {
    TAudioConfig config;
    config.LatencySeconds = asked;
    auto output = OpenDeviceOutput(**core, SystemClock(), config);
    ASSERT_TRUE(output) << output.error().Message;
    ASSERT_NE((*output)->Stream(), nullptr);
    const double wanted = asked > 0 ? asked : 2.0 * 256 / 48000;
    // PortAudio rounds to whole periods of the host; it reports what it got.
    EXPECT_GE((*output)->Stream()->DeviceLatency(), wanted * 0.5) << asked;
    EXPECT_LE((*output)->Stream()->DeviceLatency(), wanted * 2.0) << asked;
  }
}

}  // namespace

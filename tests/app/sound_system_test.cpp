// Tests of the sound system as the desktop builds it from the command line: which card
// answers where, and sound that cannot be had becoming a reason, not a failure.
#include "app/sound_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/audio/sound_analysis.h"
#include "platform/audio/wav_file.h"
#include "platform/os/os_test_support.h"
#include "support/jack_peer.h"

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
  std::ofstream(Dir / "asound.conf") << "pcm.!default { type hw card 97 }\n";
  setenv("ALSA_CONFIG_PATH", (Dir / "asound.conf").c_str(), 1);
  setenv("JACK_NO_START_SERVER", "1", 1);
  std::fflush(stderr);
  const int saved = dup(2);
  const int fd = open((Dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, 2);
  close(fd);
  auto sound = TSoundSystem::Create(Options(TCardChoice::SoundBlaster, TAudioChoice::Auto));
  dup2(saved, 2);
  close(saved);
  ASSERT_TRUE(sound);
  EXPECT_EQ((*sound)->NoSoundReason().rfind("No sound: ", 0), 0u) << (*sound)->NoSoundReason();
  EXPECT_TRUE((*sound)->FmUnit().InitFmCard(0x380));
  EXPECT_FALSE((*sound)->CardHeard());
  EXPECT_EQ(std::filesystem::file_size(Dir / "stderr.txt"), 0u);
}

// Whether anything hears the card: a WAV file (or a device) does; no output, no card, or a
// WAV file that may not be written does not.
TEST_F(SoundSystemFiles, TheCardIsHeardOnlyWhereItsSoundGoesSomewhere) {
  struct Case {
    TCardChoice Card;
    TAudioChoice Audio;
    std::string Wav;
    bool Heard;
  } cases[] = {
      {TCardChoice::SoundBlaster, TAudioChoice::None, "", false},
      {TCardChoice::AdLib, TAudioChoice::None, "", false},
      {TCardChoice::SoundBlaster, TAudioChoice::Wav, Dir / "heard.wav", true},
      {TCardChoice::AdLib, TAudioChoice::Wav, Dir / "heard.wav", true},
      {TCardChoice::SoundBlaster, TAudioChoice::Wav, Dir / "no-such-dir/x.wav", false},
      {TCardChoice::None, TAudioChoice::Wav, Dir / "heard.wav", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Card) << " " << int(c.Audio) << " " << c.Wav);
    TOptions o = Options(c.Card, c.Audio);
    o.WavPath = c.Wav;
    auto sound = TSoundSystem::Create(o);
    ASSERT_TRUE(sound);
    EXPECT_EQ((*sound)->CardHeard(), c.Heard);
  }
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
    auto sound = TSoundSystem::Create(o);
    ASSERT_TRUE(sound);
    EXPECT_EQ((*sound)->NoSoundReason(), "");
    TFmUnit& unit = (*sound)->FmUnit();
    ASSERT_TRUE(unit.InitFmCard(0x380));
    unit.LoadTimbre(DefaultTimbre.Bytes);
    unit.PlayNote(69, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    unit.PlayNote(69, 0);
    EXPECT_FALSE(std::filesystem::exists(path));   // complete only when closed
  }
  auto wav = ReadWav(path);
  ASSERT_TRUE(wav) << wav.error().Message;
  EXPECT_GE(wav->Samples.size(), std::size_t(48000 * 3 / 10));
  EXPECT_GT(sound::Peak(wav->Samples), 300);
}

// timbrix --audio=wav:mel.ibk mel.ibk once turned the bank into a WAV file at Alt-X, with
// exit status 0 and no word. A WAV output never replaces a bank named on the command line,
// by any path, nor a file that is not a WAV file: no sound, a reason, and Finish fails.
TEST_F(SoundSystemFiles, AWavOutputNeverReplacesABankOnTheCommandLineNorAnotherKindOfFile) {
  const std::string bank = Dir / "mel.ibk";
  std::filesystem::copy_file(TIMBRIX_BANKS_DIR "/freedoom-melodic.ibk", bank);
  std::filesystem::create_symlink("mel.ibk", Dir / "link.ibk");
  { std::ofstream(Dir / "notes.txt") << "my notes"; }
  const auto bytes = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string bankBytes = bytes(bank), notes = bytes(Dir / "notes.txt");
  struct TInDir {
    std::filesystem::path Before = std::filesystem::current_path();
    explicit TInDir(const std::filesystem::path& dir) { std::filesystem::current_path(dir); }
    ~TInDir() { std::filesystem::current_path(Before); }
  };
  std::optional<TInDir> inDir(std::in_place, Dir);
  struct TCase {
    std::string WavPath;
    std::string Reason;
  } cases[] = {
      {bank, "it is a bank named on the command line"},
      {(Dir / "link.ibk").string(), "it is a bank named on the command line"},
      {(Dir / "notes.txt").string(), "it exists and is not a WAV file"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.WavPath);
    TOptions o = Options(TCardChoice::SoundBlaster, TAudioChoice::Wav);
    o.WavPath = c.WavPath;
    o.Files = {"mel.ibk", (Dir / "other.ibk").string()};   // as typed, relative to Dir
    auto sound = TSoundSystem::Create(o);
    ASSERT_TRUE(sound);
    const std::string message = "Cannot write " + c.WavPath + ": " + c.Reason;
    EXPECT_EQ((*sound)->NoSoundReason(), "No sound: " + message);
    EXPECT_TRUE((*sound)->FmUnit().InitFmCard(0x380));   // the card is still there
    const auto finished = (*sound)->Finish();
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().Message, message);
  }
  inDir.reset();
  EXPECT_EQ(bytes(bank), bankBytes);
  EXPECT_EQ(bytes(Dir / "notes.txt"), notes);
  EXPECT_TRUE(std::filesystem::is_symlink(Dir / "link.ibk"));

  // A device is written in place and stays one.
  TOptions o = Options(TCardChoice::SoundBlaster, TAudioChoice::Wav);
  o.WavPath = "/dev/null";
  auto sound = TSoundSystem::Create(o);
  ASSERT_TRUE(sound);
  EXPECT_EQ((*sound)->NoSoundReason(), "");
  EXPECT_TRUE((*sound)->Finish());
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// The file size limit for this process while it lives, with SIGXFSZ ignored as the program
// ignores it.
class TScopedFileSizeLimit {
 public:
  explicit TScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &Old_);
    OldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, Old_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &Old_);
    std::signal(SIGXFSZ, OldSignal_);
  }

 private:
  rlimit Old_{};
  void (*OldSignal_)(int) = SIG_DFL;
};

class TCountingWatcher final : public TOutputWatcher {
 public:
  void OutputFailed() noexcept override { Calls.fetch_add(1); }
  std::atomic<int> Calls{0};
};

// The audio thread once printed "timbrix: Cannot write ...: No space left on device" over
// the screen, and the program ended with status 0 and no WAV. Now the failure waits to be
// asked for, the watcher hears of it once, the card plays on, and Finish reports it.
TEST_F(SoundSystemFiles, AWavOutputThatFailsSaysSoOnceQuietlyAndTheCardPlaysOn) {
  const std::string path = Dir / "long.wav";
  TOptions o = Options(TCardChoice::SoundBlaster, TAudioChoice::Wav);
  o.WavPath = path;
  std::fflush(stderr);
  const int saved = dup(2);
  const int fd = open((Dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, 2);
  close(fd);
  std::string fault;
  Expected<void> finished;
  TCountingWatcher watcher;
  {
    TScopedFileSizeLimit limit(48 * 1024);   // half a second of sound
    auto sound = TSoundSystem::Create(o);
    ASSERT_TRUE(sound);
    (*sound)->Output().Watch(&watcher);
    ASSERT_NE((*sound)->Output().Stream(), nullptr);
    const TSampleStream& stream = *(*sound)->Output().Stream();
    TFmUnit& unit = (*sound)->FmUnit();
    ASSERT_TRUE(unit.InitFmCard(0x380));
    unit.LoadTimbre(DefaultTimbre.Bytes);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (stream.Fault().empty() && std::chrono::steady_clock::now() < until) {
      unit.PlayNote(60, 100);
      unit.PlayNote(60, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    fault = stream.Fault();
    // Rendering goes on, so the card's writes never back up behind the dead file.
    const std::int64_t frames = stream.FramesPulled();
    for (int i = 0; i < 30; ++i) {
      unit.PlayNote(60, 100);
      unit.PlayNote(60, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(stream.FramesPulled(), frames);
    finished = (*sound)->Finish();
    EXPECT_FALSE((*sound)->Finish());   // the same answer again
  }
  dup2(saved, 2);
  close(saved);
  EXPECT_EQ(fault, "Cannot write " + path + ": File too large");
  EXPECT_EQ(watcher.Calls.load(), 1);
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error().Message, fault);
  EXPECT_EQ(std::filesystem::file_size(Dir / "stderr.txt"), 0u);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir), {}), 1);   // stderr.txt alone
}

}  // namespace

namespace {

// The device's settled period, remembered per device; what cannot be read is as if nothing
// were remembered.
TEST(SoundBuffers, ThePeriodIsRememberedPerDevice) {
  testing_support::TTempDir dir;
  const std::string state = dir.File("state/timbrix");
  EXPECT_EQ(RememberedPeriod(state, "alsa:default"), 0);
  ASSERT_TRUE(RememberPeriod(state, "alsa:default", 128));
  ASSERT_TRUE(RememberPeriod(state, "alsa:hw:1", 256));
  ASSERT_TRUE(RememberPeriod(state, "alsa:default", 512));
  EXPECT_EQ(RememberedPeriod(state, "alsa:default"), 512);
  EXPECT_EQ(RememberedPeriod(state, "alsa:hw:1"), 256);
  std::ofstream(state + "/sound-buffers") << "99999 alsa:default\njunk\n32 alsa:hw:1\n";
  EXPECT_EQ(RememberedPeriod(state, "alsa:default"), 0);
  EXPECT_EQ(RememberedPeriod(state, "alsa:hw:1"), 0);
}

// --latency=MS: a buffer of about MS, in two or more periods of a power of two frames.
TEST(SoundBuffers, AFixedLatencyGivesItsPeriodAndBuffer) {
  const struct {
    int Ms, Period;
  } cases[] = {{1, 64}, {3, 64}, {5, 128}, {11, 256}, {40, 1024}, {1000, 4096}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ms);
    const TAudioConfig config = LatencyConfig(c.Ms, 48000);
    EXPECT_EQ(config.FramesPerBuffer, c.Period);
    // PortAudio adds the period being filled to what it is asked for.
    const double buffer = config.LatencySeconds * 48000 + c.Period;
    EXPECT_GE(buffer, 2.0 * c.Period);
    EXPECT_NEAR(buffer, std::max(2.0 * c.Period, c.Ms * 48.0), 1.0);
  }
}

TEST(SoundSystem, JackPlaysWhereAServerAnswersAndAutoPrefersIt) {
  {
    setenv("JACK_DEFAULT_SERVER", ("timbrix-nobody-" + std::to_string(getpid())).c_str(), 1);
    auto sound = TSoundSystem::Create(Options(TCardChoice::SoundBlaster, TAudioChoice::Jack));
    ASSERT_TRUE(sound);
    EXPECT_EQ((*sound)->NoSoundReason().rfind("No sound through JACK: no JACK server answers", 0), 0u)
        << (*sound)->NoSoundReason();
  }
  testing_support::TJackServer server(128);
  if (!server.Running()) GTEST_SKIP() << server.Why();
  for (TAudioChoice audio : {TAudioChoice::Jack, TAudioChoice::Auto}) {
    auto sound = TSoundSystem::Create(Options(TCardChoice::SoundBlaster, audio));
    ASSERT_TRUE(sound);
    EXPECT_EQ((*sound)->NoSoundReason(), "");
    ASSERT_NE((*sound)->Output().Stream(), nullptr);
    EXPECT_EQ((*sound)->Output().Stream()->Description(), "JACK server " + server.Name());
    EXPECT_EQ((*sound)->DevicePeriod(), 128);
  }
}

}  // namespace

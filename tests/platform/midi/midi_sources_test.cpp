// MIDI from other programs: the sources --midi names, on a JACK server of the test's own,
// and the ALSA sequencer as far as a machine without one allows.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/midi/midi_input.h"
#include "support/jack_peer.h"

namespace {

using testing_support::TJackPeer;
using testing_support::TJackServer;
using TMessages = std::vector<TMidiMessage>;

TMessages Collect(TMidiInput& input, std::size_t count) {
  TMessages got;
  for (int i = 0; i < 300 && got.size() < count; ++i) {
    while (const auto t = input.Next()) got.push_back(t->Message);
    if (got.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return got;
}

std::string WaitForEnd(TMidiInput& input) {
  for (int i = 0; i < 300 && input.Ended().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return input.Ended();
}

// An empty directory for the raw devices, and a sequencer device that is there or not.
struct TPlaces {
  TPlaces() {
    Dir = std::filesystem::temp_directory_path() / ("timbrix-midi-sources-" + std::to_string(getpid()));
    std::filesystem::create_directories(Dir);
    Places.RawDevices = Dir.string();
    Places.Sequencer = (Dir / "seq").string();
  }
  ~TPlaces() { std::filesystem::remove_all(Dir); }
  std::filesystem::path Dir;
  TMidiPlaces Places;
};

TEST(MidiSources, AutoWithNothingToFindIsNoInputAndNoError) {
  setenv("JACK_DEFAULT_SERVER", ("timbrix-nobody-" + std::to_string(getpid())).c_str(), 1);
  TPlaces p;
  auto none = TMidiInput::OpenSource("auto", p.Places);
  ASSERT_TRUE(none) << none.error().Message;
  EXPECT_EQ(none->get(), nullptr);
  // A sequencer device that is there but refuses a port (this machine has no sequencer:
  // the library's own device is missing) is passed over the same way.
  std::ofstream(p.Dir / "seq") << "";
  auto refused = TMidiInput::OpenSource("auto", p.Places);
  ASSERT_TRUE(refused) << refused.error().Message;
  EXPECT_EQ(refused->get(), nullptr);
  auto off = TMidiInput::OpenSource("none", p.Places);
  ASSERT_TRUE(off);
  EXPECT_EQ(off->get(), nullptr);
}

TEST(MidiSources, ANamedSourceThatCannotBeHadSaysWhy) {
  setenv("JACK_DEFAULT_SERVER", ("timbrix-nobody-" + std::to_string(getpid())).c_str(), 1);
  const struct {
    const char* Source;
    const char* Why;
  } cases[] = {
      {"jack:vmpk:out", "no JACK server answers"},
      {"alsa:VMPK Output:0", std::filesystem::exists("/dev/snd/seq") ? "no ALSA sequencer port VMPK Output:0"
                                                                      : "cannot open the ALSA sequencer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Source);
    auto input = TMidiInput::OpenSource(c.Source);
    ASSERT_FALSE(input);
    EXPECT_EQ(input.error().Message, c.Why);
  }
}

class JackMidiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Server.Running()) GTEST_SKIP() << Server.Why();
  }
  TJackServer Server;
};

TEST_F(JackMidiTest, AutoOpensThePortTimbrixThatOtherProgramsPlayInto) {
  TPlaces p;
  auto input = TMidiInput::OpenSource("auto", p.Places);
  ASSERT_TRUE(input) << input.error().Message;
  ASSERT_NE(input->get(), nullptr);
  EXPECT_EQ((*input)->Path(), "JACK port Timbrix MIDI:Timbrix");
  TJackPeer peer(Server.Name());
  ASSERT_TRUE(peer.Ok());
  ASSERT_TRUE(peer.Connect(peer.MidiOut(), "Timbrix MIDI:Timbrix"));
  std::atomic<int> wakes{0};
  (*input)->SetWake([&] { ++wakes; });
  // Running status across two sends: the parser sees one byte stream, as from a device.
  peer.Send({0x90, 60, 100});
  peer.Send({0x80, 60, 0, 0xC0, 5});
  EXPECT_EQ(Collect(**input, 3), (TMessages{{0x90, 60, 100}, {0x80, 60, 0}, {0xC0, 5, 0}}));
  EXPECT_GE(wakes.load(), 1);
  // Programs that come and go do not end the input; the server stopping does, once.
  peer.Close();
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * TMidiFeed::CheckEveryMs));
  EXPECT_EQ((*input)->Ended(), "");
  Server.Stop();
  EXPECT_EQ(WaitForEnd(**input), "the JACK server stopped");
}

// A server that takes the request and never answers (stopped): a named port is an error
// that says so, after the deadline; auto then passes JACK over at once, the library stuck,
// and says why for the status line. In a process of its own, which ends with the call left
// behind in it, as the program does: a server stops at once only without such a client.
TEST_F(JackMidiTest, AServerThatDoesNotAnswerIsASourceThatCannotBeHad) {
  Server.Pause();
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    std::string said;
    auto named = TMidiInput::OpenSource("jack:vmpk:midi_out");
    said += named ? "opened" : std::to_string(named.error().Code == ETIMEDOUT) + " " + named.error().Message;
    TPlaces p;
    std::string notice;
    auto automatic = TMidiInput::OpenSource("auto", p.Places, &notice);
    said += automatic ? (automatic->get() == nullptr ? std::string("|none|") : "|input|") : "|error|";
    said += notice;
    [[maybe_unused]] auto n = write(report[1], said.data(), said.size());
    _exit(0);
  }
  close(report[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) said.append(buffer, std::size_t(n));
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(said, "1 the JACK server does not answer|none|JACK server does not answer: no MIDI input from JACK");
}

TEST_F(JackMidiTest, ANamedPortIsConnectedAndItsGoingEndsTheInput) {
  auto peer = std::make_unique<TJackPeer>(Server.Name(), "vmpk");
  ASSERT_TRUE(peer->Ok());
  auto input = TMidiInput::OpenSource("jack:vmpk:midi_out");
  ASSERT_TRUE(input) << input.error().Message;
  ASSERT_NE(input->get(), nullptr);
  EXPECT_NE(peer->Connections("vmpk:midi_out"), std::vector<std::string>{}) << "not connected";
  peer->Send({0x91, 64, 90});
  EXPECT_EQ(Collect(**input, 1), (TMessages{{0x91, 64, 90}}));
  peer.reset();
  EXPECT_EQ(WaitForEnd(**input), "the MIDI source vmpk:midi_out went away");
  auto missing = TMidiInput::OpenSource("jack:vmpk:midi_out");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message, "no JACK MIDI port vmpk:midi_out to connect to");
}

}  // namespace

// The program in a studio, as a user meets it: a JACK server of the test's own (jackd2's
// dummy backend), the program started on a terminal with its defaults, a client of the
// test's own that plays notes into the port "Timbrix" as a virtual keyboard would and
// records what the program sends to its playback ports; then the server stops under it.
// And a JACK that does not answer at all, which holds nothing up.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "e2e/support/scratch_dir.h"
#include "e2e/support/vterm_session.h"
#include "support/jack_peer.h"

namespace {

namespace fs = std::filesystem;
using testing_support::NoteFrequency;
using testing_support::TJackPeer;
using testing_support::TJackServer;
using testing_support::ToneFrequency;

// An IBK bank whose timbres are a bare sine that starts and stops at once.
void WriteSineBank(const fs::path& path) {
  std::vector<std::uint8_t> bank(3204, 0);
  std::memcpy(bank.data(), "IBK\x1a", 4);
  const std::uint8_t sine[16] = {0x21, 0x21, 0x3F, 0x00, 0xF0, 0xF0, 0x0F, 0x0F, 0, 0, 0x00};
  for (int t = 0; t < 128; ++t) std::memcpy(&bank[4 + 16 * std::size_t(t)], sine, sizeof sine);
  std::memcpy(&bank[4 + 16 * 128], "sine", 4);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bank.data()), std::streamsize(bank.size()));
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(JackEndToEnd, NotesFromAJackClientAreHeardAtTheirPitchesAndAStoppedServerIsToldOnce) {
  TJackServer server;
  if (!server.Running()) GTEST_SKIP() << server.Why();
  TScratch scratch;
  WriteSineBank(scratch.Dir / "sine.ibk");
  TVtermSession::TConfig c;
  c.Argv = {TIMBRIX_BINARY, (scratch.Dir / "sine.ibk").string()};   // --audio=auto, --midi=auto
  c.WorkingDirectory = scratch.Dir.string();
  c.Env = scratch.Env();
  c.Env.push_back(server.Env());
  c.Env.push_back("ALSA_CONFIG_PATH=/dev/null");   // the ALSA device is not what plays here
  std::string error;
  auto s = TVtermSession::Start(c, &error);
  ASSERT_TRUE(s) << error;
  ASSERT_TRUE(s->WaitForText("Timbrix Version", 15000)) << s->Screen().Text();
  s->SendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(s->WaitForText("sine", 10000)) << s->Screen().Text();

  TJackPeer peer(server.Name(), "vkeybd");
  ASSERT_TRUE(peer.Ok());
  ASSERT_TRUE(peer.WaitForPort("Timbrix:out_left"));
  ASSERT_TRUE(peer.WaitForPort("Timbrix MIDI:Timbrix"));
  EXPECT_EQ(peer.Connections("Timbrix:out_left"), std::vector<std::string>{"system:playback_1"});
  EXPECT_EQ(peer.Connections("Timbrix:out_right"), std::vector<std::string>{"system:playback_2"});
  ASSERT_TRUE(peer.Connect(peer.MidiOut(), "Timbrix MIDI:Timbrix"));
  ASSERT_TRUE(peer.Connect("Timbrix:out_left", peer.In()));

  const int rate = peer.Rate();
  struct TNote {
    int Note;
    std::size_t From = 0;
  };
  std::vector<TNote> notes = {{57}, {64}, {72}};
  for (TNote& n : notes) {
    n.From = peer.Frames();
    peer.Send({0x90, std::uint8_t(n.Note), 100});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    peer.Send({0x80, std::uint8_t(n.Note), 0});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  const std::vector<float> heard = peer.Recorded();
  for (const TNote& n : notes) {
    SCOPED_TRACE("note " + std::to_string(n.Note));
    // From 50 ms after the note-on to 250 ms: the note's steady middle.
    const std::size_t from = n.From + std::size_t(rate) / 20, to = n.From + std::size_t(rate) / 4;
    ASSERT_LT(to, heard.size());
    const std::vector<float> part(heard.begin() + std::ptrdiff_t(from), heard.begin() + std::ptrdiff_t(to));
    const double f = ToneFrequency(part, rate);
    EXPECT_NEAR(f, NoteFrequency(n.Note), NoteFrequency(n.Note) * 0.02);
  }
  // Between the notes: silence (each note-off was heard as one).
  const std::size_t gap = notes[1].From - std::size_t(rate) / 20;
  EXPECT_LT(std::fabs(heard[gap]), 1e-3);

  peer.Close();
  server.Stop();
  // One box, for the sound and the MIDI input alike (the box may wrap its line).
  ASSERT_TRUE(s->WaitForText("the JACK server", 10000)) << s->Screen().Text();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  s->WaitForQuiet(100, 5000);
  EXPECT_EQ(Count(s->Screen().Text(), "the JACK server"), 1) << s->Screen().Text();
  EXPECT_NE(s->Screen().Text().find("stopped:"), std::string::npos) << s->Screen().Text();
  s->SendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(s->WaitFor([&] { return s->Screen().Text().find("JACK server") == std::string::npos; }, 5000))
      << s->Screen().Text();
  // No second box comes; the program runs on.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  s->WaitForQuiet(100, 2000);
  EXPECT_EQ(s->Screen().Text().find("JACK server"), std::string::npos) << s->Screen().Text();
  s->SendChar('x', VTERM_MOD_ALT);
  const auto status = s->WaitExit();
  ASSERT_TRUE(status) << s->Screen().Text();
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// What an ALSA device of the test's plays, as it comes through a pipe: the null device behind
// it plays as fast as it is fed, so nothing is kept but the loudest sample and the count.
class TPipeListener {
 public:
  explicit TPipeListener(const fs::path& pipe) {
    if (mkfifo(pipe.c_str(), 0600) != 0) return;
    Fd_ = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    Thread_ = std::thread([this] { Listen(); });
  }
  ~TPipeListener() {
    Stop_ = true;
    if (Thread_.joinable()) Thread_.join();
    if (Fd_ >= 0) close(Fd_);
  }
  int Peak() const { return Peak_.load(); }
  std::size_t Bytes() const { return Bytes_.load(); }

 private:
  void Listen() {
    constexpr std::size_t Header = 44;   // the WAV header the plugin writes first
    char buffer[65536];
    std::size_t at = 0;
    unsigned char low = 0;
    while (!Stop_) {
      const ssize_t n = read(Fd_, buffer, sizeof buffer);
      if (n <= 0) {   // no writer yet or any more, or nothing just now
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      for (ssize_t i = 0; i < n; ++i, ++at) {
        if (at < Header) continue;
        if ((at - Header) % 2 == 0) {
          low = static_cast<unsigned char>(buffer[i]);
          continue;
        }
        const auto sample = static_cast<std::int16_t>(low | (static_cast<unsigned char>(buffer[i]) << 8));
        if (std::abs(int(sample)) > Peak_.load()) Peak_.store(std::abs(int(sample)));
      }
      Bytes_.store(at);
    }
  }

  int Fd_ = -1;
  std::thread Thread_;
  std::atomic<bool> Stop_{false};
  std::atomic<int> Peak_{0};
  std::atomic<std::size_t> Bytes_{0};
};

// A JACK that takes every request and answers none: a server stopped in the middle of its
// work (SIGSTOP, here), on which the JACK library waits for ever in every client it opens; or
// the library's metadata store left empty by a server that stopped while another made it,
// on which it waits a quarter of a minute (in a /dev/shm of the program's own, where the
// system lets a test have one). The program started as a user starts it, with
// --audio=auto --midi=auto, draws its first frame at once and its About box once the sound
// device gave up on JACK, says once in the status line that JACK does not answer and plays
// through ALSA (into a pipe here), answers keys and ends at once; with --audio=jack it says
// why there is no sound, once.
struct TStuckCase {
  const char* What;
  std::vector<std::string> Argv;
  const char* Said;   // in the status line, or in a box with --audio=jack
};

void ExpectNothingHeldUp(const TStuckCase& c, const std::string& serverEnv) {
  SCOPED_TRACE(c.What);
  TScratch scratch;
  const fs::path captured = scratch.Dir / "played";
  TPipeListener played(captured);
  std::ofstream(scratch.Dir / "asound.conf")
      << "pcm.!default { type plug slave { pcm \"capture\" format S16_LE } }\n"
         "pcm.capture { type file slave.pcm \"nullsink\" file \"" << captured.string() << "\" format \"wav\" }\n"
         "pcm.nullsink { type null }\n";
  TVtermSession::TConfig config;
  config.Argv = c.Argv;
  config.WorkingDirectory = scratch.Dir.string();
  config.Env = scratch.Env();
  config.Env.push_back(serverEnv);
  config.Env.push_back("ALSA_CONFIG_PATH=" + (scratch.Dir / "asound.conf").string());
  std::string error;
  const auto started = std::chrono::steady_clock::now();
  auto s = TVtermSession::Start(config, &error);
  ASSERT_TRUE(s) << error;
  const auto since = [&](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
  };
  // The first frame waits for nothing; the About box waits for the sound device, which
  // waits the deadline (2 s) on JACK, and for the fanfare (1.2 s) where it is heard.
  ASSERT_TRUE(s->WaitForText("Config", 8000)) << s->Screen().Text();
  std::cout << c.What << ": first frame after " << since(started) << " ms\n";
  EXPECT_EQ(s->Screen().Text().find("Timbrix Version"), std::string::npos) << s->Screen().Text();
  ASSERT_TRUE(s->WaitForText("Timbrix Version", 8000)) << s->Screen().Text();
  std::cout << c.What << ": About box after " << since(started) << " ms\n";
  const bool jackAsked = c.Argv.size() > 1 && c.Argv[1] == "--audio=jack";
  if (!jackAsked) {
    ASSERT_TRUE(s->WaitFor([&] { return s->Screen().RowText(24).find(c.Said) != std::string::npos; }, 5000))
        << s->Screen().Text();
  }
  s->SendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(s->WaitFor([&] { return s->Screen().Text().find("Timbrix Version") == std::string::npos; }, 5000))
      << s->Screen().Text();
  if (jackAsked) {
    ASSERT_TRUE(s->WaitForText("No sound through JACK:", 5000)) << s->Screen().Text();
    s->WaitForQuiet(100, 3000);
    EXPECT_EQ(Count(s->Screen().Text(), c.Said), 1) << s->Screen().Text();
    s->SendKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(s->WaitFor([&] { return s->Screen().Text().find("No sound") == std::string::npos; }, 5000))
        << s->Screen().Text();
  }
  // The program answers keys: the File menu drops and goes.
  s->SendChar('f', VTERM_MOD_ALT);
  ASSERT_TRUE(s->WaitForText("Change Dir...", 5000)) << s->Screen().Text();
  s->SendKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(s->WaitFor([&] { return s->Screen().Text().find("Change Dir...") == std::string::npos; }, 5000))
      << s->Screen().Text();
  EXPECT_EQ(Count(s->Screen().Text(), "does not answer"), jackAsked ? 0 : 1) << s->Screen().Text();
  // And ends at once, the calls that never came back left behind.
  const auto quit = std::chrono::steady_clock::now();
  s->SendChar('x', VTERM_MOD_ALT);
  const auto status = s->WaitExit(3000);
  ASSERT_TRUE(status) << "no exit within 3 s of Alt-X\n" << s->Screen().Text();
  std::cout << c.What << ": gone " << since(quit) << " ms after Alt-X\n";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  // Through ALSA the fanfare was heard; with --audio=jack nothing was.
  if (jackAsked) EXPECT_EQ(played.Bytes(), 0u);
  else EXPECT_GT(played.Peak(), 1000) << played.Bytes() << " bytes played";
}

TEST(JackEndToEnd, AStoppedJackServerHoldsNothingUp) {
  TJackServer server;
  if (!server.Running()) GTEST_SKIP() << server.Why();
  server.Pause();
  const TStuckCase cases[] = {
      // A buffer that does not grow on a loaded machine, whose notice would take the line.
      {"the defaults", {TIMBRIX_BINARY, "--latency=200"}, "JACK server does not answer: sound through ALSA"},
      {"--audio=jack", {TIMBRIX_BINARY, "--audio=jack", "--midi=none"}, "does not answer"},   // the box wraps
  };
  for (const TStuckCase& c : cases) ASSERT_NO_FATAL_FAILURE(ExpectNothingHeldUp(c, server.Env()));
}

// No server is needed: the library waits on the store before it looks for one.
TEST(JackEndToEnd, AnEmptyMetadataStoreHoldsNothingUp) {
  if (std::system("unshare -r -m true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no /dev/shm of the test's own here (unshare -r -m)";
  const std::string emptyStore =
      "mount -t tmpfs tmpfs /dev/shm && mkdir /dev/shm/jack_db-0 && : >/dev/shm/jack_db-0/__db.001 && "
      "exec \"$0\" \"$@\"";
  ExpectNothingHeldUp({"the defaults",
                       {"/usr/bin/unshare", "-r", "-m", "/bin/sh", "-c", emptyStore, TIMBRIX_BINARY, "--latency=200"},
                       "JACK server does not answer: sound through ALSA"},
                      "JACK_DEFAULT_SERVER=timbrix-nobody");
}

}  // namespace

// A MIDI flood in a real terminal (tmux): 100,000 messages a second into the named pipe
// given with --midi, as from a misbehaving device. The program says once that it drops
// notes, keys act at once, the latest notes are heard, its memory stays flat, and SIGTERM
// ends it promptly, the flood still going.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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
#include "support/optional_tools.h"

namespace {

using testing_support::WavSamples;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int Rate = 48000;

// The resident memory of a process, in KB; -1 when it cannot be read.
long ResidentKb(long pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Writes note on/off pairs into the pipe at 100,000 messages a second, in 10 ms slices,
// until stopped or the reader goes away.
class TFlood {
 public:
  explicit TFlood(const fs::path& pipe) : Thread_([this, pipe] { Run(pipe); }) {}
  ~TFlood() {
    Stop_ = true;
    Thread_.join();
  }
  long Messages() const { return Messages_; }

 private:
  void Run(const fs::path& pipe) {
    const int fd = open(pipe.c_str(), O_WRONLY);
    if (fd < 0) return;
    std::vector<unsigned char> slice;
    for (int i = 0; i < 500; ++i) {   // 1,000 messages
      const auto key = static_cast<unsigned char>(36 + i % 48);
      slice.insert(slice.end(), {0x90, key, 100, 0x80, key, 0});
    }
    auto next = Clock::now();
    while (!Stop_) {
      if (write(fd, slice.data(), slice.size()) != ssize_t(slice.size())) break;   // the reader has gone
      Messages_ += 1000;
      next += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(next);
    }
    close(fd);
  }

  std::atomic<bool> Stop_{false};
  std::atomic<long> Messages_{0};
  std::thread Thread_;
};

TEST(MidiFloodEndToEnd, KeysActMemoryStaysFlatAndSigtermEndsTheProgramPromptly) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  // A write into the pipe after the program has gone must fail, not end the test.
  struct TIgnorePipe {
    void (*Old)(int) = signal(SIGPIPE, SIG_IGN);
    ~TIgnorePipe() { signal(SIGPIPE, Old); }
  } ignorePipe;
  TScratch scratch;
  const fs::path pipe = scratch.Dir / "midi", wav = scratch.Dir / "session.wav";
  fs::copy_file(fs::path(TIMBRIX_BANKS_DIR) / "freedoom-melodic.ibk", scratch.Dir / "bank.ibk");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  auto t = StartEditorInTmux(scratch, TIMBRIX_BINARY, {"--midi=" + pipe.string(), "bank.ibk"}, 80, 25,
                             "--audio=wav:" + wav.string());
  ASSERT_TRUE(t);
  AnswerStartupBoxes(*t);
  ASSERT_TRUE(t->WaitForText("0 Acoustic")) << t->Capture();
  const auto pid = t->PanePid();
  ASSERT_TRUE(pid);

  TFlood flood(pipe);
  ASSERT_TRUE(t->WaitForText("MIDI came too fast", 5000)) << t->Capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long memoryBefore = ResidentKb(*pid);
  // Enter closes the box, Enter again opens the editor on the focused timbre, Esc closes it.
  t->SendKeys({"Enter"});
  EXPECT_TRUE(t->WaitFor([](const std::string& s) { return s.find("MIDI came too fast") == std::string::npos; }, 2000))
      << t->Capture();
  t->SendKeys({"Enter"});
  EXPECT_TRUE(t->WaitForText("EDIT TIMBRE", 2000)) << t->Capture();
  t->SendKeys({"Escape"});
  EXPECT_TRUE(t->WaitFor([](const std::string& s) { return s.find("EDIT TIMBRE") == std::string::npos; }, 2000))
      << t->Capture();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long memoryAfter = ResidentKb(*pid);
  EXPECT_GT(memoryBefore, 0);
  // Unbounded, the queue grew by megabytes a second at this rate.
  EXPECT_LT(memoryAfter - memoryBefore, 1024) << memoryBefore << " KB, then " << memoryAfter << " KB";
  EXPECT_GT(flood.Messages(), 200'000) << "the program kept reading the pipe";

  const auto signalledAt = Clock::now();
  ASSERT_EQ(kill(pid_t(*pid), SIGTERM), 0);
  EXPECT_EQ(t->WaitExit(5000), 128 + SIGTERM) << t->Capture();
  EXPECT_LT(Clock::now() - signalledAt, std::chrono::seconds(5));

  // The latest notes were heard through the flood: the WAV's last two seconds, which came
  // well after the fanfare, sound in (nearly) every tenth of a second.
  const auto samples = WavSamples(wav);
  constexpr std::size_t Window = Rate / 10;
  ASSERT_GT(samples.size(), 20 * Window);
  int loud = 0;
  for (std::size_t w = samples.size() / Window - 20; w < samples.size() / Window; ++w) {
    int peak = 0;
    for (std::size_t i = w * Window; i < (w + 1) * Window; ++i) peak = std::max(peak, std::abs(int(samples[i])));
    loud += peak > 1000;
  }
  EXPECT_GE(loud, 15);
}

}  // namespace

// bench_song_live: the CPU the program takes while a song plays in real time, against the
// core's own cost for the same stretch of sound. Goal: the program costs the core's share
// plus less than 1% of a core.
//
// The program runs on a pty with Freedoom's banks and D_MESSAG (two minutes, 156 tempo
// changes), its drums from the drum bank, on the sound device: a card's DAC as bench_latency
// plays on (the paced DAC plugin, through an ALSA configuration of our own). Once the song
// plays, the program's CPU (every thread: the loop that plays the song and draws the screen,
// the device's thread that renders the core) is read from /proc over the seconds that follow,
// leaving out the paced DAC's own thread, which plays the card's buffer as a card's DMA would
// and costs a real card nothing. The reference is the core alone fed the same song's register
// writes (as bench_song_render feeds it) for the whole song, as a share of a core in real time:
// what is left is what the player, the screen and the sound path add. Three rounds, best of
// each: the machines are shared and noisy.
//
// Usage: bench_song_live [--seconds=N] (default 20) [--latency=MS] (given to the program; by
// default it starts at its smallest buffer).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bank/bank.h"
#include "chip/opl2_core.h"
#include "play/song_file.h"
#include "tools/song_render.h"
#include "paced_device.h"
#include "pty_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int Rate = 48000;

// User and system CPU so far, in seconds, of the thread whose stat file is `stat`; its name
// in `name`.
double ThreadCpu(const fs::path& stat, std::string& name) {
  std::ifstream in(stat);
  std::string line;
  std::getline(in, line);
  const std::size_t open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return 0;
  name = line.substr(open + 1, close - open - 1);
  // The command name may hold blanks: the fields count from after its closing bracket.
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The CPU of process `pid` so far (every thread but the paced DAC's player).
double ProgramCpu(pid_t pid) {
  double sum = 0;
  std::error_code e;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", e)) {
    std::string name;
    const double cpu = ThreadCpu(task.path() / "stat", name);
    if (name != "paced dac") sum += cpu;
  }
  return sum;
}

struct TRecordingSink final : TRegisterSink {
  std::vector<TRegisterWrite> Writes;
  void Write(const TRegisterWrite& w) override { Writes.push_back(w); }
};

// The core alone fed D_MESSAG's writes through the Freedoom banks, each at its sample, for
// the whole song: its CPU as a share of real time (0 when the song cannot be read).
double CoreShare() {
  auto song = ReadSong(TIMBRIX_BANKS_DIR "/d_messag.mid");
  auto melodic = ReadBankImage(TIMBRIX_BANKS_DIR "/freedoom-melodic.ibk");
  auto drums = ReadBankImage(TIMBRIX_BANKS_DIR "/freedoom-drums.ibk");
  auto core = MakeOpl2Core("nuked", Rate);
  if (!song || !melodic || !drums || !core) return 0;
  TBankInstruments instruments(&*melodic, &*drums);
  TRecordingSink tap;
  std::int64_t samples = 0;
  TSongRenderHooks record;
  record.Tap = &tap;
  record.Block = [&](std::span<const std::int16_t> s) -> Expected<void> {
    samples += std::int64_t(s.size());
    return {};
  };
  if (!RenderSong(*song, instruments, **core, record)) return 0;
  double best = 1e9;
  for (int round = 0; round < 3; ++round) {
    (*core)->Reset();
    std::vector<std::int16_t> block(4096);
    std::int64_t at = 0;
    const auto generate = [&](std::int64_t until) {
      while (at < until) {
        const std::size_t n = std::size_t(std::min<std::int64_t>(until - at, std::int64_t(block.size())));
        (*core)->Generate(std::span(block).first(n));
        at += std::int64_t(n);
      }
    };
    const auto start = std::chrono::steady_clock::now();
    for (const TRegisterWrite& w : tap.Writes) {
      generate(std::min(samples, w.TimeMicros * Rate / 1'000'000));
      (*core)->Write(w.Reg, w.Value);
    }
    generate(samples);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return 100 * best / (double(samples) / Rate);
}

// The program's CPU over `seconds` of the song (which lasts longer), or -1 when the song
// did not start.
double ProgramWhileSongPlays(const fs::path& dir, const TPacedDevice& dac, double seconds,
                             const std::string& latency) {
  std::vector<std::string> argv = {TIMBRIX_BINARY, "--audio=alsa", (dir / "freedoom-melodic.ibk").string(),
                                   (dir / "freedoom-drums.ibk").string()};
  if (!latency.empty()) argv.insert(argv.begin() + 1, "--latency=" + latency);
  std::vector<std::string> env = {"HOME=" + dir.string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                  "XDG_STATE_HOME=" + (dir / "state").string(), "TERM=xterm-256color"};
  for (const std::string& e : dac.Env()) env.push_back(e);
  TPtyRun p(argv, env);
  if (!p.WaitForText("Timbrix Version", 20000)) return -1;
  p.SendAndSettle("\r", 300);   // the About box
  p.SendAndSettle("\x1bs", 100);   // Song > Open Song...
  p.SendAndSettle("o", 200);
  p.SendAndSettle((dir / "d_messag.mid").string() + "\r", 300);
  p.SendAndSettle("\x1bs", 100);   // Song > Percussion...: the drum bank, in front
  p.SendAndSettle("e", 200);
  p.SendAndSettle("\x1b[B\x1b[B\x1b[B\r", 200);
  const std::size_t played = p.Bytes();
  p.SendAndSettle("\x1b[20~", 200);   // F9
  // The status line names F9 Pause now (the menu's Play/Pause was drawn before).
  p.Resize();
  if (!p.WaitForText("Pause", 5000, played)) return -1;
  std::this_thread::sleep_for(std::chrono::seconds(1));   // the device has settled
  const double cpu0 = ProgramCpu(p.Pid());
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double cpu = ProgramCpu(p.Pid()) - cpu0;
  p.Send("\x1b[20~");
  p.SendAndSettle("\x1bx", 200);
  p.Wait();
  return cpu;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 20;
  std::string latency;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--seconds=", 0) == 0) seconds = std::clamp(std::atof(a.c_str() + 10), 2.0, 110.0);
    if (a.rfind("--latency=", 0) == 0) latency = a.substr(10);
  }
  const fs::path dir = fs::temp_directory_path() / ("timbrix-bench-song-live-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "config");
  for (const char* file : {"freedoom-melodic.ibk", "freedoom-drums.ibk", "d_messag.mid"})
    fs::copy_file(fs::path(TIMBRIX_BANKS_DIR) / file, dir / file);
  // The device's reader takes every frame the DAC plays, as a card's would go.
  const TPacedDevice dac(dir);
  if (!dac.Ok()) {
    std::perror("bench_song_live: the device's pipe");
    return 1;
  }
  const double coreShare = CoreShare();
  double program = 1e9;
  for (int round = 0; round < 3; ++round) {
    const double p = ProgramWhileSongPlays(dir, dac, seconds, latency);
    if (p < 0) {
      std::printf("bench_song_live: the song did not play (round %d)\n", round + 1);
      continue;
    }
    program = std::min(program, p);
  }
  fs::remove_all(dir);
  if (program > 1e8) return 1;
  const double programShare = 100 * program / seconds;
  std::printf("nuked alone fed d_messag.mid's writes: %.2f%% of a core in real time\n", coreShare);
  std::printf("the program playing d_messag.mid for %.0f s (the DAC's own thread left out): %.3f s CPU = %.2f%% of "
              "a core\n",
              seconds, program, programShare);
  std::printf("the program beyond the core: %.2f%% of a core (goal < 1%%: %s)\n", programShare - coreShare,
              programShare - coreShare < 1 ? "met" : "NOT MET");
  return 0;
}

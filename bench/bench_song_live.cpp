// bench_song_live: the CPU the program takes while a song plays in real time, against the
// core's own cost for the same stretch of sound. Goal: the program costs the core's share
// plus less than 1% of a core.
//
// The program runs on a pty with Freedoom's banks and D_MESSAG (two minutes, 156 tempo
// changes), its drums from the drum bank, on the sound device: a card's DAC as bench_latency
// plays on (the paced DAC plugin, through an ALSA configuration of our own). Once the song
// plays, the program's CPU (every thread: the loop that plays the song and draws the screen,
// the device's thread that renders the core) is read from /proc over the seconds that follow.
// The reference is the core alone generating as many seconds of sound, as the song keeps it
// running: what is left is what the song, the screen and the sound path add. Three rounds,
// interleaved, best of each: the machines are shared and noisy.
//
// Usage: bench_song_live [--seconds=N] (default 20).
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

#include "chip/opl2_core.h"
#include "paced_device.h"
#include "pty_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int Rate = 48000;

// User and system CPU of process `pid` so far, in seconds (every thread).
double ProcessCpu(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  // The command name may hold blanks: the fields count from after its closing bracket.
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double CoreAlone(double seconds) {
  auto core = MakeOpl2Core("nuked", Rate);
  if (!core) return 0;
  std::vector<std::int16_t> s(std::size_t(Rate * seconds));
  const auto start = std::chrono::steady_clock::now();
  (*core)->Generate(s);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The program's CPU over `seconds` of the song (which lasts longer), or -1 when the song
// did not start.
double ProgramWhileSongPlays(const fs::path& dir, const TPacedDevice& dac, double seconds) {
  const std::vector<std::string> argv = {TIMBRIX_BINARY, "--audio=alsa", (dir / "freedoom-melodic.ibk").string(),
                                         (dir / "freedoom-drums.ibk").string()};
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
  p.SendAndSettle("\x1b[20~", 200);   // F9
  // Drawn anew in full, the status line names F9 Pause (its changes alone need not).
  p.Resize();
  if (!p.WaitForText(" Pause", 5000)) return -1;
  std::this_thread::sleep_for(std::chrono::seconds(1));   // the device has settled
  const double cpu0 = ProcessCpu(p.Pid());
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double cpu = ProcessCpu(p.Pid()) - cpu0;
  p.Send("\x1b[20~");
  p.SendAndSettle("\x1bx", 200);
  p.Wait();
  return cpu;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 20;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--seconds=", 0) == 0) seconds = std::clamp(std::atof(a.c_str() + 10), 2.0, 110.0);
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
  double core = 1e9, program = 1e9;
  for (int round = 0; round < 3; ++round) {
    core = std::min(core, CoreAlone(seconds));
    const double p = ProgramWhileSongPlays(dir, dac, seconds);
    if (p < 0) {
      std::printf("bench_song_live: the song did not play (round %d)\n", round + 1);
      continue;
    }
    program = std::min(program, p);
  }
  fs::remove_all(dir);
  if (program > 1e8) return 1;
  const double coreShare = 100 * core / seconds, programShare = 100 * program / seconds;
  std::printf("nuked alone, %.0f s of sound: %.3f s CPU = %.2f%% of a core\n", seconds, core, coreShare);
  std::printf("the program playing d_messag.mid for %.0f s: %.3f s CPU = %.2f%% of a core\n", seconds, program,
              programShare);
  std::printf("the program beyond the core: %.2f%% of a core (goal < 1%%: %s)\n", programShare - coreShare,
              programShare - coreShare < 1 ? "met" : "NOT MET");
  return 0;
}

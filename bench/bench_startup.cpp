// bench_startup: the program as a terminal meets it, on a pty that answers as xterm does:
//
//  - start-up: from exec to the About box on the screen, with the emulated card and with
//    --card=none, each the median of several runs, and the ratio of the two; with the
//    program's CPU time for the whole short run (start, About box, Alt-X). With
//    --audio=none nothing hears the card's fanfare, so the program does not wait for it; a
//    build that still does (1.2 s of chords before the box) has that time taken off;
//    and with the sound device (a card's DAC, the paced DAC plugin that bench_latency plays
//    on) against --audio=none (goal <= 1.3);
//  - bytes: what the terminal receives up to the About box (the desktop and the box, in the
//    first frame with --card=none), and a full redraw (after SIGWINCH) of a bank window and
//    of the busiest screen, the EDIT TIMBRE dialog over it; and the same redraws for a
//    terminal that does not answer the query (no REP), for the same screens without REP;
//
//  - after the fanfare: the share of a core that the program takes in the 4 s after the About
//    box comes up, with the sound going to a real-time WAV file (rendered as a device would);
//  - the tools: `timbrix --version` and `timbrix dump BANK` as processes (no terminal), the
//    wall time, CPU time and page faults of a run, medians.
//
// Usage: bench_startup [--before=BINARY]. With a second binary (a build of older code,
// say), the same figures for it, measured in the same run, come first; the last lines are
// this build's.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "pty_run.h"
#include "quiet_run.h"

namespace {

constexpr int Runs = 15;
constexpr double FanfareMs = 1200;   // three chords of 400 ms, before the About box, where heard

struct TStartup {
  double Ms = 0;        // median exec -> About box
  double CpuMs = 0;     // median CPU of the whole run
  std::size_t Bytes = 0;   // up to the About box, last run
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::vector<std::string> Env(const std::filesystem::path& dir) {
  return {"HOME=" + dir.string(), "XDG_CONFIG_HOME=" + (dir / "config").string(), "TERM=xterm-256color"};
}

TStartup Startup(const std::string& binary, const std::string& card, const std::filesystem::path& dir,
                 const std::string& audio = "none") {
  std::vector<double> ms, cpu;
  TStartup s;
  std::vector<std::string> env = Env(dir);
  env.push_back("ALSA_CONFIG_PATH=" + (dir / "asound.conf").string());
  env.push_back("JACK_NO_START_SERVER=1");
  for (int run = 0; run < Runs; ++run) {
    TPtyRun p({binary, "--audio=" + audio, "--card=" + card}, env);
    const auto about = p.WaitForText("Timbrix Version", 15000);
    if (!about) {
      std::fprintf(stderr, "bench_startup: %s --card=%s showed no About box\n", binary.c_str(), card.c_str());
      std::exit(1);
    }
    ms.push_back(double(*about - p.StartMicros()) / 1000.0);
    p.WaitQuiet(100);
    s.Bytes = p.Bytes();
    p.SendAndSettle("\r", 30);                     // the About box
    if (card == "none") p.SendAndSettle("\r", 30);   // "... Not Found ..."
    p.Send("\x1bx");   // Alt-X
    const auto end = p.Wait();
    cpu.push_back(end.CpuSeconds * 1000);
  }
  s.Ms = Median(ms);
  s.CpuMs = Median(cpu);
  return s;
}

// A full redraw (after SIGWINCH) of a bank window, and of the EDIT TIMBRE dialog over it:
// the best of five each.
struct TRedraws {
  std::size_t Window = 0, Editor = 0;
};

std::size_t Redraw(TPtyRun& p) {
  std::size_t best = SIZE_MAX;
  for (int i = 0; i < 5; ++i) {
    const std::size_t before = p.Bytes();
    p.Resize();
    while (p.Bytes() == before) std::this_thread::sleep_for(std::chrono::microseconds(200));
    p.WaitQuiet(100);
    best = std::min(best, p.Bytes() - before);
  }
  return best;
}

// `answer`: the terminal answers the device attributes query as xterm does; otherwise it
// says nothing, as a terminal without REP may.
TRedraws BusyRedraws(const std::string& binary, const std::filesystem::path& dir, bool answer = true) {
  TPtyRun p({binary, "--audio=none", "--card=none", TIMBRIX_BANKS_DIR "/freedoom-melodic.ibk"}, Env(dir), answer);
  TRedraws r;
  if (!p.WaitForText("Timbrix Version", 15000)) return r;
  p.WaitQuiet(100);
  p.SendAndSettle("\r");   // the About box
  p.SendAndSettle("\r");   // the warning: no card
  r.Window = Redraw(p);
  if (p.SendAndSettle("\r", 200) < 500) return r;   // Enter on timbre 0: EDIT TIMBRE
  r.Editor = Redraw(p);
  p.SendAndSettle("\x1b");
  p.Send("\x1bx");
  p.Wait();
  return r;
}

// The CPU seconds the process has used so far, from /proc.
double ProcessCpu(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The share of a core used in the 4 s after the About box, with the emulated card playing
// into a real-time WAV file.
double AfterFanfare(const std::string& binary, const std::filesystem::path& dir) {
  TPtyRun p({binary, "--audio=wav:" + (dir / "after.wav").string()}, Env(dir));
  if (!p.WaitForText("Timbrix Version", 15000)) return -1;
  const double cpu = ProcessCpu(p.Pid());
  std::this_thread::sleep_for(std::chrono::seconds(4));
  const double used = ProcessCpu(p.Pid()) - cpu;
  p.SendAndSettle("\r");
  p.Send("\x1bx");
  p.Wait();
  return used / 4;
}

struct TToolRun {
  double WallMs = 0, CpuMs = 0;
  long Faults = 0;
};

// A tool run `Runs * 3` times with its output to /dev/null: medians.
TToolRun Tool(const std::vector<std::string>& args) {
  std::vector<double> wall, cpu, faults;
  for (int run = 0; run < Runs * 3; ++run) {
    const std::int64_t start = NowMicros();
    const TQuietRun ran = RunQuietly(args);
    if (!ran.Started) std::exit(1);
    wall.push_back(double(NowMicros() - start) / 1000.0);
    cpu.push_back(ran.CpuSeconds() * 1000.0);
    faults.push_back(double(ran.Usage.ru_minflt));
  }
  return {Median(wall), Median(cpu), long(Median(faults))};
}

void Report(const char* who, const std::string& binary, const std::filesystem::path& dir) {
  const TStartup none = Startup(binary, "none", dir);
  const TStartup card = Startup(binary, "sb", dir);
  // No start-up takes the fanfare's time but by waiting for it.
  const bool waited = card.Ms >= FanfareMs;
  const double cardMs = waited ? card.Ms - FanfareMs : card.Ms;
  std::printf("%s (%s), %d runs each, medians:\n", who, binary.c_str(), Runs);
  std::printf("  start-up to the About box: --card=none %.1f ms; emulated card %.1f ms%s: %.2fx --card=none "
              "(goal <= 1.30)\n",
              none.Ms, card.Ms, waited ? ", less the fanfare it waited for, which nothing hears" : ", no fanfare waited for",
              cardMs / none.Ms);
  if (waited) std::printf("    (%.1f ms without the fanfare's %.0f ms)\n", cardMs, FanfareMs);
  std::printf("  CPU of a run (start, About box, Alt-X): --card=none %.1f ms, emulated card %.1f ms: %.2fx\n",
              none.CpuMs, card.CpuMs, card.CpuMs / none.CpuMs);
  const TStartup device = Startup(binary, "none", dir, "alsa");
  std::printf("  start-up to the About box with the sound device (--card=none --audio=alsa, a card's DAC): %.1f ms, "
              "%.2fx --audio=none (goal <= 1.30); CPU of the run %.1f ms\n",
              device.Ms, device.Ms / none.Ms, device.CpuMs);
  const TRedraws redraws = BusyRedraws(binary, dir);
  std::printf("  bytes: up to the About box (first frame, --card=none) %zu (goal <= 2000); a full redraw of "
              "a bank window %zu, of EDIT TIMBRE over it %zu\n",
              none.Bytes, redraws.Window, redraws.Editor);
  const TRedraws plain = BusyRedraws(binary, dir, false);
  std::printf("  the same redraws for a terminal that does not answer (no REP): %zu and %zu; with REP %.2f and %.2f "
              "of that\n",
              plain.Window, plain.Editor, double(redraws.Window) / double(plain.Window),
              double(redraws.Editor) / double(plain.Editor));
  std::printf("  after the fanfare, the next 4 s: %.1f%% of a core\n", 100 * AfterFanfare(binary, dir));
  const TToolRun version = Tool({binary, "--version"});
  const TToolRun dump = Tool({binary, "dump", TIMBRIX_BANKS_DIR "/freedoom-melodic.ibk"});
  std::printf("  tools: --version %.2f ms wall, %.2f ms CPU, %ld page faults; dump %.2f ms wall, %.2f ms CPU, "
              "%ld page faults\n",
              version.WallMs, version.CpuMs, version.Faults, dump.WallMs, dump.CpuMs, dump.Faults);
}

}  // namespace

int main(int argc, char** argv) {
  std::string before;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--before=", 0) == 0) before = a.substr(9);
  }
  const auto dir = std::filesystem::temp_directory_path() / "timbrix-bench-startup";
  std::filesystem::create_directories(dir / "config");
  std::ofstream(dir / "asound.conf") << "pcm_type.paced_dac { lib \"" << TIMBRIX_PACED_DAC << "\" }\n"
                                     << "pcm.!default { type paced_dac }\n";
  if (!before.empty()) Report("before", before, dir);
  Report("this build", TIMBRIX_BINARY, dir);
  std::filesystem::remove_all(dir);
  return 0;
}

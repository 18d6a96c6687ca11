// bench_render_speed: `timbrix render` of all 128 timbres of freedoom-melodic.ibk against
// the core alone fed the same register writes at the same samples, for each core. The ratio
// (core alone time / render time) shows our overhead: driver, card, queue, WAV files, and
// the program's own start. The program renders the whole bank in one run (--timbre 0-127);
// with --before=BINARY an older build that renders one timbre a run is measured the same
// way in the same run, one process per timbre.
//
// The reference does what the program must do with the core and nothing else: one core,
// reset to its power-on state before each timbre (as render does; making a new core each
// time would charge the reference with the core's table set-up, 0.1 ms a core for mame),
// and every sample generated. The program's renderer does not run the core through silence
// once every key is off and the sound has died away (sound/chip_renderer.h): so that this
// saving is not mistaken for the program's overhead being small, the renderer is also timed
// here in this process, writing nothing, with the share of the samples it ran the core for.
// Render minus that is what the process and its files cost.
//
// Usage: bench_render_speed [--before=BINARY] [CORE...] (default: nuked mame woody).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "bank/bank.h"
#include "card/emulated_card.h"
#include "chip/opl2_core.h"
#include "fm/fm_unit.h"
#include "quiet_run.h"
#include "sound/offline_audio.h"


namespace {

constexpr int Rate = 48000;

struct TRecordingSink final : TRegisterSink {
  std::vector<TRegisterWrite> Writes;
  void Write(const TRegisterWrite& w) override { Writes.push_back(w); }
};

// The writes of one render (note 60, velocity 100, 1 s held, 1 s of tail), its length in
// samples, and the time of its note-on.
struct TSession {
  std::vector<TRegisterWrite> Writes;
  std::int64_t NoteOn = 0, End = 0;
};

TSession Record(const TTimbre& timbre) {
  TManualClock clock;
  TRecordingSink sink;
  TEmulatedCard card(clock, sink);
  TFmUnit unit(card, clock, DefaultTimbre.Bytes);
  unit.InitFmCard(0x220);
  unit.LoadTimbre(timbre.Bytes);
  TSession s;
  s.NoteOn = clock.NowMicros();
  unit.PlayNote(60, 100);
  clock.Advance(s.NoteOn + 1'000'000 - clock.NowMicros());
  unit.PlayNote(60, 0);
  s.End = clock.NowMicros() + 1'000'000;
  s.Writes = std::move(sink.Writes);
  return s;
}

std::int64_t CoreAlone(TOpl2Core& core, const TSession& s) {
  core.Reset();
  std::vector<std::int16_t> out(std::size_t(s.End * Rate / 1'000'000) + 1);
  std::size_t at = 0;
  for (const TRegisterWrite& w : s.Writes) {
    const std::size_t p = std::size_t(w.TimeMicros * Rate / 1'000'000);
    core.Generate(std::span(out).subspan(at, p - at));
    at = p;
    core.Write(w.Reg, w.Value);
  }
  core.Generate(std::span(out).subspan(at));
  std::int64_t sum = 0;   // keeps the work from being optimised away
  for (std::int16_t x : out) sum += x;
  return sum;
}

// The same writes through the program's renderer, in one block as the tool's are, into
// memory: its checksum, and the samples it ran the core for and all it rendered added to
// `coreSamples` and `samples`.
std::int64_t Renderer(TOpl2Core& core, const TSession& s, std::int64_t& coreSamples, std::int64_t& samples) {
  core.Reset();
  TOfflineAudio audio(core, 0);
  for (const TRegisterWrite& w : s.Writes) audio.Write(w);
  audio.RenderUntil(s.End);
  coreSamples += audio.Renderer().CoreSamples();
  samples += audio.Renderer().Position();
  std::int64_t sum = 0;
  for (std::int16_t x : audio.Samples()) sum += x;
  return sum;
}

// Runs `args` as a process with stdout and stderr to /dev/null; its CPU seconds (user and
// system), or a negative number when it failed.
double RunProcess(const std::vector<std::string>& args) {
  const TQuietRun run = RunQuietly(args);
  if (run.Succeeded()) return run.CpuSeconds();
  std::string line;
  for (const auto& a : args) line += (line.empty() ? "" : " ") + a;
  std::fprintf(stderr, "bench_render_speed: failed: %s\n", line.c_str());
  return -1;
}

struct TTiming {
  double Cpu = 1e9, Wall = 1e9;
  void Best(double cpu, double wall) {
    Cpu = std::min(Cpu, cpu);
    Wall = std::min(Wall, wall);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string before;
  std::vector<std::string> cores;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--before=", 0) == 0) before = a.substr(9);
    else cores.push_back(a);
  }
  if (cores.empty()) cores = {"nuked", "mame", "woody"};
  const std::string bankPath = TIMBRIX_BANKS_DIR "/freedoom-melodic.ibk";
  auto bank = ReadBankImage(bankPath);
  if (!bank) {
    std::fprintf(stderr, "bench_render_speed: %s: %s\n", bankPath.c_str(), bank.error().Message.c_str());
    return 1;
  }
  const auto dir = std::filesystem::temp_directory_path() / "timbrix-bench-render";
  std::filesystem::create_directories(dir);
  std::vector<TSession> sessions;
  for (const TTimbre& t : bank->Timbres) sessions.push_back(Record(t));
  const std::vector<std::string> note = {"--note", "60", "--velocity", "100", "--hold", "1000", "--tail", "1000"};

  for (const std::string& coreName : cores) {
    // Interleaved, three rounds, best of each: the machines are shared and noisy.
    TTiming batch, perTimbre, alone, inProcess;
    std::int64_t sink = 0, coreSamples = 0, samples = 0;
    auto core = MakeOpl2Core(coreName, Rate);
    if (!core) {
      std::fprintf(stderr, "bench_render_speed: %s\n", core.error().Message.c_str());
      return 1;
    }
    for (int round = 0; round < 3; ++round) {
      std::vector<std::string> args = {TIMBRIX_BINARY, "--core=" + coreName, "render", bankPath, "--timbre", "0-127"};
      args.insert(args.end(), note.begin(), note.end());
      args.insert(args.end(), {"-o", (dir / "out-%03d.wav").string()});
      double wall = WallSeconds();
      const double cpu = RunProcess(args);
      if (cpu < 0) return 1;
      batch.Best(cpu, WallSeconds() - wall);
      if (!before.empty()) {
        double total = 0;
        wall = WallSeconds();
        for (int n = 0; n < 128; ++n) {
          // The shared options before the tool's name, where builds of every age take them.
          std::vector<std::string> one = {before, "--core=" + coreName, "render", bankPath, "--timbre", std::to_string(n)};
          one.insert(one.end(), note.begin(), note.end());
          one.insert(one.end(), {"-o", (dir / "one.wav").string()});
          const double c = RunProcess(one);
          if (c < 0) return 1;
          total += c;
        }
        perTimbre.Best(total, WallSeconds() - wall);
      }
      wall = WallSeconds();
      const double cpu0 = CpuSeconds();
      for (const TSession& s : sessions) sink += CoreAlone(**core, s);
      alone.Best(CpuSeconds() - cpu0, WallSeconds() - wall);

      wall = WallSeconds();
      const double cpu1 = CpuSeconds();
      coreSamples = samples = 0;
      for (const TSession& s : sessions) sink += Renderer(**core, s, coreSamples, samples);
      inProcess.Best(CpuSeconds() - cpu1, WallSeconds() - wall);
    }
    const double audio = 128 * 2.0;
    std::printf("core %s, 128 timbres x 2 s of sound at %d Hz (checksum %lld); core alone %.3f s CPU, %.3f s wall "
                "(%.0fx real time)\n",
                coreName.c_str(), Rate, static_cast<long long>(sink % 1000), alone.Cpu, alone.Wall, audio / alone.Wall);
    std::printf("  the renderer in this process : %.3f s CPU, no files; it ran the core for %.1f%% of the samples "
                "(ratio core alone / renderer %.3f)\n",
                inProcess.Cpu, 100.0 * double(coreSamples) / double(std::max<std::int64_t>(1, samples)),
                alone.Cpu / inProcess.Cpu);
    if (!before.empty())
      std::printf("  before, a process per timbre : %.3f s CPU, %.3f s wall: ratio core alone / render %.3f by CPU, "
                  "%.3f by wall clock\n",
                  perTimbre.Cpu, perTimbre.Wall, alone.Cpu / perTimbre.Cpu, alone.Wall / perTimbre.Wall);
    std::printf("  one run, --timbre 0-127      : %.3f s CPU, %.3f s wall: ratio core alone / render %.3f by CPU, "
                "%.3f by wall clock\n",
                batch.Cpu, batch.Wall, alone.Cpu / batch.Cpu, alone.Wall / batch.Wall);
    // The core alone generates every sample; the program only those it ran the core for.
    // Per generated sample, the core alone's time for that many samples against render's.
    const double share = double(coreSamples) / double(std::max<std::int64_t>(1, samples));
    std::printf("  per sample the core generated: ratio core alone / render %.3f by CPU (the renderer in this "
                "process %.3f); goal >= 0.95\n",
                alone.Cpu * share / batch.Cpu, alone.Cpu * share / inProcess.Cpu);
  }
  std::filesystem::remove_all(dir);
  std::printf("(at least 0.95 means at most 5%% overhead; render minus the renderer in this process is the cost of the\n"
              " process and of its files, each flushed to the disk; the wall clock also waits for those flushes)\n");
  return 0;
}

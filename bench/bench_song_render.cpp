// bench_song_render: `timbrix render --song` of a real song (Freedoom's D_MESSAG, two
// minutes with 156 tempo changes, through the Freedoom banks) against the core alone fed
// the same register writes at the same samples, for each core; and the song's render speed
// in multiples of real time.
//
// The writes come from the render itself (the song render's tap), so the reference does
// exactly the core's share of the work: one core, reset, every sample generated, each write
// applied at its sample. The song render adds the player, the synth, the driver, the
// emulated card, the renderer's queue and the WAV file. Its renderer does not run the core
// through silence once every key is off and the sound has died away (sound/chip_renderer.h):
// so that this saving is not mistaken for low overhead, the share of samples it ran the core
// for is printed beside it. Three rounds, interleaved, best of each: the machines are
// shared and noisy.
//
// Usage: bench_song_render [CORE...] (default: nuked mame woody).

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/song_render.h"
#include "bank/bank.h"
#include "bench_clock.h"
#include "chip/opl2_core.h"
#include "play/song_file.h"
#include "quiet_run.h"

namespace {

constexpr int Rate = 48000;

struct TRecordingSink final : TRegisterSink {
  std::vector<TRegisterWrite> Writes;
  void Write(const TRegisterWrite& w) override { Writes.push_back(w); }
};

struct TRecorded {
  std::vector<TRegisterWrite> Writes;
  std::int64_t First = 0;     // the song's first sample, on the writes' clock
  std::int64_t Samples = 0;   // as many as the song render wrote
};

// The core alone: each write at the sample the renderer gives it ((t - 0) * rate / 1e6),
// from the song's first sample to its last.
std::int64_t CoreAlone(TOpl2Core& core, const TRecorded& r) {
  core.Reset();
  std::vector<std::int16_t> block(4096);
  std::int64_t at = 0, sum = 0;
  const std::int64_t end = r.First + r.Samples;
  auto generate = [&](std::int64_t until) {
    while (at < until) {
      const std::size_t n = std::size_t(std::min<std::int64_t>(until - at, std::int64_t(block.size())));
      core.Generate(std::span(block).first(n));
      if (at >= r.First) sum += block[0];
      at += std::int64_t(n);
    }
  };
  for (const TRegisterWrite& w : r.Writes) {
    generate(std::min(end, w.TimeMicros * Rate / 1'000'000));
    core.Write(w.Reg, w.Value);
  }
  generate(end);
  return sum;
}

struct TBest {
  double Cpu = 1e9, Wall = 1e9;
  void Add(double cpu, double wall) {
    Cpu = std::min(Cpu, cpu);
    Wall = std::min(Wall, wall);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> cores(argv + 1, argv + argc);
  if (cores.empty()) cores = {"nuked", "mame", "woody"};
  const std::string songPath = TIMBRIX_BANKS_DIR "/d_messag.mid";
  const std::string melodicPath = TIMBRIX_BANKS_DIR "/freedoom-melodic.ibk", drumsPath = TIMBRIX_BANKS_DIR "/freedoom-drums.ibk";
  auto song = ReadSong(songPath);
  auto melodic = ReadBankImage(melodicPath);
  auto drums = ReadBankImage(drumsPath);
  if (!song || !melodic || !drums) {
    std::fprintf(stderr, "bench_song_render: cannot read the song or the banks in %s\n", TIMBRIX_BANKS_DIR);
    return 1;
  }
  TBankInstruments instruments(&*melodic, &*drums);
  const double seconds = double(song->LengthMicros) / 1e6;
  const auto dir = std::filesystem::temp_directory_path() / "timbrix-bench-song";
  std::filesystem::create_directories(dir);
  std::printf("D_MESSAG: %.1f s, %zu events, at %d Hz\n", seconds, song->Events.size(), Rate);

  for (const std::string& name : cores) {
    auto core = MakeOpl2Core(name, Rate);
    if (!core) {
      std::fprintf(stderr, "bench_song_render: %s\n", core.error().Message.c_str());
      return 1;
    }
    // The writes and the length of the render, once.
    TRecorded recorded;
    TRecordingSink tap;
    TSongRenderHooks record;
    record.Tap = &tap;
    record.Block = [&](std::span<const std::int16_t> s) -> Expected<void> {
      recorded.Samples += std::int64_t(s.size());
      return {};
    };
    if (auto r = RenderSong(*song, instruments, **core, record); !r) {
      std::fprintf(stderr, "bench_song_render: %s\n", r.error().Message.c_str());
      return 1;
    }
    recorded.Writes = std::move(tap.Writes);

    TBest alone, inProcess, tool;
    std::int64_t sink = 0, coreSamples = 0, rendered = 0;
    for (int round = 0; round < 3; ++round) {
      double wall = WallSeconds(), cpu = CpuSeconds();
      sink += CoreAlone(**core, recorded);
      alone.Add(CpuSeconds() - cpu, WallSeconds() - wall);

      TSongRenderHooks hooks;
      hooks.Block = [&](std::span<const std::int16_t> s) -> Expected<void> {
        if (!s.empty()) sink += s[0];
        rendered += std::int64_t(s.size());
        return {};
      };
      rendered = 0;
      wall = WallSeconds(), cpu = CpuSeconds();
      auto stats = RenderSong(*song, instruments, **core, hooks);
      if (!stats) return 1;
      inProcess.Add(CpuSeconds() - cpu, WallSeconds() - wall);
      coreSamples = stats->CoreSamples;

      wall = WallSeconds();
      const TQuietRun run = RunQuietly({TIMBRIX_BINARY, "render", "--song", songPath, melodicPath, "--drums", drumsPath,
                                        "--core=" + name, "-o", (dir / "song.wav").string()});
      if (!run.Succeeded()) {
        std::fprintf(stderr, "bench_song_render: timbrix render --song failed\n");
        return 1;
      }
      tool.Add(run.CpuSeconds(), WallSeconds() - wall);
    }
    std::printf("core %s (checksum %lld): core alone %.3f s CPU (%.0fx real time)\n", name.c_str(),
                static_cast<long long>(sink % 1000), alone.Cpu, seconds / alone.Cpu);
    std::printf("  song render in this process : %.3f s CPU, %.0fx real time, the core run for %.1f%% of the samples; "
                "ratio core alone / render %.3f\n",
                inProcess.Cpu, seconds / inProcess.Cpu, 100.0 * double(coreSamples) / double(std::max<std::int64_t>(1, rendered)),
                alone.Cpu / inProcess.Cpu);
    std::printf("  timbrix render --song       : %.3f s CPU, %.3f s wall, %.0fx real time; ratio core alone / render "
                "%.3f by CPU\n",
                tool.Cpu, tool.Wall, seconds / tool.Wall, alone.Cpu / tool.Cpu);
  }
  std::filesystem::remove_all(dir);
  std::printf("(at least 0.95 means at most 5%% overhead: player, synth, driver, card, queue and, for the tool, its start,\n"
              " the song and banks read and the WAV written)\n");
  return 0;
}

// bench_render_speed: `timbrix render` of all 128 timbres of freedoom-melodic.ibk against
// the core alone fed the same register writes at the same samples, for each core, and
// where the render's time goes beyond the core's.
//
// The program renders the whole bank in one run (--timbre 0-127, 128 files of 2 s each).
// The references, measured here in the same rounds:
//  - the core alone, every sample: one core, reset to its power-on state before each timbre
//    (as render does), fed the same writes at the same samples, all 96 000 samples of each
//    timbre generated into memory;
//  - the core alone, the samples render generates: the program's renderer does not run the
//    core through silence once every key is off and the sound has died away
//    (sound/chip_renderer.h), so the core alone is also fed exactly what the renderer fed it
//    (the writes and the runs of samples between them, recorded once from the renderer and
//    replayed in the longest runs they allow), so that this saving is not read as speed;
//  - the renderer in this process, writing nothing: as render runs it (a core, the
//    renderer, its queue, blocks of one second), minus the driver, the card and the files;
//  - the files alone: 128 files of render's sizes, written in render's blocks the way any
//    safe writer must write them (a new unnamed file, its bytes flushed, then named over the
//    old file, the directory flushed), with nothing of ours;
//  - the process alone: the program started, a bank read, an empty render to /dev/null, the
//    end (each `timbrix render` pays it once).
// The goal is judged per sample the core generated: core alone (those samples) / render.
// What render spends beyond the core is then split into the renderer's bookkeeping, the
// files, the process and the rest (the driver and the card, the WAV writer, our file code).
//
// Usage: bench_render_speed [--before=BINARY] [CORE...] (default: nuked mame woody). With
// --before an older build that renders one timbre a run is measured the same way in the
// same run, one process per timbre.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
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

namespace fs = std::filesystem;

constexpr int Rate = 48000;
constexpr std::int64_t BlockSamples = Rate;   // render writes its WAV a second at a time
constexpr std::size_t WavHeader = 44;

struct TRecordingSink final : TRegisterSink {
  std::vector<TRegisterWrite> Writes;
  void Write(const TRegisterWrite& w) override { Writes.push_back(w); }
};

// What the renderer asked of the core: a write, or a run of samples.
struct TCoreStep {
  std::uint8_t Reg = 0, Value = 0;
  std::size_t Samples = 0;   // 0: the write
};

// A core that notes what it is asked for, to be replayed on the bare core.
class TRecordingCore final : public TOpl2Core {
 public:
  TRecordingCore(TOpl2Core& inner, std::vector<TCoreStep>& steps) : Inner_(inner), Steps_(steps) {}
  void Reset() override { Inner_.Reset(); }
  void Write(std::uint8_t reg, std::uint8_t value) override {
    Inner_.Write(reg, value);
    Steps_.push_back({reg, value, 0});
  }
  void Generate(std::span<std::int16_t> out) override {
    Inner_.Generate(out);
    if (!out.empty()) Steps_.push_back({0, 0, out.size()});
  }
  int SampleRate() const override { return Inner_.SampleRate(); }
  std::string_view Name() const override { return "recording"; }

 private:
  TOpl2Core& Inner_;
  std::vector<TCoreStep>& Steps_;
};

// The writes of one render (note 60, velocity 100, 1 s held, 1 s of tail), its end, the
// time of its note-on, and what the renderer asks of the core for it.
struct TSession {
  std::vector<TRegisterWrite> Writes;
  std::int64_t NoteOn = 0, End = 0;
  std::vector<TCoreStep> Steps;
  std::size_t Generated = 0;   // samples the renderer has the core generate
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

std::int64_t Sum(std::span<const std::int16_t> samples) {
  std::int64_t sum = 0;   // keeps the work from being optimised away
  for (std::int16_t x : samples) sum += x;
  return sum;
}

// The core alone, every sample, into `out` (as long as the session).
std::int64_t CoreAlone(TOpl2Core& core, const TSession& s, std::vector<std::int16_t>& out) {
  core.Reset();
  out.resize(std::size_t(s.End * Rate / 1'000'000) + 1);
  std::size_t at = 0;
  for (const TRegisterWrite& w : s.Writes) {
    const std::size_t p = std::size_t(w.TimeMicros * Rate / 1'000'000);
    core.Generate(std::span(out).subspan(at, p - at));
    at = p;
    core.Write(w.Reg, w.Value);
  }
  core.Generate(std::span(out).subspan(at));
  return Sum(out);
}

// The core alone fed what the renderer fed it, each run of samples between two writes in
// one call.
std::int64_t CoreAsRendered(TOpl2Core& core, const TSession& s, std::vector<std::int16_t>& out) {
  core.Reset();
  out.resize(s.Generated);
  std::size_t at = 0, run = 0;
  const auto generate = [&] {
    core.Generate(std::span(out).subspan(at, run));
    at += run;
    run = 0;
  };
  for (const TCoreStep& step : s.Steps) {
    if (step.Samples > 0) {
      run += step.Samples;
      continue;
    }
    generate();
    core.Write(step.Reg, step.Value);
  }
  generate();
  return Sum(out);
}

// The session through the program's renderer as render drives it, in blocks of a second,
// writing nothing.
std::int64_t Renderer(TOpl2Core& core, const TSession& s) {
  core.Reset();
  TOfflineAudio audio(core, 0);
  for (const TRegisterWrite& w : s.Writes) audio.Write(w);
  std::int64_t sum = 0;
  for (std::int64_t until = s.NoteOn + 1'000'000;; until = std::min(s.End, until + 1'000'000)) {
    audio.RenderUntil(until);
    sum += Sum(audio.Samples());
    audio.ClearSamples();
    if (until >= s.End) break;
  }
  return sum;
}

void RecordSteps(TOpl2Core& core, TSession& s) {
  s.Steps.clear();
  TRecordingCore recording(core, s.Steps);
  (void)Renderer(recording, s);
  s.Generated = 0;
  for (const TCoreStep& step : s.Steps) s.Generated += step.Samples;
}

// Writes `count` files of `bytes` each into `dir` as a safe writer must: unnamed, in blocks
// of render's size, each set on its way to the disk, then all flushed, all named over the
// old files, the directory flushed. False on any failure.
bool WriteFilesAlone(const fs::path& dir, int count, std::size_t bytes, const std::vector<std::uint8_t>& block) {
  const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  std::vector<int> fds;
  bool ok = true;
  for (int n = 0; n < count && ok; ++n) {
    const int fd = openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
      ok = false;
      break;
    }
    fds.push_back(fd);
    ok = write(fd, block.data(), WavHeader) == ssize_t(WavHeader);
    for (std::size_t done = WavHeader; ok && done < bytes;) {
      const std::size_t n1 = std::min(block.size(), bytes - done);
      ok = write(fd, block.data(), n1) == ssize_t(n1);
      done += n1;
    }
    ok = ok && pwrite(fd, block.data(), WavHeader, 0) == ssize_t(WavHeader);
    (void)sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  for (const int fd : fds) ok = ok && fsync(fd) == 0;
  for (std::size_t n = 0; n < fds.size(); ++n) {
    const std::string temp = ".f" + std::to_string(n) + ".tmp", name = "f" + std::to_string(n) + ".wav";
    const std::string self = "/proc/self/fd/" + std::to_string(fds[n]);
    ok = ok && linkat(AT_FDCWD, self.c_str(), dirFd, temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
    close(fds[n]);
    ok = ok && renameat(dirFd, temp.c_str(), dirFd, name.c_str()) == 0;
  }
  ok = ok && fsync(dirFd) == 0;
  close(dirFd);
  return ok;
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

// Times `work` (which returns false on failure) into `t`.
template <class F>
bool Time(TTiming& t, F&& work) {
  const double wall = WallSeconds(), cpu = CpuSeconds();
  if (!work()) return false;
  t.Best(CpuSeconds() - cpu, WallSeconds() - wall);
  return true;
}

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
  const fs::path dir = fs::temp_directory_path() / ("timbrix-bench-render-" + std::to_string(getpid()));
  fs::create_directories(dir / "render");
  fs::create_directories(dir / "alone");
  std::vector<TSession> sessions;
  for (const TTimbre& t : bank->Timbres) sessions.push_back(Record(t));
  // Every file render writes: the header, then the note-on to the end of the tail.
  const std::size_t fileBytes = WavHeader + 2 * std::size_t((sessions[0].End - sessions[0].NoteOn) * Rate / 1'000'000);
  const std::vector<std::uint8_t> block(std::size_t(BlockSamples) * 2, 0x11);
  const std::vector<std::string> note = {"--note", "60", "--velocity", "100", "--hold", "1000", "--tail", "1000"};

  for (const std::string& coreName : cores) {
    auto core = MakeOpl2Core(coreName, Rate);
    if (!core) {
      std::fprintf(stderr, "bench_render_speed: %s\n", core.error().Message.c_str());
      return 1;
    }
    std::size_t generated = 0, written = 0;
    for (TSession& s : sessions) {
      RecordSteps(**core, s);
      generated += s.Generated;
      written += std::size_t(s.End * Rate / 1'000'000) + 1;
    }
    // Interleaved, three rounds, best of each: the machines are shared and noisy.
    TTiming batch, perTimbre, alone, asRendered, inProcess, files, process;
    std::int64_t sink = 0;
    std::vector<std::int16_t> buffer;
    bool ok = true;
    for (int round = 0; round < 3 && ok; ++round) {
      std::vector<std::string> args = {TIMBRIX_BINARY, "--core=" + coreName, "render", bankPath, "--timbre", "0-127"};
      args.insert(args.end(), note.begin(), note.end());
      args.insert(args.end(), {"-o", (dir / "render" / "out-%03d.wav").string()});
      double wall = WallSeconds();
      double cpu = RunProcess(args);
      if (cpu < 0) return 1;
      batch.Best(cpu, WallSeconds() - wall);
      wall = WallSeconds();
      cpu = RunProcess({TIMBRIX_BINARY, "--core=" + coreName, "render", bankPath, "--timbre", "0", "--hold", "0",
                        "--tail", "0", "-o", "/dev/null"});
      if (cpu < 0) return 1;
      process.Best(cpu, WallSeconds() - wall);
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
      ok = Time(alone, [&] {
             for (const TSession& s : sessions) sink += CoreAlone(**core, s, buffer);
             return true;
           }) &&
           Time(asRendered, [&] {
             for (const TSession& s : sessions) sink += CoreAsRendered(**core, s, buffer);
             return true;
           }) &&
           Time(inProcess, [&] {
             for (const TSession& s : sessions) sink += Renderer(**core, s);
             return true;
           }) &&
           Time(files, [&] { return WriteFilesAlone(dir / "alone", 128, fileBytes, block); });
    }
    if (!ok) {
      std::fprintf(stderr, "bench_render_speed: the files alone could not be written in %s\n", dir.c_str());
      return 1;
    }
    const double audio = 128 * 2.0;
    const double share = double(generated) / double(written);
    std::printf("core %s, 128 timbres x 2 s of sound at %d Hz (checksum %lld), CPU seconds, best of 3:\n",
                coreName.c_str(), Rate, static_cast<long long>(sink % 1000));
    std::printf("  core alone, every sample            %.3f  (%.0fx real time)\n", alone.Cpu, audio / alone.Cpu);
    std::printf("  core alone, the samples render runs %.3f  (%.1f%% of them: the rest is silence, not generated)\n",
                asRendered.Cpu, 100 * share);
    std::printf("  the renderer in this process        %.3f  (no driver, card or files)\n", inProcess.Cpu);
    std::printf("  the files alone                     %.3f  (%.3f s wall: 128 x %zu bytes, written, flushed, "
                "renamed)\n",
                files.Cpu, files.Wall, fileBytes);
    std::printf("  the process alone                   %.3f  (start, bank, an empty render, exit)\n", process.Cpu);
    if (!before.empty())
      std::printf("  before, a process per timbre        %.3f  (%.3f s wall): ratio core alone / render %.3f\n",
                  perTimbre.Cpu, perTimbre.Wall, alone.Cpu / perTimbre.Cpu);
    std::printf("  render, one run, --timbre 0-127     %.3f  (%.3f s wall)\n", batch.Cpu, batch.Wall);
    std::printf("  ratio core alone / render: per sample written %.3f; per sample the core generated %.3f "
                "(goal >= 0.95: %s)\n",
                alone.Cpu / batch.Cpu, asRendered.Cpu / batch.Cpu, asRendered.Cpu / batch.Cpu >= 0.95 ? "met" : "NOT MET");
    // Render beyond the core: the renderer's own, the files', the process's, and the rest.
    const double beyond = batch.Cpu - asRendered.Cpu;
    const double bookkeeping = inProcess.Cpu - asRendered.Cpu;
    const double rest = beyond - bookkeeping - files.Cpu - process.Cpu;
    const auto pct = [&](double x) { return 100 * x / batch.Cpu; };
    std::printf("  render beyond the core %.3f (%.1f%%): the renderer %.3f (%.1f%%), the files %.3f (%.1f%%), "
                "the process %.3f (%.1f%%), the rest %.3f (%.1f%%)\n",
                beyond, pct(beyond), bookkeeping, pct(bookkeeping), files.Cpu, pct(files.Cpu), process.Cpu,
                pct(process.Cpu), rest, pct(rest));
    // What any program that writes these files safely pays is no overhead of ours.
    const double ours = asRendered.Cpu / (batch.Cpu - files.Cpu - process.Cpu);
    std::printf("  ratio per sample the core generated, with what any writer of these files pays set aside (the files "
                "and the process): %.3f (goal >= 0.95: %s); the renderer in this process alone %.3f\n",
                ours, ours >= 0.95 ? "met" : "NOT MET", asRendered.Cpu / inProcess.Cpu);
  }
  fs::remove_all(dir);
  return 0;
}

// bench_scope: what one change of a timbre costs EDIT TIMBRE's oscilloscope in 43/50 lines,
// for every timbre of the repository's melodic bank at middle C: the note rendered from its
// note-on to the cycle that the view takes (once both attacks have risen, 1 s in at most),
// through the render engine (the FM unit, the emulated card, the renderer and the core),
// against the core alone generating as many samples in the same run. The figure to hold it
// to is a frame of the screen at 60 Hz (16.7 ms): a change renders once the events at hand
// are done, so a slower render delays the next frame. CPU time, best of three rounds per
// timbre: the machines are shared and noisy.
//
// Usage: bench_scope [CORE] (default: nuked).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "bench_clock.h"
#include "bench_figures.h"
#include "chip/opl2_core.h"
#include "editor/oscilloscope_view.h"
#include "tools/timbre_render.h"

int main(int argc, char** argv) {
  const std::string coreName = argc > 1 ? argv[1] : "nuked";
  auto core = MakeOpl2Core(coreName, TimbreRenderRate);
  auto reference = MakeOpl2Core(coreName, TimbreRenderRate);
  if (!core || !reference) {
    std::fprintf(stderr, "bench_scope: no core '%s'\n", coreName.c_str());
    return 2;
  }
  auto image = ReadBankImage(TIMBRIX_BANKS_DIR "/freedoom-melodic.ibk");
  if (!image) {
    std::fprintf(stderr, "bench_scope: %s\n", image.error().Message.c_str());
    return 1;
  }
  constexpr int Note = 60, Velocity = 100;
  const int cycle = int(std::lround(NotePeriodSamples(Note, ScopeRate)));
  TFigures scope, alone;
  std::vector<std::int16_t> samples;
  double ratioSum = 0;
  for (const TTimbre& timbre : image->Timbres) {
    const double at = ScopeTimeMs(timbre, Note);
    const int count = 2 * cycle + 2;
    const auto wanted = std::size_t(std::llround(at * ScopeRate / 1000)) + std::size_t(count);
    double best = 1e9, bestAlone = 1e9;
    for (int round = 0; round < 3; ++round) {
      double start = CpuSeconds();
      const auto got = RenderHeldNote(timbre, Note, Velocity, at, count, **core);
      best = std::min(best, CpuSeconds() - start);
      if (got.size() != std::size_t(count)) return 1;
      samples.resize(wanted);
      start = CpuSeconds();
      (*reference)->Reset();
      (*reference)->Generate(samples);
      bestAlone = std::min(bestAlone, CpuSeconds() - start);
    }
    scope.Add(std::int64_t(best * 1e6));
    alone.Add(std::int64_t(bestAlone * 1e6));
    ratioSum += best / std::max(bestAlone, 1e-9);
  }
  std::printf("oscilloscope render per change, %zu timbres at note %d, core %s (CPU time):\n",
              scope.Ms.size(), Note, coreName.c_str());
  std::printf("  engine:     median %.2f ms, p95 %.2f ms, max %.2f ms\n", scope.Median(), scope.P95(), scope.Max());
  std::printf("  core alone: median %.2f ms, p95 %.2f ms, max %.2f ms\n", alone.Median(), alone.P95(), alone.Max());
  std::printf("  engine / core alone: %.2f on average; worst %.2f ms against a 60 Hz frame of 16.7 ms\n",
              ratioSum / double(scope.Ms.size()), scope.Max());
  return 0;
}

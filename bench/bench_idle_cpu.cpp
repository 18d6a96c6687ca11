// bench_idle_cpu: CPU of the sound path while no note sounds, over 10 s, as a share of one
// core, against the core alone rendering the same 10 s (what it would cost to run it all
// the time).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/sound_system.h"
#include "chip/opl2_core.h"

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Measure(const char* what, TOptions options, double seconds) {
  auto sound = TSoundSystem::Create(options);
  if (!sound) return;
  if (!(*sound)->NoSoundReason().empty()) {
    std::printf("%-28s skipped: %s\n", what, (*sound)->NoSoundReason().c_str());
    return;
  }
  TFmUnit& unit = (*sound)->FmUnit();
  unit.InitFmCard(0x380);
  unit.LoadTimbre(TFmUnit::InitialTimbre);
  unit.PlayNote(60, 100);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  unit.PlayNote(60, 0);
  unit.SilenceFm();
  std::this_thread::sleep_for(std::chrono::seconds(1));   // the release dies, the core goes idle
  const double cpu0 = CpuSeconds();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double cpu = CpuSeconds() - cpu0;
  std::printf("%-28s idle %.0f s: %.3f s CPU = %.2f%% of a core\n", what, seconds, cpu, 100 * cpu / seconds);
}

}  // namespace

int main() {
  constexpr double Seconds = 10;
  auto core = MakeOpl2Core("nuked", 48000);
  std::vector<std::int16_t> s(48000 * std::size_t(Seconds));
  const auto start = std::chrono::steady_clock::now();
  (*core)->Generate(s);
  const double alone = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-28s %.0f s of sound: %.3f s CPU = %.2f%% of a core\n", "nuked alone, always on", Seconds,
              alone, 100 * alone / Seconds);

  TOptions device;
  Measure("sound device", device, Seconds);
  TOptions wav;
  wav.Audio = TAudioChoice::Wav;
  const auto dir = std::filesystem::temp_directory_path() / "timbrix-bench-idle";
  std::filesystem::create_directories(dir);
  wav.WavPath = dir / "idle.wav";
  Measure("real-time WAV output", wav, Seconds);
  std::filesystem::remove_all(dir);
  return 0;
}

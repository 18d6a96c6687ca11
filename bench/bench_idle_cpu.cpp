// bench_idle_cpu: CPU of the sound path while no note sounds, over 10 s, as a share of one
// core, against the core alone rendering the same 10 s (what it would cost to run it all
// the time). Goal for the sound device: under 0.5% of a core.
//
// The device is a card's DAC as bench_latency plays on (the paced DAC plugin, through an ALSA
// configuration of our own), at the program's own buffer; the program's event loop is played
// by a thread that does what the output asks for care (TSoundSystem::Care: the device rests
// once the sound is silent), as the loop does when woken. After the idle stretch, a note
// wakes the device: the time the note's first write takes (the device starting again) is
// printed against the period.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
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

// Does what the output asks, on a thread of its own, as the event loop does when woken.
class TCarer final : public TOutputWatcher {
 public:
  explicit TCarer(TSoundSystem& sound) : Sound_(sound) {
    Thread_ = std::thread([this] {
      for (;;) {
        Asked_.wait(false);
        Asked_.store(false);
        if (Done_.load()) return;
        std::lock_guard lock(Mutex);
        Sound_.Care();
      }
    });
  }
  ~TCarer() {
    Done_.store(true);
    Asked_.store(true);
    Asked_.notify_one();
    Thread_.join();
  }
  void OutputFailed() noexcept override {}
  void OutputNeedsCare() noexcept override {
    Asked_.store(true);
    Asked_.notify_one();
  }
  std::mutex Mutex;   // the program's one thread: held while the card is driven

 private:
  TSoundSystem& Sound_;
  std::atomic<bool> Asked_{false}, Done_{false};
  std::thread Thread_;
};

void Measure(const char* what, TOptions options, double seconds) {
  auto sound = TSoundSystem::Create(options);
  if (!sound) return;
  if (!(*sound)->NoSoundReason().empty()) {
    std::printf("%-28s skipped: %s\n", what, (*sound)->NoSoundReason().c_str());
    return;
  }
  TCarer carer(**sound);
  (*sound)->Output().Watch(&carer);
  TFmUnit& unit = (*sound)->FmUnit();
  {
    std::lock_guard lock(carer.Mutex);
    unit.InitFmCard(0x380);
    unit.LoadTimbre(DefaultTimbre.Bytes);
    unit.PlayNote(60, 100);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  {
    std::lock_guard lock(carer.Mutex);
    unit.PlayNote(60, 0);
    unit.SilenceFm();
  }
  // The release dies, the core goes idle; then the device rests, once the sound has been
  // silent for TDeviceOutput::RestAfterSilenceMs.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000 + TDeviceOutput::RestAfterSilenceMs));
  const double cpu0 = CpuSeconds();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double cpu = CpuSeconds() - cpu0;
  const int period = (*sound)->DevicePeriod();
  std::printf("%-28s idle %.0f s: %.3f s CPU = %.2f%% of a core%s\n", what, seconds, cpu, 100 * cpu / seconds,
              period > 0 ? " (goal < 0.5%)" : "");
  if (period > 0) {
    std::lock_guard lock(carer.Mutex);
    const auto t0 = std::chrono::steady_clock::now();
    unit.PlayNote(60, 100);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-28s a note after the rest: its writes (the device starting again) took %.2f ms; the period is "
                "%.2f ms\n", "", ms, period * 1000.0 / 48000);
    unit.PlayNote(60, 0);
  }
  (*sound)->Output().Watch(nullptr);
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

  const auto dir = std::filesystem::temp_directory_path() / ("timbrix-bench-idle-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "asound.conf") << "pcm_type.paced_dac { lib \"" << TIMBRIX_PACED_DAC << "\" }\n"
                                     << "pcm.!default { type paced_dac }\n";
  setenv("ALSA_CONFIG_PATH", (dir / "asound.conf").c_str(), 1);
  setenv("JACK_NO_START_SERVER", "1", 1);
  TOptions device;
  device.Audio = TAudioChoice::Alsa;
  Measure("sound device (a card's DAC)", device, Seconds);
  TOptions wav;
  wav.Audio = TAudioChoice::Wav;
  wav.WavPath = dir / "idle.wav";
  Measure("real-time WAV output", wav, Seconds);
  std::filesystem::remove_all(dir);
  return 0;
}

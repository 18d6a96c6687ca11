// bench_idle_cpu: CPU of the sound path while no note sounds, as a share of one core, against
// the core alone rendering the same time (what it would cost to run it all the time). Goal
// for the sound device: under 0.5% of a core.
//
// The device is a card's DAC as bench_latency plays on (the paced DAC, paced_device.h), at the
// program's own buffer; the program's event loop is played by a thread that does what the
// output asks for care (TSoundSystem::Care: the device rests once the sound has been silent
// for a while), as the loop does when woken. Each thread's CPU is read from the system
// (schedstat), so that the DAC's threads (its player and the reader of what it played), which
// stand in for a card's DMA and cost a real card nothing, are told apart from the program's.
// Three stretches:
//  - silent, the device still running: after a note has died away and before the device
//    rests (what a running device costs while it plays silence);
//  - resting: from the moment the DAC has stopped, for 10 s, checked to have played nothing;
//  - then a note: from the call to the first sample of it leaving the device, against the
//    device's period and buffer (bench_latency measures the same from a key through a pty).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/sound_system.h"
#include "bank/timbre.h"
#include "chip/opl2_core.h"
#include "paced_device.h"

namespace {

namespace fs = std::filesystem;

// CPU seconds so far of each thread of this process, by the thread's name.
std::map<std::string, double> ThreadSeconds() {
  std::map<std::string, double> seconds;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm"), stat(task.path() / "schedstat");
    std::string name;
    double nanos = 0;
    if (std::getline(comm, name) && stat >> nanos) seconds[name] += nanos / 1e9;
  }
  return seconds;
}

// The CPU of a stretch, as a share of one core: the program's threads and the DAC's.
struct TShare {
  double Program = 0, Dac = 0;
};
TShare Between(const std::map<std::string, double>& a, const std::map<std::string, double>& b, double seconds) {
  TShare share;
  for (const auto& [name, s] : b) {
    const auto before = a.find(name);
    const double used = s - (before == a.end() ? 0 : before->second);
    (name.starts_with("paced ") ? share.Dac : share.Program) += 100 * used / seconds;
  }
  return share;
}

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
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

void MeasureDevice(TPacedDevice& dac, double seconds) {
  const char* what = "sound device (a card's DAC)";
  TOptions options;
  options.Audio = TAudioChoice::Alsa;
  auto sound = TSoundSystem::Create(options);
  if (!sound) return;
  if (!(*sound)->NoSoundReason().empty()) {
    std::printf("%-28s not measured: %s\n", what, (*sound)->NoSoundReason().c_str());
    return;
  }
  TPacedReader& reader = dac.Reader();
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
  // The release dies away and the renderer sends zeros; the device plays them until it rests.
  if (!WaitFor([&] { return reader.SilentFor() > 200'000; }, 10'000)) {
    std::printf("%-28s not measured: the note never died away\n", what);
    return;
  }
  auto a = ThreadSeconds();
  auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const bool stillRunning = reader.StoppedFor() == 0;
  const TShare silent = Between(a, ThreadSeconds(), Since(t0));
  if (stillRunning)
    std::printf("%-28s silent, still running: %.2f%% of a core, and the DAC's threads %.2f%% (a card's DMA "
                "costs nothing)\n",
                what, silent.Program, silent.Dac);

  if (!WaitFor([&] { return reader.StoppedFor() > 100'000; }, 15'000)) {
    std::printf("%-28s not measured: the device never rested\n", what);
    return;
  }
  const std::int64_t played = reader.Played();
  a = ThreadSeconds();
  t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const TShare resting = Between(a, ThreadSeconds(), Since(t0));
  const bool rested = reader.Played() == played;
  std::printf("%-28s resting %.0f s: %.3f%% of a core (goal < 0.5%%: %s)%s\n", what, seconds, resting.Program,
              resting.Program < 0.5 ? "met" : "NOT MET", rested ? "" : "; the device played meanwhile");

  const auto [period, buffer] = dac.Parameters();
  std::int64_t key = 0, took = 0;
  {
    std::lock_guard lock(carer.Mutex);
    key = MonotonicMicros();
    reader.Arm(key);
    unit.PlayNote(60, 100);
    took = MonotonicMicros() - key;
  }
  const bool heard = WaitFor([&] { return reader.FirstSound() != 0; }, 2000);
  if (heard)
    std::printf("%-28s a note after the rest: to the first sample leaving the device %.2f ms (its writes, the "
                "device starting again, %.2f ms); device period %.2f ms, buffer %.2f ms\n",
                "", (reader.FirstSound() - key) / 1000.0, took / 1000.0, period * 1000.0 / paced_dac::Rate,
                buffer * 1000.0 / paced_dac::Rate);
  else
    std::printf("%-28s a note after the rest: not heard within 2 s\n", "");
  {
    std::lock_guard lock(carer.Mutex);
    unit.PlayNote(60, 0);
  }
  (*sound)->Output().Watch(nullptr);
}

void MeasureWav(const fs::path& path, double seconds) {
  const char* what = "real-time WAV output";
  TOptions options;
  options.Audio = TAudioChoice::Wav;
  options.WavPath = path;
  auto sound = TSoundSystem::Create(options);
  if (!sound || !(*sound)->NoSoundReason().empty()) {
    std::printf("%-28s not measured%s%s\n", what, sound ? ": " : "", sound ? (*sound)->NoSoundReason().c_str() : "");
    return;
  }
  TFmUnit& unit = (*sound)->FmUnit();
  unit.InitFmCard(0x380);
  unit.LoadTimbre(DefaultTimbre.Bytes);
  unit.PlayNote(60, 100);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  unit.PlayNote(60, 0);
  unit.SilenceFm();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const auto a = ThreadSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const TShare idle = Between(a, ThreadSeconds(), Since(t0));
  std::printf("%-28s idle %.0f s: %.3f%% of a core\n", what, seconds, idle.Program);
}

}  // namespace

int main() {
  constexpr double Seconds = 10;
  auto core = MakeOpl2Core("nuked", 48000);
  std::vector<std::int16_t> s(48000 * std::size_t(Seconds));
  const auto start = std::chrono::steady_clock::now();
  (*core)->Generate(s);
  const double alone = Since(start);
  std::printf("%-28s %.0f s of sound: %.3f s CPU = %.2f%% of a core\n", "nuked alone, always on", Seconds, alone,
              100 * alone / Seconds);

  const fs::path dir = fs::temp_directory_path() / ("timbrix-bench-idle-" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    TPacedDevice dac(dir);
    if (!dac.Ok()) {
      std::perror("bench_idle_cpu: the device's pipe");
      return 1;
    }
    setenv("ALSA_CONFIG_PATH", dac.ConfigPath().c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    MeasureDevice(dac, Seconds);
  }
  MeasureWav(dir / "idle.wav", Seconds);
  fs::remove_all(dir);
  return 0;
}

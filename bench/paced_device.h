// bench/paced_device.h: the sound device of the benchmarks that listen to what the program
// plays: the paced DAC (paced_dac_plugin.cpp), an ALSA plugin that takes 16-bit stereo at
// 48 kHz into a buffer of the size the program sets and plays it by the clock once
// started, as a card's DAC does, named as ALSA's default device by a configuration of our
// own. Each 16 frames (0.33 ms), as they play, go into a pipe stamped with the time they
// began to play; a thread here reads them. Between notes the program falls silent (its
// renderer then sends exact zeros), so the first sample that is not zero after a key is
// that key's note, and the time it began to play is when it left the device.
#pragma once

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "paced_dac.h"

inline std::int64_t MonotonicMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The far end of the DAC's pipe: each frame, as the DAC plays it, with the time it began to play.
class TPacedReader {
 public:
  explicit TPacedReader(const std::filesystem::path& fifo) {
    // Read and write: the pipe never reports its end while PortAudio opens and closes the
    // device to look at it, and opening never waits for a writer.
    Fd_ = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    Thread_ = std::thread([this] { Run(); });
    // Named, as the DAC's own thread is: both stand in for the card, not the program.
    pthread_setname_np(Thread_.native_handle(), "paced reader");
  }
  ~TPacedReader() {
    Stop_ = true;
    const paced_dac::TRecord nothing;
    [[maybe_unused]] auto n = write(Fd_, &nothing, sizeof nothing);   // wakes the read
    Thread_.join();
    close(Fd_);
  }
  TPacedReader(const TPacedReader&) = delete;
  TPacedReader& operator=(const TPacedReader&) = delete;
  bool Ok() const { return Fd_ >= 0; }

  // What counts as sound: a sample beyond this level (0: any that is not zero).
  void SetThreshold(int level) { Threshold_.store(level); }
  // Arms the detector: the next frame that is not silent, played after `keyMicros`.
  void Arm(std::int64_t keyMicros) {
    First_.store(0);
    Key_.store(keyMicros);
  }
  std::int64_t FirstSound() const { return First_.load(); }
  // How long the output has been silent, in microseconds of playing; a device that has
  // stopped playing altogether (the program rests it while the sound is silent) counts as
  // silent for as long as it has stopped.
  std::int64_t SilentFor() const { return std::max(Playhead_.load() - LastSound_.load(), StoppedFor()); }
  // How long the DAC has played nothing at all: it was stopped (0 while it plays).
  std::int64_t StoppedFor() const {
    const std::int64_t last = LastRecord_.load();
    const std::int64_t idle = MonotonicMicros() - last;
    return last == 0 || idle < 5'000 ? 0 : idle;
  }
  std::int64_t Played() const { return Frames_.load(); }

 private:
  void Run() {
    paced_dac::TRecord record;
    std::size_t held = 0;
    while (!Stop_) {
      // Records are written whole, so a read returns whole ones; a short one is finished here.
      const ssize_t n = read(Fd_, reinterpret_cast<char*>(&record) + held, sizeof record - held);
      if (n <= 0) continue;
      held += std::size_t(n);
      if (held < sizeof record) continue;
      held = 0;
      if (Stop_) break;
      const std::uint32_t frames = std::min(record.Frames, paced_dac::Step);
      for (std::uint32_t i = 0; i < frames; ++i) {
        const auto leaves = (record.PlayedAtNanos + std::int64_t(i) * 1'000'000'000 / paced_dac::Rate) / 1000;
        if (std::abs(int(record.Samples[i * paced_dac::Channels])) > Threshold_.load()) {
          LastSound_.store(leaves);
          const std::int64_t key = Key_.load();
          if (key > 0 && leaves >= key && First_.load() == 0) First_.store(leaves);
        }
        Playhead_.store(leaves);
      }
      Frames_.fetch_add(frames);
      LastRecord_.store(MonotonicMicros());
    }
  }

  int Fd_ = -1;
  std::atomic<int> Threshold_{0};
  std::atomic<bool> Stop_{false};
  std::atomic<std::int64_t> Key_{0}, First_{0}, LastSound_{0}, Playhead_{0}, Frames_{0}, LastRecord_{0};
  std::thread Thread_;
};

// The DAC in `dir` (a pipe and an ALSA configuration there), and its reader.
class TPacedDevice {
 public:
  explicit TPacedDevice(const std::filesystem::path& dir) : Fifo_(dir / "device.pipe") {
    if (mkfifo(Fifo_.c_str(), 0600) != 0) return;
    Config_ = dir / "asound.conf";
    std::ofstream(Config_) << "pcm_type.paced_dac { lib \"" << TIMBRIX_PACED_DAC << "\" }\n"
                           << "pcm.!default { type paced_dac file \"" << Fifo_.string() << "\" }\n";
    Reader_ = std::make_unique<TPacedReader>(Fifo_);
  }
  bool Ok() const { return Reader_ && Reader_->Ok(); }
  TPacedReader& Reader() { return *Reader_; }
  // The environment that makes the DAC the program's sound device (and keeps JACK away).
  std::vector<std::string> Env() const {
    return {"ALSA_CONFIG_PATH=" + Config_.string(), "JACK_NO_START_SERVER=1"};
  }
  const std::filesystem::path& ConfigPath() const { return Config_; }
  // The hardware parameters the DAC was last prepared with, in frames: period and buffer.
  std::pair<int, int> Parameters() const {
    std::ifstream in(Fifo_.string() + ".params");
    std::string word;
    int period = 0, buffer = 0;
    in >> word >> period >> word >> buffer;
    return {period, buffer};
  }

 private:
  std::filesystem::path Fifo_, Config_;
  std::unique_ptr<TPacedReader> Reader_;
};

// Waits until `done`, checking every half millisecond; false after `timeoutMs`.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  const std::int64_t deadline = MonotonicMicros() + std::int64_t(timeoutMs) * 1000;
  while (!done()) {
    if (MonotonicMicros() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

// An IBK bank whose every timbre is a bare sine that starts and stops at once; with `quiet`,
// every timbre but 127 is that sine at the carrier's lowest level, which sounds next to
// nothing.
inline void WriteSineBank(const std::filesystem::path& path, bool quiet = false) {
  std::vector<std::uint8_t> bank(3204, 0);
  std::memcpy(bank.data(), "IBK\x1a", 4);
  const std::uint8_t sine[16] = {0x21, 0x21, 0x3F, 0x00, 0xF0, 0xF0, 0x0F, 0x0F, 0, 0, 0x00};
  std::uint8_t silent[16];
  std::memcpy(silent, sine, sizeof sine);
  silent[3] = 0x3F;
  for (int t = 0; t < 128; ++t)
    std::memcpy(&bank[4 + 16 * std::size_t(t)], quiet && t != 127 ? silent : sine, sizeof sine);
  std::memcpy(&bank[4 + 16 * 128 + (quiet ? 9 * 127 : 0)], "sine", 4);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bank.data()), std::streamsize(bank.size()));
}

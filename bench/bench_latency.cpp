// bench_latency: what a user hears, from the key to the first sample of the note leaving the
// sound device, on the sound device and through a JACK server.
//
// The program runs on a pty with the EDIT TIMBRE dialog open; each press of Alt-N (its Note
// button) is a key. The sound device is PortAudio's default one, given by an ALSA
// configuration of our own: the paced DAC (paced_dac_plugin.cpp, an ALSA plugin built with
// this benchmark), which takes 16-bit stereo at 48 kHz, just as the program asks, into a
// buffer of the size PortAudio sets, and plays that buffer by the clock once started, as a
// card's DAC does: its hardware pointer is what has played, so PortAudio's next period is
// due when a period has played. Each 16 frames (0.33 ms), as they play, go into a pipe,
// stamped with the time they began to play; a thread here reads them. Between notes the
// program falls silent (the renderer then sends exact zeros), so the first sample that is
// not zero after a key is that key's note, and the time it began to play is when it left
// the device.
//
// The program chooses its buffer itself (the smallest that holds, raised after an
// underrun): the first notes let it settle and are not counted. The device's period P and
// buffer B are what the DAC was last prepared with (its hardware parameters), and the goal
// is M <= B/2 + P for the median and Q <= B + P for the 95th percentile: a key waits for the
// period being rendered, then for the buffer ahead of it to play.
//
// The JACK run: a server of our own (jackd2's dummy backend, which keeps time as a card
// would), the program with --audio=jack, and a client of ours that reads the program's port:
// key to the first sample that is not zero in the cycle that carries it (the cycle's start
// on the server's clock, plus the sample's place in it), against the server's period; the
// buffer is the playback latency the server reports for its system port.
//
// With a song playing: the same keys on the same device, once with a real song looping
// through the bank (Song > Open Song..., its drums from the same bank, Loop, F9) and once
// without, in the same run; the goal is a median no more than 1.05 times the one without.
// So that the key's note can be told from the song, every timbre of this bank but the last
// (127, which the song does not play) is silent: the song's notes do all their work (the
// voices, the writes, the card's lead) but stay below the level that counts as heard, and
// both runs are judged by that level.
//
// Usage: bench_latency [--before=BINARY] [--notes=N] [--latency=MS] [--jack-period=FRAMES]
// [--no-jack] [--song=FILE | --no-song]. With a second binary (a build of older code), its
// figures come first, measured in the same run; --latency is given to this build.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_figures.h"
#include "play/song_file.h"
#include "paced_dac.h"
#include "pty_run.h"
#include "support/jack_peer.h"

namespace {

namespace fs = std::filesystem;

constexpr int Rate = int(paced_dac::Rate);
// Above the song's quiet timbres, below the key's sine: what counts as the key's note.
constexpr int QuietLevel = 1000;

// The far end of the DAC's pipe: each frame, as the DAC plays it, with the time it began to play.
class TPacedReader {
 public:
  explicit TPacedReader(const fs::path& fifo) {
    // Read and write: the pipe never reports its end while PortAudio opens and closes the
    // device to look at it, and opening never waits for a writer.
    Fd_ = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    Thread_ = std::thread([this] { Run(); });
  }
  ~TPacedReader() {
    Stop_ = true;
    const paced_dac::TRecord nothing;
    [[maybe_unused]] auto n = write(Fd_, &nothing, sizeof nothing);   // wakes the read
    Thread_.join();
    close(Fd_);
  }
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
  std::int64_t SilentFor() const {
    const std::int64_t stopped = NowMicros() - LastRecord_.load();
    return std::max(Playhead_.load() - LastSound_.load(), stopped);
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
        const auto leaves = (record.PlayedAtNanos + std::int64_t(i) * 1'000'000'000 / Rate) / 1000;
        if (std::abs(int(record.Samples[i * paced_dac::Channels])) > Threshold_.load()) {
          LastSound_.store(leaves);
          const std::int64_t key = Key_.load();
          if (key > 0 && leaves >= key && First_.load() == 0) First_.store(leaves);
        }
        Playhead_.store(leaves);
      }
      Frames_.fetch_add(frames);
      LastRecord_.store(NowMicros());
    }
  }

  int Fd_ = -1;
  std::atomic<int> Threshold_{0};
  std::atomic<bool> Stop_{false};
  std::atomic<std::int64_t> Key_{0}, First_{0}, LastSound_{0}, Playhead_{0}, Frames_{0}, LastRecord_{0};
  std::thread Thread_;
};

// An IBK bank whose timbres are a bare sine that starts and stops at once; with `quiet`,
// every timbre but 127 is that sine at the carrier's lowest level, which sounds next to
// nothing.
void WriteBank(const fs::path& path, bool quiet = false) {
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

// What the keys play against: nothing, or a song looping through the quiet bank.
struct TSetting {
  std::string Bank = "sine.ibk";
  bool Last = false;        // EDIT TIMBRE on timbre 127 (else 0)
  std::string Song;         // played, looped, with the bank's own slots as its drums
};

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  const std::int64_t deadline = NowMicros() + std::int64_t(timeoutMs) * 1000;
  while (!done()) {
    if (NowMicros() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

// What a run listens on: arm it at the key's time, read when the first sound came.
struct TListener {
  std::function<bool()> Silent;                   // the last note has died away
  std::function<std::int64_t()> Now;              // the listener's clock, microseconds
  std::function<void(std::int64_t)> Arm;          // 0 disarms
  std::function<std::int64_t()> FirstSound;       // 0 until heard
};

constexpr int SettlingNotes = 20;

TFigures Measure(const std::string& binary, const fs::path& dir, const TListener& ear, int notes,
                 const std::vector<std::string>& options, const std::vector<std::string>& env,
                 const TSetting& setting = {}) {
  TFigures f;
  std::vector<std::string> argv = {binary};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back((dir / setting.Bank).string());
  std::vector<std::string> environment = {"HOME=" + dir.string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                          "XDG_STATE_HOME=" + (dir / "state").string(), "TERM=xterm-256color"};
  environment.insert(environment.end(), env.begin(), env.end());
  fs::remove_all(dir / "state");   // every run starts from the smallest buffer
  TPtyRun p(argv, environment);
  if (!p.WaitForText("Timbrix Version", 20000)) {
    std::fprintf(stderr, "bench_latency: %s showed no About box\n", binary.c_str());
    return f;
  }
  p.SendAndSettle("\r", 200);   // the About box
  if (!setting.Song.empty()) {
    p.SendAndSettle("\x1bs", 100);   // Song > Open Song...
    p.SendAndSettle("o", 200);
    p.SendAndSettle(setting.Song + "\r", 300);
    p.SendAndSettle("\x1bs", 100);   // Song > Percussion...: the bank itself
    p.SendAndSettle("e", 200);
    p.SendAndSettle("\x1b[B\x1b[B\r", 200);
    p.SendAndSettle("\x1bs", 100);   // Song > Loop
    p.SendAndSettle("l", 200);
    p.SendAndSettle("\x1b[20~", 200);   // F9
    // Drawn anew in full, the status line names F9 Pause (its changes alone need not).
    p.Resize();
    if (!p.WaitForText(" Pause", 5000)) std::fprintf(stderr, "bench_latency: the song did not start\n");
  }
  if (setting.Last) p.SendAndSettle("\x1b[6;5~", 200);   // Ctrl-PgDn: timbre 127
  p.SendAndSettle("\r", 300);   // Enter on the timbre: EDIT TIMBRE
  for (int i = 0; i < SettlingNotes + notes; ++i) {
    // The last note (or the fanfare) has died away and the renderer sends zeros.
    if (!WaitFor(ear.Silent, 10'000)) {
      std::fprintf(stderr, "bench_latency: %s never fell silent\n", binary.c_str());
      break;
    }
    // A little irregular, so that keys fall at every point of a period.
    std::this_thread::sleep_for(std::chrono::microseconds(977 * (i % 11)));
    const std::int64_t key = ear.Now();
    ear.Arm(key);
    p.Send("\x1bn");   // Alt-N: Note
    const bool heard = WaitFor([&] { return ear.FirstSound() != 0; }, 2000);
    if (i >= SettlingNotes) {
      if (heard) f.Ms.push_back(double(ear.FirstSound() - key) / 1000.0);
      else ++f.Missed;
    }
    ear.Arm(0);
  }
  if (p.Output().find("Sound buffer raised") != std::string::npos) f.Note = "the program raised its buffer";
  p.SendAndSettle("\x1b");
  p.Send("\x1bx");
  p.Wait();
  return f;
}

void Print(const char* who, const std::string& binary, const TFigures& f) {
  std::printf("%s (%s): key to device, %zu notes: median %.2f ms, p95 %.2f ms, max %.2f ms, min %.2f ms%s%s\n", who,
              binary.c_str(), f.Ms.size(), f.Median(), f.P95(), f.Max(), f.Min(),
              f.Missed ? (", " + std::to_string(f.Missed) + " not heard").c_str() : "",
              f.Note.empty() ? "" : (" (" + f.Note + ")").c_str());
}

// The line the goals are judged by, and the judgement.
void Judge(const char* where, const TFigures& f, double periodMs, double bufferMs) {
  if (f.Ms.empty()) {
    std::printf("latency%s: not measured (no note was heard)\n", where);
    return;
  }
  std::printf("latency%s: key to device median %.1f ms, p95 %.1f ms, max %.1f ms, device period %.1f ms, "
              "device buffer %.1f ms\n",
              where, f.Median(), f.P95(), f.Max(), periodMs, bufferMs);
  const double medianGoal = bufferMs / 2 + periodMs, p95Goal = bufferMs + periodMs;
  std::printf("  goal: median <= B/2 + P = %.1f ms: %s; p95 <= B + P = %.1f ms: %s\n", medianGoal,
              f.Median() <= medianGoal ? "met" : "NOT MET", p95Goal, f.P95() <= p95Goal ? "met" : "NOT MET");
}

// The paced DAC's hardware parameters, in frames: period and buffer.
std::pair<int, int> DacParameters(const fs::path& fifo) {
  std::ifstream in(fifo.string() + ".params");
  std::string word;
  int period = 0, buffer = 0;
  in >> word >> period >> word >> buffer;
  return {period, buffer};
}

}  // namespace

int main(int argc, char** argv) {
  std::string before;
  int notes = 200;
  int latencyMs = 0;
  int jackPeriod = 256;
  bool jack = true;
  std::string song = TIMBRIX_BANKS_DIR "/d_messag.mid";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--before=", 0) == 0) before = a.substr(9);
    if (a.rfind("--notes=", 0) == 0) notes = std::max(1, std::atoi(a.c_str() + 8));
    if (a.rfind("--latency=", 0) == 0) latencyMs = std::max(1, std::atoi(a.c_str() + 10));
    if (a.rfind("--jack-period=", 0) == 0) jackPeriod = std::max(16, std::atoi(a.c_str() + 14));
    if (a == "--no-jack") jack = false;
    if (a.rfind("--song=", 0) == 0) song = a.substr(7);
    if (a == "--no-song") song.clear();
  }
  const fs::path dir = fs::temp_directory_path() / ("timbrix-bench-latency-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "config");
  WriteBank(dir / "sine.ibk");
  const fs::path fifo = dir / "device.pipe";
  if (mkfifo(fifo.c_str(), 0600) != 0) {
    std::perror("bench_latency: mkfifo");
    return 1;
  }
  std::ofstream(dir / "asound.conf")
      << "pcm_type.paced_dac { lib \"" << TIMBRIX_PACED_DAC << "\" }\n"
      << "pcm.!default { type paced_dac file \"" << fifo.string() << "\" }\n";
  const std::vector<std::string> deviceEnv = {"ALSA_CONFIG_PATH=" + (dir / "asound.conf").string(),
                                              "JACK_NO_START_SERVER=1"};

  TPacedReader dac(fifo);
  if (!dac.Ok()) {
    std::perror("bench_latency: the pipe");
    return 1;
  }
  const TListener device{[&] { return dac.SilentFor() > 100'000; }, [] { return NowMicros(); },
                         [&](std::int64_t t) { dac.Arm(t); }, [&] { return dac.FirstSound(); }};
  // The device through ALSA, as --audio=alsa picks it (and auto where no JACK server runs).
  std::vector<std::string> options = {"--audio=alsa"};
  if (latencyMs > 0) options.push_back("--latency=" + std::to_string(latencyMs));
  TFigures old;
  if (!before.empty()) {
    old = Measure(before, dir, device, notes, {}, deviceEnv);
    Print("before", before, old);
  }
  const TFigures now = Measure(TIMBRIX_BINARY, dir, device, notes, options, deviceEnv);
  Print("this build", TIMBRIX_BINARY, now);
  if (!before.empty() && now.Median() > 0)
    std::printf("median before / this build: %.2fx\n", old.Median() / now.Median());
  const auto [period, buffer] = DacParameters(fifo);
  Judge("", now, period * 1000.0 / Rate, buffer * 1000.0 / Rate);

  if (!song.empty()) {
    if (const auto parsed = ReadSong(song); !parsed) {
      std::printf("latency with a song: not measured: %s: %s\n", song.c_str(), parsed.error().Message.c_str());
    } else {
      const bool plays127 = std::any_of(parsed->Events.begin(), parsed->Events.end(), [](const TSongEvent& e) {
        return e.Message.Kind() == MidiProgramChange && e.Message.Data1 == 127;
      });
      WriteBank(dir / "quiet.ibk", true);
      dac.SetThreshold(QuietLevel);
      const TFigures alone = Measure(TIMBRIX_BINARY, dir, device, notes, options, deviceEnv, {"quiet.ibk", true, ""});
      Print("no song", TIMBRIX_BINARY, alone);
      const TFigures playing =
          Measure(TIMBRIX_BINARY, dir, device, notes, options, deviceEnv, {"quiet.ibk", true, song});
      Print("song playing", TIMBRIX_BINARY, playing);
      dac.SetThreshold(0);
      if (alone.Ms.empty() || playing.Ms.empty()) {
        std::printf("latency with a song: not measured (no note was heard)\n");
      } else {
        const double ratio = playing.Median() / alone.Median();
        std::printf("latency with %s playing / without: median %.2f / %.2f ms = %.3fx, p95 %.2f / %.2f ms%s\n",
                    fs::path(song).filename().c_str(), playing.Median(), alone.Median(), ratio, playing.P95(),
                    alone.P95(), plays127 ? " (the song plays timbre 127 too: its notes may count)" : "");
        std::printf("  goal: <= 1.05x: %s\n", ratio <= 1.05 ? "met" : "NOT MET");
      }
    }
  }

  if (jack) {
    testing_support::TJackServer server(jackPeriod);
    if (!server.Running()) {
      std::printf("latency (JACK): not measured: %s\n", server.Why().c_str());
    } else {
      testing_support::TJackPeer peer(server.Name(), "bench");
      std::thread connect([&] {
        if (peer.WaitForPort("Timbrix:out_left", 20000)) peer.Connect("Timbrix:out_left", peer.In());
      });
      const int rate = peer.Rate();
      const TListener port{[&] {
                             const std::size_t n = peer.Frames(), tail = std::size_t(rate) / 10;
                             if (n < tail) return false;
                             const std::vector<float> last = peer.Recorded(n - tail);
                             return std::all_of(last.begin(), last.end(), [](float x) { return std::fabs(x) < 1e-3f; });
                           },
                           [&] { return std::int64_t(peer.Now()); }, [&](std::int64_t t) { peer.Arm(jack_time_t(t)); },
                           [&] { return std::int64_t(peer.FirstSound()); }};
      const TFigures j = Measure(TIMBRIX_BINARY, dir, port, notes, {"--audio=jack"}, {server.Env()});
      connect.join();
      Print("this build, JACK", TIMBRIX_BINARY, j);
      const double jackPeriodMs = peer.Period() * 1000.0 / rate;
      jack_latency_range_t range{};
      if (peer.HasPort("system:playback_1")) peer.PlaybackLatency("system:playback_1", range);
      const double jackBufferMs = std::max<double>(range.max, peer.Period()) * 1000.0 / rate;
      Judge(" (JACK)", j, jackPeriodMs, jackBufferMs);
    }
  }
  fs::remove_all(dir);
  return 0;
}

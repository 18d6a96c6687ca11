// bench_latency: what a user hears, from the key to the first sample of the note leaving the
// sound device, on the sound device and through a JACK server.
//
// The program runs on a pty with the EDIT TIMBRE dialog open; each press of Alt-N (its Note
// button) is a key. The sound device is PortAudio's default one: the paced DAC, which plays
// as a card's DAC does and tells when each frame left it (paced_device.h).
//
// The program chooses its buffer itself (the smallest that holds, raised after an
// underrun): the first notes let it settle and are not counted. The device's period P and
// buffer B are what the DAC was last prepared with (its hardware parameters), and the goal
// is M <= B/2 + P for the median and Q <= B + P for the 95th percentile: a key waits for the
// period being rendered, then for the buffer ahead of it to play.
//
// Notes after a rest: once the sound has been silent for a while the program stops the
// device (nothing wakes for it while nothing sounds), and the next note starts it again.
// Each of these notes waits until the DAC has played nothing at all for a moment (it was
// stopped), then the key goes in: key to the first sample leaving the device. A device
// that starts fills its whole buffer with silence first (as PortAudio starts a card), so
// the note follows a buffer B after the start; the goal is that the start takes at most
// one period, so that the note is heard within what a running device allows, p95 <= B + P.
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
// Usage: bench_latency [--before=BINARY] [--notes=N] [--rested=N] [--latency=MS]
// [--jack-period=FRAMES] [--no-jack] [--song=FILE | --no-song]. With a second binary (a
// build of older code), its figures come first, measured in the same run; --latency is
// given to this build.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench_figures.h"
#include "paced_device.h"
#include "play/song_file.h"
#include "pty_run.h"
#include "support/jack_peer.h"

namespace {

namespace fs = std::filesystem;

constexpr int Rate = int(paced_dac::Rate);
// Above the song's quiet timbres, below the key's sine: what counts as the key's note.
constexpr int QuietLevel = 1000;

// What the keys play against: nothing, or a song looping through the quiet bank.
struct TSetting {
  std::string Bank = "sine.ibk";
  bool Last = false;   // EDIT TIMBRE on timbre 127 (else 0)
  std::string Song;    // played, looped, with the bank's own slots as its drums
};

// What a run listens on: arm it at the key's time, read when the first sound came.
struct TListener {
  std::function<bool()> Silent;                   // the last note has died away
  std::function<std::int64_t()> Now;              // the listener's clock, microseconds
  std::function<void(std::int64_t)> Arm;          // 0 disarms
  std::function<std::int64_t()> FirstSound;       // 0 until heard
  std::function<bool()> Resting;                  // the device has stopped; none: it never does
};

constexpr int SettlingNotes = 20;

struct TRun {
  TFigures Running, Rested;
};

// One key, when the listener says the output is ready for it: key to its first sound, into `f`.
void PlayOne(TPtyRun& p, const TListener& ear, int i, TFigures& f) {
  // A little irregular, so that keys fall at every point of a period.
  std::this_thread::sleep_for(std::chrono::microseconds(977 * (i % 11)));
  const std::int64_t key = ear.Now();
  ear.Arm(key);
  p.Send("\x1bn");   // Alt-N: Note
  if (WaitFor([&] { return ear.FirstSound() != 0; }, 2000)) f.Ms.push_back(double(ear.FirstSound() - key) / 1000.0);
  else ++f.Missed;
  ear.Arm(0);
}

TRun Measure(const std::string& binary, const fs::path& dir, const TListener& ear, int notes, int rested,
             const std::vector<std::string>& options, const std::vector<std::string>& env,
             const TSetting& setting = {}) {
  TRun run;
  TFigures& f = run.Running;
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
    return run;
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
    const std::size_t played = p.Bytes();
    p.SendAndSettle("\x1b[20~", 200);   // F9
    // The status line names F9 Pause now (the menu's Play/Pause was drawn before).
    p.Resize();
    if (!p.WaitForText("Pause", 5000, played)) std::fprintf(stderr, "bench_latency: the song did not start\n");
  }
  if (setting.Last) p.SendAndSettle("\x1b[6;5~", 200);   // Ctrl-PgDn: timbre 127
  p.SendAndSettle("\r", 300);   // Enter on the timbre: EDIT TIMBRE
  TFigures settling;
  for (int i = 0; i < SettlingNotes + notes; ++i) {
    // The last note (or the fanfare) has died away and the renderer sends zeros.
    if (!WaitFor(ear.Silent, 10'000)) {
      std::fprintf(stderr, "bench_latency: %s never fell silent\n", binary.c_str());
      break;
    }
    PlayOne(p, ear, i, i < SettlingNotes ? settling : f);
  }
  for (int i = 0; ear.Resting && i < rested; ++i) {
    // The device has stopped, and has stayed stopped for a moment.
    if (!WaitFor([&] { return ear.Resting(); }, 15'000)) {
      std::fprintf(stderr, "bench_latency: %s never rested its device\n", binary.c_str());
      break;
    }
    PlayOne(p, ear, i, run.Rested);
  }
  if (p.Output().find("Sound buffer raised") != std::string::npos) f.Note = "the program raised its buffer";
  p.SendAndSettle("\x1b");
  p.Send("\x1bx");
  p.Wait();
  return run;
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

}  // namespace

int main(int argc, char** argv) {
  std::string before;
  int notes = 200;
  int rested = 10;
  int latencyMs = 0;
  int jackPeriod = 256;
  bool jack = true;
  std::string song = TIMBRIX_BANKS_DIR "/d_messag.mid";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--before=", 0) == 0) before = a.substr(9);
    if (a.rfind("--notes=", 0) == 0) notes = std::max(1, std::atoi(a.c_str() + 8));
    if (a.rfind("--rested=", 0) == 0) rested = std::max(0, std::atoi(a.c_str() + 9));
    if (a.rfind("--latency=", 0) == 0) latencyMs = std::max(1, std::atoi(a.c_str() + 10));
    if (a.rfind("--jack-period=", 0) == 0) jackPeriod = std::max(16, std::atoi(a.c_str() + 14));
    if (a == "--no-jack") jack = false;
    if (a.rfind("--song=", 0) == 0) song = a.substr(7);
    if (a == "--no-song") song.clear();
  }
  const fs::path dir = fs::temp_directory_path() / ("timbrix-bench-latency-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "config");
  WriteSineBank(dir / "sine.ibk");
  TPacedDevice dac(dir);
  if (!dac.Ok()) {
    std::perror("bench_latency: the device's pipe");
    return 1;
  }
  TPacedReader& reader = dac.Reader();
  const TListener device{[&] { return reader.SilentFor() > 100'000; }, [] { return NowMicros(); },
                         [&](std::int64_t t) { reader.Arm(t); }, [&] { return reader.FirstSound(); },
                         [&] { return reader.StoppedFor() > 300'000; }};
  // The device through ALSA, as --audio=alsa picks it (and auto where no JACK server runs).
  std::vector<std::string> options = {"--audio=alsa"};
  if (latencyMs > 0) options.push_back("--latency=" + std::to_string(latencyMs));
  TRun old;
  if (!before.empty()) {
    old = Measure(before, dir, device, notes, rested, {}, dac.Env());
    Print("before", before, old.Running);
    if (!old.Rested.Ms.empty()) Print("before, after a rest", before, old.Rested);
  }
  const TRun now = Measure(TIMBRIX_BINARY, dir, device, notes, rested, options, dac.Env());
  Print("this build", TIMBRIX_BINARY, now.Running);
  if (!before.empty() && now.Running.Median() > 0)
    std::printf("median before / this build: %.2fx\n", old.Running.Median() / now.Running.Median());
  const auto [period, buffer] = dac.Parameters();
  const double periodMs = period * 1000.0 / Rate, bufferMs = buffer * 1000.0 / Rate;
  Judge("", now.Running, periodMs, bufferMs);
  if (rested > 0) {
    const TFigures& r = now.Rested;
    Print("this build, after a rest", TIMBRIX_BINARY, r);
    if (r.Ms.empty()) {
      std::printf("latency after a rest: not measured (no note was heard)\n");
    } else {
      std::printf("latency after a rest: key to device median %.1f ms, p95 %.1f ms, max %.1f ms; beyond the buffer "
                  "of silence a start plays first, the start took median %.2f ms, p95 %.2f ms (%.2f, %.2f periods)\n",
                  r.Median(), r.P95(), r.Max(), r.Median() - bufferMs, r.P95() - bufferMs,
                  (r.Median() - bufferMs) / periodMs, (r.P95() - bufferMs) / periodMs);
      const double goal = bufferMs + periodMs;
      std::printf("  goal: the device starts again within one period, p95 <= B + P = %.1f ms: %s\n", goal,
                  r.P95() <= goal ? "met" : "NOT MET");
    }
  }

  if (!song.empty()) {
    if (const auto parsed = ReadSong(song); !parsed) {
      std::printf("latency with a song: not measured: %s: %s\n", song.c_str(), parsed.error().Message.c_str());
    } else {
      const bool plays127 = std::any_of(parsed->Events.begin(), parsed->Events.end(), [](const TSongEvent& e) {
        return e.Message.Kind() == MidiProgramChange && e.Message.Data1 == 127;
      });
      WriteSineBank(dir / "quiet.ibk", true);
      reader.SetThreshold(QuietLevel);
      const TRun alone =
          Measure(TIMBRIX_BINARY, dir, device, notes, 0, options, dac.Env(), {"quiet.ibk", true, ""});
      Print("no song", TIMBRIX_BINARY, alone.Running);
      const TRun playing =
          Measure(TIMBRIX_BINARY, dir, device, notes, 0, options, dac.Env(), {"quiet.ibk", true, song});
      Print("song playing", TIMBRIX_BINARY, playing.Running);
      reader.SetThreshold(0);
      const TFigures &a = alone.Running, &s = playing.Running;
      if (a.Ms.empty() || s.Ms.empty()) {
        std::printf("latency with a song: not measured (no note was heard)\n");
      } else {
        const double ratio = s.Median() / a.Median();
        std::printf("latency with %s playing / without: median %.2f / %.2f ms = %.3fx, p95 %.2f / %.2f ms%s\n",
                    fs::path(song).filename().c_str(), s.Median(), a.Median(), ratio, s.P95(), a.P95(),
                    plays127 ? " (the song plays timbre 127 too: its notes may count)" : "");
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
                           [&] { return std::int64_t(peer.FirstSound()); }, nullptr};
      // The peer records what it hears for a minute at most, and a note takes about half a
      // second: as many notes as fit.
      constexpr int JackNotes = int(testing_support::TJackPeer::MaxSeconds * 2) - SettlingNotes - 20;
      const TRun j = Measure(TIMBRIX_BINARY, dir, port, std::min(notes, JackNotes), 0, {"--audio=jack"}, {server.Env()});
      connect.join();
      Print("this build, JACK", TIMBRIX_BINARY, j.Running);
      const double jackPeriodMs = peer.Period() * 1000.0 / rate;
      jack_latency_range_t range{};
      if (peer.HasPort("system:playback_1")) peer.PlaybackLatency("system:playback_1", range);
      const double jackBufferMs = std::max<double>(range.max, peer.Period()) * 1000.0 / rate;
      Judge(" (JACK)", j.Running, jackPeriodMs, jackBufferMs);
    }
  }
  fs::remove_all(dir);
  return 0;
}

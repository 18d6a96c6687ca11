// bench_hear: the keyboard piano and MIDI input as a user meets them, from the key typed
// into the terminal or the MIDI byte written to the program's MIDI source, to the first
// sample of the note leaving the sound device; against the EDIT TIMBRE dialog's Note button
// (Alt-N) in the same run, and the device's own bound.
//
// The program runs on a pty, with --midi naming a named pipe of ours and its sound device the
// paced DAC (paced_device.h), which plays as a card's DAC does and tells when each frame left
// it. Every timbre of its bank is a bare sine that starts and stops at once, so the first
// sample that is not zero after a key is that key's note. Three runs of keys, each after the
// last note has died away:
//  - MIDI: a note-on (then its note-off) written into the pipe, played on the focused timbre
//    of the bank window;
//  - piano: F8 in the bank window, then Z and Q (middle C and the octave above) in turn;
//  - Note: Alt-N in EDIT TIMBRE, the Note button.
// The first notes let the program settle its buffer (the smallest the device holds) and are
// not counted. Without a device nothing is measured: the benchmark says why and stops.
//
// Usage: bench_hear [--notes=N]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench_figures.h"
#include "paced_device.h"
#include "pty_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int SettlingNotes = 20;

// Each note once the last has died away: `send` is the key (or the MIDI byte), its time the
// note's start; key to the first sample leaving the device goes into `f`.
void Play(TPacedReader& dac, int count, TFigures& f, const std::function<void(int)>& send,
          const std::function<void(int)>& after = nullptr) {
  for (int i = 0; i < count; ++i) {
    if (!WaitFor([&] { return dac.SilentFor() > 100'000; }, 10'000)) {
      ++f.Missed;
      continue;
    }
    // A little irregular, so that keys fall at every point of a period.
    std::this_thread::sleep_for(std::chrono::microseconds(977 * (i % 11)));
    const std::int64_t key = NowMicros();
    dac.Arm(key);
    send(i);
    if (WaitFor([&] { return dac.FirstSound() != 0; }, 2000)) f.Add(dac.FirstSound() - key);
    else ++f.Missed;
    dac.Arm(0);
    if (after) after(i);
  }
}

// A run's figures, and the device's period and buffer (frames) when it ended.
struct TPhase {
  TFigures F;
  std::pair<int, int> Device;
};

// Prints the phase's line and judges it by its own device's bound; true when it is met.
bool Print(const char* what, const TPhase& phase, const TPhase& reference) {
  const TFigures& f = phase.F;
  const double periodMs = phase.Device.first * 1000.0 / paced_dac::Rate;
  const double bufferMs = phase.Device.second * 1000.0 / paced_dac::Rate;
  const bool met = !f.Ms.empty() && f.Median() <= bufferMs / 2 + periodMs && f.P95() <= bufferMs + periodMs;
  std::printf("%-22s median %.2f ms, p95 %.2f ms, max %.2f ms, %zu notes%s; device period %.2f ms, buffer %.2f ms "
              "(goal median <= B/2 + P, p95 <= B + P: %s)",
              what, f.Median(), f.P95(), f.Max(), f.Ms.size(),
              f.Missed ? (", " + std::to_string(f.Missed) + " not heard").c_str() : "", periodMs, bufferMs,
              met ? "met" : "NOT MET");
  if (&phase != &reference && reference.Device == phase.Device && reference.F.Median() > 0)
    std::printf("; %.2fx the Note button's median", f.Median() / reference.F.Median());
  std::printf("\n");
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  int notes = 60;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--notes=", 0) == 0) notes = std::max(1, std::atoi(a.c_str() + 8));
  }
  const fs::path dir = fs::temp_directory_path() / ("timbrix-bench-hear-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "config");
  WriteSineBank(dir / "sine.ibk");
  const fs::path midi = dir / "midi";
  TPacedDevice dac(dir);
  if (mkfifo(midi.c_str(), 0600) != 0 || !dac.Ok()) {
    std::perror("bench_hear: the pipes");
    return 1;
  }
  std::vector<std::string> env = {"HOME=" + dir.string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                  "XDG_STATE_HOME=" + (dir / "state").string(), "TERM=xterm-256color"};
  for (const std::string& e : dac.Env()) env.push_back(e);
  TPtyRun p({TIMBRIX_BINARY, "--audio=alsa", "--midi=" + midi.string(), (dir / "sine.ibk").string()}, env);
  if (!p.WaitForText("Timbrix Version", 20000)) {
    std::fprintf(stderr, "bench_hear: %s showed no About box\n", TIMBRIX_BINARY);
    return 1;
  }
  p.SendAndSettle("\r", 300);   // the About box
  if (p.Output().find("No sound") != std::string::npos) {
    std::printf("not measured: the program has no sound device (it says \"No sound\")\n");
    return 1;
  }
  // The program reads the pipe from its start: the writer's open finds it there.
  const int writer = open(midi.c_str(), O_WRONLY | O_CLOEXEC);
  TPacedReader& reader = dac.Reader();
  const auto midiNote = [&](int i) {
    const unsigned char on[] = {0x90, std::uint8_t(60 + i % 12), 100};
    [[maybe_unused]] auto n = write(writer, on, sizeof on);
  };
  const auto midiOff = [&](int i) {
    const unsigned char off[] = {0x80, std::uint8_t(60 + i % 12), 0};
    [[maybe_unused]] auto n = write(writer, off, sizeof off);
  };

  TFigures settling;
  TPhase fromMidi, fromPiano, fromNote;
  Play(reader, SettlingNotes, settling, midiNote, midiOff);
  Play(reader, notes, fromMidi.F, midiNote, midiOff);
  fromMidi.Device = dac.Parameters();
  p.SendAndSettle("\x1b[19~", 200);   // F8: the piano on
  Play(reader, notes, fromPiano.F, [&](int i) { p.Send(i % 2 ? "q" : "z"); });
  fromPiano.Device = dac.Parameters();
  p.SendAndSettle("\x1b[19~", 200);   // and off
  p.SendAndSettle("\r", 300);         // Enter: EDIT TIMBRE
  Play(reader, notes, fromNote.F, [&](int) { p.Send("\x1bn"); });
  fromNote.Device = dac.Parameters();
  const bool raised = p.Output().find("Sound buffer raised") != std::string::npos;
  close(writer);
  p.SendAndSettle("\x1b");
  p.Send("\x1bx");
  p.Wait();

  // The program may raise its buffer on the way (after an underrun on a busy machine): each
  // run is judged by the device as it stood at its end.
  std::printf("key or MIDI byte to the first sample leaving the device (a card's DAC), through a pty%s\n",
              raised ? "; the program raised its buffer on the way" : "");
  Print("MIDI byte -> device", fromMidi, fromNote);
  Print("piano key -> device", fromPiano, fromNote);
  Print("Note button -> device", fromNote, fromNote);
  fs::remove_all(dir);
  return 0;
}

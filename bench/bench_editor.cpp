// bench_editor: the EDIT TIMBRE dialog as the user meets it, the program on a pty and its
// sound on a device that plays as a card's DAC does (the paced DAC, paced_device.h).
//
//  - Opening: from Enter in the bank window to the dialog's frame arriving at the terminal,
//    opening another timbre than the last (which the chip must be given) and the same one
//    again; against a full redraw of the same screen (the terminal's size told again,
//    SIGWINCH) measured in the same run, and the 16.7 ms of a 60 Hz frame.
//  - Note: from Alt-N to the first sample of the note leaving the device, as the dialog
//    stands and after a digit typed into a field, which the dialog packs and passes to the
//    chip first; against the device's period and buffer.
// The bank's timbres are bare sines that start and stop at once (slot 1 an octave up, so
// that it is another timbre), so the first sample that is not zero after a key is its note.
// Without a device nothing is measured: the benchmark says why and stops.
//
// Usage: bench_editor [--rounds=N]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_figures.h"
#include "paced_device.h"
#include "pty_run.h"

namespace {

namespace fs = std::filesystem;

// The sine bank, with timbre 1 an octave above the rest.
void WriteBank(const fs::path& path) {
  WriteSineBank(path);
  std::fstream bank(path, std::ios::in | std::ios::out | std::ios::binary);
  bank.seekp(4 + 16 * 1 + 1);
  bank.put(char(0x22));   // carrier: multiplier 2
}

// The time, after `from` bytes of output, at which `text` arrived; 0 when it never did.
std::int64_t Arrival(TPtyRun& p, const std::string& text, std::size_t from) {
  return p.WaitForText(text, 5000, from).value_or(0);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 30;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--rounds=", 0) == 0) rounds = std::max(1, std::atoi(a.c_str() + 9));
  }
  const fs::path dir = fs::temp_directory_path() / ("timbrix-bench-editor-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "config");
  WriteBank(dir / "sines.ibk");
  TPacedDevice dac(dir);
  if (!dac.Ok()) {
    std::perror("bench_editor: the device's pipe");
    return 1;
  }
  std::vector<std::string> env = {"HOME=" + dir.string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                  "XDG_STATE_HOME=" + (dir / "state").string(), "TERM=xterm-256color"};
  for (const std::string& e : dac.Env()) env.push_back(e);
  TPtyRun p({TIMBRIX_BINARY, "--audio=alsa", "--midi=none", (dir / "sines.ibk").string()}, env);
  if (!p.WaitForText("Timbrix Version", 20000)) {
    std::fprintf(stderr, "bench_editor: %s showed no About box\n", TIMBRIX_BINARY);
    return 1;
  }
  p.SendAndSettle("\r", 300);   // the About box
  if (p.Output().find("No sound") != std::string::npos) {
    std::printf("not measured: the program has no sound device (it says \"No sound\")\n");
    return 1;
  }
  TPacedReader& reader = dac.Reader();
  TFigures openOther, openSame, redraw, note, noteTyped;
  const auto noteFrom = [&](const std::string& key, TFigures& into, int i) {
    if (!WaitFor([&] { return reader.SilentFor() > 100'000; }, 10'000)) {
      ++into.Missed;
      return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(977 * (i % 11)));
    const std::int64_t pressed = NowMicros();
    reader.Arm(pressed);
    p.Send(key);
    if (WaitFor([&] { return reader.FirstSound() != 0; }, 2000)) into.Add(reader.FirstSound() - pressed);
    else ++into.Missed;
    reader.Arm(0);
  };
  const auto open = [&](TFigures& into) {
    const std::size_t from = p.Bytes();
    const std::int64_t pressed = NowMicros();
    p.Send("\r");
    if (const std::int64_t shown = Arrival(p, "EDIT TIMBRE", from)) into.Add(shown - pressed);
    else ++into.Missed;
    p.WaitQuiet(50);
  };
  // The first notes let the program settle its buffer.
  p.SendAndSettle("\r", 300);
  for (int i = 0; i < 20; ++i) noteFrom("\x1bn", note, i);
  note = {};
  p.SendAndSettle("\x1b", 100);

  for (int i = 0; i < rounds; ++i) {
    // Another timbre than the last (0 and 1 in turn), then the same one again.
    p.SendAndSettle(i % 2 == 0 ? "\x1b[B" : "\x1b[A", 30);
    open(openOther);
    // A full redraw of the dialog over the bank window, for scale.
    {
      const std::size_t from = p.Bytes();
      const std::int64_t told = NowMicros();
      p.Resize();
      if (const std::int64_t shown = Arrival(p, "EDIT TIMBRE", from)) redraw.Add(shown - told);
      p.WaitQuiet(50);
    }
    noteFrom("\x1bn", note, i);
    // A digit into the next field: the dialog packs it and gives the chip the timbre first.
    p.SendAndSettle("\t", 30);
    p.SendAndSettle(std::string(1, char('2' + i % 2)), 30);
    noteFrom("\x1bn", noteTyped, i);
    p.SendAndSettle("\x1b", 30);   // closed without its change (Esc: Cancel)
    open(openSame);
    p.SendAndSettle("\x1b", 30);
  }
  const bool raised = p.Output().find("Sound buffer raised") != std::string::npos;
  p.Send("\x1bx");
  p.Wait();

  const auto [period, buffer] = dac.Parameters();
  const double periodMs = period * 1000.0 / paced_dac::Rate, bufferMs = buffer * 1000.0 / paced_dac::Rate;
  std::printf("EDIT TIMBRE through a pty, %d rounds; the sound device a card's DAC, period %.2f ms, buffer %.2f ms%s\n",
              rounds, periodMs, bufferMs, raised ? " (the program raised its buffer on the way)" : "");
  std::printf("open, Enter -> the dialog's frame at the terminal: another timbre median %.2f ms (max %.2f), the same "
              "again %.2f ms (max %.2f); a full redraw %.2f ms (max %.2f); %.2f and %.2f of a 60 Hz frame\n",
              openOther.Median(), openOther.Max(), openSame.Median(), openSame.Max(), redraw.Median(), redraw.Max(),
              openOther.Median() / (1000.0 / 60), openSame.Median() / (1000.0 / 60));
  std::printf("Note, Alt-N -> the first sample leaving the device: median %.2f ms, p95 %.2f ms (max %.2f); after a "
              "typed digit median %.2f ms, p95 %.2f ms (max %.2f)%s\n",
              note.Median(), note.P95(), note.Max(), noteTyped.Median(), noteTyped.P95(), noteTyped.Max(),
              note.Missed + noteTyped.Missed ? (", " + std::to_string(note.Missed + noteTyped.Missed) + " not heard").c_str()
                                             : "");
  const double medianGoal = bufferMs / 2 + periodMs, p95Goal = bufferMs + periodMs;
  const bool met = !note.Ms.empty() && !noteTyped.Ms.empty() && note.Median() <= medianGoal &&
                   noteTyped.Median() <= medianGoal && note.P95() <= p95Goal && noteTyped.P95() <= p95Goal;
  std::printf("  goal, both: median <= B/2 + P = %.1f ms, p95 <= B + P = %.1f ms: %s\n", medianGoal, p95Goal,
              met ? "met" : "NOT MET");
  fs::remove_all(dir);
  return 0;
}

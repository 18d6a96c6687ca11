// bench_hear: the keyboard piano and MIDI input, from the key or the MIDI byte to the first
// sample of its note leaving the renderer, on the sound device (or, without one, the
// real-time WAV output), against PlayNote called straight on the FM unit in the same run.
//
//  - keypress: a piano key's event handed to the keyboard piano (as the bank window hands
//    it over), through the audition, the driver and the card;
//  - MIDI: note-on bytes written into a named pipe, read by the MIDI input's thread,
//    handed over by its wake-up to a loop that waits as the event loop does, and played
//    through the MIDI player and the audition.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "card/emulated_card.h"
#include "chip/opl2_core.h"
#include "fm/fm_unit.h"
#include "sound/audio_output.h"
#include "platform/midi/midi_input.h"
#include "play/keyboard_piano.h"
#include "play/midi_player.h"
#include "bench_figures.h"
#include "probe_core.h"

namespace {

void Pause(int i) { std::this_thread::sleep_for(std::chrono::microseconds(40'000 + 977 * i)); }

}  // namespace

int main() {
  constexpr int Rounds = 40;
  TClock& clock = SystemClock();
  const auto dir = std::filesystem::temp_directory_path() / "timbrix-bench-hear";
  std::filesystem::create_directories(dir);
  TProbeCore core(MakeOpl2Core("nuked", 48000).value(), clock);
  TAudioConfig config;
  std::unique_ptr<TAudioOutput> output = OpenMeasuredOutput(core, clock, config, (dir / "hear.wav").string());
  TEmulatedCard card(clock, output->Sink());
  TFmUnit unit(card, clock, DefaultTimbre.Bytes);
  unit.InitFmCard(0x380);
  TAudition audition(unit);
  const TTimbre timbre = DefaultTimbre;
  unit.LoadTimbre(timbre.Bytes);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto heard = [&](std::int64_t from, TFigures& into) {
    while (core.Armed_.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    into.Add(core.FirstSound_.load() - from);
  };

  TFigures raw, key, midi;
  for (int i = 0; i < Rounds; ++i) {
    core.Armed_.store(true);
    const std::int64_t t0 = clock.NowMicros();
    unit.PlayNote(60, 100);
    heard(t0, raw);
    unit.SilenceFm();
    Pause(i);
  }

  TKeyboardPiano piano(audition, [&] { return timbre; }, nullptr);
  piano.SetOn(true);
  for (int i = 0; i < Rounds; ++i) {
    unit.SilenceFm();
    Pause(i);
    core.Armed_.store(true);
    const std::int64_t t0 = clock.NowMicros();
    const std::uint16_t code = CharKeyCode(i % 2 ? 'z' : 'q');
    piano.HandleKey({false, code, std::uint8_t(code & 0xFF), 0});
    heard(t0, key);
    audition.AllNotesOff();
  }

  const auto pipe = dir / "midi";
  mkfifo(pipe.c_str(), 0600);
  auto input = TMidiInput::Open(pipe.string()).value();
  std::mutex mutex;
  std::condition_variable woken;
  bool wake = false;
  input->SetWake([&] {
    std::lock_guard lock(mutex);
    wake = true;
    woken.notify_one();
  });
  TMidiPlayer player(audition, {[&] { return std::optional<TTimbre>(timbre); }, nullptr});
  std::atomic<bool> done{false};
  std::thread loop([&] {   // the event loop's part: woken, it takes the messages and plays them
    while (!done) {
      std::unique_lock lock(mutex);
      woken.wait_for(lock, std::chrono::milliseconds(50), [&] { return wake; });
      wake = false;
      lock.unlock();
      while (const auto t = input->Next()) player.Handle(t->Message);
    }
  });
  const int writer = open(pipe.c_str(), O_WRONLY);
  for (int i = 0; i < Rounds; ++i) {
    Pause(i);
    core.Armed_.store(true);
    const unsigned char on[] = {0x90, std::uint8_t(60 + i % 12), 100};
    const std::int64_t t0 = clock.NowMicros();
    [[maybe_unused]] auto n = write(writer, on, sizeof on);
    heard(t0, midi);
    const unsigned char off[] = {0x80, std::uint8_t(60 + i % 12), 0, 0xB0, 123, 0};
    n = write(writer, off, sizeof off);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    unit.SilenceFm();
  }
  close(writer);
  done = true;
  loop.join();
  input.reset();

  const double period = config.FramesPerBuffer * 1000.0 / config.SampleRate;
  const double rawMs = raw.Median();
  std::printf("%s, period %.2f ms, %d rounds\n", output->Stream()->Description().c_str(), period, Rounds);
  std::printf("(these stop at the first sample leaving the renderer, and the keys are handed over in this process;\n"
              " bench_latency measures from a key through a pty to the sample leaving the device)\n");
  std::printf("PlayNote alone -> first sample: median %.2f ms (max %.2f)\n", rawMs, raw.Max());
  std::printf("piano keypress -> first sample: median %.2f ms (max %.2f), %.2fx of PlayNote\n", key.Median(), key.Max(),
              key.Median() / rawMs);
  std::printf("MIDI byte -> first sample: median %.2f ms (max %.2f), %.2fx of PlayNote\n", midi.Median(), midi.Max(),
              midi.Median() / rawMs);
  std::filesystem::remove_all(dir);
  return 0;
}

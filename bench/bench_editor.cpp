// bench_editor: the EDIT TIMBRE dialog as the user meets it, on the real clock and the real
// sound path (the emulated card, the sound device or else the real-time WAV output).
//
//  - Opening: from the Enter key in a bank window to the frame that shows the dialog, cells
//    turned into terminal bytes, with the load of a timbre the chip does not hold yet and
//    without one; against a full redraw of the desktop measured in the same run, and the
//    16.7 ms of a 60 Hz frame.
//  - Note: from Alt-N to the note's key-on write reaching the card (what the program itself
//    takes: the dialog, the driver and its register pauses), and to the first sample of
//    the note leaving the renderer (which adds the output's own delay: one period on a
//    device, up to 20 ms more on the real-time WAV output, which wakes that often); as the
//    dialog stands and after a typed digit, which the dialog packs and passes to the chip
//    first; against PlayNote called straight on the FM unit, and the audio period.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/timbre_app.h"
#include "card/emulated_card.h"
#include "chip/opl2_core.h"
#include "fm/fm_unit.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/vt_writer.h"
#include "bench_figures.h"
#include "probe_core.h"
#include "sound/audio_output.h"

namespace {

// Passes the card's writes on, noting the clock time of the last key-on.
struct TKeyOnTap final : TRegisterSink {
  explicit TKeyOnTap(TRegisterSink& inner) : Inner(inner) {}
  void Write(const TRegisterWrite& w) override {
    if (w.Reg >= 0xB0 && w.Reg <= 0xB8 && (w.Value & 0x20)) KeyOnAt = w.TimeMicros;
    Inner.Write(w);
  }
  TRegisterSink& Inner;
  std::int64_t KeyOnAt = 0;
};

// A terminal that turns frames into bytes as the real one does (without a tty to write
// them to) and plays a script in real time: keys, pauses, and callbacks.
class TScriptTerminal final : public TTerminal {
 public:
  explicit TScriptTerminal(TClock& clock) : Clock_(clock) {}

  void Key(std::uint16_t keyCode, std::int64_t* pressedAt = nullptr) {
    TStep s;
    s.Event.Kind = TInputEvent::TKind::Key;
    s.Event.KeyCode = keyCode;
    s.Event.CharCode = std::uint8_t(keyCode & 0xFF);
    s.PressedAt = pressedAt;
    Script_.push_back(s);
  }
  void Pause(int ms) {
    TStep s;
    s.PauseMicros = std::int64_t(ms) * 1000;
    Script_.push_back(s);
  }
  // Runs `f` when the program next reads input; a pause follows until `f` says done.
  void Then(std::function<bool()> f) {
    TStep s;
    s.Callback = std::move(f);
    Script_.push_back(s);
  }
  // The time of the next frame that shows `text`.
  void FrameShowing(std::string text, std::int64_t* at) {
    WatchText_ = std::move(text);
    WatchAt_ = at;
  }

  int Columns() const override { return 80; }
  int Rows() const override { return 25; }
  void Present(const TCellBuffer& screen, const TCursorState& cursor) override {
    Bytes_ += Writer_.Frame(screen, cursor).size();
    const std::int64_t now = Clock_.NowMicros();
    if (WatchAt_ != nullptr && screen.Text().find(WatchText_) != std::string::npos) {
      *WatchAt_ = now;
      WatchAt_ = nullptr;
    }
  }
  void Invalidate() override { Writer_.Invalidate(); }
  // The script never waits for long, so nothing needs waking.
  void Wake() noexcept override {}
  void ReadInput(std::vector<TInputEvent>& out, int timeoutMs) override {
    const std::int64_t deadline = timeoutMs < 0 ? -1 : Clock_.NowMicros() + std::int64_t(timeoutMs) * 1000;
    while (!Script_.empty()) {
      TStep& s = Script_.front();
      if (s.Callback) {
        if (!s.Callback()) {
          std::this_thread::sleep_for(std::chrono::microseconds(100));
          if (deadline >= 0 && Clock_.NowMicros() >= deadline) return;
          continue;
        }
        Script_.pop_front();
        continue;
      }
      if (s.PauseMicros > 0) {
        if (s.Until == 0) s.Until = Clock_.NowMicros() + s.PauseMicros;
        const std::int64_t until = deadline >= 0 ? std::min(deadline, s.Until) : s.Until;
        std::this_thread::sleep_for(std::chrono::microseconds(std::max<std::int64_t>(0, until - Clock_.NowMicros())));
        if (Clock_.NowMicros() < s.Until) return;   // the program's timers are due first
        Script_.pop_front();
        continue;
      }
      if (s.PressedAt != nullptr) *s.PressedAt = Clock_.NowMicros();
      out.push_back(s.Event);
      Script_.pop_front();
      return;
    }
    TInputEvent end;
    end.Kind = TInputEvent::TKind::Terminate;
    end.Signal = 1;
    out.push_back(end);
  }

  std::size_t Bytes() const { return Bytes_; }

 private:
  struct TStep {
    TInputEvent Event;
    std::int64_t* PressedAt = nullptr;
    std::int64_t PauseMicros = 0;
    std::int64_t Until = 0;
    std::function<bool()> Callback;
  };
  TClock& Clock_;
  TVtWriter Writer_;
  std::deque<TStep> Script_;
  std::size_t Bytes_ = 0;
  std::string WatchText_;
  std::int64_t* WatchAt_ = nullptr;
};

void Measure(const std::filesystem::path& dir) {
  constexpr int Rounds = 30;
  TClock& clock = SystemClock();
  TProbeCore core(MakeOpl2Core("nuked", 48000).value(), clock);
  TAudioConfig config;
  std::unique_ptr<TAudioOutput> output = OpenMeasuredOutput(core, clock, config, (dir / "editor.wav").string());
  TKeyOnTap tap(output->Sink());
  TEmulatedCard card(clock, tap);
  TFmUnit unit(card, card.Clock(), DefaultTimbre.Bytes);   // as the program drives it: the pauses on the card's clock
  unit.InitFmCard(0x380);

  // The reference: PlayNote straight on the unit.
  TFigures raw;
  unit.LoadTimbre(DefaultTimbre.Bytes);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (int i = 0; i < Rounds; ++i) {
    core.Armed_.store(true);
    const std::int64_t pressed = clock.NowMicros();
    unit.PlayNote(60, 100);
    while (core.Armed_.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    raw.Add(core.FirstSound_.load() - pressed);
    unit.PlayNote(60, 0);
    unit.SilenceFm();
    std::this_thread::sleep_for(std::chrono::microseconds(40'000 + 977 * i));
  }

  TScriptTerminal term(clock);
  const std::string settings = (dir / "TIMBRIX.INI").string();
  std::FILE* f = std::fopen(settings.c_str(), "w");
  if (f != nullptr) std::fclose(f);
  TFigures openLoad, openSame, note, noteReload, redraw, keyOn, keyOnReload;
  std::vector<std::int64_t> pressed(std::size_t(Rounds) * 4), shown(std::size_t(Rounds) * 2);
  term.Key(kbEnter);   // the About box
  for (int i = 0; i < Rounds; ++i) {
    // Another timbre each round (0 and 1 in turn), so that opening loads it; then the same
    // one again, which the chip already holds.
    for (int again = 0; again < 2; ++again) {
      const std::size_t k = std::size_t(i * 2 + again);
      if (again == 0) term.Key(i % 2 == 0 ? kbDown : kbUp);
      term.Pause(20);
      term.Then([&, k] {
        term.FrameShowing("EDIT TIMBRE", &shown[k]);
        return true;
      });
      term.Key(kbEnter, &pressed[k]);
      term.Then([&, k, again] {
        if (shown[k] == 0) return false;
        (again == 0 ? openLoad : openSame).Add(shown[k] - pressed[k]);
        return true;
      });
      term.Pause(30);
      if (again == 0) {
        term.Key(kbEsc);
        term.Pause(30);
      }
    }
    // In the dialog: Alt-N as it stands, then after a digit typed into the Decay field.
    for (int typed = 0; typed < 2; ++typed) {
      const std::size_t k = std::size_t(Rounds * 2 + i * 2 + typed);
      if (typed == 1) {
        term.Key(kbTab);
        term.Key(CharKeyCode(char('2' + i % 2)));
      }
      // The last note's release still rings: silence it, so the probe hears this one.
      term.Then([&] {
        unit.SilenceFm();
        return true;
      });
      term.Pause(40 + 3 * i);
      term.Then([&] {
        core.Armed_.store(true);
        return true;
      });
      term.Key(kbAltN, &pressed[k]);
      term.Then([&, k, typed] {
        if (core.Armed_.load()) return false;
        (typed == 0 ? note : noteReload).Add(core.FirstSound_.load() - pressed[k]);
        (typed == 0 ? keyOn : keyOnReload).Add(tap.KeyOnAt - pressed[k]);
        return true;
      });
      term.Pause(350);
    }
    term.Key(kbEsc);
    term.Pause(30);
  }
  {
    TTimbreApp app(term, clock, TTimbreAppSetup{&unit, settings});
    app.Files.OpenBankFiles({TIMBRIX_BANKS_DIR "/freedoom-melodic.ibk"});
    app.Run();
    // A full redraw of the desktop with its bank window, for scale.
    for (int i = 0; i < Rounds; ++i) {
      term.Invalidate();
      app.Invalidate();
      const std::int64_t t0 = clock.NowMicros();
      app.Repaint();
      redraw.Add(clock.NowMicros() - t0);
    }
  }

  const double period = config.FramesPerBuffer * 1000.0 / config.SampleRate;
  std::printf("%s, period %.2f ms, %d rounds\n", output->Stream()->Description().c_str(), period, Rounds);
  std::printf("(the Note figures stop at the first sample leaving the renderer, and the keys are handed over in this\n"
              " process; bench_latency measures from a key through a pty to the sample leaving the device)\n");
  const double redrawMs = redraw.Median();
  std::printf("open EDIT TIMBRE, key -> frame presented: loading the timbre median %.2f ms (max %.2f), "
              "the chip holding it already %.2f ms (max %.2f); a full redraw of the desktop %.2f ms; "
              "%.2f and %.2f of a 60 Hz frame\n",
              openLoad.Median(), openLoad.Max(), openSame.Median(), openSame.Max(), redrawMs,
              openLoad.Median() / (1000.0 / 60), openSame.Median() / (1000.0 / 60));
  const double rawMs = raw.Median();
  std::printf("Alt-N -> key-on at the card: median %.2f ms (max %.2f); after a typed digit, "
              "packed and passed to the chip first, %.2f ms (max %.2f); %.2f and %.2f periods\n",
              keyOn.Median(), keyOn.Max(), keyOnReload.Median(), keyOnReload.Max(),
              keyOn.Median() / period, keyOnReload.Median() / period);
  std::printf("Alt-N -> first sample of Note rendered: median %.2f ms (max %.2f); after a typed digit "
              "%.2f ms (max %.2f); PlayNote alone %.2f ms (max %.2f): %.2fx and %.2fx of it\n",
              note.Median(), note.Max(), noteReload.Median(), noteReload.Max(), rawMs, raw.Max(),
              note.Median() / rawMs, noteReload.Median() / rawMs);
}

}  // namespace

int main() {
  const auto dir = std::filesystem::temp_directory_path() / "timbrix-bench-editor";
  std::filesystem::create_directories(dir);
  Measure(dir);
  std::filesystem::remove_all(dir);
  return 0;
}

// tv/mouse_translator.h: the terminal's mouse reports as the framework's mouse events.
//
// The terminal reports presses, releases, motion and the wheel; what they mean in time is
// timed here, on the clock it is given: a press is a double-click (Double) when it is the
// second press of the same buttons at the same cell within 400 ms of the first (a third one
// starts again), and a button held still repeats as evMouseAuto, after 400 ms, every 50 ms.
// The program's loop asks it what a report becomes, when the next repeat is due (so that it
// waits no longer), and for the repeat once it is.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/os/clock.h"
#include "platform/terminal/input_event.h"
#include "tv/event.h"

class TMouseTranslator {
 public:
  static constexpr std::int64_t DoubleClickMicros = 400'000;
  static constexpr std::int64_t AutoDelayMicros = 400'000;
  static constexpr std::int64_t AutoRepeatMicros = 50'000;

  explicit TMouseTranslator(const TClock& clock) : Clock_(clock) {}

  // The event of a MouseDown, MouseUp, MouseMove or MouseWheel report (another kind gives an
  // empty event), noting the buttons held and where.
  TEvent Translate(const TInputEvent& in);
  // While a button is held: the next evMouseAuto when it is due now, else nothing.
  std::optional<TEvent> TakeAutoRepeat();
  // When the held button next repeats (clock time); nothing while no button is held.
  std::optional<std::int64_t> NextAutoMicros() const;
  // A press that cannot go on (the screen went out of sight, the program ends): the mouse-up
  // of the buttons held, at their last place; nothing while none is held.
  std::optional<TEvent> Release();

 private:
  const TClock& Clock_;
  std::uint8_t Buttons_ = 0;   // held now
  TPoint Where_;               // where they are
  std::int64_t LastDownMicros_ = -1;
  TPoint LastDownWhere_;
  std::uint8_t LastDownButtons_ = 0;
  bool LastDownWasDouble_ = false;
  std::int64_t NextAutoMicros_ = 0;
};

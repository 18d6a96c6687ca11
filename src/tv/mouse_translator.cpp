// tv/mouse_translator.cpp
#include "tv/mouse_translator.h"

TEvent TMouseTranslator::Translate(const TInputEvent& in) {
  using K = TInputEvent::TKind;
  const std::int64_t now = Clock_.NowMicros();
  TEvent e;
  e.Where = TPoint(in.X, in.Y);
  e.Buttons = in.Buttons;
  e.ShiftState = in.Shift;
  switch (in.Kind) {
    case K::MouseDown: {
      e.What = evMouseDown;
      // Only buttons that were not held before: with 1 held and 3 reported, this is 2.
      const std::uint8_t pressed = in.Buttons & ~Buttons_;
      // LastDownMicros_ is -1 until the first press, which therefore never counts as a double.
      e.Double = !LastDownWasDouble_ && LastDownMicros_ >= 0 && now - LastDownMicros_ <= DoubleClickMicros &&
                 e.Where == LastDownWhere_ && pressed == LastDownButtons_;
      LastDownWasDouble_ = e.Double;
      LastDownMicros_ = now;
      LastDownWhere_ = e.Where;
      LastDownButtons_ = pressed;
      Buttons_ = in.Buttons;
      Where_ = e.Where;
      // Only a press sets this delay. Moving with the button held does not restart it, so repeats
      // go on during a drag.
      NextAutoMicros_ = now + AutoDelayMicros;
      break;
    }
    case K::MouseUp:
      e.What = evMouseUp;
      Buttons_ = in.Buttons;
      Where_ = e.Where;
      break;
    case K::MouseMove:
      e.What = evMouseMove;
      Buttons_ = in.Buttons;
      Where_ = e.Where;
      break;
    case K::MouseWheel:
      e.What = evMouseWheel;
      e.Wheel = in.WheelDelta;
      break;
    default:
      // A fresh event, so that the position and buttons filled in above are not passed on.
      return TEvent{};
  }
  return e;
}

std::optional<TEvent> TMouseTranslator::TakeAutoRepeat() {
  const std::int64_t now = Clock_.NowMicros();
  if (Buttons_ == 0 || now < NextAutoMicros_) return std::nullopt;
  TEvent a;
  a.What = evMouseAuto;
  a.Where = Where_;
  a.Buttons = Buttons_;
  // Counted from now, not from the time it was due, so a late caller gets one repeat instead of a
  // burst: due at 400 ms but taken at 520, the next is at 570.
  NextAutoMicros_ = now + AutoRepeatMicros;
  return a;
}

std::optional<std::int64_t> TMouseTranslator::NextAutoMicros() const {
  if (Buttons_ == 0) return std::nullopt;
  return NextAutoMicros_;
}

std::optional<TEvent> TMouseTranslator::Release() {
  if (Buttons_ == 0) return std::nullopt;
  TEvent up;
  up.What = evMouseUp;
  up.Where = Where_;
  // Stops the repeats and makes a second Release return nothing.
  Buttons_ = 0;
  return up;
}

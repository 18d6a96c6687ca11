// editor/sound_button.h: TSoundButton, the Note and Chord buttons of the EDIT TIMBRE dialog.
//
// The button sounds while the mouse holds it down, and for a tap (TAudition::TapMs) after a
// key triggers it: Alt+its letter (HotKeyCode) whatever control has the focus, the plain
// letter when the focused control leaves it unhandled, and Enter or Space while the button
// has the focus (Enter then does not accept the dialog). It tells its owner by broadcasts,
// with itself as the payload: Command when its sound starts, StopCommand when it stops.
// The owner sounds the timbre through the audition, which times a key's tap and calls Stop
// when it is over; so a key trigger leaves the dialog answering while it sounds. A new
// trigger, by key or mouse, first stops the sound that runs, so a held key retriggers and
// stops a tap after its last repeat. The sound a mouse press started ends with the next
// mouse-up, wherever it is: the button's own tracking reads it when the press was on its
// face, and the owner passes on the ones that reach it (MouseReleased).
#pragma once

#include <cstdint>
#include <string>

#include "tv/button.h"

class TSoundButton : public TButton {
 public:
  TSoundButton(const TRect& bounds, std::string title, std::uint16_t command, std::uint16_t stopCommand,
               std::uint8_t flags, std::uint16_t hotKeyCode);

  void HandleEvent(TEvent& event) override;
  void Press() override;

  // Stops the sound that runs, if any.
  void Stop();
  // A mouse button went up: ends the sound a mouse press started (not a key's).
  void MouseReleased();
  // The sound that runs was started by a key: it is a tap, which the owner times.
  bool Tapped() const { return Sounding && !ByMouse_; }

  std::uint16_t StopCommand;
  std::uint16_t HotKeyCode;
  bool Sounding = false;   // the sound this button started has not been stopped yet

 private:
  bool Triggered(const TEvent& event) const;
  void Start(bool byKey);
  void NotifyOwner();

  bool ByMouse_ = false;
};

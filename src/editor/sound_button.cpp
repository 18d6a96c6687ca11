// editor/sound_button.cpp: the buttons that sound the timbre under edit.
#include "editor/sound_button.h"

#include <cctype>

#include "tv/group.h"

TSoundButton::TSoundButton(const TRect& bounds, std::string title, std::uint16_t command,
                           std::uint16_t stopCommand, std::uint8_t flags, std::uint16_t hotKeyCode)
    : TButton(bounds, std::move(title), command, flags), StopCommand(stopCommand), HotKeyCode(hotKeyCode) {
  Options |= ofPreProcess | ofPostProcess;
}

void TSoundButton::NotifyOwner() {
  Message(Owner, evBroadcast, Sounding ? Command : StopCommand, this);
}

void TSoundButton::Start(bool byKey) {
  Stop();
  Sounding = true;
  ByMouse_ = !byKey;
  NotifyOwner();
}

void TSoundButton::Stop() {
  if (!Sounding) return;
  Sounding = false;
  NotifyOwner();
}

void TSoundButton::MouseReleased() {
  if (ByMouse_) Stop();
}

bool TSoundButton::Triggered(const TEvent& event) const {
  const char letter = GetAltChar(HotKeyCode);
  const bool preProcess = Owner != nullptr && Owner->Phase == phPreProcess;
  if (preProcess) {
    if (event.KeyCode == HotKeyCode) return true;
  } else if (letter != 0 && (event.ShiftState & (kbAltShift | kbCtrlShift)) == 0 &&
             std::toupper(event.CharCode) == letter) {
    return true;
  }
  // While the button has the focus it is the default one: Enter sounds it, as Space does.
  if (AmDefault && event.ScanCode == (kbEnter >> 8)) return true;
  return GetState(sfFocused) && event.CharCode == ' ';
}

void TSoundButton::HandleEvent(TEvent& event) {
  if (event.What == evMouseDown && MouseInView(event.Where)) {
    Start(false);
    // On the face the button tracks the mouse until it goes up, and that mouse-up ends the
    // sound wherever it happened; off the face (the shadow) the mouse-up comes later, to
    // the owner.
    TRect face = GetExtent();
    face.A.X += 1;
    face.B.X -= 1;
    face.B.Y -= 1;
    const bool tracked = face.Contains(MakeLocal(event.Where));
    TButton::HandleEvent(event);
    if (tracked) MouseReleased();
    return;
  }
  if (event.What == evKeyDown && Triggered(event)) {
    Start(true);
    ClearEvent(event);
  }
  TButton::HandleEvent(event);
}

void TSoundButton::Press() {
  TButton::Press();
  Stop();
}

// tv/button.cpp
#include "tv/button.h"

#include <algorithm>
#include <cctype>

#include "tv/group.h"

TButton::TButton(const TRect& bounds, TScreenText title, std::uint16_t command, std::uint8_t flags)
    : TView(bounds), Title(std::move(title).Str()), Command(command), Flags(flags),
      AmDefault((flags & bfDefault) != 0) {
  Options |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
  EventMask |= evBroadcast;
  if (!CommandEnabled(command)) State |= sfDisabled;
}

void TButton::Draw() { DrawState(Down_); }

void TButton::DrawState(bool down) {
  TColorAttr face = GetColor(TColorRole::ButtonNormal);
  if (State & sfDisabled) {
    face = GetColor(TColorRole::ButtonDisabled);
  } else if ((State & sfActive) && (State & sfSelected)) {
    face = GetColor(TColorRole::ButtonSelected);
  } else if (AmDefault) {
    face = GetColor(TColorRole::ButtonDefault);
  }
  const TColorAttr shadow = GetColor(TColorRole::ButtonShadow);
  const TColorAttr hot = (State & sfDisabled) ? face : GetColor(TColorRole::ButtonShortcut);
  const int s = Size.X - 1;         // the face is columns 1..s-1, the shadow column s
  const int titleRow = Size.Y / 2 - 1;
  TDrawBuffer b;
  for (int y = 0; y <= Size.Y - 2; ++y) {
    b.MoveChar(0, ' ', face, Size.X);
    b.PutAttribute(0, shadow);
    int first = 1;
    if (down) {
      b.PutAttribute(1, shadow);
      first = 2;
    } else {
      b.PutAttribute(s, shadow);
      b.PutChar(s, y == 0 ? char(0xDC) : char(0xDB));   // ▄ then █
    }
    if (y == titleRow) {
      const int width = s - 1;
      const int len = CStrLen(Title);
      const int l = (Flags & bfLeftJust) ? 0 : std::max(0, (width - len) / 2);
      b.MoveCStr(first + l, Title, face, hot);
      if (!down) b.MoveChar(s, 0, shadow, 1);
    }
    WriteLine(0, y, Size.X, 1, b);
  }
  b.MoveChar(0, ' ', shadow, Size.X);
  if (!down) b.MoveChar(2, char(0xDF), shadow, s - 1);   // ▀
  WriteLine(0, Size.Y - 1, Size.X, 1, b);
}

void TButton::Press() {
  Message(Owner, evBroadcast, cmRecordHistory, nullptr);
  if (Flags & bfBroadcast) {
    Message(Owner, evBroadcast, Command, this);
  } else {
    PutEvent(MakeMessageEvent(evCommand, Command, this));
  }
}

void TButton::MakeDefault(bool enable) {
  if (Flags & bfDefault) return;
  Message(Owner, evBroadcast, enable ? cmGrabDefault : cmReleaseDefault, this);
  AmDefault = enable;
  DrawView();
}

void TButton::SetState(std::uint16_t state, bool enable) {
  TView::SetState(state, enable);
  if (state & sfFocused) MakeDefault(enable);
  // Made before it was in the program's tree, it learns as it comes on the screen whether
  // its command is enabled.
  if ((state & sfExposed) && enable && CommandEnabled(Command) == ((State & sfDisabled) != 0))
    SetState(sfDisabled, !CommandEnabled(Command));
}

void TButton::HandleEvent(TEvent& event) {
  TRect face = GetExtent();
  face.A.X += 1;
  face.B.X -= 1;
  face.B.Y -= 1;
  if (event.What == evMouseDown && !face.Contains(MakeLocal(event.Where))) {
    ClearEvent(event);
    return;
  }
  TView::HandleEvent(event);
  switch (event.What) {
    case evMouseDown: {
      bool down = false;
      do {
        const bool inside = face.Contains(MakeLocal(event.Where));
        if (inside != down) {
          down = inside;
          Down_ = down;
          DrawView();
        }
      } while (MouseEvent(event, evMouseMove | evMouseAuto));
      down = down && face.Contains(MakeLocal(event.Where));
      Down_ = false;
      DrawView();
      if (down) Press();
      ClearEvent(event);
      break;
    }
    case evKeyDown: {
      const char c = HotKey(Title);
      const bool alt = c != 0 && event.KeyCode == GetAltCode(c);
      const bool plain = c != 0 && Owner != nullptr && Owner->Phase == phPostProcess &&
                         std::toupper(event.CharCode) == c;
      const bool space = (State & sfFocused) && event.CharCode == ' ';
      if (alt || plain || space) {
        Press();
        ClearEvent(event);
      }
      break;
    }
    case evBroadcast:
      switch (event.Command) {
        case cmDefault:
          if (AmDefault && !(State & sfDisabled)) {
            Press();
            ClearEvent(event);
          }
          break;
        case cmGrabDefault:
        case cmReleaseDefault:
          if (Flags & bfDefault) {
            AmDefault = event.Command == cmReleaseDefault;
            DrawView();
          }
          break;
        case cmCommandSetChanged:
          if (CommandEnabled(Command) == ((State & sfDisabled) != 0)) SetState(sfDisabled, !CommandEnabled(Command));
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

// tv/window.cpp
#include "tv/window.h"

#include "tv/frame.h"
#include "tv/view_host.h"

TWindow::TWindow(const TRect& bounds, TScreenText title, int number)
    : TGroup(bounds), ZoomRect(bounds), Number(number), Title(std::move(title).Str()) {
  State |= sfShadow;
  Options |= ofSelectable | ofTopSelect;
  DragMode = dmLimitLoY;
  Frame = Insert(std::make_unique<TFrame>(GetExtent()));
}

std::string TWindow::GetTitle(int maxSize) const {
  return int(Title.size()) <= maxSize ? Title : Title.substr(0, std::max(0, maxSize));
}

void TWindow::Close() {
  if (!Valid(cmClose)) return;
  TViewHost* host = Host();
  if (host != nullptr && host->DispatchDepth() > 0) {
    host->DestroyLater(this);
  } else if (Owner != nullptr) {
    Owner->Destroy(this);
  }
}

void TWindow::Zoom() {
  TPoint min, max;
  SizeLimits(min, max);
  if (Size != max) {
    ZoomRect = GetBounds();
    Locate(TRect(TPoint(0, 0), max));
  } else {
    Locate(ZoomRect);
  }
}

bool TWindow::OnFrameIcon(TPoint local) const {
  if (local.Y != 0) return false;
  const int W = Size.X;
  const std::uint8_t icons = FrameFlags();
  return ((icons & wfClose) && local.X >= 2 && local.X <= 4) ||
         ((icons & wfZoom) && local.X >= W - 5 && local.X <= W - 3);
}

void TWindow::HandleEvent(TEvent& event) {
  // One press both selects an inactive window and does what it does in an active one: a
  // press on the title starts the drag, a press on a control with ofFirstClick works it.
  // Only where the icons would be, which an inactive frame does not show, it just selects.
  if (event.What == evMouseDown && !(State & (sfSelected | sfDisabled)) && (Options & ofSelectable)) {
    if (!Focus() || OnFrameIcon(MakeLocal(event.Where))) {
      ClearEvent(event);
      return;
    }
  }
  TGroup::HandleEvent(event);
  if (event.What == evCommand) {
    const bool forMe = event.InfoPtr == nullptr || event.InfoPtr == this;
    switch (event.Command) {
      case cmResize:
        if ((Flags & (wfMove | wfGrow)) && Owner != nullptr) {
          TPoint min, max;
          SizeLimits(min, max);
          DragView(event, DragMode | (Flags & (wfMove | wfGrow)), Owner->GetExtent(), min, max);
          ClearEvent(event);
        }
        break;
      case cmClose:
        if ((Flags & wfClose) && forMe) {
          ClearEvent(event);
          if (State & sfModal) {
            PutEvent(MakeMessageEvent(evCommand, cmCancel, this));
          } else {
            Close();
          }
        }
        break;
      case cmZoom:
        if ((Flags & wfZoom) && forMe) {
          Zoom();
          ClearEvent(event);
        }
        break;
      default:
        break;
    }
  } else if (event.What == evKeyDown) {
    if (event.KeyCode == kbTab) {
      FocusNext(false);
      ClearEvent(event);
    } else if (event.KeyCode == kbShiftTab) {
      FocusNext(true);
      ClearEvent(event);
    }
  } else if (event.What == evBroadcast && event.Command == cmSelectWindowNum) {
    if (Number != wnNoNumber && PayloadOf<cmSelectWindowNum>(event) == Number && (Options & ofSelectable)) {
      Select();
      ClearEvent(event);
    }
  }
}

void TWindow::SetState(std::uint16_t state, bool enable) {
  TGroup::SetState(state, enable);
  if (state & sfSelected) {
    SetState(sfActive, enable);
    TCommandSet commands{cmNext, cmPrev};
    if (Flags & (wfMove | wfGrow)) commands += cmResize;
    if (Flags & wfClose) commands += cmClose;
    if (Flags & wfZoom) commands += cmZoom;
    if (enable) {
      EnableCommands(commands);
    } else {
      DisableCommands(commands);
    }
  }
}

void TWindow::SizeLimits(TPoint& min, TPoint& max) const {
  TView::SizeLimits(min, max);
  min = MinWinSize;
}

TColorAttr TWindow::GetColor(TColorRole role) const { return SchemeColor(Palette, role); }

// tv/frame.cpp
#include "tv/frame.h"

#include "tv/window.h"

namespace {
struct TLineSet {
  char TopLeft, Top, TopRight, Side, BottomLeft, BottomRight;
};
constexpr TLineSet Double{char(0xC9), char(0xCD), char(0xBB), char(0xBA), char(0xC8), char(0xBC)};
constexpr TLineSet Single{char(0xDA), char(0xC4), char(0xBF), char(0xB3), char(0xC0), char(0xD9)};

TWindow* WindowOf(const TFrame& f) { return dynamic_cast<TWindow*>(f.Owner); }

// Tracks a press on an icon: true when the button goes up over it.
bool TrackIcon(TFrame& f, TEvent& event, int x0, int x1) {
  bool inside = true;
  do {
    const TPoint m = f.MakeLocal(event.Where);
    inside = m.Y == 0 && m.X >= x0 && m.X <= x1;
  } while (f.MouseEvent(event, evMouseMove));
  const TPoint m = f.MakeLocal(event.Where);
  return m.Y == 0 && m.X >= x0 && m.X <= x1 && inside;
}
}  // namespace

TFrame::TFrame(const TRect& bounds) : TView(bounds) {
  GrowMode = gfGrowHiX | gfGrowHiY;
  EventMask |= evBroadcast;
}

void TFrame::Draw() {
  const TWindow* w = WindowOf(*this);
  const bool active = (State & sfActive) != 0;
  const bool dragging = (State & sfDragging) != 0;
  const TLineSet& lines = active && !dragging ? Double : Single;
  const TColorAttr frame = GetColor(dragging ? TColorRole::FrameDragging
                                    : active ? TColorRole::FrameActive : TColorRole::FramePassive);
  const TColorAttr inner = GetColor(TColorRole::FramePassive);
  const TColorAttr icon = GetColor(TColorRole::FrameIcon);
  const int W = Size.X;
  const std::uint8_t flags = w != nullptr ? w->FrameFlags() : 0;

  TDrawBuffer b;
  b.MoveChar(0, lines.Top, frame, W);
  b.PutChar(0, lines.TopLeft);
  b.PutChar(W - 1, lines.TopRight);
  if (w != nullptr) {
    int limit = W - 10;
    if (w->Number != wnNoNumber && w->Number < 10) {
      limit -= 2;
      const int x = (flags & wfZoom) ? W - 7 : W - 3;
      b.PutChar(x, char('0' + w->Number));
      b.PutAttribute(x, frame);
    }
    // The mark goes before the title, in a place of its own: the title stays as it is.
    const char mark = w->TitleMark();
    if (mark != 0) limit -= 2;
    const std::string title = w->GetTitle(std::max(0, limit));
    if (!title.empty() || mark != 0) {
      std::string shown = " " + title + " ";
      if (mark != 0) shown = title.empty() ? std::string{' ', mark, ' '} : std::string{' ', mark} + shown;
      const int x = std::max(1, (W - int(shown.size())) / 2);
      b.MoveStr(x, shown, frame);
    }
    if (active && !dragging) {
      if (flags & wfClose) {
        b.MoveStr(2, "[ ]", frame);
        b.MoveChar(3, char(0xFE), icon, 1);
      }
      if (flags & wfZoom) {
        TPoint min, max;
        w->SizeLimits(min, max);
        b.MoveStr(W - 5, "[ ]", frame);
        b.MoveChar(W - 4, w->Size == max ? char(0x12) : char(0x18), icon, 1);
      }
    }
  }
  WriteLine(0, 0, W, 1, b);

  b.MoveChar(0, ' ', inner, W);
  b.MoveChar(0, lines.Side, frame, 1);
  b.MoveChar(W - 1, lines.Side, frame, 1);
  WriteLine(0, 1, W, Size.Y - 2, b);

  b.MoveChar(0, lines.Top, frame, W);
  b.PutChar(0, lines.BottomLeft);
  b.PutChar(W - 1, lines.BottomRight);
  if (w != nullptr && !w->Footer.empty()) {
    const std::string footer = " " + w->Footer.substr(0, std::size_t(std::max(0, W - 8))) + " ";
    b.MoveStr(std::max(1, (W - int(footer.size())) / 2), footer, frame);
  }
  if (active && !dragging && (flags & wfGrow)) {
    b.MoveChar(W - 2, char(0xC4), icon, 1);
    b.MoveChar(W - 1, char(0xD9), icon, 1);
  }
  WriteLine(0, Size.Y - 1, W, 1, b);
}

void TFrame::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  TWindow* w = WindowOf(*this);
  if (w == nullptr || event.What != evMouseDown) return;
  const TPoint m = MakeLocal(event.Where);
  const int W = Size.X;
  const std::uint8_t icons = w->FrameFlags();
  if (m.Y == 0) {
    if ((icons & wfClose) && (State & sfActive) && m.X >= 2 && m.X <= 4) {
      if (TrackIcon(*this, event, 2, 4)) PutEvent(MakeMessageEvent(evCommand, cmClose, w));
      ClearEvent(event);
      return;
    }
    if ((icons & wfZoom) && (State & sfActive) && m.X >= W - 5 && m.X <= W - 3) {
      if (TrackIcon(*this, event, W - 5, W - 3)) PutEvent(MakeMessageEvent(evCommand, cmZoom, w));
      ClearEvent(event);
      return;
    }
    if ((w->Flags & wfZoom) && event.Double) {
      PutEvent(MakeMessageEvent(evCommand, cmZoom, w));
      ClearEvent(event);
      return;
    }
    if (w->Flags & wfMove) {
      TPoint min, max;
      w->SizeLimits(min, max);
      const TRect limits = w->Owner != nullptr ? w->Owner->GetExtent() : TRect(0, 0, 0, 0);
      w->DragView(event, w->DragMode | dmDragMove, limits, min, max);
      ClearEvent(event);
    }
    return;
  }
  if ((icons & wfGrow) && m.Y == Size.Y - 1 && m.X >= W - 2) {
    TPoint min, max;
    w->SizeLimits(min, max);
    const TRect limits = w->Owner != nullptr ? w->Owner->GetExtent() : TRect(0, 0, 0, 0);
    w->DragView(event, w->DragMode | dmDragGrow, limits, min, max);
    ClearEvent(event);
  }
}

void TFrame::SetState(std::uint16_t state, bool enable) {
  TView::SetState(state, enable);
  if (state & (sfActive | sfDragging)) DrawView();
}

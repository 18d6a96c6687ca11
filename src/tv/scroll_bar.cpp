// tv/scroll_bar.cpp: the scroll bar.
#include "tv/scroll_bar.h"

#include <algorithm>

#include "tv/group.h"

namespace {

// Up/left arrow, down/right arrow, page area, thumb.
constexpr char VChars[] = {'\x1E', '\x1F', '\xB1', '\xFE'};
constexpr char HChars[] = {'\x11', '\x10', '\xB1', '\xFE'};

}  // namespace

TScrollBar::TScrollBar(const TRect& bounds) : TView(bounds) {
  EventMask |= evMouseWheel;
  GrowMode = Vertical() ? (gfGrowLoX | gfGrowHiX | gfGrowHiY) : (gfGrowLoY | gfGrowHiX | gfGrowHiY);
}

int TScrollBar::Length() const { return std::max(3, Vertical() ? Size.Y : Size.X); }

int TScrollBar::ThumbPos() const {
  const int range = MaxVal - MinVal;
  if (range <= 0) return 1;
  return int((long(Value - MinVal) * (Length() - 3) + range / 2) / range) + 1;
}

int TScrollBar::ValueAt(int pos) const {
  const int span = Length() - 3;
  if (span <= 0) return MinVal;
  const long range = MaxVal - MinVal;
  return MinVal + int((long(std::clamp(pos, 1, Length() - 2) - 1) * range + span / 2) / span);
}

void TScrollBar::SetParams(int value, int minVal, int maxVal, int pgStep, int arStep) {
  maxVal = std::max(maxVal, minVal);
  value = std::clamp(value, minVal, maxVal);
  const bool drawn = Value != value || MinVal != minVal || MaxVal != maxVal;
  const bool changed = Value != value;
  Value = value;
  MinVal = minVal;
  MaxVal = maxVal;
  PgStep = pgStep;
  ArStep = arStep;
  if (drawn) DrawView();
  if (changed) ScrollDraw();
}

void TScrollBar::SetRange(int minVal, int maxVal) { SetParams(Value, minVal, maxVal, PgStep, ArStep); }
void TScrollBar::SetValue(int value) { SetParams(value, MinVal, MaxVal, PgStep, ArStep); }

void TScrollBar::ScrollDraw() { Message(Owner, evBroadcast, cmScrollBarChanged, this); }

int TScrollBar::ScrollStep(int part) const {
  const int step = (part & 2) ? PgStep : ArStep;
  return (part & 1) ? step : -step;
}

int TScrollBar::PartAt(TPoint p) const {
  if (!GetExtent().Contains(p)) return -1;
  const int along = Vertical() ? p.Y : p.X;
  const int thumb = ThumbPos();
  int part;
  if (along == thumb) {
    return sbIndicator;
  } else if (along < 1) {
    part = sbLeftArrow;
  } else if (along >= Length() - 1) {
    part = sbRightArrow;
  } else {
    part = along < thumb ? sbPageLeft : sbPageRight;
  }
  return Vertical() ? part + 4 : part;
}

void TScrollBar::Draw() {
  const char* chars = Vertical() ? VChars : HChars;
  const TColorAttr page = GetColor(TColorRole::ScrollBarPage);
  const TColorAttr controls = GetColor(TColorRole::ScrollBarControls);
  const int len = Length();
  TDrawBuffer b;
  b.MoveChar(0, chars[0], controls, 1);
  b.MoveChar(1, chars[2], page, len - 2);
  if (MaxVal > MinVal) b.MoveChar(ThumbPos(), chars[3], controls, 1);
  b.MoveChar(len - 1, chars[1], controls, 1);
  if (Vertical()) {
    for (int y = 0; y < Size.Y; ++y) WriteBuf(0, y, 1, 1, &b[y]);
  } else {
    WriteBuf(0, 0, Size.X, 1, b);
  }
}

void TScrollBar::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  switch (event.What) {
    case evMouseWheel:
      if (!GetState(sfVisible)) return;
      SetValue(Value + event.Wheel * 3 * ArStep);
      ClearEvent(event);
      return;
    case evMouseDown: {
      Message(Owner, evBroadcast, cmScrollBarClicked, this);
      const int part = PartAt(MakeLocal(event.Where));
      if (part < 0) return;
      if (part != sbIndicator) {
        // Steps while the button is held over the part where it went down.
        do {
          if (PartAt(MakeLocal(event.Where)) == part) SetValue(Value + ScrollStep(part));
        } while (MouseEvent(event, evMouseAuto));
      } else {
        while (MouseEvent(event, evMouseMove | evMouseAuto)) {
          const TPoint p = MakeLocal(event.Where);
          SetValue(ValueAt(Vertical() ? p.Y : p.X));
        }
      }
      ClearEvent(event);
      return;
    }
    case evKeyDown: {
      if (!GetState(sfVisible) || (Options & ofPostProcess) == 0) return;
      int value = Value;
      if (Vertical()) {
        switch (event.KeyCode) {
          case kbUp: value -= ArStep; break;
          case kbDown: value += ArStep; break;
          case kbPgUp: value -= PgStep; break;
          case kbPgDn: value += PgStep; break;
          case kbCtrlPgUp: value = MinVal; break;
          case kbCtrlPgDn: value = MaxVal; break;
          default: return;
        }
      } else {
        switch (event.KeyCode) {
          case kbLeft: value -= ArStep; break;
          case kbRight: value += ArStep; break;
          case kbCtrlLeft: value -= PgStep; break;
          case kbCtrlRight: value += PgStep; break;
          case kbHome: value = MinVal; break;
          case kbEnd: value = MaxVal; break;
          default: return;
        }
      }
      SetValue(value);
      ClearEvent(event);
      return;
    }
    default:
      return;
  }
}

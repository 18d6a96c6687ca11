// tv/desktop.cpp
#include "tv/desktop.h"

#include <algorithm>
#include <bitset>
#include <vector>

#include "tv/window.h"

TBackground::TBackground(const TRect& bounds, char pattern) : TView(bounds), Pattern(pattern) {
  GrowMode = gfGrowHiX | gfGrowHiY;
}

void TBackground::Draw() {
  TDrawBuffer b;
  b.MoveChar(0, Pattern, GetColor(TColorRole::Background), Size.X);
  WriteLine(0, 0, Size.X, Size.Y, b);
}

TDesktop::TDesktop(const TRect& bounds) : TGroup(bounds) {
  GrowMode = gfGrowHiX | gfGrowHiY;
  Background = Insert(std::make_unique<TBackground>(GetExtent(), DefaultBkgrnd));
}

void TDesktop::HandleEvent(TEvent& event) {
  TGroup::HandleEvent(event);
  if (event.What == evKeyDown && event.KeyCode == kbShiftF6 && CommandEnabled(cmPrev)) {
    // The way back through the windows, the reverse of F6.
    event = MakeMessageEvent(evCommand, cmPrev);
  }
  if (event.What != evCommand) return;
  if (event.Command == cmNext) {
    SelectNext(false);
    ClearEvent(event);
  } else if (event.Command == cmPrev) {
    if (Current != nullptr) Current->PutInFrontOf(Background);
    ClearEvent(event);
  }
}

void TDesktop::ChangeBounds(const TRect& bounds) {
  const TRect before = GetExtent();
  std::vector<TView*> zoomed;
  for (int i = 0; i < SubviewCount(); ++i)
    if (At(i) != Background && At(i)->GetBounds() == before) zoomed.push_back(At(i));
  TGroup::ChangeBounds(bounds);
  for (TView* v : zoomed) v->Locate(GetExtent());
  FitWindowsInside();
}

int TDesktop::FreeWindowNumber() const {
  std::bitset<10> taken;
  for (int i = 0; i < SubviewCount(); ++i) {
    const auto* w = dynamic_cast<const TWindow*>(At(i));
    if (w != nullptr && w->GetState(sfVisible) && w->Number > 0 && w->Number < 10) taken.set(std::size_t(w->Number));
  }
  for (int n = 1; n < 10; ++n)
    if (!taken.test(std::size_t(n))) return n;
  return wnNoNumber;
}

void TDesktop::FitWindowsInside() {
  for (int i = 0; i < SubviewCount(); ++i) {
    TView* v = At(i);
    if (v == Background) continue;
    TRect r = v->GetBounds();
    const int dx = r.B.X > Size.X ? Size.X - r.B.X : 0;
    const int dy = r.B.Y > Size.Y ? Size.Y - r.B.Y : 0;
    r.Move(dx, dy);
    r.Move(std::max(0, -r.A.X), std::max(0, -r.A.Y));
    if (r != v->GetBounds()) v->ChangeBounds(r);
  }
}

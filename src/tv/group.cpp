// tv/group.cpp: subviews, the three-phase dispatch, focus and the modal loop.
#include "tv/group.h"

#include <algorithm>

#include "tv/view_host.h"

TGroup::TGroup(const TRect& bounds) : TView(bounds) {
  EventMask = 0xFFFF;
}

TGroup::~TGroup() { DestroySubviews(); }

void TGroup::DestroySubviews() {
  Current = nullptr;
  while (!Views_.empty()) {
    TSlot slot = std::move(Views_.back());
    Views_.pop_back();
    slot.View->State &= ~sfExposed;
    if (slot.Owned == nullptr) slot.View->Owner = nullptr;
    slot.Owned.reset();   // Owner still points here while it goes
  }
}

// --- Subviews ----------------------------------------------------------------------------

TView* TGroup::Insert(std::unique_ptr<TView> view) {
  if (view == nullptr) return nullptr;
  TView* raw = view.get();
  InsertSlot(TSlot{std::move(view), raw});
  return raw;
}

void TGroup::InsertSlot(TSlot slot) {
  TView* v = slot.View;
  v->Owner = this;
  if (v->Options & ofCenterX) v->Origin.X = (Size.X - v->Size.X) / 2;
  if (v->Options & ofCenterY) v->Origin.Y = (Size.Y - v->Size.Y) / 2;
  Views_.push_back(std::move(slot));
  if (v->State & sfVisible) {
    if (GetState(sfExposed)) v->SetState(sfExposed, true);
    if ((v->Options & ofSelectable) && !(v->State & sfDisabled)) ResetCurrent();
  }
  if (GetState(sfActive)) v->SetState(sfActive, true);
  DrawView();
}

std::unique_ptr<TView> TGroup::Detach(TView* view, bool keepOwner) {
  const int i = IndexOf(view);
  if (i < 0) return nullptr;
  const bool wasVisible = view->State & sfVisible;
  if (wasVisible) view->SetState(sfVisible, false);
  if (Current == view) {
    view->SetState(sfFocused, false);
    view->SetState(sfSelected, false);
    Current = nullptr;
  }
  const int j = IndexOf(view);   // the hide may have reordered nothing, but be safe
  std::unique_ptr<TView> owned = std::move(Views_[j >= 0 ? j : i].Owned);
  Views_.erase(Views_.begin() + (j >= 0 ? j : i));
  view->State &= ~(sfExposed | sfSelected | sfFocused | sfActive);
  if (wasVisible) view->State |= sfVisible;
  if (!keepOwner) view->Owner = nullptr;
  DrawView();
  return owned;
}

std::unique_ptr<TView> TGroup::Remove(TView* view) { return Detach(view, false); }

void TGroup::Destroy(TView* view) {
  std::unique_ptr<TView> owned = Detach(view, true);
  if (owned == nullptr) {
    if (view != nullptr && view->Owner == this) view->Owner = nullptr;   // borrowed
    return;
  }
  owned.reset();
}

bool TGroup::Contains(const TView* view) const { return IndexOf(view) >= 0; }

TView* TGroup::At(int index) const {
  return index >= 0 && index < int(Views_.size()) ? Views_[index].View : nullptr;
}

int TGroup::IndexOf(const TView* view) const {
  for (int i = 0; i < int(Views_.size()); ++i)
    if (Views_[i].View == view) return i;
  return -1;
}

TView* TGroup::First() const { return Views_.empty() ? nullptr : Views_.back().View; }

void TGroup::ForEach(const std::function<void(TView*)>& f) {
  std::vector<TView*> snapshot;
  snapshot.reserve(Views_.size());
  for (auto it = Views_.rbegin(); it != Views_.rend(); ++it) snapshot.push_back(it->View);
  for (TView* v : snapshot)
    if (Contains(v)) f(v);
}

TView* TGroup::FirstThat(const std::function<bool(TView*)>& pred) {
  for (auto it = Views_.rbegin(); it != Views_.rend(); ++it)
    if (pred(it->View)) return it->View;
  return nullptr;
}

void TGroup::MoveTo(TView* view, int index) {
  const int i = IndexOf(view);
  if (i < 0) return;
  index = std::clamp(index, 0, int(Views_.size()) - 1);
  if (i == index) return;
  TSlot slot = std::move(Views_[i]);
  Views_.erase(Views_.begin() + i);
  Views_.insert(Views_.begin() + index, std::move(slot));
  DrawView();
}

// --- Focus -------------------------------------------------------------------------------

namespace {
bool CanSelect(const TView* v) {
  return (v->Options & ofSelectable) && (v->State & sfVisible) && !(v->State & sfDisabled);
}
}  // namespace

void TGroup::FocusView(TView* view, bool enable) {
  if ((State & sfFocused) && view != nullptr) view->SetState(sfFocused, enable);
}

void TGroup::SetCurrent(TView* view) {
  if (Current == view) return;
  TView* old = Current;
  FocusView(old, false);
  if (old != nullptr) old->SetState(sfSelected, false);
  Current = view;
  if (view != nullptr) view->SetState(sfSelected, true);
  if (Current == view) FocusView(view, true);
}

void TGroup::ResetCurrent() { SetCurrent(FirstThat(CanSelect)); }

void TGroup::SelectNext(bool forwards) {
  const int n = int(Views_.size());
  if (n == 0) return;
  int i = Current != nullptr ? IndexOf(Current) : (forwards ? 0 : n - 1);
  for (int k = 0; k < n; ++k) {
    i = forwards ? (i - 1 + n) % n : (i + 1) % n;
    TView* v = Views_[i].View;
    if (CanSelect(v)) {
      v->Select();
      return;
    }
  }
}

bool TGroup::FocusNext(bool forwards) {
  const int n = int(Views_.size());
  if (n == 0) return true;
  int i = Current != nullptr ? IndexOf(Current) : (forwards ? 0 : n - 1);
  for (int k = 0; k < n; ++k) {
    i = forwards ? (i - 1 + n) % n : (i + 1) % n;
    TView* v = Views_[i].View;
    if (CanSelect(v)) return v->Focus();
  }
  return true;
}

// --- Modal execution ---------------------------------------------------------------------

std::uint16_t TGroup::ExecView(TView* view) {
  if (view == nullptr) return cmCancel;
  TViewHost* host = Host();
  const std::uint16_t saveOptions = view->Options;
  TGroup* saveOwner = view->Owner;
  TView* saveCurrent = Current;
  const TCommandSet saveCommands = host != nullptr ? host->GetCommands() : TCommandSet::All();

  view->Options &= ~ofSelectable;
  view->SetState(sfModal, true);
  if (saveOwner == nullptr) InsertSlot(TSlot{nullptr, view});
  // The view becomes current without deselecting the one before, which gets it back after.
  if (Current != view) {
    FocusView(Current, false);
    Current = view;
    view->SetState(sfSelected, true);
    FocusView(view, true);
  }
  const std::uint16_t result = view->Execute();
  if (saveOwner == nullptr && Contains(view)) (void)Detach(view, false).release();
  if (Current == view) {
    FocusView(view, false);
    view->SetState(sfSelected, false);
    Current = nullptr;
  }
  if (saveCurrent != nullptr && Contains(saveCurrent)) {
    Current = saveCurrent;
    if (!(saveCurrent->State & sfSelected)) saveCurrent->SetState(sfSelected, true);
    FocusView(saveCurrent, true);
  } else if (Current == nullptr) {
    ResetCurrent();
  }
  view->SetState(sfModal, false);
  view->Options = saveOptions;
  if (host != nullptr) host->SetCommands(saveCommands);
  DrawView();
  return result;
}

std::uint16_t TGroup::Execute() {
  TViewHost* host = Host();
  if (host == nullptr) return cmCancel;
  do {
    EndState = 0;
    do {
      TEvent event;
      GetEvent(event);
      if (host->Terminated()) return cmCancel;
      {
        TViewHost::TDispatchScope scope(host);
        HandleEvent(event);
        if (event.What != evNothing) EventError(event);
      }
    } while (EndState == 0);
  } while (!Valid(EndState));
  return EndState;
}

void TGroup::EndModal(std::uint16_t command) {
  if (State & sfModal) {
    EndState = command;
  } else {
    TView::EndModal(command);
  }
}

void TGroup::EventError(TEvent& event) {
  if (Owner != nullptr) Owner->EventError(event);
}

// --- TView -------------------------------------------------------------------------------

void TGroup::Draw() { DrawSubviews(); }

void TGroup::DrawSubviews() {
  if (Target_ == nullptr) return DrawView();
  for (const TSlot& slot : Views_) {
    TView* v = slot.View;
    if (!(v->State & sfVisible)) continue;
    const TPoint g = v->MakeGlobal({0, 0});
    TRect clip(g, g + v->Size);
    clip.Intersect(Clip_);
    if (!clip.Empty()) v->PaintInto(*Target_, clip);
    if (v->State & sfShadow) {
      // Two columns to the right and one row below, offset by one row and two columns.
      const TRect right(g.X + v->Size.X, g.Y + 1, g.X + v->Size.X + 2, g.Y + v->Size.Y + 1);
      const TRect below(g.X + 2, g.Y + v->Size.Y, g.X + v->Size.X, g.Y + v->Size.Y + 1);
      for (TRect r : {right, below}) {
        r.Intersect(Clip_);
        for (int y = r.A.Y; y < r.B.Y; ++y)
          for (int x = r.A.X; x < r.B.X; ++x) {
            TCell c = Target_->At(x, y);
            c.Attr = ShadowAttr;
            Target_->Put(x, y, c);
          }
      }
    }
  }
}

void TGroup::Redraw() { DrawView(); }

void TGroup::DoHandleEvent(TView* view, TEvent& event) {
  if (view == nullptr) return;
  if ((view->State & sfDisabled) && (event.What & (evPositionalEvents | evFocusedEvents))) return;
  if (Phase == phPreProcess && !(view->Options & ofPreProcess)) return;
  if (Phase == phPostProcess && !(view->Options & ofPostProcess)) return;
  if (event.What & view->EventMask) view->HandleEvent(event);
}

void TGroup::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (event.What == evNothing) return;
  auto each = [this, &event] {
    ForEach([this, &event](TView* v) {
      if (event.What != evNothing) DoHandleEvent(v, event);
    });
  };
  if (event.What & evFocusedEvents) {
    Phase = phPreProcess;
    each();
    Phase = phFocused;
    if (event.What != evNothing) DoHandleEvent(Current, event);
    Phase = phPostProcess;
    each();
    Phase = phFocused;
    return;
  }
  Phase = phFocused;
  if (event.What & evPositionalEvents) {
    TView* target = FirstThat([&event](TView* v) { return v->ContainsMouse(event); });
    DoHandleEvent(target, event);
    return;
  }
  each();
}

void TGroup::SetState(std::uint16_t state, bool enable) {
  TView::SetState(state, enable);
  if (state & (sfActive | sfDragging)) {
    const std::uint16_t s = state & (sfActive | sfDragging);
    for (const TSlot& slot : Views_) slot.View->SetState(s, enable);
  }
  if ((state & sfFocused) && Current != nullptr) Current->SetState(sfFocused, enable);
  if (state & sfExposed) {
    for (const TSlot& slot : Views_)
      if (slot.View->State & sfVisible) slot.View->SetState(sfExposed, enable);
  }
}

void TGroup::ChangeBounds(const TRect& bounds) {
  const TPoint delta = (bounds.B - bounds.A) - Size;
  SetBounds(bounds);
  if (delta != TPoint(0, 0)) {
    for (const TSlot& slot : Views_) {
      TRect r;
      slot.View->CalcBounds(r, delta);
      slot.View->ChangeBounds(r);
    }
  }
  DrawView();
}

std::size_t TGroup::DataSize() const {
  std::size_t n = 0;
  for (const TSlot& slot : Views_) n += slot.View->DataSize();
  return n;
}

void TGroup::GetData(void* rec) const {
  auto* p = static_cast<unsigned char*>(rec);
  for (const TSlot& slot : Views_) {
    slot.View->GetData(p);
    p += slot.View->DataSize();
  }
}

void TGroup::SetData(const void* rec) {
  auto* p = static_cast<const unsigned char*>(rec);
  for (const TSlot& slot : Views_) {
    slot.View->SetData(p);
    p += slot.View->DataSize();
  }
}

bool TGroup::Valid(std::uint16_t command) {
  if (command == cmReleasedFocus) return Current == nullptr || Current->Valid(command);
  std::vector<TView*> views;
  for (const TSlot& slot : Views_) views.push_back(slot.View);
  for (TView* v : views)
    if (Contains(v) && !v->Valid(command)) return false;
  return true;
}

std::uint16_t TGroup::GetHelpCtx() const {
  const std::uint16_t h = Current != nullptr ? Current->GetHelpCtx() : hcNoContext;
  return h != hcNoContext ? h : TView::GetHelpCtx();
}

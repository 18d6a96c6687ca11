// tv/view.cpp: TView and Message.
#include "tv/view.h"

#include <algorithm>
#include <climits>

#include "tv/group.h"
#include "tv/view_host.h"

TView::TView(const TRect& bounds) { SetBounds(bounds); }

TView::~TView() {
  // A view borrowed by ExecView and destroyed by its caller while still inserted.
  if (Owner != nullptr && Owner->Contains(this)) (void)Owner->Detach(this, false).release();
}

// --- Geometry ----------------------------------------------------------------------------

void TView::SetBounds(const TRect& bounds) {
  Origin = bounds.A;
  Size = bounds.B - bounds.A;
}

TRect TView::GetBounds() const { return TRect(Origin, Origin + Size); }
TRect TView::GetExtent() const { return TRect(TPoint(0, 0), Size); }

TRect TView::GetClipRect() const {
  TRect clip(MakeGlobal({0, 0}), MakeGlobal(Size));
  for (const TGroup* g = Owner; g != nullptr; g = g->Owner)
    clip.Intersect(TRect(g->MakeGlobal({0, 0}), g->MakeGlobal(g->Size)));
  const TPoint o = MakeGlobal({0, 0});
  return clip.Move(-o.X, -o.Y);
}

void TView::ChangeBounds(const TRect& bounds) {
  SetBounds(bounds);
  DrawView();
}

void TView::SizeLimits(TPoint& min, TPoint& max) const {
  min = {0, 0};
  max = Owner != nullptr ? Owner->Size : TPoint(INT_MAX / 2, INT_MAX / 2);
}

void TView::Locate(TRect bounds) {
  TPoint min, max;
  SizeLimits(min, max);
  bounds.B.X = bounds.A.X + std::clamp(bounds.Width(), min.X, std::max(min.X, max.X));
  bounds.B.Y = bounds.A.Y + std::clamp(bounds.Height(), min.Y, std::max(min.Y, max.Y));
  if (bounds != GetBounds()) ChangeBounds(bounds);
}

void TView::CalcBounds(TRect& bounds, TPoint delta) const {
  bounds = GetBounds();
  if (GrowMode & gfGrowLoX) bounds.A.X += delta.X;
  if (GrowMode & gfGrowHiX) bounds.B.X += delta.X;
  if (GrowMode & gfGrowLoY) bounds.A.Y += delta.Y;
  if (GrowMode & gfGrowHiY) bounds.B.Y += delta.Y;
  TPoint min, max;
  SizeLimits(min, max);
  bounds.B.X = bounds.A.X + std::clamp(bounds.Width(), min.X, std::max(min.X, max.X));
  bounds.B.Y = bounds.A.Y + std::clamp(bounds.Height(), min.Y, std::max(min.Y, max.Y));
}

TPoint TView::MakeGlobal(TPoint local) const {
  TPoint p = local + Origin;
  for (const TGroup* g = Owner; g != nullptr; g = g->Owner) p += g->Origin;
  return p;
}

TPoint TView::MakeLocal(TPoint global) const { return global - MakeGlobal({0, 0}); }

bool TView::MouseInView(TPoint mouse) const { return GetExtent().Contains(MakeLocal(mouse)); }
bool TView::ContainsMouse(const TEvent& event) const {
  return (State & sfVisible) && MouseInView(event.Where);
}

// --- Drawing -----------------------------------------------------------------------------

void TView::Draw() {
  TDrawBuffer b;
  b.MoveChar(0, ' ', GetColor(TColorRole::StaticText), Size.X);
  WriteLine(0, 0, Size.X, Size.Y, b);
}

void TView::DrawView() {
  if (TViewHost* host = Host()) host->Invalidate();
}

void TView::PaintInto(TCellBuffer& target, const TRect& clip) {
  TCellBuffer* saveTarget = Target_;
  const TRect saveClip = Clip_;
  Target_ = &target;
  Clip_ = clip;
  Draw();
  Target_ = saveTarget;
  Clip_ = saveClip;
}

void TView::WriteBuf(int x, int y, int w, int h, const TCell* cells) {
  if (Target_ == nullptr) return DrawView();
  const TPoint g = MakeGlobal({x, y});
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      const TPoint p(g.X + col, g.Y + row);
      if (Clip_.Contains(p)) Target_->Put(p.X, p.Y, cells[row * w + col]);
    }
}

void TView::WriteBuf(int x, int y, int w, int h, const TDrawBuffer& buffer) {
  WriteBuf(x, y, std::min(w, MaxViewWidth), h == 0 ? 0 : 1, buffer.Data());
}

void TView::WriteLine(int x, int y, int w, int h, const TDrawBuffer& buffer) {
  for (int row = 0; row < h; ++row) WriteBuf(x, y + row, std::min(w, MaxViewWidth), 1, buffer.Data());
}

void TView::WriteStr(int x, int y, std::string_view str, TColorAttr attr) {
  TDrawBuffer b;
  const int n = b.MoveStr(0, str, attr);
  WriteBuf(x, y, n, 1, b.Data());
}

void TView::WriteChar(int x, int y, char c, TColorAttr attr, int count) {
  if (count <= 0) return;
  TDrawBuffer b;
  b.MoveChar(0, c, attr, std::min(count, MaxViewWidth));
  WriteBuf(x, y, std::min(count, MaxViewWidth), 1, b.Data());
}

TColorAttr TView::GetColor(TColorRole role) const {
  return Owner != nullptr ? Owner->GetColor(role) : SchemeColor(wpApplication, role);
}

void DrawViewInto(TView& view, TCellBuffer& target) {
  TRect clip(view.MakeGlobal({0, 0}), view.MakeGlobal(view.Size));
  for (const TGroup* g = view.Owner; g != nullptr; g = g->Owner)
    clip.Intersect(TRect(g->MakeGlobal({0, 0}), g->MakeGlobal(g->Size)));
  clip.Intersect(TRect(0, 0, target.Width(), target.Height()));
  view.PaintInto(target, clip);
}

// --- Cursor ------------------------------------------------------------------------------

void TView::SetCursor(int x, int y) {
  Cursor = {x, y};
  DrawView();
}
void TView::ShowCursor() { SetState(sfCursorVis, true); }
void TView::HideCursor() { SetState(sfCursorVis, false); }

// --- Events ------------------------------------------------------------------------------

void TView::HandleEvent(TEvent& event) {
  if (event.What != evMouseDown) return;
  if ((State & (sfSelected | sfDisabled)) == 0 && (Options & ofSelectable)) {
    if (!Focus() || !(Options & ofFirstClick)) ClearEvent(event);
  }
}

void TView::GetEvent(TEvent& event) {
  if (TViewHost* host = Host()) {
    host->GetEvent(event);
  } else {
    event = TEvent{};
  }
}

void TView::PutEvent(const TEvent& event) {
  if (TViewHost* host = Host()) host->PutEvent(event);
}

void TView::ClearEvent(TEvent& event) {
  event.What = evNothing;
  event.InfoPtr = this;
}

namespace {
bool Terminating(const TViewHost* host) { return host == nullptr || host->Terminated(); }
}  // namespace

bool TView::MouseEvent(TEvent& event, std::uint16_t mask) {
  for (;;) {
    GetEvent(event);
    if (Terminating(Host()) && event.What != evMouseUp) {
      event = TEvent{};
      event.What = evMouseUp;
      return false;
    }
    if (event.What & (mask | evMouseUp)) return event.What != evMouseUp;
  }
}

void TView::KeyEvent(TEvent& event) {
  for (;;) {
    GetEvent(event);
    if (event.What == evKeyDown) return;
    if (Terminating(Host())) {
      event = MakeKeyEvent(kbEsc);
      return;
    }
  }
}

bool TView::EventAvail() {
  TViewHost* host = Host();
  return host != nullptr && host->EventAvail();
}

void TView::EndModal(std::uint16_t command) {
  TView* top = TopView();
  if (top != nullptr && top != this) top->EndModal(command);
}

std::uint16_t TView::Execute() { return cmCancel; }

// --- State and focus ---------------------------------------------------------------------

void TView::SetState(std::uint16_t state, bool enable) {
  if (enable) {
    State |= state;
  } else {
    State &= ~state;
  }
  if (Owner == nullptr) return;
  if (state & sfVisible) {
    if (Owner->GetState(sfExposed)) SetState(sfExposed, enable);
    if (Options & ofSelectable) {
      if (!enable && Owner->Current == this) Owner->ResetCurrent();
      else if (enable && Owner->Current == nullptr) Owner->ResetCurrent();
    }
  }
  if (state & sfFocused)
    Message(Owner, evBroadcast, enable ? cmReceivedFocus : cmReleasedFocus, this);
  DrawView();
}

void TView::Show() {
  if (!(State & sfVisible)) SetState(sfVisible, true);
}

void TView::Hide() {
  if (State & sfVisible) SetState(sfVisible, false);
}

void TView::Select() {
  if (!(Options & ofSelectable) || Owner == nullptr) return;
  if (Options & ofTopSelect) {
    MakeFirst();
  } else {
    Owner->SetCurrent(this);
  }
}

bool TView::Focus() {
  if (State & (sfSelected | sfModal)) return true;
  if (Owner == nullptr) return true;
  if (!Owner->Focus()) return false;
  TView* current = Owner->Current;
  if (current != nullptr && (current->Options & ofValidate) && !current->Valid(cmReleasedFocus))
    return false;
  Select();
  return true;
}

void TView::MakeFirst() {
  if (Owner == nullptr) return;
  Owner->MoveTo(this, Owner->SubviewCount() - 1);
  if ((Options & ofSelectable) && (State & sfVisible) && !(State & sfDisabled)) Owner->SetCurrent(this);
  DrawView();
}

void TView::PutInFrontOf(TView* target) {
  if (Owner == nullptr || target == this) return;
  if (target == nullptr) {
    Owner->MoveTo(this, 0);
  } else {
    const int me = Owner->IndexOf(this);
    int t = Owner->IndexOf(target);
    if (t < 0) return;
    Owner->MoveTo(this, me < t ? t : t + 1);
  }
  if (Options & ofSelectable) Owner->ResetCurrent();
  DrawView();
}

TView* TView::TopView() {
  for (TView* p = this; p != nullptr; p = p->Owner)
    if (p->State & sfModal) return p;
  TView* root = this;
  while (root->Owner != nullptr) root = root->Owner;
  return root->AsViewHost() != nullptr ? root : nullptr;
}

TViewHost* TView::Host() {
  TView* root = this;
  while (root->Owner != nullptr) root = root->Owner;
  return root->AsViewHost();
}

const TViewHost* TView::Host() const {
  const TView* root = this;
  while (root->Owner != nullptr) root = root->Owner;
  return root->AsViewHost();
}

TView* TView::NextView() const {
  if (Owner == nullptr) return nullptr;
  const int i = Owner->IndexOf(this);
  return Owner->At(i + 1);
}

// --- Commands ----------------------------------------------------------------------------

bool TView::CommandEnabled(std::uint16_t command) const {
  const TViewHost* host = Host();
  return host == nullptr || host->GetCommands().Has(command);
}

void TView::EnableCommands(const TCommandSet& commands) {
  TViewHost* host = Host();
  if (host == nullptr) return;
  TCommandSet s = host->GetCommands();
  s += commands;
  host->SetCommands(s);
}

void TView::DisableCommands(const TCommandSet& commands) {
  TViewHost* host = Host();
  if (host == nullptr) return;
  TCommandSet s = host->GetCommands();
  s -= commands;
  host->SetCommands(s);
}

// --- Data --------------------------------------------------------------------------------

std::size_t TView::DataSize() const { return 0; }
void TView::GetData(void*) const {}
void TView::SetData(const void*) {}
bool TView::Valid(std::uint16_t) { return true; }
std::uint16_t TView::GetHelpCtx() const { return HelpCtx; }

// --- Dragging ----------------------------------------------------------------------------

namespace {

// Columns of the top row that a move keeps within the limits: the close box of a window's
// frame (columns 2 to 4) and the middle, where its title is centred.
constexpr int CloseBoxFirst = 2, CloseBoxLast = 4;

void MoveGrow(TView& v, TPoint p, TPoint s, std::uint8_t mode, const TRect& limits, TPoint minSize,
              TPoint maxSize, bool moving) {
  s.X = std::clamp(s.X, minSize.X, std::max(minSize.X, maxSize.X));
  s.Y = std::clamp(s.Y, minSize.Y, std::max(minSize.Y, maxSize.Y));
  // Whatever the limits, some of the view stays reachable.
  p.X = std::clamp(p.X, limits.A.X - s.X + 1, std::max(limits.A.X - s.X + 1, limits.B.X - 1));
  p.Y = std::clamp(p.Y, limits.A.Y - s.Y + 1, std::max(limits.A.Y - s.Y + 1, limits.B.Y - 1));
  if (moving) {
    // A moved window can still be grabbed by its title and closed: the top row stays
    // within the limits with its middle and the close box.
    const int middle = s.X / 2;
    const int lo = limits.A.X - std::min(CloseBoxFirst, middle);
    const int hi = limits.B.X - 1 - std::max(CloseBoxLast, middle);
    p.X = std::clamp(p.X, lo, std::max(lo, hi));
    p.Y = std::clamp(p.Y, limits.A.Y, std::max(limits.A.Y, limits.B.Y - 1));
  }
  if (mode & dmLimitLoX) p.X = std::max(p.X, limits.A.X);
  if (mode & dmLimitLoY) p.Y = std::max(p.Y, limits.A.Y);
  if (mode & dmLimitHiX) p.X = std::min(p.X, limits.B.X - s.X);
  if (mode & dmLimitHiY) p.Y = std::min(p.Y, limits.B.Y - s.Y);
  v.Locate(TRect(p, p + s));
}

}  // namespace

void TView::DragView(TEvent& event, std::uint8_t mode, TRect limits, TPoint minSize, TPoint maxSize) {
  SetState(sfDragging, true);
  auto ownerLocal = [this](TPoint global) { return Owner != nullptr ? Owner->MakeLocal(global) : global; };
  if (event.What == evMouseDown) {
    if (mode & dmDragMove) {
      const TPoint offset = Origin - ownerLocal(event.Where);
      do {
        MoveGrow(*this, ownerLocal(event.Where) + offset, Size, mode, limits, minSize, maxSize, true);
      } while (MouseEvent(event, evMouseMove));
      MoveGrow(*this, ownerLocal(event.Where) + offset, Size, mode, limits, minSize, maxSize, true);
    } else {
      const TPoint offset = Size - ownerLocal(event.Where);
      do {
        MoveGrow(*this, Origin, ownerLocal(event.Where) + offset, mode, limits, minSize, maxSize, false);
      } while (MouseEvent(event, evMouseMove));
      MoveGrow(*this, Origin, ownerLocal(event.Where) + offset, mode, limits, minSize, maxSize, false);
    }
  } else {
    const TRect saved = GetBounds();
    do {
      TPoint p = Origin;
      TPoint s = Size;
      KeyEvent(event);
      const bool grow = (event.ShiftState & kbShift) && (mode & dmDragGrow);
      const bool move = !grow && (mode & dmDragMove);
      switch (event.KeyCode) {
        case kbLeft: if (grow) s.X--; else if (move) p.X--; break;
        case kbRight: if (grow) s.X++; else if (move) p.X++; break;
        case kbUp: if (grow) s.Y--; else if (move) p.Y--; break;
        case kbDown: if (grow) s.Y++; else if (move) p.Y++; break;
        case kbCtrlLeft: if (move) p.X -= 8; break;
        case kbCtrlRight: if (move) p.X += 8; break;
        case kbHome: if (move) p.X = limits.A.X; break;
        case kbEnd: if (move) p.X = limits.B.X - s.X; break;
        case kbPgUp: if (move) p.Y = limits.A.Y; break;
        case kbPgDn: if (move) p.Y = limits.B.Y - s.Y; break;
        default: break;
      }
      MoveGrow(*this, p, s, mode, limits, minSize, maxSize, move);
    } while (event.KeyCode != kbEsc && event.KeyCode != kbEnter);
    if (event.KeyCode == kbEsc) Locate(saved);
  }
  SetState(sfDragging, false);
}

// --- Message -----------------------------------------------------------------------------

TView* Message(TView* receiver, std::uint16_t what, std::uint16_t command, void* infoPtr) {
  if (receiver == nullptr) return nullptr;
  TEvent event = MakeMessageEvent(what, command, infoPtr);
  TViewHost::TDispatchScope scope(receiver->Host());
  receiver->HandleEvent(event);
  return ClearedBy(event);
}

TView* ClearedBy(const TEvent& event) {
  // ClearEvent put the view there.
  return event.What == evNothing ? static_cast<TView*>(event.InfoPtr) : nullptr;
}

// tv/menu_view.cpp: drawing the bar and the boxes, and the loop that runs open menus.
#include "tv/menu_view.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "tv/group.h"
#include "tv/view_host.h"

namespace {

// CP437 single-line box drawing.
constexpr char BoxTopLeft = char(0xDA), BoxTopRight = char(0xBF);
constexpr char BoxBottomLeft = char(0xC0), BoxBottomRight = char(0xD9);
constexpr char BoxHorizontal = char(0xC4), BoxVertical = char(0xB3);
constexpr char BoxTeeLeft = char(0xC3), BoxTeeRight = char(0xB4);
constexpr char SubMenuArrow = char(0x10);
constexpr char SystemMenuLetter = char(0xF0);

char Upper(char c) { return char(std::toupper(static_cast<unsigned char>(c))); }

bool IsBar(const TMenuView* v) { return dynamic_cast<const TMenuBar*>(v) != nullptr; }

}  // namespace

bool IsAltSpace(const TEvent& event) {
  if (event.What != evKeyDown) return false;
  if (event.KeyCode == 0x0200) return true;   // the PC keyboard's own Alt-Space code
  return event.KeyCode == (kbSpace & 0xFF00) && (event.ShiftState & kbAltShift) != 0;
}

// --- The loop of open menus --------------------------------------------------------------

// One run of the menus: Levels_[0] is the view the run started from (the bar, or a box
// on its own), every further level a box dropped from the current item of the one before.
// Boxes are inserted into the root's owner while open, so they cover everything else.
class TMenuSession {
 public:
  explicit TMenuSession(TMenuView& root) : Root_(root) { Levels_.push_back(&root); }
  ~TMenuSession() { CloseAbove(0); }

  std::uint16_t Run(TEvent* first, bool dropCurrent) {
    if (first != nullptr)
      HandleMouse(*first);
    else if (dropCurrent)
      Drop(0);
    Root_.DrawView();
    while (!Done_) {
      TEvent e;
      Root_.GetEvent(e);
      if (const TViewHost* host = Root_.Host(); host != nullptr && host->Terminated()) break;
      switch (e.What) {
        case evKeyDown:
          HandleKey(e);
          break;
        case evMouseDown:
        case evMouseUp:
        case evMouseMove:
        case evMouseAuto:
          HandleMouse(e);
          break;
        case evCommand:
          // A command from elsewhere (the status line's Alt-X, a timer) closes the menus
          // and acts once they are gone; F10 just closes them.
          if (e.Command != cmMenu) Deferred_.push_back(e);
          Done_ = true;
          break;
        default:
          break;
      }
    }
    CloseAbove(0);
    if (IsBar(&Root_)) Root_.Current = -1;
    Root_.DrawView();
    for (const TEvent& e : Deferred_) Root_.PutEvent(e);
    return Result_;
  }

 private:
  TMenuView& Root_;
  std::vector<TMenuView*> Levels_;
  std::vector<TEvent> Deferred_;
  std::uint16_t Result_ = 0;
  bool Done_ = false;
  bool ToggleOnRelease_ = false;   // a press on the title whose menu is already down

  std::size_t TopLevel() const { return Levels_.size() - 1; }

  void CloseAbove(std::size_t level) {
    while (Levels_.size() > level + 1) {
      TMenuView* box = Levels_.back();
      Levels_.pop_back();
      if (box->Owner != nullptr) box->Owner->Destroy(box);
    }
  }

  void Select(std::size_t level, int index) {
    Levels_[level]->Current = index;
    Levels_[level]->DrawView();
  }

  // Drops the box of the current item of `level`, closing whatever was open beyond it.
  void Drop(std::size_t level) {
    CloseAbove(level);
    TMenuView* v = Levels_[level];
    TGroup* group = Root_.Owner;
    if (group == nullptr || v->Current < 0) return;
    const TMenuItem& item = v->Items()[std::size_t(v->Current)];
    if (!item.IsSubMenu()) return;
    const TRect r = v->GetItemRect(v->Current);
    // Below a bar title; beside a box item, overlapping the box a little.
    const TPoint corner = IsBar(v) ? TPoint(r.A.X, r.B.Y) : TPoint(r.B.X - 2, r.A.Y);
    const TPoint where = group->MakeLocal(v->MakeGlobal(corner));
    auto box = std::make_unique<TMenuBox>(where, group->GetExtent(), item.Items, v);
    Levels_.push_back(group->Insert(std::move(box)));
  }

  // Enter (or a hot letter) on the current item of `level`.
  void Choose(std::size_t level) {
    TMenuView* v = Levels_[level];
    if (v->Current < 0) return;
    const TMenuItem& item = v->Items()[std::size_t(v->Current)];
    if (item.IsSubMenu()) {
      if (Levels_.size() == level + 1) Drop(level);
      return;
    }
    if (item.IsLine() || !v->ItemEnabled(v->Current)) return;
    Result_ = item.Command;
    Done_ = true;
  }

  // The next item that is not a line, `delta` steps on, round the end.
  static void Move(TMenuView* v, int delta) {
    const int count = int(v->Items().size());
    if (count == 0) return;
    int i = v->Current < 0 ? (delta > 0 ? -1 : count) : v->Current;
    for (int k = 0; k < count; ++k) {
      i = ((i + delta) % count + count) % count;
      if (!v->Items()[std::size_t(i)].IsLine()) {
        v->Current = i;
        v->DrawView();
        return;
      }
    }
  }

  void HandleKey(TEvent& e) {
    const std::size_t top = TopLevel();
    TMenuView* v = Levels_[top];
    const bool topIsBar = IsBar(v);
    switch (e.KeyCode) {
      case kbEsc:
        if (top > 0)
          CloseAbove(top - 1);
        else
          Done_ = true;
        return;
      case kbLeft:
      case kbRight: {
        const int delta = e.KeyCode == kbLeft ? -1 : 1;
        const bool underBar = top == 1 && IsBar(Levels_[0]);
        if (!topIsBar && delta > 0 && v->Current >= 0 && v->Items()[std::size_t(v->Current)].IsSubMenu()) {
          Drop(top);
          return;
        }
        if (!topIsBar && !underBar) {
          if (top > 0) CloseAbove(top - 1);
          return;
        }
        CloseAbove(0);
        Move(Levels_[0], delta);
        if (underBar) Drop(0);
        return;
      }
      case kbUp:
      case kbDown:
        if (topIsBar)
          Drop(top);
        else
          Move(v, e.KeyCode == kbUp ? -1 : 1);
        return;
      case kbHome:
      case kbEnd:
        if (!topIsBar) {
          v->Current = -1;
          Move(v, e.KeyCode == kbHome ? 1 : -1);
        }
        return;
      case kbEnter:
        Choose(top);
        return;
      default:
        break;
    }
    if (IsAltSpace(e)) {
      const int index = Levels_[0]->FindHotLetter(SystemMenuLetter);
      if (index >= 0 && IsBar(Levels_[0])) {
        CloseAbove(0);
        Select(0, index);
        Drop(0);
      }
      return;
    }
    // Alt + a title's letter switches menus; a plain letter (or Alt + one) picks an item of
    // the innermost menu.
    const char alt = GetAltChar(e.KeyCode);
    if (alt != 0 && IsBar(Levels_[0])) {
      const int index = Levels_[0]->FindHotLetter(alt);
      if (index >= 0) {
        CloseAbove(0);
        Select(0, index);
        Choose(0);
        return;
      }
    }
    const char letter = alt != 0 ? alt : char(e.CharCode);
    if (static_cast<unsigned char>(letter) > ' ') {
      const int index = v->FindHotLetter(letter);
      if (index >= 0) {
        Select(top, index);
        Choose(top);
        return;
      }
    }
    if (const TMenuItem* item = FindShortcut(Root_.Items(), e.KeyCode)) {
      if (Root_.CommandEnabled(item->Command)) {
        Result_ = item->Command;
        Done_ = true;
      }
    }
  }

  // The innermost open level under the mouse, and the item there (-1 for none).
  int HitLevel(TPoint where, int& item) const {
    for (int i = int(Levels_.size()) - 1; i >= 0; --i) {
      TMenuView* v = Levels_[std::size_t(i)];
      if (v->MouseInView(where)) {
        item = v->ItemAt(v->MakeLocal(where));
        return i;
      }
    }
    item = -1;
    return -1;
  }

  // The pointer is over `item` of `level`, a button held: highlight it and show its menu.
  void Track(std::size_t level, int item) {
    TMenuView* v = Levels_[level];
    const bool open = Levels_.size() > level + 1;
    if (v->Current == item && (open || item < 0 || !v->Items()[std::size_t(item)].IsSubMenu())) {
      CloseAbove(open && item >= 0 ? level + 1 : level);
      return;
    }
    CloseAbove(level);
    Select(level, item);
    if (item >= 0 && v->Items()[std::size_t(item)].IsSubMenu()) Drop(level);
  }

  void HandleMouse(const TEvent& e) {
    int item = -1;
    const int h = HitLevel(e.Where, item);
    switch (e.What) {
      case evMouseDown:
        if (h < 0) {   // a click outside every open menu closes them
          Done_ = true;
          return;
        }
        ToggleOnRelease_ = IsBar(Levels_[std::size_t(h)]) && item >= 0 &&
                           item == Levels_[std::size_t(h)]->Current && Levels_.size() > std::size_t(h) + 1;
        Track(std::size_t(h), item);
        return;
      case evMouseMove:
      case evMouseAuto:
        if (e.Buttons == 0 || h < 0) return;
        if (ToggleOnRelease_ && (h != 0 || item != Levels_[0]->Current)) ToggleOnRelease_ = false;
        Track(std::size_t(h), item);
        return;
      case evMouseUp: {
        const bool toggle = ToggleOnRelease_;
        ToggleOnRelease_ = false;
        if (h < 0) {
          Done_ = true;
          return;
        }
        TMenuView* v = Levels_[std::size_t(h)];
        if (IsBar(v)) {
          if (item < 0 || toggle)
            Done_ = true;
          else if (!v->Items()[std::size_t(item)].IsSubMenu())
            Choose(std::size_t(h));
          return;
        }
        if (item < 0) return;   // on the frame or a line: stay open
        Track(std::size_t(h), item);
        if (v->Items()[std::size_t(item)].IsSubMenu()) return;
        if (v->ItemEnabled(item)) {
          Result_ = v->Items()[std::size_t(item)].Command;
          Done_ = true;
        }
        return;
      }
      default:
        return;
    }
  }
};

// --- TMenuView ---------------------------------------------------------------------------

TMenuView::TMenuView(const TRect& bounds, const std::vector<TMenuItem>& items)
    : TView(bounds), Items_(&items) {
  EventMask |= evBroadcast;
}

int TMenuView::ItemAt(TPoint local) const {
  for (int i = 0; i < int(Items().size()); ++i)
    if (!Items()[std::size_t(i)].IsLine() && GetItemRect(i).Contains(local)) return i;
  return -1;
}

int TMenuView::FindHotLetter(char letter) const {
  if (letter == 0) return -1;
  const char wanted = Upper(letter);
  for (int i = 0; i < int(Items().size()); ++i) {
    const TMenuItem& item = Items()[std::size_t(i)];
    if (!item.IsLine() && HotKey(item.Name) == wanted) return i;
  }
  return -1;
}

bool TMenuView::ItemEnabled(int index) const {
  if (index < 0 || index >= int(Items().size())) return false;
  const TMenuItem& item = Items()[std::size_t(index)];
  if (item.IsSubMenu()) return true;
  return !item.IsLine() && CommandEnabled(item.Command);
}

std::uint16_t TMenuView::Execute() { return RunMenus(nullptr, false); }

std::uint16_t TMenuView::GetHelpCtx() const {
  if (Current >= 0 && Current < int(Items().size())) return Items()[std::size_t(Current)].HelpCtx;
  return HelpCtx;
}

std::uint16_t TMenuView::RunMenus(TEvent* first, bool dropCurrent) {
  TMenuSession session(*this);
  return session.Run(first, dropCurrent);
}

void TMenuView::DrawItemText(TDrawBuffer& b, int x, int index, bool selected) const {
  const TMenuItem& item = Items()[std::size_t(index)];
  const TItemColors colors = MenuItemColors(*this, ItemEnabled(index), selected);
  b.MoveCStr(x, item.Name, colors.Normal, colors.Hot);
}

// --- TMenuBar ----------------------------------------------------------------------------

TMenuBar::TMenuBar(const TRect& bounds, TMenu menu) : TMenuView(bounds, Menu.Items), Menu(std::move(menu)) {
  Options |= ofPreProcess;
  GrowMode = gfGrowHiX;
}

TRect TMenuBar::GetItemRect(int index) const {
  int x = 1;
  for (int i = 0; i < index && i < int(Items().size()); ++i)
    x += CStrLen(Items()[std::size_t(i)].Name) + 2;
  const int w = index < int(Items().size()) ? CStrLen(Items()[std::size_t(index)].Name) + 2 : 0;
  return TRect(x, 0, x + w, 1);
}

void TMenuBar::Draw() {
  TDrawBuffer b;
  b.MoveChar(0, ' ', GetColor(TColorRole::MenuNormal), Size.X);
  for (int i = 0; i < int(Items().size()); ++i) {
    const TRect r = GetItemRect(i);
    if (r.B.X > Size.X) break;
    const bool selected = i == Current;
    const TColorAttr fill = GetColor(!ItemEnabled(i) ? (selected ? TColorRole::MenuSelectedDisabled : TColorRole::MenuDisabled)
                                                     : (selected ? TColorRole::MenuSelected : TColorRole::MenuNormal));
    b.MoveChar(r.A.X, ' ', fill, r.Width());
    DrawItemText(b, r.A.X + 1, i, selected);
  }
  WriteLine(0, 0, Size.X, 1, b);
}

void TMenuBar::HandleEvent(TEvent& event) {
  TMenuView::HandleEvent(event);
  auto finish = [this](std::uint16_t command) {
    if (command != 0) PutEvent(MakeMessageEvent(evCommand, command));
  };
  switch (event.What) {
    case evMouseDown: {
      TEvent first = event;
      ClearEvent(event);
      finish(RunMenus(&first, false));
      return;
    }
    case evKeyDown: {
      int index = -1;
      if (IsAltSpace(event))
        index = FindHotLetter(SystemMenuLetter);
      else if (const char alt = GetAltChar(event.KeyCode))
        index = FindHotLetter(alt);
      if (index >= 0) {
        ClearEvent(event);
        const TMenuItem& item = Items()[std::size_t(index)];
        if (item.IsSubMenu()) {
          Current = index;
          finish(RunMenus(nullptr, true));
        } else if (ItemEnabled(index)) {
          finish(item.Command);
        }
        return;
      }
      // A shortcut of a disabled command is left alone, as if no menu had it.
      const TMenuItem* item = FindShortcut(Items(), event.KeyCode);
      if (item != nullptr && CommandEnabled(item->Command)) {
        ClearEvent(event);
        finish(item->Command);
      }
      return;
    }
    case evCommand:
      if (event.Command == cmMenu) {
        ClearEvent(event);
        if (Current < 0) Current = 0;
        finish(RunMenus(nullptr, false));
      }
      return;
    case evBroadcast:
      if (event.Command == cmCommandSetChanged) DrawView();
      return;
    default:
      return;
  }
}

// --- TMenuBox ----------------------------------------------------------------------------

TPoint TMenuBox::SizeFor(const std::vector<TMenuItem>& items) {
  int width = 10;
  for (const TMenuItem& item : items) {
    if (item.IsLine()) continue;
    int w = CStrLen(item.Name) + 6;
    if (item.IsSubMenu())
      w += 3;
    else if (!item.Param.empty())
      w += int(item.Param.size()) + 2;
    width = std::max(width, w);
  }
  return TPoint(width, int(items.size()) + 2);
}

namespace {
TRect BoxBounds(TPoint where, const TRect& limits, TPoint size) {
  int x = std::max(limits.A.X, std::min(where.X, limits.B.X - size.X));
  int y = std::max(limits.A.Y, std::min(where.Y, limits.B.Y - size.Y));
  return TRect(x, y, x + size.X, y + size.Y);
}
}  // namespace

TMenuBox::TMenuBox(TPoint where, const TRect& limits, const std::vector<TMenuItem>& items,
                   TMenuView* parent)
    : TMenuView(BoxBounds(where, limits, SizeFor(items)), items) {
  ParentMenu = parent;
  State |= sfShadow;
  for (int i = 0; i < int(items.size()); ++i)
    if (!items[std::size_t(i)].IsLine()) {
      Current = i;
      break;
    }
}

TRect TMenuBox::GetItemRect(int index) const { return TRect(1, index + 1, Size.X - 1, index + 2); }

void TMenuBox::Draw() {
  const TColorAttr frame = GetColor(TColorRole::MenuNormal);
  TDrawBuffer b;
  auto edge = [&](int y, char left, char right) {
    b.MoveChar(0, left, frame, 1);
    b.MoveChar(1, BoxHorizontal, frame, Size.X - 2);
    b.MoveChar(Size.X - 1, right, frame, 1);
    WriteLine(0, y, Size.X, 1, b);
  };
  edge(0, BoxTopLeft, BoxTopRight);
  for (int i = 0; i < int(Items().size()); ++i) {
    const TMenuItem& item = Items()[std::size_t(i)];
    if (item.IsLine()) {
      edge(i + 1, BoxTeeLeft, BoxTeeRight);
      continue;
    }
    const bool selected = i == Current;
    const TColorAttr fill = GetColor(!ItemEnabled(i) ? (selected ? TColorRole::MenuSelectedDisabled : TColorRole::MenuDisabled)
                                                     : (selected ? TColorRole::MenuSelected : TColorRole::MenuNormal));
    b.MoveChar(0, BoxVertical, frame, 1);
    b.MoveChar(1, ' ', fill, Size.X - 2);
    b.MoveChar(Size.X - 1, BoxVertical, frame, 1);
    DrawItemText(b, 2, i, selected);
    if (item.IsSubMenu())
      b.MoveChar(Size.X - 3, SubMenuArrow, fill, 1);
    else if (!item.Param.empty())
      b.MoveStr(Size.X - 3 - int(item.Param.size()), item.Param, fill);
    WriteLine(0, i + 1, Size.X, 1, b);
  }
  edge(Size.Y - 1, BoxBottomLeft, BoxBottomRight);
}

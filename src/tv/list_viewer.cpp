// tv/list_viewer.cpp: list viewer and list box.
#include "tv/list_viewer.h"

#include <algorithm>
#include <cstring>

#include "tv/group.h"
#include "tv/scroll_bar.h"

namespace {

constexpr char ColumnDivider = '\xB3';   // │

}  // namespace

TListViewer::TListViewer(const TRect& bounds, int numCols, TScrollBar* hScrollBar, TScrollBar* vScrollBar)
    : TView(bounds), HScrollBar(hScrollBar), VScrollBar(vScrollBar), NumCols(std::max(1, numCols)) {
  Options |= ofFirstClick | ofSelectable;
  EventMask |= evBroadcast | evMouseWheel;
  SyncScrollBar();
}

int TListViewer::ColWidth() const { return Size.X / NumCols + 1; }

int TListViewer::TextRoom(int width, int numCols) {
  numCols = std::max(1, numCols);
  const int colWidth = width / numCols + 1;
  return std::max(0, std::min(colWidth - 2, width - (numCols - 1) * colWidth - 1));
}

std::string TListViewer::GetText(int, int) { return {}; }

void TListViewer::SelectItem(int) { Message(Owner, evBroadcast, cmListItemSelected, this); }

void TListViewer::SyncScrollBar() {
  if (!VScrollBar) return;
  const int page = NumCols == 1 ? std::max(1, Size.Y - 1) : ItemsShown();
  const int arrow = NumCols == 1 ? 1 : std::max(1, Size.Y);
  VScrollBar->SetParams(Focused, 0, std::max(0, Range - 1), page, arrow);
}

void TListViewer::FocusItem(int item) {
  Focused = item;
  const int shown = std::max(1, ItemsShown());
  if (item < TopItem) {
    TopItem = NumCols == 1 ? item : item - item % std::max(1, Size.Y);
  } else if (item >= TopItem + shown) {
    TopItem = NumCols == 1 ? item - shown + 1 : item - item % std::max(1, Size.Y) - (NumCols - 1) * Size.Y;
  }
  TopItem = std::max(0, TopItem);
  SyncScrollBar();
  DrawView();
}

void TListViewer::FocusItemNum(int item) {
  if (Range <= 0) return;
  FocusItem(std::clamp(item, 0, Range - 1));
}

void TListViewer::SetRange(int range) {
  Range = std::max(0, range);
  if (Focused >= Range) Focused = std::max(0, Range - 1);
  if (TopItem > Focused) TopItem = Focused;
  SyncScrollBar();
  DrawView();
}

void TListViewer::Draw() {
  const bool active = GetState(sfSelected) && GetState(sfActive);
  const TColorAttr normal = GetColor(TColorRole::ListNormal);
  const TColorAttr focusedColor = GetColor(active ? TColorRole::ListFocused : TColorRole::ListSelected);
  const TColorAttr selected = GetColor(TColorRole::ListSelected);
  const TColorAttr divider = GetColor(TColorRole::ListDivider);
  const int colWidth = ColWidth();
  for (int y = 0; y < Size.Y; ++y) {
    TDrawBuffer b;
    for (int col = 0; col < NumCols; ++col) {
      const int item = TopItem + col * Size.Y + y;
      const int x = col * colWidth;
      TColorAttr color = normal;
      if (item < Range && item == Focused && (active || Range > 0)) {
        color = active ? focusedColor : selected;
      } else if (item < Range && IsSelected(item)) {
        color = selected;
      }
      b.MoveChar(x, ' ', color, colWidth);
      if (item < Range) {
        std::string text = GetText(item, colWidth);
        b.MoveStr(x + 1, std::string_view(text).substr(0, std::size_t(std::max(0, colWidth - 2))), color);
      } else if (item == 0 && y == 0) {
        b.MoveStr(x + 1, "<empty>", normal);
      }
      if (col < NumCols - 1) b.MoveChar(x + colWidth - 1, ColumnDivider, divider, 1);
    }
    WriteLine(0, y, Size.X, 1, b);
  }
  if (Range > 0 && Focused >= TopItem && Focused < TopItem + ItemsShown()) {
    const int rel = Focused - TopItem;
    SetCursor((rel / std::max(1, Size.Y)) * colWidth + 1, rel % std::max(1, Size.Y));
  } else {
    SetCursor(-1, -1);
  }
}

int TListViewer::ItemAt(TPoint where) const {
  const TPoint p = MakeLocal(where);
  const int col = std::clamp(p.X / ColWidth(), 0, NumCols - 1);
  return TopItem + col * Size.Y + std::clamp(p.Y, 0, Size.Y - 1);
}

void TListViewer::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  switch (event.What) {
    case evMouseDown: {
      if (event.Double) {
        if (Focused < Range) SelectItem(Focused);
        ClearEvent(event);
        return;
      }
      do {
        const TPoint p = MakeLocal(event.Where);
        int item;
        if (GetExtent().Contains(p)) {
          item = ItemAt(event.Where);
        } else if (event.What == evMouseAuto || event.What == evMouseDown) {
          // Held above or below the list: scroll one line at a time.
          if (NumCols == 1) {
            item = p.Y < 0 ? Focused - 1 : (p.Y >= Size.Y ? Focused + 1 : Focused);
          } else {
            item = p.X < 0 ? Focused - Size.Y : (p.X >= Size.X ? Focused + Size.Y : Focused);
          }
        } else {
          continue;
        }
        if (Range > 0) FocusItemNum(std::min(item, Range - 1));
      } while (MouseEvent(event, evMouseMove | evMouseAuto));
      ClearEvent(event);
      return;
    }
    case evMouseWheel: {
      if (Range <= 0) return;
      const int rows = std::max(1, Size.Y);
      const int step = NumCols == 1 ? 3 : rows;
      // The last top that the keys reach too: in columns, the one whose last column holds
      // the last item, so scrolling down never lands above where End and the arrows go.
      const int overflow = std::max(0, Range - ItemsShown());
      const int maxTop = NumCols == 1 ? overflow : (overflow + rows - 1) / rows * rows;
      int top = std::clamp(TopItem + event.Wheel * step, 0, std::max(maxTop, 0));
      if (NumCols != 1) top -= top % rows;
      // A wheel turn never moves the list against its direction.
      TopItem = event.Wheel > 0 ? std::max(TopItem, top) : std::min(TopItem, top);
      // Keep the bar on screen, as a scrolled list would.
      if (Focused < TopItem) Focused = TopItem;
      if (Focused >= TopItem + ItemsShown()) Focused = std::min(Range - 1, TopItem + ItemsShown() - 1);
      SyncScrollBar();
      DrawView();
      ClearEvent(event);
      return;
    }
    case evKeyDown: {
      if (event.CharCode == ' ' && Focused < Range) {
        SelectItem(Focused);
        ClearEvent(event);
        return;
      }
      int item = Focused;
      switch (event.KeyCode) {
        case kbUp: item = Focused - 1; break;
        case kbDown: item = Focused + 1; break;
        case kbRight: if (NumCols == 1) return; item = Focused + Size.Y; break;
        case kbLeft: if (NumCols == 1) return; item = Focused - Size.Y; break;
        case kbPgDn: item = Focused + ItemsShown(); break;
        case kbPgUp: item = Focused - ItemsShown(); break;
        case kbHome: item = TopItem; break;
        case kbEnd: item = TopItem + ItemsShown() - 1; break;
        case kbCtrlPgDn: item = Range - 1; break;
        case kbCtrlPgUp: item = 0; break;
        default: return;
      }
      FocusItemNum(item);
      ClearEvent(event);
      return;
    }
    case evBroadcast: {
      if (event.Command == cmScrollBarClicked && event.InfoPtr != nullptr &&
          (event.InfoPtr == HScrollBar || event.InfoPtr == VScrollBar)) {
        if (Options & ofSelectable) Focus();
      } else if (event.Command == cmScrollBarChanged && event.InfoPtr != nullptr &&
                 event.InfoPtr == VScrollBar) {
        if (VScrollBar->Value != Focused) FocusItemNum(VScrollBar->Value);
      }
      return;
    }
    default:
      return;
  }
}

void TListViewer::SetState(std::uint16_t state, bool enable) {
  TView::SetState(state, enable);
  if (state & (sfSelected | sfActive | sfFocused)) DrawView();
}

void TListViewer::ChangeBounds(const TRect& bounds) {
  TView::ChangeBounds(bounds);
  FocusItemNum(Focused);
}

TListBox::TListBox(const TRect& bounds, int numCols, TScrollBar* vScrollBar)
    : TListViewer(bounds, numCols, nullptr, vScrollBar) {}

TListBox::~TListBox() = default;

void TListBox::Show(TCollection* items) {
  Items_ = items;
  Focused = 0;
  TopItem = 0;
  SetRange(items ? items->Count() : 0);
  if (Range > 0) FocusItem(0);
  DrawView();
}

void TListBox::NewList(std::unique_ptr<TCollection> items) {
  TCollection* raw = items.get();
  std::unique_ptr<TCollection> old = std::move(Owned_);
  Owned_ = std::move(items);
  Show(raw);
}

void TListBox::NewList(TCollection* items) {
  if (items != nullptr && items == Owned_.get()) return;
  std::unique_ptr<TCollection> old = std::move(Owned_);
  Show(items);
}

std::string FitListText(std::string text, int maxLen) {
  const int room = maxLen - 2;
  if (room > 1 && int(text.size()) > room) return text.substr(0, std::size_t(room - 1)) + '\xAF';
  return text;
}

std::string TListBox::GetText(int item, int) {
  if (!Items_ || item < 0 || item >= Items_->Count()) return {};
  if (const auto* s = dynamic_cast<const TStringItem*>(Items_->At(item))) return s->Text;
  return {};
}

std::size_t TListBox::DataSize() const { return sizeof(TDataRecord); }

void TListBox::GetData(void* rec) const {
  TListBoxRec r;
  r.Items = Items_;
  r.Selection = std::uint16_t(Focused);
  std::memcpy(rec, &r, sizeof r);
}

void TListBox::SetData(const void* rec) {
  TListBoxRec r;
  std::memcpy(&r, rec, sizeof r);
  NewList(r.Items);
  FocusItemNum(r.Selection);
}

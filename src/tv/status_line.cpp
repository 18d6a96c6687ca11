// tv/status_line.cpp
#include "tv/status_line.h"

#include <algorithm>
#include <memory>

#include "tv/group.h"
#include "tv/menu.h"

TStatusLine::TStatusLine(const TRect& bounds, std::vector<TStatusDef> defs)
    : TView(bounds), Defs(std::move(defs)) {
  EventMask |= evBroadcast;
  GrowMode = gfGrowLoY | gfGrowHiX | gfGrowHiY;
}

std::uint16_t TStatusLine::HelpContext() const {
  // The context of whatever has the focus: follow the current views down from the program.
  if (Host() == nullptr) return hcNoContext;
  const TView* top = this;
  while (top->Owner != nullptr) top = top->Owner;
  return top->GetHelpCtx();
}

const std::vector<TStatusItem>* TStatusLine::CurrentItems() const {
  const std::uint16_t ctx = HelpContext();
  for (const TStatusDef& def : Defs)
    if (ctx >= def.Min && ctx <= def.Max) return &def.Items;
  return nullptr;
}

int TStatusLine::ItemAt(int x) const {
  const std::vector<TStatusItem>* items = CurrentItems();
  if (items == nullptr) return -1;
  int left = 0;
  for (int i = 0; i < int(items->size()); ++i) {
    const TStatusItem& item = (*items)[std::size_t(i)];
    if (item.Text.empty()) continue;
    const int width = CStrLen(item.Text) + 2;
    if (x >= left && x < left + width) return i;
    left += width;
  }
  return -1;
}

void TStatusLine::Draw() {
  TDrawBuffer b;
  b.MoveChar(0, ' ', GetColor(TColorRole::MenuNormal), Size.X);
  const std::vector<TStatusItem>* items = CurrentItems();
  int x = 0;
  for (int i = 0; items != nullptr && i < int(items->size()); ++i) {
    const TStatusItem& item = (*items)[std::size_t(i)];
    if (item.Text.empty()) continue;
    const int width = CStrLen(item.Text) + 2;
    if (x + width > Size.X) break;
    const TItemColors colors = MenuItemColors(*this, CommandEnabled(item.Command), i == Highlighted_);
    b.MoveChar(x, ' ', colors.Normal, width);
    b.MoveCStr(x + 1, item.Text, colors.Normal, colors.Hot);
    x += width;
  }
  const int itemsEnd = x;
  if (!Info_.empty() && x + 1 < Size.X) {
    b.MoveStr(x + 1, Info_.substr(0, std::size_t(Size.X - x - 1)), GetColor(TColorRole::MenuNormal));
    x += 1 + int(std::min<std::size_t>(Info_.size(), std::size_t(Size.X - x - 1)));
  }
  // Right-aligned after the items, cut from its start where the line is short; in front of
  // the info where they meet.
  const std::string& news = Message_.empty() ? Notice_ : Message_;
  if (!news.empty() && itemsEnd + 2 < Size.X) {
    const int room = Size.X - itemsEnd - 2;
    const std::string shown = int(news.size()) > room ? news.substr(news.size() - std::size_t(room)) : news;
    const int at = Size.X - 1 - int(shown.size());
    if (at - 1 >= itemsEnd) b.MoveChar(at - 1, ' ', GetColor(TColorRole::MenuNormal), 1);
    b.MoveStr(at, shown, GetColor(TColorRole::MenuNormal));
  }
  WriteLine(0, 0, Size.X, 1, b);
}

void TStatusLine::SetInfo(std::string info) {
  if (info == Info_) return;
  Info_ = std::move(info);
  DrawView();
}

void TStatusLine::SetNotice(std::string notice) {
  Notice_ = std::move(notice);
  DrawView();
}

void TStatusLine::ShowMessage(std::string message) {
  Message_ = std::move(message);
  DrawView();
}

void TStatusLine::ClearMessage() {
  if (Message_.empty()) return;
  Message_.clear();
  DrawView();
}

void TStatusLine::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  const std::vector<TStatusItem>* items = CurrentItems();
  switch (event.What) {
    case evMouseDown: {
      // Follow the mouse while the button is held; the item under it at the release acts.
      auto itemUnder = [this](TPoint where) { return MouseInView(where) ? ItemAt(MakeLocal(where).X) : -1; };
      TEvent e = event;
      do {
        const int now = itemUnder(e.Where);
        if (now != Highlighted_) {
          Highlighted_ = now;
          DrawView();
        }
      } while (MouseEvent(e, evMouseMove | evMouseAuto));
      const int item = itemUnder(e.Where);
      Highlighted_ = -1;
      DrawView();
      if (item >= 0 && items != nullptr && CommandEnabled((*items)[std::size_t(item)].Command)) {
        event = MakeMessageEvent(evCommand, (*items)[std::size_t(item)].Command);
        return;
      }
      ClearEvent(event);
      return;
    }
    case evKeyDown:
      ClearMessage();
      if (items == nullptr) return;
      for (const TStatusItem& item : *items) {
        if (item.KeyCode != 0 && item.KeyCode == event.KeyCode && CommandEnabled(item.Command)) {
          event = MakeMessageEvent(evCommand, item.Command);
          return;
        }
      }
      return;
    case evBroadcast:
      if (event.Command == cmCommandSetChanged) DrawView();
      return;
    default:
      return;
  }
}

std::vector<TStatusDef> DefaultStatusDefs() {
  return {TStatusDef{0, 0xFFFF,
                     {{"~Alt-X~ Exit", kbAltX, cmQuit},
                      {"", kbF10, cmMenu},
                      {"", kbAltF3, cmClose},
                      {"", kbF5, cmZoom},
                      {"", kbCtrlF5, cmResize},
                      {"", kbF6, cmNext}}}};
}

std::unique_ptr<TStatusLine> NewDefaultStatusLine(const TRect& programExtent) {
  TRect r = programExtent;
  r.A.Y = r.B.Y - 1;
  return std::make_unique<TStatusLine>(r, DefaultStatusDefs());
}

// tv/history.cpp: history icon, window and list.
#include "tv/history.h"

#include <algorithm>

#include "tv/history_store.h"
#include "tv/input_line.h"
#include "tv/scroll_bar.h"

THistoryViewer::THistoryViewer(const TRect& bounds, TScrollBar* vScrollBar, std::uint8_t historyId)
    : TListViewer(bounds, 1, nullptr, vScrollBar), HistoryId(historyId) {
  SetRange(int(HistoryStore().Count(historyId)));
  if (Range > 1) FocusItem(1);   // entry 0 is what the line already holds
  if (Range == 1) FocusItem(0);
}

std::string THistoryViewer::GetText(int item, int) {
  const auto& entries = HistoryStore().Entries(HistoryId);
  return item >= 0 && item < int(entries.size()) ? entries[std::size_t(item)] : std::string();
}

void THistoryViewer::HandleEvent(TEvent& event) {
  if ((event.What == evMouseDown && event.Double) ||
      (event.What == evKeyDown && event.KeyCode == kbEnter)) {
    EndModal(cmOK);
    ClearEvent(event);
    return;
  }
  if (event.What == evKeyDown && event.KeyCode == kbEsc) {
    EndModal(cmCancel);
    ClearEvent(event);
    return;
  }
  TListViewer::HandleEvent(event);
}

THistoryWindow::THistoryWindow(const TRect& bounds, std::uint8_t historyId)
    : TWindow(bounds, "", wnNoNumber) {
  Flags = wfClose;
  Palette = wpCyanWindow;
  TRect r = GetExtent();
  r.Grow(-1, -1);
  auto bar = std::make_unique<TScrollBar>(TRect(r.B.X, r.A.Y, r.B.X + 1, r.B.Y));
  TScrollBar* sb = Insert(std::move(bar));
  Viewer = Insert(std::make_unique<THistoryViewer>(r, sb, historyId));
  Viewer->Select();
}

std::string THistoryWindow::GetSelection() {
  return Viewer->Range > 0 ? Viewer->GetText(Viewer->Focused, 255) : std::string();
}

void THistoryWindow::HandleEvent(TEvent& event) {
  // A click anywhere outside the window closes it, as a drop-down list would.
  if (event.What == evMouseDown && !MouseInView(event.Where)) {
    EndModal(cmCancel);
    ClearEvent(event);
    return;
  }
  TWindow::HandleEvent(event);
}

THistory::THistory(const TRect& bounds, TInputLine* link, std::uint8_t historyId)
    : TView(bounds), Link(link), HistoryId(historyId) {
  Options |= ofPostProcess;
  EventMask |= evBroadcast;
}

void THistory::Draw() {
  TDrawBuffer b;
  const TColorAttr sides = GetColor(TColorRole::HistorySides);
  b.MoveChar(0, ' ', sides, Size.X);
  b.MoveChar(0, '\xDE', sides, 1);                                // ▐
  b.MoveChar(1, '\x19', GetColor(TColorRole::HistoryArrow), 1);   // ↓
  b.MoveChar(2, '\xDD', sides, 1);                                // ▌
  WriteLine(0, 0, Size.X, Size.Y, b);
}

std::unique_ptr<THistoryWindow> THistory::InitHistoryWindow(const TRect& bounds) {
  return std::make_unique<THistoryWindow>(bounds, HistoryId);
}

void THistory::RecordHistory(const std::string& text) { HistoryStore().Add(HistoryId, text); }

void THistory::Open() {
  if (!Link || !Owner) return;
  if (!Link->GetState(sfFocused) && !Link->Focus()) return;
  RecordHistory(Link->Data);
  // Below the line, as wide as it and its borders, inside the owner.
  TRect r = Link->GetBounds();
  r.A.X -= 1;
  r.B.X += 1;
  r.A.Y -= 1;
  r.B.Y += 7;
  r.Intersect(Owner->GetExtent());
  r.B.Y -= 1;
  if (r.Height() < 3 || r.Width() < 4) return;
  std::unique_ptr<THistoryWindow> window = InitHistoryWindow(r);
  const std::uint16_t result = Owner->ExecView(window.get());
  if (result == cmOK) {
    const std::string chosen = window->GetSelection();
    Link->Data = chosen.substr(0, std::size_t(Link->MaxLen));
    Link->SelectAll(true);
    Link->DrawView();
  }
}

void THistory::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (event.What == evMouseDown) {
    Open();
    ClearEvent(event);
    return;
  }
  if (event.What == evKeyDown && (event.KeyCode == kbDown || event.KeyCode == kbAltDown) && Link &&
      Link->GetState(sfFocused)) {
    Open();
    ClearEvent(event);
    return;
  }
  if (event.What == evBroadcast && Link) {
    if ((event.Command == cmReleasedFocus && event.InfoPtr == Link) || event.Command == cmRecordHistory)
      RecordHistory(Link->Data);
  }
}

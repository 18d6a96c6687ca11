// app/window_list.cpp: the list of open banks.
#include "app/window_list.h"

#include <algorithm>
#include <memory>

#include "bankwin/bank_window.h"
#include "tv/button.h"
#include "tv/dialog.h"
#include "tv/list_viewer.h"
#include "tv/scroll_bar.h"

namespace {

constexpr int MinRows = 4, MaxRows = 12;

// Ends with OK on a double-click in its list.
class TWindowListDialog final : public TDialog {
 public:
  using TDialog::TDialog;
  void HandleEvent(TEvent& event) override {
    if (event.What == evBroadcast && event.Command == cmListItemSelected && (State & sfModal)) {
      EndModal(cmOK);
      ClearEvent(event);
      return;
    }
    TDialog::HandleEvent(event);
  }
};

}  // namespace

std::string WindowListLine(const TBankEntry& entry) {
  const TBankWindow* w = entry.Window;
  const bool marked = w != nullptr && w->Modified();
  const bool numbered = w != nullptr && w->Number > 0 && w->Number < 10;
  std::string line;
  line += marked ? '*' : ' ';
  line += ' ';
  line += numbered ? char('0' + w->Number) : ' ';
  return line + "  " + entry.Title;
}

TBankWindow* PickBankWindow(TGroup& desktop, const TOpenBanks& banks, const TView* front) {
  auto lines = std::make_unique<TCollection>(banks.Count(), 0);
  std::vector<TBankWindow*> windows;
  int longest = 0, focus = 0;
  for (int i = 0; i < banks.Count(); ++i) {
    const TBankEntry* entry = banks.EntryAt(i);
    if (entry == nullptr || entry->Window == nullptr || !entry->Window->GetState(sfVisible)) continue;
    if (entry->Window == front) focus = int(windows.size());
    std::string line = WindowListLine(*entry);
    longest = std::max(longest, int(line.size()));
    lines->Insert(std::make_unique<TStringItem>(std::move(line)));
    windows.push_back(entry->Window);
  }
  if (windows.empty()) return nullptr;
  const int rows = std::clamp(int(windows.size()), MinRows, MaxRows);
  const int width = std::clamp(longest + 8, 36, std::max(36, desktop.Size.X - 4));
  const int height = rows + 6;
  TWindowListDialog dialog(TRect(0, 0, width, height), "Windows");
  dialog.Options |= ofCentered;
  auto* bar = dialog.Insert(std::make_unique<TScrollBar>(TRect(width - 4, 2, width - 3, 2 + rows)));
  auto* list = dialog.Insert(std::make_unique<TListBox>(TRect(3, 2, width - 4, 2 + rows), 1, bar));
  list->NewList(std::move(lines));
  list->FocusItem(focus);
  const int left = (width - 23) / 2;
  dialog.Insert(std::make_unique<TButton>(TRect(left, height - 3, left + 10, height - 1), "~S~elect", cmOK, bfDefault));
  dialog.Insert(std::make_unique<TButton>(TRect(left + 13, height - 3, left + 23, height - 1), "Cancel", cmCancel,
                                          bfNormal));
  dialog.SelectNext(false);
  if (desktop.ExecView(&dialog) == cmCancel) return nullptr;
  const int picked = list->Focused;
  return picked >= 0 && picked < int(windows.size()) ? windows[std::size_t(picked)] : nullptr;
}

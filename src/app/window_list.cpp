// app/window_list.cpp: the list of open banks.
#include "app/window_list.h"

#include <vector>

#include "app/pick_line.h"
#include "bankwin/bank_window.h"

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
  std::vector<std::string> lines;
  std::vector<TBankWindow*> windows;
  int focus = 0;
  for (int i = 0; i < banks.Count(); ++i) {
    const TBankEntry* entry = banks.EntryAt(i);
    if (entry == nullptr || entry->Window == nullptr || !entry->Window->GetState(sfVisible)) continue;
    if (entry->Window == front) focus = int(windows.size());
    lines.push_back(WindowListLine(*entry));
    windows.push_back(entry->Window);
  }
  if (windows.empty()) return nullptr;
  const int picked = PickLine(desktop, {"Windows", "", "~S~elect", 36}, std::move(lines), focus);
  return picked >= 0 && picked < int(windows.size()) ? windows[std::size_t(picked)] : nullptr;
}

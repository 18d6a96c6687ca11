// app/pick_line.cpp: the box, laid out for its lines.
#include "app/pick_line.h"

#include <algorithm>
#include <memory>

#include "tv/button.h"
#include "tv/collection.h"
#include "tv/dialog.h"
#include "tv/list_viewer.h"
#include "tv/scroll_bar.h"
#include "tv/static_text.h"

namespace {

constexpr int MinRows = 4, MaxRows = 12;

// Ends with OK on a double-click in its list.
class TPickDialog final : public TDialog {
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

int PickLine(TGroup& desktop, const TPickBox& box, std::vector<std::string> lines, int focus) {
  const bool heading = !box.Heading.Str().empty();
  int longest = int(box.Heading.Str().size());
  for (const std::string& line : lines) longest = std::max(longest, int(line.size()));
  const int rows = std::clamp(int(lines.size()), MinRows, MaxRows);
  const int width = std::clamp(longest + 8, box.MinWidth, std::max(box.MinWidth, desktop.Size.X - 4));
  const int top = heading ? 3 : 2;
  const int height = rows + top + 4;
  TPickDialog dialog(TRect(0, 0, width, height), box.Title);
  dialog.Options |= ofCentered;
  if (heading) dialog.Insert(std::make_unique<TStaticText>(TRect(3, 2, width - 3, 3), box.Heading));
  auto* bar = dialog.Insert(std::make_unique<TScrollBar>(TRect(width - 4, top, width - 3, top + rows)));
  auto* list = dialog.Insert(std::make_unique<TListBox>(TRect(3, top, width - 4, top + rows), 1, bar));
  auto items = std::make_unique<TCollection>(int(lines.size()), 0);
  for (std::string& line : lines) items->Insert(std::make_unique<TStringItem>(std::move(line)));
  list->NewList(std::move(items));
  list->FocusItem(focus);
  const int left = (width - 23) / 2;
  dialog.Insert(
      std::make_unique<TButton>(TRect(left, height - 3, left + 10, height - 1), box.PickLabel, cmOK, bfDefault));
  dialog.Insert(
      std::make_unique<TButton>(TRect(left + 13, height - 3, left + 23, height - 1), "Cancel", cmCancel, bfNormal));
  dialog.SelectNext(false);
  // The list first, so that the arrows move in it at once.
  list->Select();
  if (desktop.ExecView(&dialog) == cmCancel) return -1;
  return list->Focused;
}

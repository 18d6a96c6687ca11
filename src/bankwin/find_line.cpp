// bankwin/find_line.cpp: the search line of a bank window and the list of what other banks
// hold.
#include "bankwin/find_line.h"

#include <algorithm>
#include <memory>

#include "bankwin/bank_commands.h"
#include "bankwin/bank_window.h"
#include "bankwin/timbre_lines.h"
#include "bankwin/timbre_list.h"
#include "platform/terminal/key_codes.h"
#include "tv/button.h"
#include "tv/draw_buffer.h"
#include "tv/format_str.h"
#include "tv/scroll_bar.h"
#include "tv/static_text.h"

namespace {

// Key events enter through HandleOpen, which edits the text through Type or steps to the next
// match, and both paths end in Search. Search moves the focus of the window's list or, when this
// bank has no match, fills Elsewhere_ and the Status_ that Draw prints. Open must run first: it
// records the list's focus in Origin_, where typed searches start and where Esc returns. Enter
// closes the line through End and hands any matches from other banks to PickFoundTimbre, whose
// choice is then shown by its own window.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Shift is deliberately not tested, so a keyboard layout that needs it for "/" still works.
// HandleOpen asks this before it takes printable characters, so "/" can't become part of the text.
bool FindsNext(const TEvent& event) {
  return event.KeyCode == GetCtrlCode('f') || (event.CharCode == '/' && !(event.ShiftState & (kbAltShift | kbCtrlShift)));
}

// The list of the matches in other banks: Enter or a double-click picks one.
class TFoundDialog final : public TDialog {
 public:
  using TDialog::TDialog;
  // Choosing a list item ends the dialog with the same cmOK as the "Go to" button, so the caller
  // has one result to handle and reads the list's focus either way.
  void HandleEvent(TEvent& event) override {
    if (event.What == evCommand && event.Command == cmListItemChosen) {
      EndModal(cmOK);
      ClearEvent(event);
      return;
    }
    TDialog::HandleEvent(event);
  }
};

constexpr int MinFoundRows = 4, MaxFoundRows = 12;

}  // namespace

bool NameHolds(std::string_view name, std::string_view text) {
  // Needed for an empty name: std::search would return its begin, which equals its end, and the
  // empty text would count as absent.
  if (text.empty()) return true;
  return std::search(name.begin(), name.end(), text.begin(), text.end(),
                     [](char a, char b) { return Lower(a) == Lower(b); }) != name.end();
}

// The items are inserted in the order of `found`, so the focused row is also the index of the
// result; sorting or skipping items would break that. Each entry's Window must be non-null.
std::optional<TFoundTimbre> PickFoundTimbre(TGroup& desktop, const std::string& text,
                                            const std::vector<TFoundTimbre>& found) {
  if (found.empty()) return std::nullopt;
  std::size_t titleWidth = 8;
  std::size_t lineWidth = 0;
  for (const TFoundTimbre& f : found) titleWidth = std::max(titleWidth, f.Window->Title.size());
  // The title column is 8 to 24 characters wide: a longest title of 12 gives 12, one of 40 is cut
  // to 24. Shorter titles are padded, so the numbers line up.
  titleWidth = std::min<std::size_t>(titleWidth, 24);
  auto items = std::make_unique<TCollection>(int(found.size()), 0);
  for (const TFoundTimbre& f : found) {
    std::string title = f.Window->Title.substr(0, titleWidth);
    title.resize(titleWidth, ' ');
    // A slot by the number its window's list shows it by ("k36" for a drum of an OP2 bank).
    const TBank& bank = f.Window->Bank();
    const std::string number = bank.HoldsInstruments() ? SlotNumber(bank.Place(f.Slot)) : FormatStr("%3d", {long(f.Slot)});
    std::string line = title + " " + number + " " + f.Name;
    lineWidth = std::max(lineWidth, line.size());
    items->Insert(std::make_unique<TTimbreItem>(std::move(line)));
  }
  // Two matches still get 4 rows and a height of 12; thirty get 12 rows, a height of 20, and
  // scroll.
  const int rows = std::clamp(int(found.size()), MinFoundRows, MaxFoundRows);
  const int width = std::max(44, int(lineWidth) + 10);
  const int height = rows + 8;
  TFoundDialog dialog(TRect(0, 0, width, height), "Found in Other Banks");
  dialog.Options |= ofCentered;
  dialog.Insert(std::make_unique<TStaticText>(
      TRect(3, 2, width - 3, 3), TScreenText::Glyphs("\"" + text + "\" is in these banks:")));
  auto* bar = dialog.Insert(std::make_unique<TScrollBar>(TRect(width - 4, 3, width - 3, 3 + rows)));
  auto* list = dialog.Insert(std::make_unique<TTimbreListBox>(TRect(3, 3, width - 4, 3 + rows), 1, bar));
  list->NewList(std::move(items));
  const int buttons = (width - 24) / 2;
  dialog.Insert(std::make_unique<TButton>(TRect(buttons, height - 3, buttons + 10, height - 1), "~G~o to", cmOK,
                                          bfDefault));
  dialog.Insert(std::make_unique<TButton>(TRect(buttons + 13, height - 3, buttons + 23, height - 1), "Cancel",
                                          cmCancel, bfNormal));
  dialog.SelectNext(false);
  dialog.SetCurrent(list);
  if (desktop.ExecView(&dialog) == cmCancel) return std::nullopt;
  // The dialog owns the list, so the focus has to be read while `dialog` is still in scope.
  const int picked = list->Focused;
  if (picked < 0 || picked >= int(found.size())) return std::nullopt;
  return found[std::size_t(picked)];
}

TFindLine::TFindLine(TBankWindow& window)
    : TView(TRect(2, window.Size.Y - 1, window.Size.X - 2, window.Size.Y)), Window_(window) {
  // Moves the line with the window's bottom edge and stretches it with the right one.
  GrowMode = gfGrowLoY | gfGrowHiY | gfGrowHiX;
  State &= ~sfVisible;
}

void TFindLine::Open(const std::string& lastText) {
  Text_ = lastText;
  Selected_ = !Text_.empty();
  Status_.clear();
  Elsewhere_.clear();
  Origin_ = Window_.List != nullptr ? Window_.List->Focused : 0;
  Show();
  DrawView();
}

// The window gets the text in both cases, so a search given up with Esc is reported too.
void TFindLine::End(bool keepFocus) {
  if (!keepFocus && Window_.List != nullptr) {
    Window_.List->FocusItem(Origin_);
    Window_.List->DrawView();
  }
  Window_.FindClosed(Text_);
  Hide();
}

void TFindLine::Type(std::string text) {
  Text_ = std::move(text);
  if (Text_.size() > MaxText) Text_.resize(MaxText);
  Selected_ = false;
  // Starts from Origin_, not from the present focus, so each edit is judged afresh. With the line
  // opened on 10, "m" may stop at 12, and "ma" looks from 10 again. Deleting a character can
  // therefore bring the focus back.
  Search(Origin_);
}

// Old results are dropped first, so Enter can't offer matches of an earlier text. After a step
// from the last timbre, `from` is one past the end.
void TFindLine::Search(int from) {
  Elsewhere_.clear();
  Status_.clear();
  TTimbreListBox* list = Window_.List;
  if (list == nullptr) return;
  if (Text_.empty()) {
    list->FocusItem(Origin_);
  } else if (const int found = Window_.FindName(Text_, from); found >= 0) {
    list->FocusItem(found);
  } else {
    list->FocusItem(Origin_);
    Elsewhere_ = Window_.FindElsewhere(Text_);
    Status_ = Elsewhere_.empty() ? std::string("not found")
                                 : FormatStr("Enter: %d in other banks", {long(Elsewhere_.size())});
  }
  list->DrawView();
  DrawView();
}

bool TFindLine::HandleOpen(TEvent& event) {
  if (event.What == evMouseDown) {
    End(true);
    return false;
  }
  if (event.What != evKeyDown) return false;
  if (event.KeyCode == kbEsc) {
    End(false);
    return true;
  }
  if (event.KeyCode == kbEnter) {
    // Taken into locals before End closes the line, so the modal list works from its own copies.
    // Open and Search clear the moved-from vector before it is used again.
    std::vector<TFoundTimbre> elsewhere = std::move(Elsewhere_);
    const std::string text = Text_;
    End(true);
    if (!elsewhere.empty() && Window_.Owner != nullptr) {
      if (const std::optional<TFoundTimbre> picked = PickFoundTimbre(*Window_.Owner, text, elsewhere))
        picked->Window->ShowFound(picked->Slot, text);
    }
    return true;
  }
  if (FindsNext(event)) {
    // One past the focus, because a search from the focus itself would find the same name again.
    if (Window_.List != nullptr) Search(Window_.List->Focused + 1);
    Selected_ = false;
    return true;
  }
  if (event.KeyCode == kbBack) {
    // A selected text goes as a whole; otherwise only the last character does, "mar" becoming
    // "ma".
    Type(Selected_ || Text_.empty() ? std::string() : Text_.substr(0, Text_.size() - 1));
    return true;
  }
  // Where char is signed, bytes from 0x80 up are negative and would fail the test against 0x20.
  const auto c = static_cast<unsigned char>(event.CharCode);
  if (c >= 0x20 && c != 0x7F && !(event.ShiftState & (kbAltShift | kbCtrlShift))) {
    Type((Selected_ ? std::string() : Text_) + char(c));
    return true;
  }
  // Arrows, Tab, function keys, Alt keys: the search is over, and the key does its work.
  End(true);
  return false;
}

void TFindLine::Draw() {
  const TColorAttr frame = GetColor(TColorRole::FrameActive);
  const TColorAttr input = GetColor(Selected_ ? TColorRole::InputSelection : TColorRole::InputNormal);
  TDrawBuffer b;
  b.MoveChar(0, '\xCD', frame, Size.X);   // the frame's line under what is written
  int x = 0;
  b.MoveStr(x, " Find: ", frame);
  x += 7;
  // The underscore stands for the cursor and is left out while the text is selected. With "mari"
  // typed, x goes from 7 to 12.
  const std::string shown = Text_ + (Selected_ ? "" : "_");
  b.MoveStr(x, shown, input);
  x += int(shown.size());
  if (!Status_.empty()) {
    b.MoveStr(x, "  " + Status_, frame);
    x += 2 + int(Status_.size());
  }
  b.MoveStr(x, " ", frame);
  WriteLine(0, 0, Size.X, 1, b);
}

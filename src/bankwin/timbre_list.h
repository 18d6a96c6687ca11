// bankwin/timbre_list.h: the list lines of a bank window and the two list boxes.
//
// TTimbreListBox shows a bank's 128 timbres, one TTimbreItem line each; TBankListBox shows
// the application's open banks (TBankEntry items, bank_entry.h) for the Copy Timbre
// dialog. Both turn a double-click into the queued command cmListItemChosen, which the
// window or dialog that holds the list acts on; every other event is an ordinary list box's. Names are shown as
// code-page-437 glyphs whatever bytes they hold: the cell buffer carries the bytes, and the
// terminal writer turns each into its glyph, so no name byte reaches the terminal raw.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "bank/bank.h"
#include "bankwin/timbre_lines.h"
#include "tv/collection.h"
#include "tv/list_viewer.h"

class TBankWindow;

// One line of a bank window's list: "%3d %-8s", always 12 characters.
struct TTimbreItem : TObject {
  TTimbreItem() = default;
  explicit TTimbreItem(std::string text) : Text(std::move(text)) {}
  std::string Text;
};

// item.Text := the line of timbre `number` named by the 9-byte entry `name`. An entry with
// no zero byte shows its first 8 characters, so the line stays 12 characters.
void FormatTimbreItem(std::span<const char, BankNameSize> name, int number, TTimbreItem& item);

class TTimbreListBox : public TListBox {
 public:
  TTimbreListBox(const TRect& bounds, int numCols, TScrollBar* vScrollBar);

  // A double-click queues cmListItemChosen; the first click of it has already focused
  // the line under the mouse.
  void HandleEvent(TEvent& event) override;
  // The item's Text, whole (the list cuts it to the column), or LineText's line for it.
  std::string GetText(int item, int maxLen) override;

  // The line of item n where the window shows other lines than the items' own (a larger
  // bank window: timbre_lines.h); empty: the items' Text.
  std::function<std::string(int item)> LineText;
  // A mark put in column MarkAt of item n's line (the blank after its number), or 0;
  // empty: none (timbre_lines.h).
  std::function<char(int item)> LineMark;
  std::size_t MarkAt = MarkColumn;
};

// A heading over each column of a timbre list, on the line above it (where a bank window
// shows the key fields: timbre_lines.h); hidden while Text is empty.
class TListHeading : public TView {
 public:
  TListHeading(const TRect& bounds, const TTimbreListBox& list);
  void Draw() override;
  void SetText(std::string text);

 private:
  const TTimbreListBox& List_;
  std::string Text_;
};

// Shows a collection of TBankEntry, the application's open banks; the list box never
// frees that collection.
class TBankListBox : public TTimbreListBox {
 public:
  TBankListBox(const TRect& bounds, int numCols, TScrollBar* vScrollBar);

  // The entry's Title; one longer than its column (maxLen - 2) is a « mark and its end.
  std::string GetText(int item, int maxLen) override;
  // The window of entry `index`, or nullptr when there is no such entry.
  TBankWindow* WindowAt(int index) const;
};

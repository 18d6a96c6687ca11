// bankwin/copy_dialog.h: TCopyDialog, where the user picks the bank and the slot that a
// timbre is copied into.
//
// The bank list shows the application's open banks (a collection of TBankEntry that the
// dialog never frees) and is the target: the copy goes to the bank focused there when the
// dialog ends. The "Into:" line always names that bank, so the screen never says one bank
// while the copy lands in another: a key or click that moves the list's focus writes the
// focused bank's title into the line (the number stays); OK with a title typed into the
// line that names an open bank moves the list to that bank first, and OK with a text that
// names none is refused ("No open bank is titled '%s'.", the line takes the focus). A
// double-click on a bank fills "Into:" with its title and "At Timbre Number" with the
// timbre focused in that bank's window, and leaves the focus on "Into:". The line is
// empty when the dialog opens, so OK at once says "This field cannot be empty.". The number
// is a slot of the target bank: 0 to 127 in an IBK bank, 0 to 174 in an OP2 bank (its
// drums from 128), and OK with one beyond the target's slots is refused.
// Titles have no length limit here: one too long for the line or the list shows its end,
// where "<01>" tells twins apart.
#pragma once

#include <cstdint>
#include <string>

#include "bankwin/bank_entry.h"
#include "bankwin/timbre_list.h"
#include "controls/name_input_line.h"
#include "controls/num_input_line.h"
#include "tv/data_record.h"
#include "tv/dialog.h"

class TBankWindow;

// Any title a window can have: a file name (at most 255 bytes, each one character at
// most here) and its number in angle brackets.
inline constexpr int MaxCopyTitleLength = 255 + 16;

#pragma pack(push, 1)
// The "Into:" line's data: a 16-bit length, then the characters.
struct TCopyTitleRec {
  std::uint16_t Length = 0;
  char Chars[MaxCopyTitleLength] = {};
  std::string Str() const { return std::string(Chars, Length <= MaxCopyTitleLength ? Length : MaxCopyTitleLength); }
};

// The dialog's data, in the order of its data-carrying controls.
struct TCopyData {
  TListBoxRec BankList;          // the open banks and the index of the focused one
  TCopyTitleRec TargetName;      // the "Into:" line
  std::uint16_t TargetNumber = 0;   // the "At Timbre Number" line: a slot of the target
};
#pragma pack(pop)

// The "Into:" line: a name field that shows the end of a title too long for it also while
// it does not have the focus, and that takes any title.
class TTargetNameLine : public TNameInputLine {
 public:
  explicit TTargetNameLine(const TRect& bounds);
  // Text := title, its end in view; selected (the focus here) it is all selected, as typed.
  void ShowTitle(const std::string& title);

  using TDataRecord = TCopyTitleRec;

  // Also without the focus, a title cut at its start shows the input line's left mark.
  void Draw() override;
  void SetState(std::uint16_t state, bool enable) override;
  std::size_t DataSize() const override;
  void GetData(void* rec) const override;
  void SetData(const void* rec) override;

 private:
  void ShowEnd();
};

class TCopyDialog : public TDialog {
 public:
  // `sourceName`: the name of the timbre to copy, as its list shows it (an IBK entry without
  // its zero by its first 8 characters); `banks`: the application's open banks.
  TCopyDialog(const std::string& sourceName, TCollection* banks);

  void HandleEvent(TEvent& event) override;
  // For OK (any command but cmCancel and cmValid), after the controls' own checks: the
  // "Into:" text must be the title of an open bank, which the list then focuses.
  bool Valid(std::uint16_t command) override;

  // After the dialog ended with OK: the window of the bank focused in the list and the
  // timbre number. Window is nullptr when the list is empty.
  void GetTarget(TBankWindow*& window, std::uint16_t& index);

  TCopyData CopyData;   // what GetTarget read from the controls
  TBankListBox* List = nullptr;
  TTargetNameLine* TargetName = nullptr;
  TNumInputLine* TargetNumber = nullptr;

 private:
  // The list's entry `index`, or nullptr.
  const TBankEntry* EntryAt(int index) const;
  // The index of the entry titled exactly `title`, or -1.
  int FindTitle(const std::string& title) const;
};

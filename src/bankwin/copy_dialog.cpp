// bankwin/copy_dialog.cpp: the Copy Timbre dialog.
#include "bankwin/copy_dialog.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <memory>

#include "bankwin/bank_commands.h"
#include "bankwin/bank_entry.h"
#include "bankwin/bank_window.h"
#include "tv/button.h"
#include "tv/label.h"
#include "tv/format_str.h"
#include "tv/message_box.h"
#include "tv/screen_text.h"
#include "tv/scroll_bar.h"
#include "tv/static_text.h"

namespace {

// The dialog's data follows its data-carrying controls: the bank list, "Into:", the number.
static_assert(RecordsFollowEachOther(std::array{DataSlot<TBankListBox::TDataRecord>(offsetof(TCopyData, BankList)),
                                                DataSlot<TTargetNameLine::TDataRecord>(offsetof(TCopyData, TargetName)),
                                                DataSlot<TNumInputLine::TDataRecord>(offsetof(TCopyData, TargetNumber))},
                                     sizeof(TCopyData)),
              "TCopyData must hold the data-carrying controls' records in insertion order");

// What cmCopyTargetPicked points to. The broadcast is queued and read after the handler
// that filled the record has returned, and may still be in the queue when the dialog is
// gone, so the record outlives every dialog.
TCopyTarget PickedTarget;

}  // namespace

// --- TTargetNameLine ---------------------------------------------------------------------

TTargetNameLine::TTargetNameLine(const TRect& bounds) : TNameInputLine(bounds, MaxCopyTitleLength) {}

void TTargetNameLine::ShowEnd() {
  // The last characters that fit, as the line shows them while it has the focus.
  const int width = std::max(1, Size.X - 2);
  SelStart = SelEnd = 0;
  CurPos = int(Data.size());
  FirstPos = std::max(0, int(Data.size()) - width);
  DrawView();
}

void TTargetNameLine::ShowTitle(const std::string& title) {
  if (GetState(sfSelected)) {
    SetText(title);
    return;
  }
  Data = title.substr(0, std::size_t(MaxLen));
  ShowEnd();
}

void TTargetNameLine::Draw() {
  TNameInputLine::Draw();
  constexpr char LeftMark = '\x11';   // the input line's own
  if (!GetState(sfSelected) && FirstPos > 0) WriteChar(0, 0, LeftMark, GetColor(TColorRole::InputArrows), 1);
}

void TTargetNameLine::SetState(std::uint16_t state, bool enable) {
  TNameInputLine::SetState(state, enable);
  if (state == sfSelected && !enable) ShowEnd();
}

std::size_t TTargetNameLine::DataSize() const { return sizeof(TDataRecord); }

void TTargetNameLine::GetData(void* rec) const {
  TCopyTitleRec r;
  r.Length = std::uint16_t(std::min<std::size_t>(Data.size(), MaxCopyTitleLength));
  std::memcpy(r.Chars, Data.data(), r.Length);
  std::memcpy(rec, &r, sizeof r);
}

void TTargetNameLine::SetData(const void* rec) {
  TCopyTitleRec r;
  std::memcpy(&r, rec, sizeof r);
  SetText(r.Str());
}

// --- TCopyDialog -------------------------------------------------------------------------

TCopyDialog::TCopyDialog(const std::string& sourceName, TCollection* banks)
    : TDialog(TRect(9, 1, 44, 15), "Copy Timbre") {
  Options |= ofCentered;
  // A name longer than an IBK one (an OP2 instrument's) shows as much as the line holds.
  if (sourceName.size() < BankNameSize)
    Insert(std::make_unique<TStaticText>(TRect(10, 2, 18, 3), TScreenText::Glyphs(sourceName)));
  else
    Insert(std::make_unique<TStaticText>(TRect(10, 2, 33, 3), TScreenText::Glyphs(sourceName.substr(0, 23))));
  Insert(std::make_unique<TStaticText>(TRect(3, 2, 8, 3), "Copy:"));
  auto* scrollBar = Insert(std::make_unique<TScrollBar>(TRect(21, 7, 22, 12)));
  List = Insert(std::make_unique<TBankListBox>(TRect(3, 7, 21, 12), 1, scrollBar));
  List->NewList(banks);
  Insert(std::make_unique<TLabel>(TRect(3, 6, 14, 7), "IBK Select", List));
  TargetName = Insert(std::make_unique<TTargetNameLine>(TRect(9, 3, 27, 4)));
  Insert(std::make_unique<TLabel>(TRect(2, 3, 8, 4), "Into:", TargetName));
  // As far as the largest open bank goes; Valid holds the number to the target's own slots.
  int slots = BankTimbreCount;
  for (int i = 0; banks != nullptr && i < banks->Count(); ++i)
    if (const auto* entry = dynamic_cast<const TBankEntry*>(banks->At(i)); entry != nullptr && entry->Window != nullptr)
      slots = std::max(slots, entry->Window->Bank().SlotCount());
  TargetNumber = Insert(std::make_unique<TNumInputLine>(TRect(20, 4, 27, 5), 3, 0, slots - 1, 0, nfNone));
  Insert(std::make_unique<TLabel>(TRect(2, 4, 19, 5), "At Timbre Number", TargetNumber));
  Insert(std::make_unique<TButton>(TRect(23, 7, 33, 9), "Ok", cmOK, bfDefault));
  Insert(std::make_unique<TButton>(TRect(23, 10, 33, 12), "Cancel", cmCancel, bfNormal));
  SelectNext(false);
  assert(DataSize() == sizeof(TCopyData));
}

const TBankEntry* TCopyDialog::EntryAt(int index) const {
  const TCollection* banks = List->List();
  if (banks == nullptr || index < 0 || index >= banks->Count()) return nullptr;
  return dynamic_cast<const TBankEntry*>(banks->At(index));
}

int TCopyDialog::FindTitle(const std::string& title) const {
  const TCollection* banks = List->List();
  for (int i = 0; banks != nullptr && i < banks->Count(); ++i)
    if (const TBankEntry* entry = EntryAt(i); entry != nullptr && entry->Title == title) return i;
  return -1;
}

void TCopyDialog::HandleEvent(TEvent& event) {
  if (event.What == evCommand && event.Command == cmListItemChosen) {
    if (const TBankEntry* entry = EntryAt(List->Focused)) {
      const TBankWindow* bank = entry->Window;
      PickedTarget.Index = bank != nullptr && bank->List != nullptr ? std::uint16_t(bank->List->Focused) : 0;
      PickedTarget.Title = entry->Title;
      PutEvent(MakeMessageEvent<cmCopyTargetPicked>(evBroadcast, &PickedTarget));
    }
    ClearEvent(event);
  }
  const int focusedBefore = List->Focused;
  TDialog::HandleEvent(event);
  // A key or click that the list took, or its scroll bar moving it, points the copy at the
  // bank focused now: the line says which.
  const bool listTookIt = ClearedBy(event) == List;
  if (listTookIt || List->Focused != focusedBefore) {
    if (const TBankEntry* entry = EntryAt(List->Focused)) TargetName->ShowTitle(entry->Title);
  }
}

bool TCopyDialog::Valid(std::uint16_t command) {
  if (!TDialog::Valid(command)) return false;
  if (command == cmCancel || command == cmValid) return true;
  const int index = FindTitle(TargetName->Data);
  if (index < 0) {
    TargetName->Select();
    TargetName->SelectAll(true);   // so that typing replaces the refused text
    MessageBox(TScreenText::Glyphs(FormatStr("No open bank is titled '%s'.", {TargetName->Data})), mfError | mfOKButton);
    return false;
  }
  List->FocusItem(index);
  // A bank of fewer slots than the number line allows (an IBK bank beside an OP2 one).
  const TBankWindow* target = EntryAt(index)->Window;
  const int slots = target != nullptr ? target->Bank().SlotCount() : BankTimbreCount;
  if (TargetNumber->GetValue() >= slots) {
    TargetNumber->Select();
    MessageBox(FormatStr("Number must be from %d to %d.", {0L, long(slots - 1)}), mfError | mfOKButton);
    return false;
  }
  return true;
}

void TCopyDialog::GetTarget(TBankWindow*& window, std::uint16_t& index) {
  CopyData = GetDataAs<TCopyData>(*this);
  index = CopyData.TargetNumber;
  const TBankEntry* entry = EntryAt(CopyData.BankList.Selection);
  window = entry != nullptr ? entry->Window : nullptr;
}

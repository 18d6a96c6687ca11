// bankwin/timbre_list.cpp: list lines and list boxes of the bank windows.
#include "bankwin/timbre_list.h"

#include "bankwin/bank_commands.h"
#include "bankwin/bank_entry.h"
#include "bankwin/timbre_lines.h"
#include "tv/format_str.h"
#include "util/text.h"

namespace {

constexpr std::size_t MaxNameShown = 8;

}  // namespace

void FormatTimbreItem(std::span<const char, BankNameSize> name, int number, TTimbreItem& item) {
  std::string s = CopyFromZ(name);
  // A loaded entry may fill all nine bytes without a zero.
  if (s.size() > MaxNameShown) s.resize(MaxNameShown);
  item.Text = FormatStr("%3d %-8s", {long(number), std::move(s)});
}

TTimbreListBox::TTimbreListBox(const TRect& bounds, int numCols, TScrollBar* vScrollBar)
    : TListBox(bounds, numCols, vScrollBar) {}

void TTimbreListBox::HandleEvent(TEvent& event) {
  if (event.What == evMouseDown && event.Double) {
    PutEvent(MakeMessageEvent(evCommand, cmListItemChosen, nullptr));
    ClearEvent(event);
    return;
  }
  TListBox::HandleEvent(event);
}

std::string TTimbreListBox::GetText(int item, int) {
  TCollection* items = List();
  if (items == nullptr || item < 0 || item >= items->Count()) return {};
  std::string line;
  if (LineText) line = LineText(item);
  else if (const auto* timbre = dynamic_cast<const TTimbreItem*>(items->At(item))) line = timbre->Text;
  if (LineMark && line.size() > MarkAt)
    if (const char mark = LineMark(item); mark != 0) line[MarkAt] = mark;
  return line;
}

TListHeading::TListHeading(const TRect& bounds, const TTimbreListBox& list) : TView(bounds), List_(list) {
  GrowMode = gfGrowHiX;
  State &= ~sfVisible;
}

void TListHeading::SetText(std::string text) {
  Text_ = std::move(text);
  if (Text_.empty()) {
    Hide();
  } else {
    Show();
    DrawView();
  }
}

void TListHeading::Draw() {
  const TColorAttr color = GetColor(TColorRole::LabelNormal);
  WriteChar(0, 0, ' ', color, Size.X);
  const int width = List_.ColWidth();
  const int room = TListViewer::TextRoom(List_.Size.X, List_.NumCols);
  for (int col = 0; col < List_.NumCols; ++col) WriteStr(col * width + 1, 0, Text_.substr(0, std::size_t(room)), color);
}

TBankListBox::TBankListBox(const TRect& bounds, int numCols, TScrollBar* vScrollBar)
    : TTimbreListBox(bounds, numCols, vScrollBar) {}

std::string TBankListBox::GetText(int item, int maxLen) {
  TCollection* items = List();
  if (items == nullptr || item < 0 || item >= items->Count()) return {};
  const auto* entry = dynamic_cast<const TBankEntry*>(items->At(item));
  if (entry == nullptr) return {};
  // A title too long for its column shows its end behind a « mark: twins on one file
  // name differ only in their "<01>".
  const int room = maxLen - 2;
  const std::string& title = entry->Title;
  if (room > 1 && int(title.size()) > room) return '\xAE' + title.substr(title.size() - std::size_t(room - 1));
  return title;
}

TBankWindow* TBankListBox::WindowAt(int index) const {
  TCollection* items = List();
  if (items == nullptr || index < 0 || index >= items->Count()) return nullptr;
  if (const auto* entry = dynamic_cast<const TBankEntry*>(items->At(index))) return entry->Window;
  return nullptr;
}

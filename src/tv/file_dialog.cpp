// tv/file_dialog.cpp: the standard file dialog.
#include "tv/file_dialog.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <ctime>

#include "tv/button.h"
#include "tv/data_record.h"
#include "tv/format_str.h"
#include "tv/history.h"
#include "tv/label.h"
#include "tv/message_box.h"
#include "tv/screen_text.h"
#include "tv/scroll_bar.h"
#include "tv/wildcard.h"

namespace {

bool LessNoCase(const std::string& a, const std::string& b) {
  const auto lower = [](unsigned char c) { return std::tolower(c); };
  const bool less = std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [&](unsigned char x, unsigned char y) { return lower(x) < lower(y); });
  const bool greater = std::lexicographical_compare(
      b.begin(), b.end(), a.begin(), a.end(),
      [&](unsigned char x, unsigned char y) { return lower(x) < lower(y); });
  return less || (!greater && a < b);
}

std::string Trim(const std::string& text) {
  const std::size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  const std::size_t b = text.find_last_not_of(' ');
  return text.substr(a, b - a + 1);
}

// The tail of a text that is too long for `width` columns, marked with "..".
std::string FitLeft(const std::string& text, int width) {
  if (width <= 0) return {};
  if (int(text.size()) <= width) return text;
  if (width <= 2) return text.substr(text.size() - std::size_t(width));
  return ".." + text.substr(text.size() - std::size_t(width - 2));
}

std::string FormatTime(std::int64_t seconds) {
  const std::time_t t = std::time_t(seconds);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return {};
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &tm);
  return buffer;
}

void ErrorBox(const std::string& text) { MessageBox(text, mfError | mfOKButton); }

}  // namespace

// --- TFileList --------------------------------------------------------------------------

TFileList::TFileList(const TRect& bounds, TScrollBar* vScrollBar) : TItemListBox(bounds, 2, vScrollBar) {}

Expected<void> TFileList::ReadDirectory(const std::string& dir, const std::string& wildCard) {
  auto entries = ::ReadDirectory(dir);
  if (!entries) return MakeUnexpected(entries.error());
  std::vector<TDirEntry> dirs;
  std::vector<TDirEntry> files;
  for (const TDirEntry& e : *entries) {
    if (e.IsDirectory) {
      if (DirectoryShown(wildCard, e.Name)) dirs.push_back(e);
    } else if (FileMatches(wildCard, e.Name)) {
      files.push_back(e);
    }
  }
  const auto byName = [](const TDirEntry& a, const TDirEntry& b) { return LessNoCase(a.Name, b.Name); };
  std::sort(dirs.begin(), dirs.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  auto list = std::make_unique<TCollection>(int(dirs.size() + files.size() + 1));
  if (dir != "/") {
    TDirEntry up;
    up.Name = "..";
    up.IsDirectory = true;
    if (auto parent = StatPath(DirectoryPart(dir))) up.ModTime = parent->ModTime;
    list->Insert(std::make_unique<TSearchRec>(up));
  }
  for (const TDirEntry& e : dirs) list->Insert(std::make_unique<TSearchRec>(e));
  for (const TDirEntry& e : files) list->Insert(std::make_unique<TSearchRec>(e));
  NewList(std::move(list));
  return {};
}

std::string TFileList::GetText(int item, int maxLen) {
  const TSearchRec* rec = Item(item);
  if (!rec) return {};
  std::string text = TScreenText(rec->Entry.Name).Str();
  if (rec->Entry.IsDirectory) text += '/';
  return FitListText(std::move(text), maxLen);   // the info pane shows a cut name whole
}

void TFileList::FocusItem(int item) {
  TListBox::FocusItem(item);
  Message<cmFileFocused>(Owner, evBroadcast, Item(item));
}

void TFileList::SetState(std::uint16_t state, bool enable) {
  TListBox::SetState(state, enable);
  if (state == sfSelected && enable && Range > 0)
    Message<cmFileFocused>(Owner, evBroadcast, Item(Focused));
}

void TFileList::SelectItem(int) { Message<cmFileDoubleClicked>(Owner, evBroadcast, this); }

void TFileList::HandleEvent(TEvent& event) {
  if (event.What == evKeyDown && GetState(sfFocused) && event.CharCode > ' ' && event.CharCode != 0x7F &&
      (event.ShiftState & (kbAltShift | kbCtrlShift)) == 0 && Range > 0) {
    // A typed character (a CP437 glyph) jumps to the next entry whose name starts with it.
    const int c = std::tolower(event.CharCode);
    for (int i = 1; i <= Range; ++i) {
      const int item = (Focused + i) % Range;
      const TSearchRec* rec = Item(item);
      const std::string shown = rec ? TScreenText(rec->Entry.Name).Str() : std::string();
      if (!shown.empty() && std::tolower((unsigned char)shown[0]) == c && shown != "..") {
        FocusItemNum(item);
        break;
      }
    }
    ClearEvent(event);
    return;
  }
  TListBox::HandleEvent(event);
}

// --- TPathInputLine ---------------------------------------------------------------------

void TPathRec::Assign(std::string_view path) {
  Length = std::uint16_t(std::min(path.size(), std::size_t(MaxPathLen)));
  std::memset(Chars, 0, sizeof Chars);
  std::memcpy(Chars, path.data(), Length);
}

std::size_t TPathInputLine::DataSize() const { return sizeof(TDataRecord); }

void TPathInputLine::GetData(void* rec) const {
  TPathRec r;
  r.Assign(PathText());
  std::memcpy(rec, &r, sizeof r);
}

void TPathInputLine::SetData(const void* rec) {
  TPathRec r;
  std::memcpy(&r, rec, sizeof r);
  ShowPath(r.Str());
}

void TPathInputLine::ShowPath(const std::string& path) {
  SetText(TScreenText(path).Str());
  ShownText_ = Data;
  ShownPath_ = path;
}

void TPathInputLine::FollowPath(const std::string& path) {
  Data = TScreenText(path).Str();
  if (int(Data.size()) > MaxLen) Data.resize(std::size_t(MaxLen));
  ShownText_ = Data;
  ShownPath_ = path;
  SelectAll(false);
}

std::string TPathInputLine::PathText() const {
  if (!ShownText_.empty() && Data == ShownText_) return ShownPath_;
  return SystemText(Data);
}

// --- TFileInputLine ---------------------------------------------------------------------

TFileInputLine::TFileInputLine(const TRect& bounds, int maxLen) : TPathInputLine(bounds, maxLen) {
  EventMask |= evBroadcast;
}

void TFileInputLine::HandleEvent(TEvent& event) {
  TPathInputLine::HandleEvent(event);
  const TSearchRec* rec = event.What == evBroadcast ? PayloadOf<cmFileFocused>(event) : nullptr;
  if (rec != nullptr && !GetState(sfSelected)) {
    FollowPath(rec->Entry.IsDirectory ? rec->Entry.Name + "/" + WildCard : rec->Entry.Name);
    DrawView();
  }
}

// --- TFileInfoPane ----------------------------------------------------------------------

TFileInfoPane::TFileInfoPane(const TRect& bounds) : TView(bounds) { EventMask |= evBroadcast; }

void TFileInfoPane::Draw() {
  const TColorAttr color = GetColor(TColorRole::InfoPane);
  const int width = Size.X - 2;
  std::string path;
  std::string details;
  if (HasRec) {
    path = Rec.Name == ".." ? DirectoryPart(Directory) : JoinPath(Directory, Rec.Name);
    if (Rec.IsDirectory) path = JoinPath(path, "");
    details = Rec.IsDirectory ? std::string("Directory") : FormatStr("%d bytes", {long(Rec.Size)});
    if (Rec.ModTime != 0) {
      const std::string when = FormatTime(Rec.ModTime);
      const int gap = std::max(2, width - int(details.size()) - int(when.size()));
      details += std::string(std::size_t(gap), ' ') + when;
    }
  } else {
    path = JoinPath(Directory, WildCard);
  }
  path = TScreenText(path).Str();
  for (int y = 0; y < Size.Y; ++y) {
    TDrawBuffer b;
    b.MoveChar(0, ' ', color, Size.X);
    if (y == 0) b.MoveStr(1, FitLeft(path, width), color);
    if (y == 1) b.MoveStr(1, details.substr(0, std::size_t(std::max(0, width))), color);
    WriteLine(0, y, Size.X, 1, b);
  }
}

void TFileInfoPane::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (event.What == evBroadcast && event.Command == cmFileFocused) {
    const TSearchRec* rec = PayloadOf<cmFileFocused>(event);
    HasRec = rec != nullptr;
    if (HasRec) Rec = rec->Entry;
    DrawView();
  }
}

// --- TFileDialog ------------------------------------------------------------------------

TFileDialog::TFileDialog(std::string wildCard, TScreenText title, TScreenText inputName,
                         std::uint16_t options, std::uint8_t histId)
    : TDialog(TRect(0, 0, 67, 20), std::move(title)), WildCard(std::move(wildCard)) {
  Options |= ofCentered;
  FileName = Insert(std::make_unique<TFileInputLine>(TRect(3, 3, 50, 4), MaxPathLen));
  FileName->Data = TScreenText(WildCard).Str();
  FileName->WildCard = WildCard;
  Insert(std::make_unique<TLabel>(TRect(2, 2, 3 + CStrLen(inputName.Str()), 3), inputName, FileName));
  Insert(std::make_unique<THistory>(TRect(50, 3, 53, 4), FileName, histId));
  TScrollBar* bar = Insert(std::make_unique<TScrollBar>(TRect(52, 6, 53, 16)));
  FileList = Insert(std::make_unique<TFileList>(TRect(3, 6, 52, 16), bar));
  Insert(std::make_unique<TLabel>(TRect(2, 5, 9, 6), "~F~iles", FileList));

  std::uint8_t flags = bfDefault;
  TRect r(55, 3, 65, 5);
  if (options & fdOpenButton) {
    Insert(std::make_unique<TButton>(r, "~O~pen", cmFileOpen, flags));
    flags = bfNormal;
    r.Move(0, 3);
  }
  if (options & fdOkButton) {
    Insert(std::make_unique<TButton>(r, "O~K~", cmFileOpen, flags));
    flags = bfNormal;
    r.Move(0, 3);
  }
  Insert(std::make_unique<TButton>(r, "Cancel", cmCancel, flags));
  InfoPane = Insert(std::make_unique<TFileInfoPane>(TRect(1, 17, 66, 19)));
  InfoPane->WildCard = WildCard;

  auto cwd = CurrentDirectory();
  Directory = cwd ? *cwd : HomeDirectory();
  InfoPane->Directory = Directory;
  SelectNext(false);
  if (!(options & fdNoLoadDir)) ReadDirectory();
}

void TFileDialog::ReadDirectory() {
  // At start an unreadable directory leaves the list empty; the user can type another.
  InfoPane->HasRec = false;
  (void)FileList->ReadDirectory(Directory, WildCard);
}

bool TFileDialog::ChangeDir(const std::string& dir, const std::string& wildCard) {
  if (!IsDirectory(dir)) {
    ErrorBox("Invalid directory: " + dir);
    return false;
  }
  const bool hadRec = InfoPane->HasRec;
  InfoPane->HasRec = false;
  auto read = FileList->ReadDirectory(dir, wildCard);
  if (!read) {
    InfoPane->HasRec = hadRec;
    ErrorBox(read.error().Message);
    return false;
  }
  Directory = dir;
  WildCard = wildCard;
  FileName->WildCard = wildCard;
  InfoPane->Directory = dir;
  InfoPane->WildCard = wildCard;
  if (FileName->GetState(sfSelected)) FileName->ShowPath(wildCard);
  Redraw();
  return true;
}

static_assert(RecordsFollowEachOther(std::array{DataSlot<TFileInputLine::TDataRecord>(offsetof(TFileDialogData, FileName))},
                                     sizeof(TFileDialogData)));

std::size_t TFileDialog::DataSize() const { return sizeof(TFileDialogData); }

void TFileDialog::GetData(void* rec) const {
  TFileDialogData r;
  r.FileName.Assign(GetFileName());
  std::memcpy(rec, &r, sizeof r);
}

void TFileDialog::SetData(const void* rec) {
  FileName->SetData(static_cast<const unsigned char*>(rec) + offsetof(TFileDialogData, FileName));
}

std::string TFileDialog::GetFileName() const {
  if (!Chosen_.empty()) return Chosen_;
  return ExpandFileName(Trim(FileName->PathText()), Directory, WildCard);
}

void TFileDialog::HandleEvent(TEvent& event) {
  TDialog::HandleEvent(event);
  if (event.What == evCommand && event.Command == cmFileOpen) {
    EndModal(cmFileOpen);
    ClearEvent(event);
  } else if (event.What == evBroadcast && event.Command == cmFileDoubleClicked) {
    PutEvent(MakeMessageEvent(evCommand, cmFileOpen, this));
    ClearEvent(event);
  }
}

bool TFileDialog::Valid(std::uint16_t command) {
  if (!TDialog::Valid(command)) return false;
  if (command != cmFileOpen && command != cmOK) return true;
  const std::string text = Trim(FileName->PathText());
  if (text.empty()) return false;
  const std::string full = AbsolutePath(text, Directory);
  if (HasWildcard(NamePart(text))) {
    ChangeDir(DirectoryPart(full), NamePart(full));
    return false;
  }
  if (IsDirectory(full)) {
    ChangeDir(full, WildCard);
    return false;
  }
  const std::string dir = DirectoryPart(full);
  if (!IsDirectory(dir)) {
    ErrorBox("Invalid directory: " + dir);
    FileName->Select();
    return false;
  }
  const std::string chosen = ExpandFileName(text, Directory, WildCard);
  if (IsDirectory(chosen)) {
    ChangeDir(chosen, WildCard);
    return false;
  }
  Chosen_ = chosen;
  return true;
}

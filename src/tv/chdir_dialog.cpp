// tv/chdir_dialog.cpp: the change-directory dialog.
#include "tv/chdir_dialog.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstring>

#include "platform/os/directory.h"
#include "tv/button.h"
#include "tv/data_record.h"
#include "tv/file_dialog.h"
#include "tv/history.h"
#include "tv/label.h"
#include "tv/message_box.h"
#include "tv/screen_text.h"
#include "tv/scroll_bar.h"

namespace {

// Tree lines, code page 437.
const std::string Last = "\xC0\xC4\xC4";   // └──
const std::string Middle = "\xC3\xC4\xC4"; // ├──
const std::string Branch = "\xC0\xC4\xC2"; // └─┬

std::string Trim(const std::string& text) {
  const std::size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return text.substr(a, text.find_last_not_of(' ') - a + 1);
}

bool LessNoCase(const std::string& a, const std::string& b) {
  std::string x = a, y = b;
  for (char& c : x) c = char(std::tolower((unsigned char)c));
  for (char& c : y) c = char(std::tolower((unsigned char)c));
  return x != y ? x < y : a < b;
}

}  // namespace

// --- TDirListBox ------------------------------------------------------------------------

TDirListBox::TDirListBox(const TRect& bounds, TScrollBar* vScrollBar) : TItemListBox(bounds, 1, vScrollBar) {}

Expected<void> TDirListBox::NewDirectory(const std::string& dir) {
  auto entries = ReadDirectory(dir);
  if (!entries) return MakeUnexpected(entries.error());
  std::vector<std::string> subdirs;
  for (const TDirEntry& e : *entries)
    if (e.IsDirectory && e.Name[0] != '.') subdirs.push_back(e.Name);
  std::sort(subdirs.begin(), subdirs.end(), LessNoCase);

  auto list = std::make_unique<TCollection>();
  // The path: "/", then each part one step further in.
  std::vector<std::string> parts;
  for (std::string p = dir; p != "/"; p = DirectoryPart(p)) parts.insert(parts.begin(), NamePart(p));
  list->Insert(std::make_unique<TDirItem>("/", "/"));
  std::string path = "/";
  int indent = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    path = JoinPath(path, parts[i]);
    const bool leaf = i + 1 == parts.size() && subdirs.empty();
    list->Insert(std::make_unique<TDirItem>(
        std::string(std::size_t(indent), ' ') + (leaf ? Last : Branch) + TScreenText(parts[i]).Str(), path));
    indent += 2;
  }
  const int current = list->Count() - 1;
  for (std::size_t i = 0; i < subdirs.size(); ++i) {
    const std::string& lead = i + 1 == subdirs.size() ? Last : Middle;
    list->Insert(std::make_unique<TDirItem>(std::string(std::size_t(indent), ' ') + lead + TScreenText(subdirs[i]).Str(),
                                            JoinPath(dir, subdirs[i])));
  }
  Dir = dir;
  NewList(std::move(list));
  FocusItem(current);
  return {};
}

std::string TDirListBox::GetText(int item, int maxLen) {
  const TDirItem* d = Item(item);
  if (!d) return {};
  return FitListText(d->Text, maxLen);   // the line above shows a cut path whole
}

void TDirListBox::FocusItem(int item) {
  TListBox::FocusItem(item);
  Message<cmDirFocused>(Owner, evBroadcast, Item(item));
}

void TDirListBox::SelectItem(int item) {
  Message<cmDirSelected>(Owner, evBroadcast, Item(item));
}

// --- TDirInputLine ----------------------------------------------------------------------

TDirInputLine::TDirInputLine(const TRect& bounds, int maxLen) : TPathInputLine(bounds, maxLen) {
  EventMask |= evBroadcast;
}

void TDirInputLine::HandleEvent(TEvent& event) {
  TPathInputLine::HandleEvent(event);
  const TDirItem* item = event.What == evBroadcast ? PayloadOf<cmDirFocused>(event) : nullptr;
  if (item != nullptr && !GetState(sfSelected)) {
    FollowPath(item->Path);
    DrawView();
  }
}

// --- TChDirDialog -----------------------------------------------------------------------

TChDirDialog::TChDirDialog(std::uint16_t options, std::uint8_t histId)
    : TDialog(TRect(0, 0, 62, 17), "Change Directory") {
  Options |= ofCentered;
  DirInput = Insert(std::make_unique<TDirInputLine>(TRect(3, 3, 46, 4), MaxPathLen));
  Insert(std::make_unique<TLabel>(TRect(2, 2, 17, 3), "Directory ~n~ame", DirInput));
  Insert(std::make_unique<THistory>(TRect(46, 3, 49, 4), DirInput, histId));
  TScrollBar* bar = Insert(std::make_unique<TScrollBar>(TRect(47, 6, 48, 15)));
  DirList = Insert(std::make_unique<TDirListBox>(TRect(3, 6, 47, 15), bar));
  Insert(std::make_unique<TLabel>(TRect(2, 5, 17, 6), "Directory ~t~ree", DirList));
  Insert(std::make_unique<TButton>(TRect(50, 3, 60, 5), "O~K~", cmOK, bfDefault));
  Insert(std::make_unique<TButton>(TRect(50, 6, 60, 8), "~C~hdir", cmChangeDir, bfNormal));
  Insert(std::make_unique<TButton>(TRect(50, 9, 60, 11), "~R~evert", cmRevert, bfNormal));
  Insert(std::make_unique<TButton>(TRect(50, 12, 60, 14), "Cancel", cmCancel, bfNormal));
  auto cwd = CurrentDirectory();
  StartDir = cwd ? *cwd : "/";
  DirInput->ShowPath(StartDir);
  SelectNext(false);
  if (!(options & cdNoLoadDir)) {
    if (!DirList->NewDirectory(StartDir)) (void)DirList->NewDirectory("/");
    DirInput->ShowPath(StartDir);
  }
}

static_assert(RecordsFollowEachOther(std::array{DataSlot<TDirInputLine::TDataRecord>(offsetof(TChDirData, Directory))},
                                     sizeof(TChDirData)));

std::string TChDirDialog::DirectoryOf(const std::string& typed) const {
  return AbsolutePath(Trim(typed), DirList->Dir.empty() ? StartDir : DirList->Dir);
}

std::size_t TChDirDialog::DataSize() const { return sizeof(TChDirData); }

void TChDirDialog::GetData(void* rec) const {
  TChDirData r;
  r.Directory.Assign(DirectoryOf(DirInput->PathText()));
  std::memcpy(rec, &r, sizeof r);
}

void TChDirDialog::SetData(const void* rec) {
  DirInput->SetData(static_cast<const unsigned char*>(rec) + offsetof(TChDirData, Directory));
  ShowDir(DirInput->PathText());
}

bool TChDirDialog::ShowDir(const std::string& typed) {
  const std::string path = DirectoryOf(typed);
  if (!IsDirectory(path)) {
    MessageBox("Invalid directory", mfError | mfOKButton);
    DirInput->Select();
    return false;
  }
  auto shown = DirList->NewDirectory(path);
  if (!shown) {
    MessageBox(shown.error().Message, mfError | mfOKButton);
    return false;
  }
  if (DirInput->GetState(sfSelected)) DirInput->ShowPath(path);
  return true;
}

void TChDirDialog::HandleEvent(TEvent& event) {
  TDialog::HandleEvent(event);
  if (event.What == evCommand) {
    switch (event.Command) {
      case cmChangeDir:
        ShowDir(DirInput->PathText());
        break;
      case cmRevert:
        DirInput->ShowPath(StartDir);
        ShowDir(StartDir);
        break;
      default:
        return;
    }
    ClearEvent(event);
  } else if (const TDirItem* chosen = event.What == evBroadcast ? PayloadOf<cmDirSelected>(event) : nullptr) {
    ShowDir(chosen->Path);
    ClearEvent(event);
  }
}

bool TChDirDialog::Valid(std::uint16_t command) {
  if (command != cmOK) return TDialog::Valid(command);
  const std::string path = DirectoryOf(DirInput->PathText());
  if (!IsDirectory(path)) {
    MessageBox("Invalid directory", mfError | mfOKButton);
    DirInput->Select();
    return false;
  }
  if (auto changed = ChangeDirectory(path); !changed) {
    MessageBox(changed.error().Message, mfError | mfOKButton);
    DirInput->Select();
    return false;
  }
  return TDialog::Valid(command);
}

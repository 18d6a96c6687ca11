// tv/chdir_dialog.h: TChDirDialog, the dialog that changes the working directory.
//
// A directory line (with its history list), a tree of the path to the directory shown and
// its subdirectories, and the buttons OK, Chdir, Revert and Cancel. Focusing a tree entry
// puts its path into the line; Chdir (or a double-click or Space on an entry) shows the
// tree of the directory in the line; Revert goes back to the directory the dialog started
// in. OK makes the directory in the line the program's working directory, so later file
// dialogs start there; a path that is not a directory gives "Invalid directory" in an
// error box, the line takes the focus and nothing changes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/expected.h"
#include "tv/dialog.h"
#include "tv/file_dialog.h"
#include "tv/list_viewer.h"

constexpr std::uint16_t cdNormal = 0x0000;
constexpr std::uint16_t cdNoLoadDir = 0x0001;

// Its commands (cmChangeDir, cmRevert, cmDirFocused, cmDirSelected) are in commands.h.

// One line of the tree.
struct TDirItem : TObject {
  TDirItem(std::string text, std::string path) : Text(std::move(text)), Path(std::move(path)) {}
  std::string Text;   // as shown, with the tree's lines, in CP437
  std::string Path;   // the full path, in the bytes of the disk
};

class TDirListBox : public TItemListBox<TDirItem> {
 public:
  TDirListBox(const TRect& bounds, TScrollBar* vScrollBar);
  // The tree of `dir` (absolute): its path from the root, then its subdirectories;
  // the entry of `dir` itself is focused. Fails when `dir` cannot be read.
  Expected<void> NewDirectory(const std::string& dir);

  std::string GetText(int item, int maxLen) override;
  void FocusItem(int item) override;
  void SelectItem(int item) override;
  std::string Dir;
};

// The directory line: follows the tree's focus while it is not itself selected.
class TDirInputLine : public TPathInputLine {
 public:
  TDirInputLine(const TRect& bounds, int maxLen);
  void HandleEvent(TEvent& event) override;
};

// The change-directory dialog's data: the directory line's record.
struct TChDirData {
  TPathRec Directory;
};

class TChDirDialog : public TDialog {
 public:
  TChDirDialog(std::uint16_t options, std::uint8_t histId);

  void HandleEvent(TEvent& event) override;
  bool Valid(std::uint16_t command) override;
  // Data: a TChDirData. GetData gives the directory that the line names, as OK would
  // take it (absolute); SetData shows a directory in the line and the tree.
  std::size_t DataSize() const override;
  void GetData(void* rec) const override;
  void SetData(const void* rec) override;

  TDirInputLine* DirInput = nullptr;
  TDirListBox* DirList = nullptr;
  std::string StartDir;   // where Revert goes back to

 private:
  // Shows `path` (typed or picked) in the tree; false after an error box.
  bool ShowDir(const std::string& path);
  // The directory that `typed` names, from the tree's directory.
  std::string DirectoryOf(const std::string& typed) const;
};

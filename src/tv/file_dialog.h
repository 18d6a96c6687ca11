// tv/file_dialog.h: TFileDialog, the standard dialog that asks for a file name.
//
// A name line (with its history list), the files of the current directory that match the
// wildcard and its subdirectories (".." first, then directories marked with '/', then
// files, each group in name order without regard to case), an information pane with the
// focused entry's full path, size and date, and the Open and/or OK buttons and Cancel.
//
// Focusing an entry of the list shows it in the name line (a directory as "dir/" followed
// by the wildcard). Accepting (Enter, the Open/OK button, a double-click) looks at the name
// line: a directory is entered; a path with '*' or '?' changes the directory and the
// wildcard; anything else is the file name, made absolute against the dialog's directory
// and given the wildcard's extension when it has none, and ends the dialog. Names keep
// their case and are never cut; the screen shows them in CP437 glyphs, and the file chosen
// is the bytes of the disk (see TFileInputLine). A directory that cannot be read, or a
// path whose directory does not exist, gives an error box and the dialog stays where it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/os/directory.h"
#include "tv/dialog.h"
#include "tv/input_line.h"
#include "tv/list_viewer.h"

// Options.
constexpr std::uint16_t fdOkButton = 0x0001;
constexpr std::uint16_t fdOpenButton = 0x0002;
constexpr std::uint16_t fdNoLoadDir = 0x0100;   // the caller reads the directory later

// Its commands (cmFileOpen, cmFileFocused, cmFileDoubleClicked) are in commands.h.

// One entry of the file list.
struct TSearchRec : TObject {
  TSearchRec(const TDirEntry& e) : Entry(e) {}
  TDirEntry Entry;
};

class TFileList : public TItemListBox<TSearchRec> {
 public:
  TFileList(const TRect& bounds, TScrollBar* vScrollBar);
  // Lists `dir` under `wildCard`; on failure the list stays as it was.
  Expected<void> ReadDirectory(const std::string& dir, const std::string& wildCard);

  std::string GetText(int item, int maxLen) override;
  void FocusItem(int item) override;   // also broadcasts cmFileFocused
  void SelectItem(int item) override;  // broadcasts cmFileDoubleClicked
  void SetState(std::uint16_t state, bool enable) override;   // on focus, shows its entry
  void HandleEvent(TEvent& event) override;   // a typed letter jumps to the next name
};

// The longest name the name line takes.
constexpr int MaxPathLen = 4096;

// The data record of a path: a 16-bit length, then the path in the bytes of the disk.
#pragma pack(push, 1)
struct TPathRec {
  std::uint16_t Length = 0;
  char Chars[MaxPathLen] = {};
  std::string Str() const { return std::string(Chars, Length <= MaxPathLen ? Length : MaxPathLen); }
  // The path, cut to MaxPathLen bytes.
  void Assign(std::string_view path);
};
#pragma pack(pop)

// An input line for a path. The line holds CP437 glyphs; paths on disk are UTF-8 or any
// bytes. A path the program put there (a list entry, a directory) and the user left as it
// was comes back as those bytes exactly, since the glyphs of a name that is not UTF-8, or
// that CP437 cannot show, do not lead back to it; typed text is converted to UTF-8.
class TPathInputLine : public TInputLine {
 public:
  using TInputLine::TInputLine;
  // Shows `path`, given in the bytes of the disk, with the whole text selected.
  void ShowPath(const std::string& path);
  // The line's text as the bytes of a path.
  std::string PathText() const;

  // Data: the path (PathText), and ShowPath for SetData.
  using TDataRecord = TPathRec;
  std::size_t DataSize() const override;
  void GetData(void* rec) const override;
  void SetData(const void* rec) override;

 protected:
  // Shows `path` without selecting it (the line follows a list's focus).
  void FollowPath(const std::string& path);

 private:
  std::string ShownText_;   // what the line showed of ShownPath_
  std::string ShownPath_;
};

// The name line: follows the list's focus while it is not itself selected.
class TFileInputLine : public TPathInputLine {
 public:
  TFileInputLine(const TRect& bounds, int maxLen);
  void HandleEvent(TEvent& event) override;
  std::string WildCard;
};

class TFileInfoPane : public TView {
 public:
  explicit TFileInfoPane(const TRect& bounds);
  void Draw() override;
  void HandleEvent(TEvent& event) override;
  std::string Directory;
  std::string WildCard;
  bool HasRec = false;
  TDirEntry Rec;
};

// The file dialog's data: the name line's record.
struct TFileDialogData {
  TPathRec FileName;
};

class TFileDialog : public TDialog {
 public:
  TFileDialog(std::string wildCard, TScreenText title, TScreenText inputName,
              std::uint16_t options, std::uint8_t histId);

  // The file chosen: a full path, in the bytes of the disk (valid after the dialog ended
  // with other than cmCancel).
  std::string GetFileName() const;
  // Lists `dir` (absolute) with `wildCard`; false after an error box, nothing changed.
  bool ChangeDir(const std::string& dir, const std::string& wildCard);
  void ReadDirectory();

  void HandleEvent(TEvent& event) override;
  bool Valid(std::uint16_t command) override;
  // Data: a TFileDialogData. GetData gives GetFileName(); SetData shows the name in the
  // name line, as the user would have typed it.
  std::size_t DataSize() const override;
  void GetData(void* rec) const override;
  void SetData(const void* rec) override;

  std::string WildCard;
  std::string Directory;
  TFileInputLine* FileName = nullptr;
  TFileList* FileList = nullptr;
  TFileInfoPane* InfoPane = nullptr;

 private:
  std::string Chosen_;
};

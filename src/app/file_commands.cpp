// app/file_commands.cpp: New, Open, Save, Save as and Change Dir.
#include "app/file_commands.h"

#include "app/app_commands.h"
#include "bank/bank_format.h"
#include "platform/os/directory.h"
#include "platform/os/expected.h"
#include "tv/chdir_dialog.h"
#include "tv/desktop.h"
#include "tv/file_dialog.h"
#include "tv/format_str.h"
#include "tv/frame.h"
#include "tv/message_box.h"
#include "tv/screen_text.h"
#include "util/text.h"

namespace {

// History lists of the file dialogs.
constexpr std::uint8_t OpenHistory = 100;
constexpr std::uint8_t SaveAsHistory = 101;
constexpr std::uint8_t ChDirHistory = 102;

std::string AbsoluteName(const std::string& fileName) {
  if (!fileName.empty() && fileName.front() == '/') return fileName;
  const Expected<std::string> cwd = CurrentDirectory();
  return cwd ? AbsolutePath(fileName, *cwd) : fileName;
}

// The name (without its directory) that a bank read from `path`, a file of another format
// than IBK, is titled by and offered to be saved as: "NAME.IBK" for a bank read from
// /x/NAME.OP2.
std::string IbkNameOf(const std::string& path) {
  std::string name = NamePart(path);
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  return name + ".IBK";
}

// "Couldn't open File: %s." for `fileName`, with the reason on a line of its own under it:
// the box of every bank that could not be opened.
void ShowOpenFailure(const std::string& fileName, const TError& error) {
  std::string text = FormatStr("Couldn't open File: %s.", {fileName});
  if (!error.Message.empty()) text += "\n" + UpperFirst(error.Message);
  MessageBox(text, mfError | mfOKButton);
}

// The text of the box that says what a bank read from a file of another format lost on the
// way; empty when it lost nothing.
std::string LossesText(const TBankOrigin& origin) {
  const std::vector<std::string> losses = LossLines(origin.Losses);
  if (losses.empty()) return "";
  std::string text = NamePart(origin.Path) + " is " + std::string(BankFormatArticle(origin.Format)) + " " +
                     std::string(BankFormatName(origin.Format)) + " file; it opens as a new bank.\n" +
                     "Lost in the conversion:";
  for (const std::string& line : losses) text += "\n" + UpperFirst(line);
  return text;
}

}  // namespace

void TFileCommands::FitCascade() {
  Cascade_.FitCascade(TPoint(TBankWindow::Width, TBankWindow::Height), Program_.GetExtent().B);
}

void TFileCommands::InsertBankWindow(std::unique_ptr<TBankWindow> window) {
  TBankWindow* inserted = window.get();
  // Alt+digit selects it by the number its frame shows.
  inserted->Number = Program_.DeskTop->FreeWindowNumber();
  Program_.DeskTop->Insert(std::move(window));
  Cascade_.PlaceNextWindow(inserted->GetExtent().B, Program_.GetExtent().B);
}

void TFileCommands::NewBank() {
  FitCascade();
  auto window = Windows_.MakeBankWindow(TBank(), std::string());
  window->Title = Banks_.AddBank(window.get(), "NONAME.IBK");
  InsertBankWindow(std::move(window));
}

void TFileCommands::OpenBank() {
  // Every format it reads, not IBK alone: the others open as new banks.
  TFileDialog dialog(BankFilesWildcard(), "Open a File", "~N~ame", fdOpenButton, OpenHistory);
  if (Program_.DeskTop->ExecView(&dialog) == cmCancel) return;
  if (OpenBankFile(dialog.GetFileName())) Program_.EnableCommands(BankCommands);
}

bool TFileCommands::OpenBankFile(const std::string& fileName) {
  std::string name = AbsoluteName(fileName);
  if (Message<cmFindBank>(&Program_, evBroadcast, &name) != nullptr)
    return false;
  Expected<TBank> bank = TBank::Open(name);
  if (!bank) {
    ShowOpenFailure(name, bank.error());
    return false;
  }
  // A bank read from another format holds no file yet: its title, and the name Save As
  // offers, is the file's with the extension ".IBK".
  const bool imported = bank->FileName().empty();
  const std::string losses = imported ? LossesText(bank->Origin()) : "";
  FitCascade();
  auto window = Windows_.MakeBankWindow(std::move(*bank), std::string());
  window->Title = Banks_.AddBank(window.get(), imported ? IbkNameOf(name) : NamePart(name));
  InsertBankWindow(std::move(window));
  if (!losses.empty()) MessageBox(losses, mfInformation | mfOKButton);
  return true;
}

void TFileCommands::OpenBankFiles(const std::vector<std::string>& fileNames) {
  for (const std::string& name : fileNames)
    if (OpenBankFile(name)) Program_.EnableCommands(BankCommands);
}

TBankWindow& TFileCommands::OpenMadeBank(TBank bank, const TScreenText& baseTitle) {
  FitCascade();
  auto window = Windows_.MakeBankWindow(std::move(bank), std::string());
  window->Title = Banks_.AddBank(window.get(), baseTitle);
  TBankWindow& made = *window;
  InsertBankWindow(std::move(window));
  Program_.EnableCommands(BankCommands);
  return made;
}

void TFileCommands::SaveBank(TBankWindow& window) {
  TBank& bank = window.Bank();
  // Another program (or another copy of this one) has saved the file since: its changes
  // are written over only when the user says so. No leaves the bank modified.
  if (bank.ChangedOnDisk() &&
      MessageBox("File %s has changed since it was opened.  Overwrite it?", {bank.FileName()},
                 mfWarning | mfYesButton | mfNoButton) != cmYes)
    return;
  if (const Expected<void> saved = bank.Save(); !saved) {
    // The reason goes on a line of its own, under the name of the file.
    const std::string& reason = saved.error().Reason;
    MessageBox(reason.empty() ? "Couldn't Save File: %s." : "Couldn't Save File: %s.\n%s",
               {bank.FileName(), reason}, mfError | mfOKButton);
    return;
  }
  if (Tell) {
    // The file as it is now: longer than the image where the old file had more.
    const std::string& saved = bank.FileName();
    const Expected<TDirEntry> written = StatPath(saved);
    const std::uint64_t size = written ? written->Size : BankImageSize;
    Tell(TScreenText("Saved " + NamePart(saved) + " (" + std::to_string(size) + " bytes)").Str());
  }
}

std::uint16_t TFileCommands::SaveBankAs(TBankWindow& window) {
  TBank& bank = window.Bank();
  // A bank saves in its own format (an OP2 file's is OP2), whatever the name.
  TFileDialog dialog("*." + std::string(BankFormatName(bank.SaveFormat())), "Save File As", "~S~ave file as",
                     fdOkButton, SaveAsHistory);
  // A bank read from a file of another format is offered that file's IBK name.
  if (bank.FileName().empty() && !bank.Origin().Path.empty())
    dialog.FileName->ShowPath(IbkNameOf(bank.Origin().Path));
  std::uint16_t result = cmCancel;
  std::string name;
  for (;;) {
    result = Program_.DeskTop->ExecView(&dialog);
    if (result == cmCancel) return cmCancel;
    name = dialog.GetFileName();
    // A bank open in another window is never written over: its window would go on
    // holding the old bytes and save them back. Another file is replaced only when the
    // user says so; No (or Esc) goes back to the dialog as the user left it.
    if (Banks_.FindFileEntry(name, &window) != nullptr) {
      MessageBox("File %s is open in another window.", {name}, mfError | mfOKButton);
      dialog.FileName->SelectAll(true);
      continue;
    }
    if (!PathExists(name) || window.HoldsFile(name)) break;
    if (MessageBox("File '%s' exists.  Overwrite it?", {name},
                   mfWarning | mfYesButton | mfNoButton) == cmYes)
      break;
    // The name stays, selected, so that typing another replaces it.
    dialog.FileName->SelectAll(true);
  }
  // The bank takes the new name even when the save then fails, and the window the title
  // that Open would give that file.
  bank.SetFileName(name);
  window.Title = Banks_.Retitle(window, NamePart(name));
  if (window.Frame != nullptr) window.Frame->DrawView();
  SaveBank(window);
  return result;
}

std::uint16_t TFileCommands::SaveBankCommand(TBankWindow& window) {
  if (window.Bank().FileName().empty()) return SaveBankAs(window);
  SaveBank(window);
  return cmOK;
}

void TFileCommands::ChangeDir() {
  TChDirDialog dialog(0, ChDirHistory);
  Program_.DeskTop->ExecView(&dialog);
}

bool TFileCommands::ConfirmQuit() {
  std::vector<TBankWindow*> windows;
  Program_.DeskTop->ForEach([&](TView* view) {
    if (auto* window = dynamic_cast<TBankWindow*>(view); window && window->GetState(sfVisible))
      windows.push_back(window);
  });
  std::vector<TBankWindow*> dropped;
  for (TBankWindow* window : windows) {
    // The question names no file for a new bank: show the user the window it is about.
    if (window->Modified()) {
      window->MakeFirst();
      window->Select();
    }
    if (!window->ConfirmClose()) {
      // The program runs on: a bank whose changes were to be dropped on the way out still
      // has them, and must ask again when it closes.
      window->Select();
      return false;
    }
    if (window->Modified()) dropped.push_back(window);
  }
  // Saved, or the user chose to drop the changes: closing asks nothing more.
  for (TBankWindow* window : dropped) window->DropChanges();
  return true;
}

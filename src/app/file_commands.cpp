// app/file_commands.cpp: New, Open, Save, Save as and Change Dir.
#include "app/file_commands.h"

#include <optional>

#include "app/app_commands.h"
#include "platform/os/directory.h"
#include "platform/os/expected.h"
#include "platform/os/file_io.h"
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

}  // namespace

void TFileCommands::FitCascade() {
  Cascade_.FitCascade(TPoint(TBankWindow::Width, TBankWindow::Height), Program_.GetExtent().B);
}

void TFileCommands::InsertBankWindow(std::unique_ptr<TBankWindow> window) {
  TBankWindow* inserted = window.get();
  Program_.DeskTop->Insert(std::move(window));
  Cascade_.PlaceNextWindow(inserted->GetExtent().B, Program_.GetExtent().B);
}

void TFileCommands::NewBank() {
  FitCascade();
  auto window = Windows_.MakeBankWindow(std::nullopt, std::string());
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
  // Some formats are told only by the layout of the whole file.
  if (const auto format = DetectBankFormat(ReadFileBytes(name, MaxBankFileSize).Bytes);
      format && *format != TBankFormat::Ibk)
    return ImportBankFile(name, *format);

  // The entry goes in first, so the title is taken while the window loads.
  FitCascade();
  const std::string title = Banks_.AddBank(nullptr, NamePart(name));
  TBankEntry* entry = Banks_.EntryAt(Banks_.Count() - 1);
  auto window = Windows_.MakeBankWindow(name, TScreenText::Glyphs(title));
  if (window->Bank->Status != 0) {
    // The window has shown "Couldn't open File: %s."; it never reaches the desktop.
    Banks_.Free(entry);
    return false;
  }
  entry->Window = window.get();
  InsertBankWindow(std::move(window));
  return true;
}

// A file of another format opens as a new bank, modified and without a file name, so that
// saving asks where to put it and never writes IBK over the file that was opened. Its title,
// and the name Save As offers, is the file's with the extension ".IBK"; what the conversion
// lost is shown in a box.
bool TFileCommands::ImportBankFile(const std::string& name, TBankFormat format) {
  auto bank = ReadAnyBank(name);
  if (!bank) {
    ShowOpenFailure(name, UpperFirst(bank.error().Message));
    return false;
  }
  std::string base = NamePart(name);
  if (const std::size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.erase(dot);
  FitCascade();
  auto window = Windows_.MakeBankWindow(std::make_unique<TBank>(bank->Image), std::string());
  window->Title = Banks_.AddBank(window.get(), base + ".IBK");
  window->SuggestedFileName = base + ".IBK";
  InsertBankWindow(std::move(window));
  const std::vector<std::string> losses = LossLines(bank->Losses);
  if (!losses.empty()) {
    std::string text = NamePart(name) + " is " + std::string(BankFormatArticle(format)) + " " +
                       std::string(BankFormatName(format)) + " file; it opens as a new bank.\n" +
                       "Lost in the conversion:";
    for (const std::string& line : losses) text += "\n" + UpperFirst(line);
    MessageBox(text, mfInformation | mfOKButton);
  }
  return true;
}

void TFileCommands::OpenBankFiles(const std::vector<std::string>& fileNames) {
  for (const std::string& name : fileNames)
    if (OpenBankFile(name)) Program_.EnableCommands(BankCommands);
}

TBankWindow& TFileCommands::OpenMadeBank(std::unique_ptr<TBank> bank, const TScreenText& baseTitle) {
  FitCascade();
  auto window = Windows_.MakeBankWindow(std::move(bank), std::string());
  window->Title = Banks_.AddBank(window.get(), baseTitle);
  TBankWindow& made = *window;
  InsertBankWindow(std::move(window));
  Program_.EnableCommands(BankCommands);
  return made;
}

void TFileCommands::SaveBank(TBankWindow& window) {
  // Another program (or another copy of this one) has saved the file since: its changes
  // are written over only when the user says so. No leaves the bank modified.
  if (window.Bank->ChangedOnDisk() &&
      MessageBox("File %s has changed since it was opened.  Overwrite it?", {window.Bank->FileName},
                 mfWarning | mfYesButton | mfNoButton) != cmYes)
    return;
  if (!window.Bank->Save()) {
    // The reason goes on a line of its own, under the name of the file.
    const int code = window.Bank->Status;
    MessageBox(code > 0 ? "Couldn't Save File: %s.\n%s" : "Couldn't Save File: %s.",
               {window.Bank->FileName, WriteErrorText(code, window.Bank->FileName)},
               mfError | mfOKButton);
  }
}

std::uint16_t TFileCommands::SaveBankAs(TBankWindow& window) {
  TFileDialog dialog("*.IBK", "Save File As", "~S~ave file as", fdOkButton, SaveAsHistory);
  if (window.Bank->FileName.empty() && !window.SuggestedFileName.empty())
    dialog.FileName->ShowPath(window.SuggestedFileName);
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
  window.Bank->FileName = name;
  window.Title = Banks_.Retitle(window, NamePart(name));
  if (window.Frame != nullptr) window.Frame->DrawView();
  SaveBank(window);
  return result;
}

std::uint16_t TFileCommands::SaveBankCommand(TBankWindow& window) {
  if (window.Bank->FileName.empty()) return SaveBankAs(window);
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
  for (TBankWindow* window : dropped) window->Bank->SetModified(false);
  return true;
}

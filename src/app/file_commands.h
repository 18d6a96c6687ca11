// app/file_commands.h: TFileCommands, the File menu's commands.
//
// New, Open (OP2 and WOPL files edited as they are, the other formats than IBK imported as
// new banks), Save, Save as and
// Change Dir, the banks named on the command line, and the question on the way out. A bank
// is opened first (TBank::Open); only one that opened gets a window: it comes from the
// window factory at the cascade's place, is registered in the list of open banks under a
// title no other window has, goes into the desktop and moves the cascade on. A file that
// could not be opened is said in a box, and leaves no entry and uses no position.
//
// Paths keep their case and their length; a name opened relative to the working directory
// is made absolute first, so a later Change Dir cannot point a window at another file.
// A bank window finds "its" file by identity (device and inode), so the same file reached
// by another path comes to the front instead of opening twice.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/bank_window_factory.h"
#include "app/open_banks.h"
#include "app/window_cascade.h"
#include "bank/bank.h"
#include "bankwin/bank_window.h"
#include "tv/program.h"

class TFileCommands {
 public:
  // `program`: its desktop holds the windows and runs the dialogs, its extent is the
  // screen the cascade fits, and its command set has Save and Save as.
  TFileCommands(TProgram& program, TOpenBanks& banks, TWindowCascade& cascade, const TBankWindowFactory& windows)
      : Program_(program), Banks_(banks), Cascade_(cascade), Windows_(windows) {}

  // New and Open
  // A new bank in a window titled NONAME.IBK (or its first free number).
  void NewBank();
  // The "Open a File" dialog, listing the files of every format it reads, then
  // OpenBankFile; Save and Save as are enabled when a window was inserted.
  void OpenBank();
  // Opens `fileName` in a new bank window unless a window already holds that file (it then
  // comes to the front). True when a window was inserted. A file that cannot be opened has
  // shown its error box ("Couldn't open File: %s." and the reason) and leaves no window, no
  // entry and the cascade as it was. An OP2 or WOPL file opens as itself, every instrument
  // whole, titled by its own name, and saves back in its format. A file of another format
  // than these and IBK (SBI, BNK ...) opens as a new, modified bank titled by the file's name
  // with the extension ".IBK", which Save As offers; what the conversion lost is shown in a
  // box.
  bool OpenBankFile(const std::string& fileName);
  // The banks named on the command line, each as if opened with F3, in order.
  void OpenBankFiles(const std::vector<std::string>& fileNames);
  // A window on a bank made elsewhere (one recovered from an earlier run), under
  // `baseTitle` or its first free number, in front; Save and Save as are enabled.
  TBankWindow& OpenMadeBank(TBank bank, const TScreenText& baseTitle);

  // Save and Save as
  // Saves the window's bank under its file name; a failure is shown (with the file layer's
  // reason), the window stays modified. A file that has changed since the bank was loaded from it or
  // saved to it (another program saved there) is written over only after a Yes; No saves
  // nothing and the window stays modified.
  void SaveBank(TBankWindow& window);
  // Asks for a file name (another file of that name is replaced only when the user says
  // so; a bank read from another format is offered its IBK name; a bank of OP2 or WOPL
  // instruments is saved in its own format, and lists its files), gives the window the
  // title that Open would give that file, then saves there; cmCancel when the dialog was
  // cancelled.
  std::uint16_t SaveBankAs(TBankWindow& window);
  // cmSaveBank on one window: Save As for a bank without a file name, else Save (cmOK).
  std::uint16_t SaveBankCommand(TBankWindow& window);

  // The Change Dir dialog, which changes the working directory itself.
  void ChangeDir();

  // Before the program ends: every modified bank window asks whether to save, front-most
  // first. False when one of them is to stay open (Cancel, a cancelled Save As, a failed
  // save); the program then runs on.
  bool ConfirmQuit();

  // Where a save that succeeded is said ("Saved bank.ibk (3204 bytes)"), in the screen's
  // code page; none: it is not.
  std::function<void(const std::string&)> Tell;

 private:
  // Puts a window made at the cascade's place into the desktop and moves the cascade on.
  void InsertBankWindow(std::unique_ptr<TBankWindow> window);
  // The cascade, fitted to the screen as it is now, for a bank window about to be made.
  void FitCascade();

  TProgram& Program_;
  TOpenBanks& Banks_;
  TWindowCascade& Cascade_;
  const TBankWindowFactory& Windows_;
};

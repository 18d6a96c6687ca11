// bankwin/bank_window.h: TBankWindow, the window of one open bank.
//
// The window owns its TBank and shows the 128 timbres in a two-column list beside the
// buttons Edit, Copy and Close. It is not modal: several can be open, the front-most is the
// current one. It talks to the application only by events: it sends cmSaveBank (the save
// prompt's Yes) and cmBankClosing (from its destructor) to its top view, leaves
// cmCopyTimbre to the application, and answers the broadcasts cmActiveBank (every bank
// window does, so the front-most is found) and cmFindBank (the window whose bank is that
// very file: same device and inode, whatever path names it).
//
// Hearing the bank: Space on the list sounds the focused timbre (note 60, velocity 100)
// for 300 ms, or while held where the terminal reports releases; F8 turns the keyboard
// piano on (play/keyboard_piano.h), which plays the focused timbre, with its indicator
// on the window's bottom edge. Both go through the program's audition object, as does the
// silence after an edit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "bank/bank_follower.h"
#include "bank/undo_history.h"
#include "bankwin/timbre_list.h"
#include "fm/fm_unit.h"
#include "play/audition.h"
#include "play/keyboard_piano.h"
#include "tv/dialog.h"
#include "tv/screen_text.h"

// Edits one timbre on copies of its name and bytes and returns the command that ended the
// edit: cmCancel keeps the bank as it was; any other command means `name` and `timbre` hold
// the result. Runs modally; the window silences the card afterwards in every case.
using TTimbreEditor = std::function<std::uint16_t(int number, std::string& name, TTimbre& timbre)>;

// "Couldn't open File: %s." for `fileName`, with the reason, when there is one, on a line of
// its own under it: the box of every bank that could not be opened.
void ShowOpenFailure(const std::string& fileName, const std::string& reason);

class TBankWindow : public TDialog {
 public:
  static constexpr int Width = 46;
  static constexpr int Height = 12;

  // The bank in `fileName`, or a new bank without one, in a window at (x, y) of the desktop.
  // When the file cannot be loaded the window shows "Couldn't open File: %s.", gets no
  // controls, and Bank->Status is non-zero: the creator then destroys it uninserted.
  TBankWindow(TFmUnit& fm, std::optional<std::string> fileName, TScreenText title, int x, int y);
  // The window of a bank made elsewhere (one read from a file of another format).
  TBankWindow(TFmUnit& fm, std::unique_ptr<TBank> bank, TScreenText title, int x, int y);
  // Sends cmBankClosing to the top view while still whole, when the window was inserted.
  ~TBankWindow() override;

  void HandleEvent(TEvent& event) override;

  // The save prompt: asks whether to save a modified bank. True when the window may close
  // (not modified, saved, or the user chose No); false for Cancel, Esc, a Save As that was
  // cancelled or a save that failed (its error has been shown), and the window then stays
  // open and modified, so no edit is lost that the user did not choose to drop.
  bool ConfirmClose();
  // Re-formats line n from the bank image and redraws the list. The window does this
  // itself whenever a slot of its bank changes.
  void UpdateTimbreLine(int n);
  // Whether `fileName` names the file this window's bank was loaded from or saved to.
  bool HoldsFile(const std::string& fileName) const;
  // Takes back the bank's last change (Alt-Backspace, Alt-U), or does again the last one
  // taken back (Alt-R); the list then focuses the slot that changed. False when there was
  // none.
  bool Undo();
  bool Redo();

  // Whether the bank has changes that are not saved; the bank keeps the flag.
  bool Modified() const { return Bank != nullptr && Bank->Modified(); }

  std::unique_ptr<TBank> Bank;
  TTimbreListBox* List = nullptr;   // nullptr when the bank failed to load
  // For a bank without a file name, the name (without a directory) that Save As offers:
  // "NAME.IBK" for a bank read from NAME.OP2; empty: none, the dialog shows its wildcard.
  std::string SuggestedFileName;
  // What the Edit button runs: the application attaches the EDIT TIMBRE dialog. Without
  // one nothing opens and the bank stays as it was.
  TTimbreEditor Editor;
  // The bank's undo history (nullptr when the bank failed to load).
  std::unique_ptr<TUndoHistory> History;
  // Whatever else follows the bank (recovery): gone before the bank.
  std::vector<std::unique_ptr<TBankFollower>> Followers;

  // The program's audition object, which the application attaches; without one the
  // window makes its own on its FM unit (and on the loop of the program it is in).
  void SetAudition(TAudition* audition);
  TAudition& Audition();
  TKeyboardPiano& Piano();
  // The timbre the list's focus is on.
  const TTimbre& FocusedTimbre() const;

 private:
  void EditTimbre();
  bool HearKey(const TEvent& event);
  void FocusChanged(int slot);

  TFmUnit& Fm_;
  TAudition* Audition_ = nullptr;
  std::unique_ptr<TAudition> OwnAudition_;
  std::unique_ptr<TKeyboardPiano> Piano_;
  bool SpaceHeld_ = false;
};

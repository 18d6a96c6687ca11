// bankwin/bank_window.h: TBankWindow, the window of one open bank.
//
// The window owns its bank, one that opened (or a new one): it is made only once there is a
// bank to show. It shows the bank's slots (the 128 timbres of an IBK bank; every instrument
// of an OP2 or WOPL file, numbered as timbre_lines.h says) in a two-column list beside the
// buttons Edit, Copy, WAV (the focused timbre's note into a WAV file, which the application
// does on cmExportWav) and Close. It is not modal: several can be open, the front-most is the
// current one. It talks to the application only by events: it sends cmSaveBank (the save
// prompt's Yes) and cmBankClosing (from its destructor) to its top view, leaves
// cmCopyTimbre to the application, and answers the broadcasts cmActiveBank (every bank
// window does, so the front-most is found) and cmFindBank (the window whose bank is that
// very file: same device and inode, whatever path names it).
//
// Hearing the bank: Space on the list sounds the focused timbre (note 60, velocity 100)
// for 300 ms, or while held where the terminal reports releases; F8 turns the keyboard
// piano on (play/keyboard_piano.h), which plays the focused timbre, with its indicator
// on the window's bottom edge. Both go through the program's audition object, as does
// the silence after an edit. An OP2 or WOPL instrument sounds whole, as its game plays it:
// both voices of a double one, its note offsets, a drum's fixed note whatever key plays it.
//
// Seeing the bank: the window zooms to the desktop and back (F5, the frame's zoom icon, a
// double-click on its title) and resizes (Ctrl-F5, the frame's corner) down to its first
// size of 46 by 12; its list then shows as much of the bank as the size holds
// (timbre_lines.h). At its first size on a desktop of 80 columns it keeps the plain look
// of that size: no zoom icon and no resize corner on the frame (the keys still work). A
// modified bank has a mark beside its title. "/" or Ctrl-F finds a timbre by name, here
// and in the other open banks (find_line.h).
//
// The song: while the window's bank plays in a song, its lines show which timbres sound,
// which are muted and which one is soloed (SetSongMarks, timbre_lines.h); S and M on the
// list (the piano off) ask the application to solo or mute the focused timbre in the song
// (cmSoloTimbre, cmMuteTimbre to the top view).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "bank/bank_follower.h"
#include "bank/undo_history.h"
#include "bankwin/find_line.h"
#include "bankwin/timbre_lines.h"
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
// The same for a whole instrument of a bank that holds them (OP2, WOPL), the slot at `place`.
using TInstrumentEditor = std::function<std::uint16_t(const TSlotPlace& place, TOplInstrument& instrument)>;

class TBankWindow : public TDialog {
 public:
  static constexpr int Width = 46;
  static constexpr int Height = 12;

  // The window of `bank` (opened, new or recovered) at (x, y) of the desktop.
  TBankWindow(TFmUnit& fm, TBank bank, TScreenText title, int x, int y);
  // Sends cmBankClosing to the top view while still whole, when the window was inserted.
  ~TBankWindow() override;

  void HandleEvent(TEvent& event) override;
  void SetState(std::uint16_t state, bool enable) override;
  // At least Width by Height; the list lays itself out afresh for every size.
  void SizeLimits(TPoint& min, TPoint& max) const override;
  void ChangeBounds(const TRect& bounds) override;
  // The first size's plain look on an 80-column desktop (close icon only), else every icon.
  std::uint8_t FrameFlags() const override;
  // '*' while the bank has changes that are not saved.
  char TitleMark() const override;
  // How the list shows the bank at the window's size.
  const TTimbreListLayout& ListLayout() const { return Layout_; }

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
  // taken back (Alt-R); the list then focuses the slot that changed, and Tell says what
  // ("Undone: Attack of timbre 5", "Nothing to undo"). False when there was none.
  bool Undo();
  bool Redo();

  // Whether the bank has changes that are not saved; the bank keeps the flag.
  bool Modified() const { return Bank_.Modified(); }
  // The user chose to drop the bank's changes (No to the save question): the bank is no
  // longer modified, and nothing is left to recover of them.
  void DropChanges() { Bank_.SetModified(false); }

  // The window's bank: read freely; changed only through its slot operations.
  const TBank& Bank() const { return Bank_; }
  TBank& Bank() { return Bank_; }
  // Find (find_line.h). The first slot at or after `from` (going on from 127 to 0) whose
  // name holds `text`, or -1.
  int FindName(const std::string& text, int from) const;
  // The slots of the other open banks whose names hold `text` (cmFindTimbres).
  std::vector<TFoundTimbre> FindElsewhere(const std::string& text);
  // Brings the window to the front with slot `slot` focused, found by `text`, which the
  // next "/" here then offers.
  void ShowFound(int slot, const std::string& text);
  // The search line, nullptr when the bank failed to load.
  TFindLine* FindLine() const { return Find_; }
  // Told by the search line as it closes, on the text it had.
  void FindClosed(const std::string& text) { LastFind_ = text; }

  // Where the window says what it did that shows nowhere else ("Undone: Attack of timbre
  // 5"); the application attaches its status line. Without it nothing is said.
  std::function<void(const std::string&)> Tell;

  TTimbreListBox* List = nullptr;
  // What the Edit button runs: the application attaches the EDIT TIMBRE dialog. Without
  // one nothing opens and the bank stays as it was. A bank of whole instruments is edited
  // by InstrumentEditor, or where there is none by Editor on the first voice and the name.
  TTimbreEditor Editor;
  TInstrumentEditor InstrumentEditor;
  // The bank's undo history.
  std::unique_ptr<TUndoHistory> History;
  // Whatever else follows the bank (recovery): gone before the bank.
  std::vector<std::unique_ptr<TBankFollower>> Followers;

  // The program's audition object, which the application attaches; without one the
  // window makes its own on its FM unit (and on the loop of the program it is in).
  void SetAudition(TAudition* audition);
  TAudition& Audition();
  TKeyboardPiano& Piano();
  // The slot the list's focus is on, its first voice, and what it sounds: its timbre, or
  // an OP2 or WOPL instrument whole, as its game plays it.
  int FocusedSlot() const;
  const TTimbre& FocusedTimbre() const;
  TSound FocusedSound() const;

  // What the lines show of the song (nothing by default); the list is drawn again only
  // when the marks change.
  void SetSongMarks(const TSongMarks& marks);
  const TSongMarks& SongMarks() const { return Marks_; }

 private:
  void EditTimbre();
  // EditTimbre of a bank of whole instruments: slot n's.
  void EditInstrument(int n);
  bool HearKey(const TEvent& event);
  void FocusChanged(int slot);
  void Relayout();
  int LongestName() const;
  // Slot n's number as wide as the list's numbers, and its line in the classic layout.
  std::string NumberText(int n) const;
  std::string ClassicLine(int n) const;
  // "Undone: Attack of timbre 5", or `nothing` when there was no step (slot -1).
  void SayStep(const char* done, const char* nothing, int slot);

  TBank Bank_;
  TFmUnit& Fm_;
  TAudition* Audition_ = nullptr;
  std::unique_ptr<TAudition> OwnAudition_;
  std::unique_ptr<TKeyboardPiano> Piano_;
  bool SpaceHeld_ = false;
  TTimbreListLayout Layout_;
  TFindLine* Find_ = nullptr;
  TListHeading* Heading_ = nullptr;
  int NumberWidth_ = ClassicNumberWidth;
  std::string LastFind_;
  std::optional<TBankChange> LastChange_;   // the last change of a slot, as the bank told it
  TSongMarks Marks_;
};

// The widest desktop on which a bank window of the first size keeps its plain look.
inline constexpr int ClassicDesktopColumns = 80;

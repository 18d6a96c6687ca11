// app/bank_window_factory.h: TBankWindowFactory, the one place where the program makes
// its bank windows.
//
// Every bank window the program opens (New, Open, an imported file, the command line, a
// recovered bank) is made here, at the cascade's position, with what the window needs from
// the application attached: Edit runs the EDIT TIMBRE dialog on the card (with its
// INSTRUMENT companion for a bank of OP2 or WOPL instruments), the window hears
// its timbres (Space, the keyboard piano) through the program's audition object, and
// recovery follows its bank, and the song hears its edits and its bank's changes. Whatever else a bank window is to be wired to goes here too,
// so that every way of opening one gets it.
#pragma once

#include <memory>

#include "app/recovery_keeper.h"
#include "app/song_commands.h"
#include "app/status_messages.h"
#include "app/wav_export.h"
#include "app/window_cascade.h"
#include "bank/bank.h"
#include "bankwin/bank_window.h"
#include "editor/oscilloscope_view.h"
#include "editor/timbre_dialog.h"
#include "fm/fm_unit.h"
#include "play/audition.h"
#include "tv/program.h"

class TBankWindowFactory {
 public:
  // `program`: where the editor runs (its desktop); the cascade gives the place.
  TBankWindowFactory(TProgram& program, TFmUnit& fm, const TWindowCascade& cascade, TAudition& audition)
      : Program_(program), Fm_(fm), Cascade_(cascade), Audition_(audition) {}

  // A window on `bank`: one that opened, a new one, or one recovered.
  std::unique_ptr<TBankWindow> MakeBankWindow(TBank bank, TScreenText title) const;

  // From now on every bank is kept for recovery by `keeper` (nullptr: none is).
  void SetRecovery(TRecoveryKeeper* keeper) { Recovery_ = keeper; }
  // From now on every window says on `messages` what it did (an undo); nullptr: nothing.
  void SetMessages(TStatusMessages* messages) { Messages_ = messages; }
  // From now on EDIT TIMBRE exports through `exporter` (nullptr: it does not), and shows
  // the oscilloscope of what `scope` renders (none: no oscilloscope).
  void SetExport(TWavExport* exporter) { Export_ = exporter; }
  void SetScope(TScopeSource scope) { Scope_ = std::move(scope); }
  // From now on every window plays in `songs`' song: its edits and the changes of its bank
  // are heard there (nullptr: nowhere).
  void SetSongs(TSongCommands* songs) { Songs_ = songs; }

 private:
  // What EDIT TIMBRE of the timbre in `slot` can do beyond the chip.
  TTimbreDialogHooks DialogHooks(int slot) const;

  TProgram& Program_;
  TFmUnit& Fm_;
  const TWindowCascade& Cascade_;
  TAudition& Audition_;
  TRecoveryKeeper* Recovery_ = nullptr;
  TStatusMessages* Messages_ = nullptr;
  TWavExport* Export_ = nullptr;
  TScopeSource Scope_;
  TSongCommands* Songs_ = nullptr;
};

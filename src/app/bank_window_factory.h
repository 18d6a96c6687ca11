// app/bank_window_factory.h: TBankWindowFactory, the one place where the program makes
// its bank windows.
//
// Every bank window the program opens (New, Open, an imported file, the command line, a
// recovered bank) is made here, at the cascade's position, with what the window needs from
// the application attached: Edit runs the EDIT TIMBRE dialog on the card, the window hears
// its timbres (Space, the keyboard piano) through the program's audition object, and
// recovery follows its bank. Whatever else a bank window is to be wired to goes here too,
// so that every way of opening one gets it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/recovery_keeper.h"
#include "app/window_cascade.h"
#include "bank/bank.h"
#include "bankwin/bank_window.h"
#include "play/audition.h"
#include "fm/fm_unit.h"
#include "tv/program.h"

class TBankWindowFactory {
 public:
  // `program`: where the editor runs (its desktop); the cascade gives the place.
  TBankWindowFactory(TProgram& program, TFmUnit& fm, const TWindowCascade& cascade, TAudition& audition)
      : Program_(program), Fm_(fm), Cascade_(cascade), Audition_(audition) {}

  // A window on the bank in `fileName`, loaded now (the bank's Status tells whether it
  // loaded: see TBankWindow), or on a new bank without a file name.
  std::unique_ptr<TBankWindow> MakeBankWindow(std::optional<std::string> fileName, TScreenText title) const;
  // A window on a bank made elsewhere (one read from a file of another format).
  std::unique_ptr<TBankWindow> MakeBankWindow(std::unique_ptr<TBank> bank, TScreenText title) const;

  // From now on every bank that loaded is kept for recovery by `keeper` (nullptr: none is).
  void SetRecovery(TRecoveryKeeper* keeper) { Recovery_ = keeper; }

 private:
  TProgram& Program_;
  TFmUnit& Fm_;
  const TWindowCascade& Cascade_;
  TAudition& Audition_;
  TRecoveryKeeper* Recovery_ = nullptr;
};

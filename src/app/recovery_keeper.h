// app/recovery_keeper.h: every modified bank kept in a recovery file, so that a hang-up, a
// kill or a crash loses at most the last second of work.
//
// The keeper follows each open bank (a listener of the bank model, one follower per bank
// window). When a bank becomes modified its contents (an IBK bank's image, or a file's whole
// document) are written at once to a recovery file
// of its own (bank/recovery_file.h); a further change within a second of that write is
// written when the second is over, so a bank is written at most once a second and every
// change within a second. The writes happen on the event loop (its timers, on the
// program's clock), never in a signal handler. A save, or the changes dropped (No to the
// save question), removes the file. Before the program ends on a signal, WritePending
// writes what the throttle still holds back; a window that goes while its bank is modified
// leaves its file for the next start.
//
// The keeper also marks each bank file open (bank/recovery_file.h) for as long as its window
// is, and under its new name after a Save As: a file that another running copy of the
// program has open is told of once when it opens (TakeNotice).
//
// A write that fails is told once (TakeFault), until one succeeds again; the program runs
// on, and the next change tries again. A directory that must not be used (a symbolic link,
// another user's: see bank/recovery_file.h), found at the start or at a write, turns
// recovery off for the rest of the run, told in one box.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "bank/bank_follower.h"
#include "bank/recovery_file.h"
#include "tv/program.h"

class TRecoveryKeeper {
 public:
  static constexpr std::int64_t IntervalMicros = 1'000'000;

  // Recovery files go to `store`; time and timers are `program`'s.
  TRecoveryKeeper(TProgram& program, TRecoveryStore store);
  // Writes what is pending and lets go of every file: those of modified banks stay.
  ~TRecoveryKeeper();
  TRecoveryKeeper(const TRecoveryKeeper&) = delete;
  TRecoveryKeeper& operator=(const TRecoveryKeeper&) = delete;

  // Follows `bank` until the returned follower goes (before the bank).
  std::unique_ptr<TBankFollower> Follow(TBank& bank);
  // `bank`, which already has a follower, holds what `file` holds (a recovered bank): its
  // changes go on to that file, and a save or No removes it.
  void Adopt(const TBank& bank, TRecoveryFile file);
  // Writes every change not written yet, now, whatever the throttle says.
  void WritePending();
  // The failure to tell the user, once ("" when there is none new): a text of two lines,
  // what failed and why.
  std::string TakeFault();
  // The next notice to show the user ("" when there is none): a bank file just opened that
  // another running copy of the program has open too.
  std::string TakeNotice();
  // Looks at the directory before anything is offered from it: one that must not be used
  // turns recovery off, and the text of the one box that says so is returned ("" while
  // recovery is on, or when it was told already).
  std::string CheckStore();
  // Recovery is off for this run: nothing is written, and nothing offered.
  bool Off() const { return Off_; }

  const TRecoveryStore& Store() const { return Store_; }

 private:
  class TGuard;
  void Fail(const std::string& text);
  // Turns recovery off for the run because of `refusal`; the box is shown once.
  void TurnOff(const TError& refusal);

  TProgram& Program_;
  TRecoveryStore Store_;
  std::vector<TGuard*> Guards_;
  std::string Fault_;
  std::vector<std::string> Notices_;
  bool Failing_ = false;   // the last write failed and was told
  bool Off_ = false;
};

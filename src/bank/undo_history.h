// bank/undo_history.h: the undo history of one bank.
//
// Every change of a slot whose contents differ afterwards is one step (the slot, its
// instrument before and after: an IBK slot's 25 bytes, a document's whole instrument); a
// change that left the slot as it was is none. Undo puts a
// step's old contents back, Redo its new ones, both through the bank's own operations, so
// its other listeners (the window's list, recovery) hear of them like of any edit. A new
// step after an undo drops the steps that could have been redone. At most MaxSteps are
// kept: the oldest go first.
//
// The saved state is a mark in the history: the position at which the bank's contents are
// what its file holds (as loaded, or as last saved). Undo and Redo leave the bank modified
// except at that mark, where they clear the flag, also when an accepted edit that changed
// nothing had set it. A bank that starts modified (imported, recovered) has no mark until
// it is saved, and the mark is lost once the steps that lead back to it are dropped.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>

#include "bank/bank.h"
#include "bank/bank_follower.h"

struct TUndoStep {
  int Slot = 0;
  TOplInstrument Before, After;
};

class TUndoHistory final : public TBankFollower {
 public:
  static constexpr std::size_t MaxSteps = 1000;

  // Follows `bank` from now on; the bank as it stands is where the history begins.
  explicit TUndoHistory(TBank& bank);
  ~TUndoHistory() override;
  TUndoHistory(const TUndoHistory&) = delete;
  TUndoHistory& operator=(const TUndoHistory&) = delete;

  // Takes back the last step (or does again the last one taken back): the slot it changed,
  // or -1 when there is none.
  int Undo();
  int Redo();

  std::size_t UndoCount() const { return Position_; }
  std::size_t RedoCount() const { return Steps_.size() - Position_; }

 private:
  void Hear(const TBankChange& change);
  int Apply(const TUndoStep& step, const TOplInstrument& contents);

  TBank& Bank_;
  int Listener_ = -1;
  std::deque<TUndoStep> Steps_;
  std::size_t Position_ = 0;            // steps done; Steps_[Position_...] can be redone
  std::optional<std::size_t> Saved_;    // the position whose contents the file holds
  bool Applying_ = false;
};

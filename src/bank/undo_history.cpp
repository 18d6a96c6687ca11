// bank/undo_history.cpp: steps recorded from the bank's changes, and played back through it.
#include "bank/undo_history.h"

TUndoHistory::TUndoHistory(TBank& bank) : Bank_(bank) {
  if (!bank.Modified()) Saved_ = 0;
  Listener_ = bank.AddListener([this](const TBankChange& change) { Hear(change); });
}

TUndoHistory::~TUndoHistory() { Bank_.RemoveListener(Listener_); }

void TUndoHistory::Hear(const TBankChange& change) {
  if (Applying_) return;
  if (change.Slot < 0) {
    // Saved (or loaded, or its changes dropped): the file holds what the bank holds now.
    if (!change.Modified) Saved_ = Position_;
    return;
  }
  if (change.Before == change.After) return;   // modified, but nothing to take back
  Steps_.resize(Position_);
  if (Saved_ && *Saved_ > Position_) Saved_.reset();   // the way back to it is gone
  Steps_.push_back(TUndoStep{change.Slot, change.Before, change.After});
  ++Position_;
  if (Steps_.size() > MaxSteps) {
    Steps_.pop_front();
    --Position_;
    if (Saved_) Saved_ = *Saved_ == 0 ? std::nullopt : std::optional(*Saved_ - 1);
  }
}

int TUndoHistory::Undo() {
  if (Position_ == 0) return -1;
  --Position_;
  return Apply(Steps_[Position_], Steps_[Position_].Before);
}

int TUndoHistory::Redo() {
  if (Position_ == Steps_.size()) return -1;
  ++Position_;
  return Apply(Steps_[Position_ - 1], Steps_[Position_ - 1].After);
}

int TUndoHistory::Apply(const TUndoStep& step, const TOplInstrument& contents) {
  const int slot = step.Slot;   // the step may go while the listeners hear of it
  const TOplInstrument copy = contents;
  Applying_ = true;
  Bank_.SetInstrument(slot, copy);
  Applying_ = false;
  // The slot operation marked the bank modified; at the mark it is as its file again.
  if (Saved_ == Position_) Bank_.SetModified(false);
  return slot;
}

// The undo history of one bank: steps taken back and done again through the bank, the
// saved state as a mark that Modified follows, redo steps dropped by a new step, and the
// 1,000-step cap.
#include "bank/undo_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/os_test_support.h"

namespace {

// Slot contents that no other step gives: every byte `n`, named "S" and the number.
TBankSlot Marked(int n) {
  TBankSlot slot;
  slot.Timbre.Bytes.fill(std::uint8_t(n));
  const std::string name = "S" + std::to_string(n);
  std::copy(name.begin(), name.end(), slot.Name.begin());
  return slot;
}

struct UndoHistoryTest : ::testing::Test {
  // A bank as if just loaded: not modified, its history at the saved mark.
  TBank Bank;
  TUndoHistory History{Bank};
  // Every change the bank's listeners hear, after the history (the order windows have).
  std::vector<TBankChange> Heard;
  int Listener = Bank.AddListener([this](const TBankChange& c) { Heard.push_back(c); });
};

TEST_F(UndoHistoryTest, UndoAndRedoPutBackBothSidesOfEachStepThroughTheBank) {
  const TBankSlot original3 = Bank.Slot(3);
  Bank.SetSlot(3, Marked(1));
  Bank.SetSlot(7, Marked(2));
  Bank.SetSlot(3, Marked(3));
  ASSERT_EQ(History.UndoCount(), 3u);

  EXPECT_EQ(History.Undo(), 3);
  EXPECT_EQ(Bank.Slot(3), Marked(1));
  EXPECT_EQ(History.Undo(), 7);
  EXPECT_EQ(Bank.Slot(7), TBank().Slot(7));
  EXPECT_EQ(History.Undo(), 3);
  EXPECT_EQ(Bank.Slot(3), original3);
  EXPECT_EQ(History.Undo(), -1);   // nothing left
  EXPECT_EQ(History.RedoCount(), 3u);

  EXPECT_EQ(History.Redo(), 3);
  EXPECT_EQ(Bank.Slot(3), Marked(1));
  EXPECT_EQ(History.Redo(), 7);
  EXPECT_EQ(History.Redo(), 3);
  EXPECT_EQ(Bank.Slot(3), Marked(3));
  EXPECT_EQ(History.Redo(), -1);
  EXPECT_EQ(Bank.Image(), [] {
    TBank b;
    b.SetSlot(7, Marked(2));
    b.SetSlot(3, Marked(3));
    return b.Image();
  }());
  // The other listeners heard every undo and redo as a change of its slot (the window
  // re-formats the line, recovery writes the bank).
  ASSERT_GE(Heard.size(), 9u);
  EXPECT_EQ(Heard[3].Slot, 3);
  EXPECT_EQ(SlotOfInstrument(Heard[3].After), Marked(1));
}

TEST_F(UndoHistoryTest, ModifiedFollowsTheHistoryToAndFromTheSavedState) {
  Bank.SetSlot(1, Marked(1));
  Bank.SetSlot(2, Marked(2));
  EXPECT_TRUE(Bank.Modified());
  History.Undo();
  EXPECT_TRUE(Bank.Modified());    // one step still differs from the file
  History.Undo();
  EXPECT_FALSE(Bank.Modified());   // back where the file is: no save question
  EXPECT_FALSE(Heard.back().Modified);
  History.Redo();
  EXPECT_TRUE(Bank.Modified());    // away from it again

  // An accepted edit that changed nothing marks the bank but adds no step; undoing back
  // to the file clears the mark it set.
  History.Undo();
  ASSERT_FALSE(Bank.Modified());
  Bank.SetSlot(1, Marked(9));
  Bank.SetSlot(5, Bank.Slot(5));
  EXPECT_TRUE(Bank.Modified());
  EXPECT_EQ(History.UndoCount(), 1u);
  EXPECT_EQ(History.RedoCount(), 0u);   // the new step dropped the one undone
  History.Undo();
  EXPECT_FALSE(Bank.Modified());
}

TEST_F(UndoHistoryTest, TheSavedStateIsAMarkThatASaveMovesAndANewBranchLoses) {
  Bank.SetSlot(1, Marked(1));
  Bank.SetSlot(2, Marked(2));
  Bank.SetModified(false);   // saved here
  History.Undo();
  EXPECT_TRUE(Bank.Modified());   // across the save: the file holds the step undone
  History.Undo();
  EXPECT_TRUE(Bank.Modified());
  History.Redo();
  History.Redo();
  EXPECT_FALSE(Bank.Modified());

  // Undo past the save, then a new step: the saved state cannot be reached any more.
  History.Undo();
  Bank.SetSlot(9, Marked(9));
  EXPECT_EQ(History.RedoCount(), 0u);
  EXPECT_EQ(History.Redo(), -1);
  History.Undo();
  History.Undo();
  EXPECT_TRUE(Bank.Modified());
  EXPECT_EQ(Bank.Slot(1), TBank().Slot(1));
}

TEST(UndoHistory, ABankThatStartsModifiedHasNoSavedStateUntilSaved) {
  TBank imported(TBankImage::New());
  ASSERT_TRUE(imported.Modified());
  TUndoHistory history(imported);
  imported.SetSlot(0, Marked(1));
  history.Undo();
  EXPECT_TRUE(imported.Modified());
}

TEST(UndoHistory, KeepsTheLastThousandStepsAndLosesTheSavedStateWithTheOldest) {
  TBank bank;
  TUndoHistory history(bank);
  for (int i = 1; i <= 1005; ++i) bank.SetSlot(i % 128, Marked(i % 250 + 1));
  EXPECT_EQ(history.UndoCount(), TUndoHistory::MaxSteps);
  int undone = 0;
  while (history.Undo() >= 0) ++undone;
  EXPECT_EQ(undone, 1000);
  // The first five steps are gone: their slots keep what those steps put there, and the
  // bank cannot come back to the file's state, so it stays modified.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(bank.Slot(i), Marked(i + 1)) << "slot " << i;
  EXPECT_EQ(bank.Slot(6), TBank().Slot(6));
  EXPECT_TRUE(bank.Modified());
  EXPECT_EQ(history.RedoCount(), 1000u);
}

}  // namespace

// Undo and redo as the user meets them: edits (EDIT TIMBRE) and copies (Copy Timbre) in two
// bank windows, each window with its own history; Alt-Backspace, Alt-U and Alt-R on the
// front window, not while a dialog is open; the list focuses the slot; and no save
// question once the history is back at the file.
#include <gtest/gtest.h>

#include <string>

#include "app/app_fixture.h"
#include "bankwin/bank_window.h"

namespace {

using testing_support::Bytes;

class UndoTest : public testing_support::TAppTest {
 protected:
  // A copy of a real bank opened from the test's directory: the window in front.
  TBankWindow* OpenMelodic() {
    const auto image = ReadBankImage(TIMBRIX_BANKS_DIR "/freedoom-melodic.ibk");
    EXPECT_TRUE(image);
    Original = *image;
    BankPath = Dir.File("bank.ibk");
    testing_support::WriteAll(BankPath, Bytes(Original.Bytes().begin(), Original.Bytes().end()));
    App->Files.OpenBankFiles({BankPath});
    return static_cast<TBankWindow*>(App->CurrentBankWindow());
  }
  // EDIT TIMBRE on the focused line: the carrier's Attack one down, OK.
  void EditFocused() {
    Term().Key(kbEnter);
    Term().Text("-");
    Term().Key(kbEnter);
  }
  // Copy Timbre of the focused line into slot `to` of the second open bank.
  void CopyToSecondBank(const std::string& to) {
    Term().Text("c");
    Term().Key(kbDown);   // the second bank; "Into:" names it
    Term().Key(kbTab);
    Term().Key(kbTab);
    Term().Text(to);
    Term().Key(kbEnter);
  }
  bool Asks() { return Shows("Save it?"); }

  TBankImage Original;
  std::string BankPath;
};

TEST_F(UndoTest, EachWindowTakesBackItsOwnEditsAndCopiesAndModifiedFollows) {
  Start();
  TBankWindow* a = OpenMelodic();
  App->Files.NewBank();
  auto* b = static_cast<TBankWindow*>(App->CurrentBankWindow());
  ASSERT_NE(a, b);
  const TBankSlot emptySlot = b->Bank().Slot(9);
  Term().Key(kbF6);      // a in front
  Term().Key(kbDown);    // timbre 1, "Bright A"
  EditFocused();
  Term().Key(kbDown);    // timbre 2 ...
  CopyToSecondBank("9");   // ... into b's slot 9; a stays in front
  bool edited = false, copied = false;
  Term().Then([&] {
    edited = a->Bank().Slot(1).Timbre != Original.Timbres[1] && a->Modified();
    copied = b->Bank().Slot(9).Timbre == Original.Timbres[2] && b->Modified();
  });
  // Alt-U on a: its own edit, not b's copy. The list goes to the slot that changed.
  bool aUndone = false, bUntouched = false, aFocus = false;
  Term().Key(kbAltU);
  Term().Then([&] {
    aUndone = a->Bank().Image() == Original && !a->Modified();   // back at the file
    bUntouched = b->Bank().Slot(9).Timbre == Original.Timbres[2];
    aFocus = a->List->Focused == 1;
  });
  // Alt-R: the edit again, modified again; Alt-Backspace undoes as Alt-U does.
  bool aRedone = false, aUndoneAgain = false;
  Term().Key(kbAltR);
  Term().Then([&] { aRedone = a->Bank().Slot(1).Timbre != Original.Timbres[1] && a->Modified(); });
  Term().Key(kbAltBack);
  Term().Then([&] { aUndoneAgain = a->Bank().Image() == Original && !a->Modified(); });
  // b in front: its copy goes, and the line shows the slot as it was.
  bool bUndone = false, bLine = false, bFocus = false;
  Term().Key(kbF6);
  Term().Key(kbAltU);
  Term().Then([&] {
    bUndone = b->Bank().Slot(9) == emptySlot && !b->Modified();
    bFocus = b->List->Focused == 9;
    bLine = Shows("  9         ");
  });
  // Nothing is left to ask about: both windows close without a question.
  bool asked = true;
  Term().Key(kbAltF3);
  Term().Then([&] { asked = Asks(); });
  Term().Key(kbAltF3);
  Term().Then([&] { asked = asked || Asks(); });
  Run();
  EXPECT_TRUE(edited);
  EXPECT_TRUE(copied);
  EXPECT_TRUE(aUndone);
  EXPECT_TRUE(bUntouched);
  EXPECT_TRUE(aFocus);
  EXPECT_TRUE(aRedone);
  EXPECT_TRUE(aUndoneAgain);
  EXPECT_TRUE(bUndone);
  EXPECT_TRUE(bFocus);
  EXPECT_TRUE(bLine);
  EXPECT_FALSE(asked);
  EXPECT_EQ(App->OpenBanks.Count(), 0);
}

TEST_F(UndoTest, UndoCrossesASaveAndANewEditDropsTheRedo) {
  Start();
  TBankWindow* a = OpenMelodic();
  EditFocused();         // timbre 0
  Term().Key(kbF2);      // saved with it
  Term().Key(kbDown);
  EditFocused();         // timbre 1
  bool pastSave = false, atSave = false;
  Term().Key(kbAltU);
  Term().Then([&] { atSave = !a->Modified(); });   // what the file holds
  Term().Key(kbAltU);
  Term().Then([&] { pastSave = a->Bank().Image() == Original && a->Modified(); });   // the file still has the edit
  // A new edit here: the two steps undone cannot be redone any more.
  Term().Key(kbDown);
  Term().Key(kbDown);
  EditFocused();         // timbre 2
  bool noRedo = false;
  Term().Key(kbAltR);
  Term().Then([&] {
    noRedo = a->Bank().Slot(0).Timbre == Original.Timbres[0] && a->Bank().Slot(1).Timbre == Original.Timbres[1];
  });
  Run();
  EXPECT_TRUE(atSave);
  EXPECT_TRUE(pastSave);
  EXPECT_TRUE(noRedo);
  EXPECT_NE(a->Bank().Slot(2).Timbre, Original.Timbres[2]);
}

TEST_F(UndoTest, NotWhileADialogIsOpenAndAnEditThatChangedNothingIsNoStep) {
  Start();
  TBankWindow* a = OpenMelodic();
  EditFocused();
  // Alt-U and Alt-R inside EDIT TIMBRE do nothing to the bank; Esc cancels the dialog.
  Term().Key(kbEnter);
  Term().Key(kbAltU);
  Term().Key(kbAltR);
  Term().Key(kbAltBack);
  Term().Key(kbEsc);
  bool stillEdited = false;
  Term().Then([&] { stillEdited = a->Bank().Slot(0).Timbre != Original.Timbres[0]; });
  // OK without a change: the window is marked, but the step undone is still the edit.
  Term().Key(kbEnter);
  Term().Key(kbEnter);
  bool marked = false;
  Term().Then([&] { marked = a->Modified(); });
  Term().Key(kbAltU);
  Run();
  EXPECT_TRUE(stillEdited);
  EXPECT_TRUE(marked);
  EXPECT_EQ(a->Bank().Image(), Original);
  EXPECT_FALSE(a->Modified());   // back at the file, whatever the accepted dialog had marked
}

}  // namespace

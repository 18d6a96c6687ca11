// Message boxes run modally on a headless program and answered by key and by mouse.
#include "tv/message_box.h"

#include <functional>

#include "tv_fixture.h"
#include "support/screen_text.h"

using testing_support::Find;

namespace {

// MessageBox blocks until it is answered, so each test queues its keys, clicks and callbacks on
// Term before the call and then checks the returned command. A callback queued ahead of the answer
// sees the box while it is still open.
class MessageBoxTest : public TvTest {};

TEST_F(MessageBoxTest, ShowsTitleCentredTextAndButtons) {
  TCellBuffer shot;
  Term.Then([&] { shot = Term.Screen(); });
  Term.Key(kbEnter);
  EXPECT_EQ(MessageBox("Couldn't Save File: %s.", {std::string("/tmp/A.IBK")}, mfError | mfOKButton), cmOK);
  // A 40x8 box centred on the 80x23 desktop below the menu line.
  const TPoint title = Find(shot, " Error ");
  ASSERT_NE(title.X, -1);
  // (23 - 8) / 2 gives 7 on the desktop, plus 1 for the menu line. The title is 7 cells wide, so
  // it starts at 20 + 16 = 36.
  EXPECT_EQ(title.Y, 8);
  EXPECT_EQ(title.X, 20 + (40 - 7) / 2);
  const TPoint text = Find(shot, "Couldn't Save File: /tmp/A.IBK.");
  EXPECT_EQ(text.Y, 10);
  // The text area starts 3 columns inside the box and is 34 wide. The 31 characters leave 3 spare,
  // halved and rounded down to 1, so the text starts at 24.
  EXPECT_EQ(text.X, 23 + (34 - 31) / 2);
  const TPoint ok = Find(shot, "OK");
  EXPECT_EQ(ok.Y, 13);
  EXPECT_EQ(Find(shot, "Cancel").X, -1);
}

TEST_F(MessageBoxTest, TitlesFollowTheKind) {
  const std::pair<std::uint16_t, const char*> kinds[] = {
      {mfWarning, " Warning "}, {mfError, " Error "}, {mfInformation, " Information "}, {mfConfirmation, " Confirm "}};
  for (const auto& [kind, title] : kinds) {
    SCOPED_TRACE(title);
    TCellBuffer shot;
    // Script steps are used up as they run, so the capture and the Esc are queued afresh for each
    // kind. Esc answers cmCancel even though the box has only an OK button.
    Term.Then([&] { shot = Term.Screen(); });
    Term.Key(kbEsc);
    EXPECT_EQ(MessageBox("Text", kind | mfOKButton), cmCancel);
    EXPECT_NE(Find(shot, title).X, -1);
  }
}

// The buttons stand in the order Yes, No, Cancel with the focus on Yes. Tab therefore reaches No,
// and Shift-Tab wraps backwards to Cancel.
TEST_F(MessageBoxTest, AnsweredByKeys) {
  struct TCase {
    const char* Name;
    std::function<void(THeadlessTerminal&)> Keys;
    std::uint16_t Expected;
  };
  const TCase cases[] = {
      {"Enter takes the first button", [](THeadlessTerminal& t) { t.Key(kbEnter); }, cmYes},
      {"Esc cancels", [](THeadlessTerminal& t) { t.Key(kbEsc); }, cmCancel},
      {"plain letter", [](THeadlessTerminal& t) { t.Text("n"); }, cmNo},
      {"upper-case letter", [](THeadlessTerminal& t) { t.Text("N"); }, cmNo},
      {"Alt + letter", [](THeadlessTerminal& t) { t.Key(kbAltC); }, cmCancel},
      {"Tab moves the focus, Enter presses it", [](THeadlessTerminal& t) { t.Key(kbTab); t.Key(kbEnter); }, cmNo},
      {"Shift-Tab wraps to the last", [](THeadlessTerminal& t) { t.Key(kbShiftTab); t.Key(kbSpace); }, cmCancel},
      {"a key no button knows does nothing", [](THeadlessTerminal& t) { t.Text("q"); t.Text("y"); }, cmYes},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Keys(Term);
    EXPECT_EQ(MessageBox("File has Changed: %s.  Save it?", {std::string("B.IBK")}, mfWarning | mfYesNoCancel),
              c.Expected);
  }
}

TEST_F(MessageBoxTest, AnsweredByMouse) {
  // Find also reports a missing text as -1, so the check after the call tells a button that was
  // not found from one that was.
  TPoint no(-1, -1);
  Term.Then([&] { no = Find(Term.Screen(), "No"); });
  // The click position is only known once the box is up.
  Term.Then([&] { Term.Click(no.X, no.Y); });
  EXPECT_EQ(MessageBox("Save it?", mfConfirmation | mfYesButton | mfNoButton), cmNo);
  EXPECT_NE(no.X, -1);
}

TEST_F(MessageBoxTest, ClickOutsideTheButtonsChangesNothing) {
  // A 40-wide box starts at column 20, well to the right of this click. Enter must still press OK
  // afterwards.
  Term.Click(1, 3);
  Term.Key(kbEnter);
  EXPECT_EQ(MessageBox("Text", mfInformation | mfOKButton), cmOK);
}

TEST_F(MessageBoxTest, LongTextWidensTheBoxAndWraps) {
  const std::string path = "/home/someone/instruments/" + std::string(60, 'x') + "/BANK.IBK";
  // MakeMessageBox only builds the box, so its size can be checked without a modal loop. The path
  // is 95 characters without a blank, longer than the screen is wide, so it has to be broken
  // inside the word.
  auto box = MakeMessageBox("Couldn't Save File: " + path + ".", mfError | mfOKButton, TPoint(80, 23));
  EXPECT_GT(box->Size.X, 40);
  EXPECT_LE(box->Size.X, 80);
  EXPECT_LE(box->Size.Y, 23);
  // No more than four lines of text when the width allows it.
  auto shortBox = MakeMessageBox("Sound Blaster/Adlib FM Card Not Found at 380 (hex)", mfWarning | mfOKButton,
                                 TPoint(80, 23));
  // These 50 characters exceed the 34-wide text area, but wrapping them needs no larger box than
  // the standard one.
  EXPECT_EQ(shortBox->Size, TPoint(40, 8));
}

TEST_F(MessageBoxTest, NothingShownWithoutAProgram) {
  // Destroying the program leaves nothing to run the box on, so the call returns cmCancel at once
  // and needs no scripted answer.
  App.reset();
  EXPECT_EQ(MessageBox("Text", mfOKButton), cmCancel);
}

}  // namespace

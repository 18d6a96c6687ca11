// Copy Timbre as the user drives it in the real application: the Copy button (plain
// letter and mouse), picking the target bank and slot by keys, clicks, a double-click and a
// typed title, the "Into:" line that always names the target, the refusals, and what the
// copy does to the source and target windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "bankwin/bank_window.h"
#include "bankwin/copy_dialog.h"

namespace {

using testing_support::Cells;
using testing_support::Find;

// Timbre bytes that no other slot holds: n + 1 in every byte.
TTimbre Marked(int n) {
  TTimbre t;
  t.Bytes.fill(std::uint8_t(n + 1));
  return t;
}

class CopyTimbreTest : public testing_support::TAppTest {
 protected:
  // A new bank window in front, not modified, whose slot `n` is marked and named `name`
  // (9 bytes as given) and focused.
  TBankWindow* NewWindow(int n = 5, std::array<char, BankNameSize> name = {'S', 'O', 'U', 'R', 'C', 'E'}) {
    App->Files.NewBank();
    auto* window = App->OpenBanks.AtAs<TBankEntry>(App->OpenBanks.Count() - 1)->Window;
    window->Bank().SetSlot(n, TBankSlot{Marked(n), name});
    window->Bank().SetModified(false);
    window->List->FocusItem(n);
    return window;
  }
  // A bank window on a bank file under `dir` of the temporary directory named `name`.
  TBankWindow* OpenWindow(const std::string& dir, const std::string& name) {
    std::filesystem::create_directories(Dir.File(dir));
    const TBankImage image = TBankImage::New();
    const std::string path = Dir.File(dir + "/" + name);
    testing_support::WriteAll(path, testing_support::Bytes(image.Bytes().begin(), image.Bytes().end()));
    EXPECT_TRUE(App->Files.OpenBankFile(path));
    return App->OpenBanks.AtAs<TBankEntry>(App->OpenBanks.Count() - 1)->Window;
  }

  TCopyDialog* Dialog() { return dynamic_cast<TCopyDialog*>(App->DeskTop->Current); }
  // Line i of the dialog's bank list on the screen: the dialog is centred on the 25-line
  // desktop, at (22, 5), the list at (3, 7) in it.
  static TPoint BankLine(int i) { return TPoint(26, 12 + i); }
  // The dialog as it stands: "Into:", the number, and which control has the focus.
  struct TSeen {
    std::string Into;
    std::string Number;
    std::string Focus;
  };
  void Look(TSeen& seen) {
    Term().Then([this, &seen] {
      TCopyDialog* d = Dialog();
      ASSERT_NE(d, nullptr);
      seen.Into = d->TargetName->Data;
      seen.Number = d->TargetNumber->Data;
      seen.Focus = d->Current == d->List ? "list" : d->Current == d->TargetName ? "into" :
                   d->Current == d->TargetNumber ? "number" : "other";
    });
  }
  // From the list: Tab to the number, type it (over the selected text), and OK.
  void NumberThenOk(const std::string& number) {
    Term().Key(kbTab);
    Term().Key(kbTab);
    if (number.empty()) Term().Key(kbBack);
    Term().Text(number);
    Term().Key(kbEnter);
  }
};

TEST_F(CopyTimbreTest, FiveToNineInOneBankCopiesAllTwentyFiveBytesAndFocusesTheCopy) {
  // Names as the file holds them: bytes after the zero, all nine without one, none; and
  // the line the list then shows for the copy.
  const std::pair<std::array<char, BankNameSize>, const char*> names[] = {
      {{'B', 'A', 'S', 'S', 0, 'x', 'y', 'z', 0}, "  9 BASS    "},
      {{'E', 'I', 'G', 'H', 'T', ' ', 'C', 'H', 0}, "  9 EIGHT CH"},
      {{'N', 'I', 'N', 'E', ' ', 'B', 'Y', 'T', 'E'}, "  9 NINE BYT"},
      {{}, "  9         "},
  };
  for (const auto& [name, line] : names) {
    SCOPED_TRACE(line);
    App.reset();
    UseRows(25);
    Start();
    TBankWindow* w = NewWindow(5, name);
    TCellBuffer shot;
    Term().Text("c");        // the plain letter presses Copy while the list has the focus
    Term().Key(kbDown);      // the only bank: "Into:" names it
    Term().Then([&] { shot = Term().Screen(); });
    NumberThenOk("9");
    Run();
    EXPECT_EQ(w->Bank().Slot(9), w->Bank().Slot(5));
    EXPECT_EQ(w->Bank().Slot(9).Timbre, Marked(5));
    EXPECT_TRUE(w->Modified());
    EXPECT_EQ(w->List->Focused, 9);
    EXPECT_NE(Find(Term().Screen(), line).X, -1);
    // The dialog: its title, the source's name, the one bank, "Into:" naming it.
    EXPECT_NE(Find(shot, " Copy Timbre ").X, -1);
    EXPECT_EQ(Cells(shot, {25, 7}, 16), "Copy:  " + std::string(line).substr(4) + " ");   // as the list shows it
    EXPECT_EQ(Cells(shot, {32, 8}, 10), "NONAME.IBK");
    EXPECT_EQ(Cells(shot, BankLine(0), 10), "NONAME.IBK");
  }
}

TEST_F(CopyTimbreTest, OkAtOnceSaysTheFieldIsEmptyAndCancelAndEscCopyNothing) {
  Start();
  TBankWindow* w = NewWindow();
  const TBankImage before = w->Bank().Image();
  bool empty = false, cancelledByMouse = false;
  TSeen seen;
  Term().Text("c");
  Look(seen);
  Term().Key(kbEnter);     // OK at once
  Term().Then([&] { empty = Shows("This field cannot be empty."); });
  Term().Key(kbEnter);     // the error box
  Term().Key(kbEsc);       // the dialog cancelled
  // Cancel by mouse after a target was picked and a number typed.
  Term().Text("c");
  Term().Key(kbDown);
  Term().Key(kbTab);
  Term().Key(kbTab);
  Term().Text("9");
  Term().Then([&] {
    const TPoint cancel = Find(Term().Screen(), "Cancel");
    Term().Click(cancel.X, cancel.Y);
    Term().Then([&] { cancelledByMouse = Dialog() == nullptr; });
    // And Esc, the same way.
    Term().Text("c");
    Term().Key(kbDown);
    Term().Key(kbTab);
    Term().Key(kbTab);
    Term().Text("9");
    Term().Key(kbEsc);
  });
  Run();
  EXPECT_EQ(seen.Into, "");
  EXPECT_EQ(seen.Number, "0");
  EXPECT_EQ(seen.Focus, "list");
  EXPECT_TRUE(empty);
  EXPECT_TRUE(cancelledByMouse);
  EXPECT_TRUE(w->Bank().Image() == before);
  EXPECT_FALSE(w->Modified());
  EXPECT_EQ(w->List->Focused, 5);
  EXPECT_EQ(App->DeskTop->Current, w);   // every dialog is gone
}

TEST_F(CopyTimbreTest, DoubleClickPicksTheBankAndTheTimbreFocusedInItsWindow) {
  Start();
  TBankWindow* other = NewWindow(42);                 // NONAME.IBK
  TBankWindow* target = NewWindow(42);                // NONAME.IBK<01>, 42 focused
  TBankWindow* source = NewWindow(3);                 // NONAME.IBK<02>, in front
  other->List->FocusItem(7);
  const TBankImage otherBefore = other->Bank().Image();
  TSeen picked, moved;
  Term().Text("c");
  Term().DoubleClick(BankLine(1).X, BankLine(1).Y);
  Look(picked);
  Term().Key(kbEnter);
  Run();
  EXPECT_EQ(picked.Into, "NONAME.IBK<01>");
  EXPECT_EQ(picked.Number, "42");
  EXPECT_EQ(picked.Focus, "into");
  // Timbre 3 of the source is in slot 42 of the target; only the target is modified and
  // it has not come to the front.
  EXPECT_EQ(target->Bank().Slot(42), source->Bank().Slot(3));
  EXPECT_TRUE(target->Modified());
  EXPECT_FALSE(source->Modified());
  EXPECT_FALSE(other->Modified());
  EXPECT_TRUE(other->Bank().Image() == otherBefore);
  EXPECT_EQ(target->List->Focused, 42);
  EXPECT_EQ(App->DeskTop->Current, source);
  EXPECT_EQ(App->CurrentBankWindow(), source);
}

TEST_F(CopyTimbreTest, KeysAndClicksInTheListRetargetAndRewriteIntoButNotTheNumber) {
  Start();
  TBankWindow* first = NewWindow(42);    // NONAME.IBK, 42 focused
  TBankWindow* second = NewWindow(42);   // NONAME.IBK<01>, 42 focused
  TBankWindow* source = NewWindow(3);    // NONAME.IBK<02>
  first->List->FocusItem(11);
  TSeen afterPick, afterUp, afterClick;
  Term().Text("c");
  Term().DoubleClick(BankLine(1).X, BankLine(1).Y);   // "NONAME.IBK<01>", 42
  Term().Key(kbShiftTab);                             // back to the list
  Term().Key(kbUp);
  Look(afterUp);
  Term().Click(BankLine(2).X, BankLine(2).Y);
  Look(afterClick);
  Term().Key(kbUp);
  Term().Key(kbUp);
  Look(afterPick);
  Term().Key(kbEnter);
  Run();
  EXPECT_EQ(afterUp.Into, "NONAME.IBK");
  EXPECT_EQ(afterUp.Number, "42");
  EXPECT_EQ(afterClick.Into, "NONAME.IBK<02>");
  EXPECT_EQ(afterPick.Into, "NONAME.IBK");
  EXPECT_EQ(afterPick.Number, "42");
  // Where "Into:" said, at the number shown.
  EXPECT_EQ(first->Bank().Slot(42), source->Bank().Slot(3));
  EXPECT_TRUE(first->Modified());
  EXPECT_FALSE(second->Modified());
  EXPECT_FALSE(source->Modified());
}

TEST_F(CopyTimbreTest, ATypedTitleRetargetsAndAnUnknownOneIsRefusedWithTheFocusOnTheLine) {
  Start();
  TBankWindow* first = NewWindow(42);
  TBankWindow* second = NewWindow(42);
  TBankWindow* source = NewWindow(3);
  bool refused = false;
  TSeen afterRefusal;
  Term().Text("c");
  Term().Key(kbHome);                 // the list names NONAME.IBK
  Term().Key(kbTab);
  Term().Key(kbTab);
  Term().Text("9");
  Term().Key(kbShiftTab);
  Term().Text("NOSUCH.IBK");
  Term().Key(kbEnter);                // OK from the line itself
  Term().Then([&] { refused = Shows("No open bank is titled") && Shows("'NOSUCH.IBK'."); });
  Term().Key(kbEnter);
  Look(afterRefusal);
  Term().Text("NONAME.IBK<01>");      // typed over the refused text, selected
  Term().Key(kbEnter);
  Run();
  EXPECT_TRUE(refused);
  EXPECT_EQ(afterRefusal.Focus, "into");
  EXPECT_EQ(afterRefusal.Into, "NOSUCH.IBK");
  EXPECT_EQ(afterRefusal.Number, "9");
  EXPECT_EQ(second->Bank().Slot(9), source->Bank().Slot(3));
  EXPECT_TRUE(second->Modified());
  EXPECT_FALSE(first->Modified());
  EXPECT_FALSE(source->Modified());
}

// A bank's names and typed text are the screen's own glyphs and show as they are, even two
// (├⌐) whose bytes would also read as the UTF-8 of "é".
TEST_F(CopyTimbreTest, TheSourceNameAndATypedTitleShowAsTheirGlyphs) {
  Start();
  NewWindow(5, {'\xC3', '\xA9'});
  TCellBuffer shot;
  bool refused = false;
  Term().Text("c");
  Term().Then([&] { shot = Term().Screen(); });
  Term().Key(kbTab);   // to "Into:"
  Term().Text("\xC3\xA9");
  Term().Key(kbEnter);
  Term().Then([&] { refused = Shows("No open bank is titled '\xC3\xA9'."); });
  Term().Key(kbEnter);
  Term().Key(kbEsc);
  Run();
  EXPECT_EQ(Cells(shot, {25, 7}, 10), "Copy:  ├⌐ ");
  EXPECT_TRUE(refused);
}

TEST_F(CopyTimbreTest, TheNumberIsRefusedOutsideZeroTo127AndReadLeniently) {
  const std::pair<const char*, int> cases[] = {{"128", -1}, {"$7", 7}, {" 7", 7}, {"7 ", 7}, {"127", 127}, {"", -2}};
  for (const auto& [text, slot] : cases) {
    SCOPED_TRACE(text);
    App.reset();
    UseRows(25);
    Start();
    TBankWindow* w = NewWindow();
    bool range = false, empty = false;
    Term().Text("c");
    Term().Key(kbDown);
    NumberThenOk(text);
    if (slot < 0) {
      Term().Then([&] {
        range = Shows("Number must be from 0 to 127.");
        empty = Shows("This field cannot be empty.");
      });
      Term().Key(kbEnter);
      Term().Key(kbEsc);
    }
    Run();
    if (slot >= 0) {
      EXPECT_EQ(w->Bank().Slot(slot).Timbre, Marked(5));
      EXPECT_TRUE(w->Modified());
    } else {
      EXPECT_EQ(range, slot == -1);
      EXPECT_EQ(empty, slot == -2);
      EXPECT_FALSE(w->Modified());
    }
  }
}

// Between an OP2 window and an IBK window a copy takes the first voice and the name, and
// says once, in one box, what the target cannot hold; the number reaches the OP2 bank's
// drums (from 128) and stops at an IBK bank's 127.
TEST_F(CopyTimbreTest, BetweenOp2AndIbkTheFirstVoiceAndTheNameGoAndTheRestIsToldOnce) {
  std::filesystem::copy_file(std::string(TIMBRIX_BANKS_DIR) + "/freedoom-genmidi.op2", Dir.File("GENMIDI.op2"));
  Start();
  ASSERT_TRUE(App->Files.OpenBankFile(Dir.File("GENMIDI.op2")));
  TBankWindow* op2 = App->OpenBanks.AtAs<TBankEntry>(0)->Window;
  TBankWindow* ibk = NewWindow();   // in front, slot 5 marked (its reserved bytes too)
  std::string toIbk, toOp2, tooFar;
  // From the IBK bank into the drum of key 57, slot 150 of the OP2 bank.
  Term().Text("c");
  Term().Key(kbDown);
  Term().Key(kbUp);   // the OP2 bank
  NumberThenOk("150");
  Term().Then([&] { toOp2 = BoxText(); });
  Term().Key(kbEnter);
  // Not beyond the IBK bank's 128 slots.
  Term().Text("c");
  Term().Key(kbDown);
  NumberThenOk("150");
  Term().Then([&] { tooFar = BoxText(); });
  Term().Key(kbEnter);
  Term().Key(kbEsc);
  // From the OP2 bank's Honky-tonk Piano, two voices and a long name, into the IBK bank.
  Term().Then([&] {
    op2->MakeFirst();
    op2->Select();
    op2->List->FocusItem(3);
  });
  Term().Text("c");
  Term().Key(kbDown);
  NumberThenOk("9");
  Term().Then([&] { toIbk = BoxText(); });
  Term().Key(kbEnter);
  Run();
  EXPECT_EQ(toOp2, "Copied to GENMIDI.op2 without what it cannot hold:\nReserved bytes dropped");
  EXPECT_EQ(op2->Bank().Timbre(150), Marked(5));
  EXPECT_EQ(op2->Bank().Name(150), "SOURCE");
  EXPECT_FALSE(op2->Bank().Instrument(150).DoubleVoice);
  EXPECT_EQ(tooFar, "Number must be from 0 to 127.");
  EXPECT_EQ(toIbk, "Copied to NONAME.IBK without what it cannot hold:\nNames cut to 8 characters\nSecond voices dropped");
  EXPECT_EQ(ibk->Bank().Timbre(9), op2->Bank().Timbre(3));
  EXPECT_EQ(ibk->Bank().Name(9), "Honky-to");
}

TEST_F(CopyTimbreTest, TheCopyButtonByMouseAndAltCStillOpensTheConfigMenu) {
  Start();
  TBankWindow* w = NewWindow();
  bool configMenu = false, dialog = false;
  Term().Key(kbAltC);
  Term().Then([&] { configMenu = Shows("Save Setup") && !Shows(" Copy Timbre "); });
  Term().Key(kbEsc);   // the menu, then the bar
  Term().Key(kbEsc);
  const TPoint copy = w->MakeGlobal(TPoint(37, 4));
  Term().Click(copy.X, copy.Y);
  Term().Then([&] { dialog = Dialog() != nullptr; });
  Term().Click(BankLine(0).X, BankLine(0).Y);
  NumberThenOk("0");
  Run();
  EXPECT_TRUE(configMenu);
  EXPECT_TRUE(dialog);
  EXPECT_EQ(w->Bank().Slot(0), w->Bank().Slot(5));
}

TEST_F(CopyTimbreTest, LongTitlesShowTheirEndInTheListAndInTheLine) {
  Start();
  OpenWindow("a", "freedoom-melodic.ibk");
  OpenWindow("b", "freedoom-melodic.ibk");
  TCellBuffer first, second;
  Term().Text("c");
  Term().Key(kbHome);
  Term().Then([&] { first = Term().Screen(); });
  Term().Key(kbDown);
  Term().Key(kbTab);   // the line, focused, and then left again
  Term().Key(kbTab);
  Term().Then([&] { second = Term().Screen(); });
  Term().Key(kbEnter);
  Run();
  // The list: a « and the last 16 characters of each title.
  EXPECT_EQ(Cells(first, BankLine(0), 17), "«doom-melodic.ibk");
  EXPECT_EQ(Cells(first, BankLine(1), 17), "«-melodic.ibk<01>");
  // "Into:" shows the end of the title behind its left mark, with the focus on it and
  // without.
  EXPECT_EQ(Cells(first, {31, 8}, 17), "◄doom-melodic.ibk");
  EXPECT_EQ(Cells(second, {31, 8}, 17), "◄-melodic.ibk<01>");
  auto* target = App->OpenBanks.AtAs<TBankEntry>(1)->Window;
  EXPECT_EQ(target->Title, "freedoom-melodic.ibk<01>");
  EXPECT_TRUE(target->Modified());
  EXPECT_FALSE(App->OpenBanks.AtAs<TBankEntry>(0)->Window->Modified());
}

}  // namespace

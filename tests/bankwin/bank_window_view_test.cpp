// Bank windows that use the terminal: zoom and resize with the list's columns and its key
// fields, the modified mark, Find in one bank and across banks, and undo said in words.
#include <gtest/gtest.h>

#include <memory>

#include "bankwin/bankwin_fixture.h"
#include "tv/button.h"
#include "tv/scroll_bar.h"

namespace {

using testing_support::Find;

class BankWinViewTest : public BankWinTest {
 protected:
  void TearDown() override {
    App.reset();
    BankWinTest::TearDown();
  }
  // The program on a terminal of its own, whose whole size the screen takes.
  THeadlessTerminal& OnTerminal(int columns, int rows) {
    App.reset();
    Wide = std::make_unique<THeadlessTerminal>(columns, rows);
    App = std::make_unique<TRecordingApp>(*Wide);
    App->SetFillTerminal(true);
    return *Wide;
  }
  const TCellBuffer& Shown() {
    App->Repaint();
    return (Wide != nullptr ? *Wide : Term).Screen();
  }
  bool Shows(std::string_view text) { return Find(Shown(), text).X != -1; }
  // The window's top frame line as the screen shows it.
  std::string TopLine(TBankWindow* w) { return Cells(Shown(), w->MakeGlobal(TPoint(0, 0)), w->Size.X); }

  // A bank whose timbre 4 has key fields of its own and whose names run to slot 127.
  std::string NamedBank(const std::string& fileName) {
    TBankImage image = TBankImage::New();
    image.SetName(0, "Acoustic");
    image.SetName(4, "Electric");
    image.SetName(127, "Gunshot");
    TTimbre& t = image.Timbres[4];
    t.SetConnection(0);
    t.SetWaveSelect(TOperator::Carrier, 1);
    t.SetWaveSelect(TOperator::Modulator, 0);
    t.SetAttackRate(TOperator::Carrier, 15);
    t.SetDecayRate(TOperator::Carrier, 4);
    t.SetSustainLevel(TOperator::Carrier, 2);
    t.SetReleaseRate(TOperator::Carrier, 5);
    return WriteImage(fileName, image);
  }

  std::unique_ptr<THeadlessTerminal> Wide;   // outlives App: TearDown resets App first
};

constexpr const char* Heading = "  # Name     Con Wave A  D  S  R";

TEST_F(BankWinViewTest, ZoomedOnA120By50TerminalEveryTimbreShowsWithItsFields) {
  THeadlessTerminal& term = OnTerminal(120, 50);
  TBankWindow* w = Open(NamedBank("A.IBK"));
  ASSERT_NE(w, nullptr);
  // At its first size on a wide desktop the frame has the zoom icon and the resize corner.
  EXPECT_NE(TopLine(w).find("[↑]"), std::string::npos) << TopLine(w);
  EXPECT_EQ(Cells(Shown(), w->MakeGlobal(TPoint(44, 11)), 2), "─┘");
  bool zoomed = false, allShown = false, fieldsShown = false;
  term.Key(kbF5);
  term.Then([&] {
    zoomed = w->GetBounds() == TRect(0, 0, 120, 48) && w->List->NumCols == 3 &&
             w->ListLayout().Kind == TTimbreLineKind::Fields;
    allShown = w->List->TopItem == 0 && w->List->ItemsShown() >= 128 && Shows("127 Gunshot") &&
               Shows("  0 Acoustic") && Shows(" 63 ");
    fieldsShown = Shows("  4 Electric FM  1 0 15  4  2  5") && Find(Shown(), Heading) == TPoint(3, 2) &&
                  Shows(Heading + std::string(3, ' ') + Heading);
  });
  term.Key(kbF5);
  App->Run();
  EXPECT_TRUE(zoomed);
  EXPECT_TRUE(allShown);
  EXPECT_TRUE(fieldsShown);
  // Back at its first size: the classic two columns, no heading.
  EXPECT_EQ(w->GetBounds(), TRect(2, 1, 48, 13));
  EXPECT_EQ(w->List->NumCols, 2);
  EXPECT_EQ(w->ListLayout().Kind, TTimbreLineKind::Classic);
  EXPECT_FALSE(Shows(Heading));
  EXPECT_EQ(Cells(Shown(), {5, 4}, 12), "  0 Acoustic");
}

TEST_F(BankWinViewTest, ZoomedOnA200By60TerminalThreeWideColumns) {
  THeadlessTerminal& term = OnTerminal(200, 60);
  TBankWindow* w = Open(NamedBank("A.IBK"));
  ASSERT_NE(w, nullptr);
  term.Key(kbF5);
  App->Run();
  EXPECT_EQ(w->GetBounds(), TRect(0, 0, 200, 58));
  EXPECT_EQ(w->List->NumCols, 3);
  EXPECT_EQ(w->ListLayout().Kind, TTimbreLineKind::Fields);
  EXPECT_TRUE(Shows("127 Gunshot"));
  EXPECT_TRUE(Shows("  4 Electric FM  1 0 15  4  2  5"));
  // The buttons keep to the right edge.
  EXPECT_EQ(w->At(3)->GetBounds(), TRect(187, 2, 197, 4));
  EXPECT_EQ(w->At(1)->GetBounds(), TRect(185, 2, 186, 56));
}

TEST_F(BankWinViewTest, ResizedByKeysAndByTheCornerDownToItsFirstSize) {
  THeadlessTerminal& term = OnTerminal(120, 50);
  TBankWindow* w = Open(NamedBank("A.IBK"));
  ASSERT_NE(w, nullptr);
  TRect grown;
  int columns = 0;
  TTimbreLineKind kind = TTimbreLineKind::Classic;
  term.Key(kbCtrlF5);
  for (int i = 0; i < 20; ++i) term.Key(kbRight, kbLeftShift);
  for (int i = 0; i < 12; ++i) term.Key(kbDown, kbLeftShift);
  term.Key(kbEnter);
  term.Then([&] {
    grown = w->GetBounds();
    columns = w->List->NumCols;
    kind = w->ListLayout().Kind;
  });
  // Smaller than the first size it does not go.
  term.Key(kbCtrlF5);
  for (int i = 0; i < 40; ++i) term.Key(kbLeft, kbLeftShift);
  for (int i = 0; i < 30; ++i) term.Key(kbUp, kbLeftShift);
  term.Key(kbEnter);
  TRect least;
  term.Then([&] { least = w->GetBounds(); });
  // The corner drags it bigger again: a list of 39 by 13 shows two columns.
  term.Drag(47, 13, 57, 18);
  App->Run();
  EXPECT_EQ(grown, TRect(2, 1, 68, 25));
  EXPECT_EQ(columns, 3);   // 60 of the 128 on 20 rows
  EXPECT_EQ(kind, TTimbreLineKind::Names);
  EXPECT_EQ(least, TRect(2, 1, 48, 13));
  EXPECT_EQ(w->GetBounds(), TRect(2, 1, 58, 18));
  EXPECT_EQ(w->List->GetBounds(), TRect(2, 2, 41, 15));
  EXPECT_EQ(w->List->NumCols, 2);
}

// On 80 columns the first size keeps the look of the first size; zoomed, the frame has its
// icons and the list its columns.
TEST_F(BankWinViewTest, OnEightyColumnsZoomShowsFourColumnsAndTheIcons) {
  TBankWindow* w = Open(NamedBank("A.IBK"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(TopLine(w).find("[↑]"), std::string::npos);
  Term.Key(kbF5);
  App->Run();
  EXPECT_EQ(w->GetBounds(), TRect(0, 0, 80, 23));
  EXPECT_NE(TopLine(w).find("[↕]"), std::string::npos) << TopLine(w);
  EXPECT_EQ(w->List->NumCols, 4);
  EXPECT_EQ(w->ListLayout().Kind, TTimbreLineKind::Names);
  EXPECT_TRUE(Shows(" 75 "));
}

TEST_F(BankWinViewTest, TheMarkShowsFromTheFirstChangeUntilSavedOrUndoneToTheSavedState) {
  TBankWindow* w = Open(WriteBank("A.IBK"), "A.IBK");
  ASSERT_NE(w, nullptr);
  w->Editor = [](int, std::string&, TTimbre& t) {
    t.SetAttackRate(TOperator::Carrier, (t.AttackRate(TOperator::Carrier) + 1) % 16);
    return cmOK;
  };
  std::vector<bool> marked;
  const auto look = [&] { Term.Then([&] { marked.push_back(TopLine(w).find(" * A.IBK ") != std::string::npos); }); };
  look();
  Term.Key(kbEnter);   // an edit
  look();
  Term.Then([&] { (void)w->Bank().Save(); });
  look();
  Term.Key(kbEnter);
  look();
  Term.Key(kbAltU);    // back to what the file holds
  look();
  Term.Key(kbAltR);
  look();
  App->Run();
  EXPECT_EQ(marked, (std::vector<bool>{false, true, false, true, false, true}));
  EXPECT_EQ(w->Title, "A.IBK");   // the mark is the frame's, not the title's
}

TEST_F(BankWinViewTest, UndoAndRedoSayWhatTheyDid) {
  TBankWindow* w = Open(WriteBank("A.IBK"));
  ASSERT_NE(w, nullptr);
  std::vector<std::string> told;
  w->Tell = [&](const std::string& text) { told.push_back(text); };
  w->Editor = [](int, std::string& name, TTimbre& t) {
    t.SetAttackRate(TOperator::Carrier, 3);
    name = "Renamed";
    return cmOK;
  };
  Term.Key(kbDown);
  Term.Key(kbEnter);
  Term.Key(kbAltU);
  Term.Key(kbAltR);
  Term.Key(kbAltU);
  Term.Key(kbAltU);
  Term.Key(kbAltR);
  App->Run();
  EXPECT_EQ(told, (std::vector<std::string>{"Undone: Attack and name of timbre 1", "Redone: Attack and name of timbre 1",
                                            "Undone: Attack and name of timbre 1", "Nothing to undo",
                                            "Redone: Attack and name of timbre 1"}));
}

TEST_F(BankWinViewTest, FindJumpsAsTheUserTypesFindsTheNextAndEscGoesBack) {
  TBankWindow* w = Open(WriteBank("A.IBK", {"Piano", "", "", "Marimba", "", "", "", "Mallets"}));
  ASSERT_NE(w, nullptr);
  w->Bank().SetSlot(20, DefaultTimbre, "marimba2");
  int edits = 0;
  w->Editor = [&](int, std::string&, TTimbre&) {
    ++edits;
    return cmCancel;
  };
  std::vector<int> at;
  const auto note = [&] { Term.Then([&] { at.push_back(w->List->Focused); }); };
  std::string lineWhileTyping, lineNotFound;
  Term.Text("/MAR");   // any case
  note();
  Term.Then([&] { lineWhileTyping = Cells(Shown(), w->MakeGlobal(TPoint(0, 11)), 46); });
  Term.Text("/");      // the next that holds it
  note();
  Term.Key(GetCtrlCode('f'));   // and past the last, the first again
  note();
  Term.Key(kbBack);    // "MA": from where the search began
  note();
  Term.Text("l");
  note();
  Term.Key(kbEsc);     // back to where the focus was
  note();
  Term.Text("/");      // the last text, selected: "/" finds its next
  Term.Text("/");
  Term.Key(kbEnter);   // kept
  note();
  Term.Text("/x");     // typing replaces the selected text
  Term.Then([&] { lineNotFound = Cells(Shown(), w->MakeGlobal(TPoint(0, 11)), 46); });
  note();
  Term.Key(kbEnter);
  // While the line is open, letters are its own; after, E presses Edit again.
  Term.Text("/e");
  Term.Key(kbEsc);
  Term.Then([&] { at.push_back(edits); });
  Term.Text("e");
  Term.Then([&] { at.push_back(edits); });
  App->Run();
  EXPECT_EQ(at, (std::vector<int>{3, 20, 3, 3, 7, 0, 7, 7, 0, 1}));
  EXPECT_EQ(lineWhileTyping, "╚═ Find: MAR_ ═══════════════════════════════╝");
  EXPECT_EQ(lineNotFound, "╚═ Find: x_  not found ══════════════════════╝");
  EXPECT_FALSE(w->FindLine()->IsOpen());
}

TEST_F(BankWinViewTest, FindKeepsCopyAndCloseOnTheirLettersWhenItIsClosed) {
  TBankWindow* w = Open(WriteBank("A.IBK", {"Piano"}));
  ASSERT_NE(w, nullptr);
  TView* copy = w->At(4);
  Term.Text("/pi");
  Term.Key(kbEnter);
  Term.Text("c");
  Term.Text("l");
  App->Run();
  EXPECT_EQ(App->Count(cmCopyTimbre, copy), 1);
  EXPECT_FALSE(App->DeskTop->Contains(w));
}

TEST_F(BankWinViewTest, WithNoMatchHereTheOtherBanksMatchesAreListedToJumpTo) {
  TBankWindow* b = Open(WriteBank("B.IBK", {"", "", "", "", "", "", "", "", "", "", "", "", "Marimba"}), "B.IBK");
  TBankWindow* c = Open(WriteBank("C.IBK"), "C.IBK", 3, 2);
  TBankWindow* a = Open(WriteBank("A.IBK", {"Piano"}), "A.IBK", 4, 3);
  ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
  c->Bank().SetSlot(40, DefaultTimbre, "Marimba");
  c->Bank().SetSlot(41, DefaultTimbre, "MARIMBA2");
  bool said = false, listed = false;
  Term.Text("/marimba");
  Term.Then([&] { said = Shows("Find: marimba_  Enter: 3 in other banks") && a->List->Focused == 0; });
  Term.Key(kbEnter);
  Term.Then([&] {
    listed = Shows(" Found in Other Banks ") && Shows("\"marimba\" is in these banks:") &&
             Shows("C.IBK     40 Marimba") && Shows("C.IBK     41 MARIMBA2") && Shows("B.IBK     12 Marimba");
  });
  Term.Key(kbDown);
  Term.Key(kbEnter);   // C's 41, the list's second line (C is in front of B)
  // There, "/" offers the same text and finds its next.
  Term.Text("//");
  App->Run();
  EXPECT_TRUE(said);
  EXPECT_TRUE(listed);
  EXPECT_EQ(App->DeskTop->Current, c);
  EXPECT_EQ(c->List->Focused, 40);
  EXPECT_TRUE(c->FindLine()->IsOpen());
  EXPECT_EQ(c->FindLine()->Text(), "marimba");
  EXPECT_FALSE(a->FindLine()->IsOpen());
  EXPECT_EQ(a->List->Focused, 0);
}

}  // namespace

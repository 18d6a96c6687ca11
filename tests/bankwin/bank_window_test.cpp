// Bank windows on the headless program: layout, keys and mouse, editing, the broadcasts
// that find them, the save prompt, and banks that do not load.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include <filesystem>
#include <functional>

#include "bankwin/bankwin_fixture.h"
#include "tv/button.h"
#include "tv/scroll_bar.h"

namespace {

namespace fs = std::filesystem;

TEST_F(BankWinTest, WindowLayoutOnTheScreen) {
  TBankWindow* w = Open(WriteBank("SMALL.IBK", {"Piano", "BASS", "", "Strings1"}), "SMALL.IBK", 2, 1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetBounds(), TRect(2, 1, 48, 13));
  // The desktop starts below the top line, so the window's top edge is on row 2.
  const char* picture[] = {
      "╔═[■]════════════ SMALL.IBK ═════════════════╗",
      "║                                            ║",
      "║    0 Piano    │   8          ▲    Edit  ▄  ║",
      "║    1 BASS     │   9          ■   ▀▀▀▀▀▀▀▀  ║",
      "║    2          │  10          ▒    Copy  ▄  ║",
      "║    3 Strings1 │  11          ▒   ▀▀▀▀▀▀▀▀  ║",
      "║    4          │  12          ▒   WAV... ▄  ║",
      "║    5          │  13          ▒   ▀▀▀▀▀▀▀▀  ║",
      "║    6          │  14          ▒   Close  ▄  ║",
      "║    7          │  15          ▼   ▀▀▀▀▀▀▀▀  ║",
      "║                                            ║",
      "╚════════════════════════════════════════════╝",
  };
  for (int y = 0; y < TBankWindow::Height; ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(Cells(Painted(), {2, 2 + y}, TBankWindow::Width), picture[y]);
  }
  // The views, in the order of Tab, at their places.
  auto* scrollBar = dynamic_cast<TScrollBar*>(w->At(1));
  ASSERT_NE(scrollBar, nullptr);
  EXPECT_EQ(scrollBar->GetBounds(), TRect(31, 2, 32, 10));
  EXPECT_EQ(w->At(2), w->List);
  EXPECT_EQ(w->List->GetBounds(), TRect(2, 2, 31, 10));
  EXPECT_EQ(w->List->NumCols, 2);
  const struct {
    TRect Bounds;
    const char* Title;
    std::uint16_t Command;
    std::uint8_t Flags;
  } buttons[] = {{TRect(33, 2, 43, 4), "~E~dit", cmEditTimbre, bfDefault},
                 {TRect(33, 4, 43, 6), "~C~opy", cmCopyTimbre, bfNormal},
                 {TRect(33, 8, 43, 10), "C~l~ose", cmClose, bfNormal},
                 {TRect(33, 6, 43, 8), "~W~AV...", cmExportWav, bfNormal}};
  for (int i = 0; i < 4; ++i) {
    auto* b = dynamic_cast<TButton*>(w->At(3 + i));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetBounds(), buttons[i].Bounds);
    EXPECT_EQ(b->Title, buttons[i].Title);
    EXPECT_EQ(b->Command, buttons[i].Command);
    EXPECT_EQ(b->Flags, buttons[i].Flags);
  }
  EXPECT_FALSE(w->Modified());
}

TEST_F(BankWinTest, ListShowsSixteenLinesInTwoColumnsAndPagesOn) {
  TBankWindow* w = Open(WriteBank("A.IBK"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->List->Range, 128);
  EXPECT_EQ(w->List->ItemsShown(), 16);
  EXPECT_EQ(Cells(Painted(), {5, 4}, 12), "  0         ");
  EXPECT_EQ(Cells(Painted(), {5, 11}, 12), "  7         ");
  EXPECT_EQ(Cells(Painted(), {20, 4}, 12), "  8         ");
  EXPECT_EQ(Cells(Painted(), {20, 11}, 12), " 15         ");
  Term.Key(kbPgDn);
  Term.Key(kbCtrlPgDn);
  App->Run();
  EXPECT_EQ(w->List->Focused, 127);
  EXPECT_EQ(Cells(Painted(), {20, 11}, 12), "127         ");
  EXPECT_EQ(Cells(Painted(), {5, 4}, 12), "112         ");
}

TEST_F(BankWinTest, ListHasTheFocusOnOpenAndTabGoesRoundTheControls) {
  TBankWindow* w = Open(WriteBank("A.IBK"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Current, w->List);
  EXPECT_TRUE(w->List->GetState(sfFocused));
  std::vector<TView*> seen;
  for (int i = 0; i < 5; ++i) {
    Term.Key(kbTab);
    Term.Then([&] { seen.push_back(w->Current); });
  }
  App->Run();
  const std::vector<TView*> order{w->At(3), w->At(4), w->At(5), w->At(6), w->List};
  EXPECT_EQ(seen, order);
}

// Every way to ask for an edit reaches the editor with the focused timbre.
TEST_F(BankWinTest, EveryWayToEditReachesTheFocusedTimbre) {
  struct TCase {
    const char* Name;
    std::function<void(THeadlessTerminal&, TBankWindow*)> Do;
    int Expected;
  };
  const TCase cases[] = {
      {"Enter presses Edit", [](THeadlessTerminal& t, TBankWindow*) { t.Key(kbDown); t.Key(kbEnter); }, 1},
      {"Alt-E", [](THeadlessTerminal& t, TBankWindow*) { t.Key(kbRight); t.Key(kbAltE); }, 8},
      {"plain e in the list", [](THeadlessTerminal& t, TBankWindow*) { t.Key(kbDown); t.Key(kbDown); t.Text("e"); }, 2},
      {"plain E in the list", [](THeadlessTerminal& t, TBankWindow*) { t.Text("E"); }, 0},
      {"click on Edit",
       [](THeadlessTerminal& t, TBankWindow* w) {
         t.Key(kbCtrlPgDn);
         const TPoint p = At(w, 37, 2);
         t.Click(p.X, p.Y);
       },
       127},
      {"double-click on a line, another one focused before",
       [](THeadlessTerminal& t, TBankWindow* w) {
         t.Key(kbDown);
         const TPoint p = w->List->MakeGlobal(TPoint(17, 5));   // second column, line 5: timbre 13
         t.DoubleClick(p.X, p.Y);
       },
       13},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    TBankWindow* w = Open(WriteBank("A.IBK"));
    ASSERT_NE(w, nullptr);
    std::vector<int> edited;
    w->Editor = [&](int n, std::string&, TTimbre&) {
      edited.push_back(n);
      return cmCancel;
    };
    c.Do(Term, w);
    App->Run();
    EXPECT_EQ(edited, std::vector<int>{c.Expected});
    EXPECT_FALSE(w->Modified());
  }
}

TEST_F(BankWinTest, ASingleClickOnALineOnlyFocusesItAndEscDoesNothing) {
  TBankWindow* w = Open(WriteBank("A.IBK"));
  ASSERT_NE(w, nullptr);
  int edits = 0;
  w->Editor = [&](int, std::string&, TTimbre&) { ++edits; return cmOK; };
  const TPoint p = w->List->MakeGlobal(TPoint(3, 4));
  Term.Click(p.X, p.Y);
  Term.Key(kbEsc);
  App->Run();
  EXPECT_EQ(edits, 0);
  EXPECT_EQ(w->List->Focused, 4);
  EXPECT_TRUE(App->DeskTop->Contains(w));
  EXPECT_EQ(App->Count(cmBankClosing, w), 0);
}

TEST_F(BankWinTest, AnAcceptedEditWritesTheBankAndTheLineAndACancelledOneChangesNothing) {
  TBankWindow* w = Open(WriteBank("A.IBK", {"Old"}));
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(Rig.Unit.InitFmCard(0x220));
  TTimbre edited{};
  edited.Bytes.fill(0x5A);
  std::string seenName;
  std::uint16_t answer = cmCancel;
  w->Editor = [&](int, std::string& name, TTimbre& timbre) {
    seenName = name;
    EXPECT_EQ(timbre, w->Bank().Image().Timbres[0]);   // a copy of the timbre being edited
    name = "LONGNAME99";
    timbre = edited;
    Rig.Unit.PlayNote(60, 100);   // the editor sounds the timbre
    return answer;
  };
  const TBankImage before = w->Bank().Image();

  Term.Key(kbEnter);
  Term.Then([&] {
    EXPECT_EQ(seenName, "Old");
    EXPECT_EQ(w->Bank().Image(), before);
    EXPECT_FALSE(w->Modified());
    EXPECT_EQ(Rig.Card.Register(0xB0) & 0x20, 0);   // silenced after a cancelled edit too
    answer = cmOK;
  });
  Term.Key(kbEnter);
  App->Run();
  EXPECT_EQ(w->Bank().Image().Timbres[0], edited);
  EXPECT_EQ(w->Bank().Image().Name(0), "LONGNAME");   // names hold 8 characters
  EXPECT_EQ(w->List->GetText(0, 12), "  0 LONGNAME");
  EXPECT_EQ(Cells(Painted(), {5, 4}, 12), "  0 LONGNAME");
  EXPECT_TRUE(w->Modified());
  EXPECT_EQ(Rig.Card.Register(0xB0) & 0x20, 0);
}

TEST_F(BankWinTest, AcceptingWithoutChangesStillMarksTheWindowModified) {
  TBankWindow* w = Open(std::nullopt, "NONAME.IBK");
  ASSERT_NE(w, nullptr);
  w->Editor = [](int, std::string&, TTimbre&) { return cmOK; };
  Term.Key(kbEnter);
  App->Run();
  EXPECT_TRUE(w->Modified());
  EXPECT_EQ(w->Bank().Image(), TBankImage::New());
}

TEST_F(BankWinTest, ActiveBankIsAnsweredByTheFrontMostBankWindow) {
  TBankWindow* a = Open(WriteBank("A.IBK"), "A.IBK", 2, 1);
  TBankWindow* b = Open(WriteBank("B.IBK"), "B.IBK", 3, 2);
  TBankWindow* c = Open(std::nullopt, "NONAME.IBK", 4, 3);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(Message(App->DeskTop, evBroadcast, cmActiveBank, nullptr), c);
  a->Select();
  EXPECT_EQ(Message(App->DeskTop, evBroadcast, cmActiveBank, nullptr), a);
  // Another kind of window in front does not answer.
  App->DeskTop->Insert(std::make_unique<TWindow>(TRect(0, 0, 20, 5), "Other", 1));
  EXPECT_EQ(Message(App->DeskTop, evBroadcast, cmActiveBank, nullptr), a);
  // A window closed during the current event is gone for the broadcasts at once.
  TProgram::TDispatchScope event(App.get());
  Message(a, evCommand, cmClose, nullptr);
  EXPECT_EQ(Message(App->DeskTop, evBroadcast, cmActiveBank, nullptr), c);
  const std::string name = a->Bank().FileName();
  EXPECT_EQ(Message(App->DeskTop, evBroadcast, cmFindBank, const_cast<std::string*>(&name)), nullptr);
}

TEST_F(BankWinTest, FindBankFindsTheSameFileByAnyPathAndBringsItsWindowForward) {
  const std::string path = WriteBank("A.IBK");
  fs::create_directories(Dir / "sub");
  const std::string other = WriteBank("sub/A.IBK");
  fs::create_symlink(Dir / "A.IBK", Dir / "link.ibk");
  fs::create_hard_link(Dir / "A.IBK", Dir / "hard.ibk");
  TBankWindow* a = Open(path, "A.IBK", 2, 1);
  TBankWindow* b = Open(other, "A.IBK<01>", 3, 2);
  TBankWindow* fresh = Open(std::nullopt, "NONAME.IBK", 4, 3);
  ASSERT_TRUE(a && b && fresh);

  const std::string relative = fs::relative(Dir / "A.IBK", fs::current_path()).string();
  const struct {
    std::string Name;
    TBankWindow* Found;
  } cases[] = {
      {path, a},
      {(Dir / "." / "A.IBK").string(), a},
      {(Dir / "sub" / ".." / "A.IBK").string(), a},
      {relative, a},
      {(Dir / "link.ibk").string(), a},
      {(Dir / "hard.ibk").string(), a},
      {other, b},
      {(Dir / "a.ibk").string(), nullptr},   // another name is another file
      {(Dir / "B.IBK").string(), nullptr},
      {"", nullptr},                         // the new bank has no file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fresh->Select();
    TView* found = Message(App.get(), evBroadcast, cmFindBank, const_cast<std::string*>(&c.Name));
    EXPECT_EQ(found, c.Found);
    EXPECT_EQ(App->DeskTop->Current, c.Found ? c.Found : fresh);
    EXPECT_EQ(App->DeskTop->First(), c.Found ? c.Found : fresh);
  }
}

TEST_F(BankWinTest, CopyAndCloseButtonsSendThemselves) {
  TBankWindow* w = Open(std::nullopt, "NONAME.IBK");
  ASSERT_NE(w, nullptr);
  TView* copy = w->At(4);
  Term.Key(kbAltC);
  const TPoint close = At(w, 37, 8);
  Term.Click(close.X, close.Y);
  App->Run();
  EXPECT_EQ(App->Count(cmCopyTimbre, copy), 1);
  // Not modified: the close goes ahead without a question although the button is the InfoPtr.
  EXPECT_FALSE(App->DeskTop->Contains(w));
  EXPECT_EQ(App->Count(cmBankClosing, w), 1);
  EXPECT_EQ(App->ClosingWasWhole, std::vector<bool>{true});
}

// The save prompt, for each answer.
TEST_F(BankWinTest, SavePromptTextsAndAnswers) {
  struct TCase {
    const char* Name;
    bool NewBank;
    std::function<void(THeadlessTerminal&)> Answer;
    bool SaveHandled;
    bool Saves;
    bool StaysOpen;
  };
  const TCase cases[] = {
      {"Yes, saved", false, [](THeadlessTerminal& t) { t.Text("y"); }, true, true, false},
      {"Yes on a new bank, Save As cancelled", true, [](THeadlessTerminal& t) { t.Key(kbEnter); }, false, true, true},
      {"Yes, Save As cancelled", false, [](THeadlessTerminal& t) { t.Key(kbAltY); }, false, true, true},
      {"No drops the changes", false, [](THeadlessTerminal& t) { t.Text("n"); }, true, false, false},
      {"Cancel", true, [](THeadlessTerminal& t) { t.Text("c"); }, true, false, true},
      {"Esc", false, [](THeadlessTerminal& t) { t.Key(kbEsc); }, true, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    const std::string path = WriteBank("A.IBK");
    TBankWindow* w = Open(c.NewBank ? std::nullopt : std::optional<std::string>(path));
    ASSERT_NE(w, nullptr);
    w->Bank().SetModified(true);
    App->AnswerSave = c.SaveHandled;
    App->OnSave = [](TBankWindow* saved) { saved->Bank().SetModified(false); };
    TBoxSeen box;
    Term.Key(kbAltL);
    SeeBox(box);
    c.Answer(Term);
    App->Run();
    EXPECT_TRUE(box.Shown);
    EXPECT_EQ(box.Title, "Warning");
    EXPECT_EQ(box.Text, c.NewBank ? "New File is Modified.  Save it?"
                                  : "File has Changed: " + path + ".  Save it?");
    EXPECT_EQ(App->Count(cmSaveBank, w), c.Saves ? 1 : 0);
    EXPECT_EQ(App->DeskTop->Contains(w), c.StaysOpen);
    EXPECT_EQ(App->Count(cmBankClosing, w), c.StaysOpen ? 0 : 1);
    if (c.StaysOpen) {
      EXPECT_TRUE(w->Modified());
    }
  }
}

TEST_F(BankWinTest, ClosingAsTheDesktopIsClearedAsksToo) {
  TBankWindow* w = Open(WriteBank("A.IBK"));
  ASSERT_NE(w, nullptr);
  w->Bank().SetModified(true);
  TBoxSeen box;
  SeeBox(box);
  Term.Text("n");
  Message(w, evCommand, cmClose, nullptr);
  EXPECT_TRUE(box.Shown);
  EXPECT_FALSE(App->DeskTop->Contains(w));
  EXPECT_EQ(App->Count(cmBankClosing, w), 1);
}

TEST_F(BankWinTest, RealBanksShowTheirFirstNames) {
  for (const char* file : {"freedoom-melodic.ibk", "freedoom-drums.ibk"}) {
    SCOPED_TRACE(file);
    const std::string path = std::string(TIMBRIX_BANKS_DIR) + "/" + file;
    TBankWindow* w = Open(path, file);
    ASSERT_NE(w, nullptr);
    const std::string first = w->Bank().Image().Name(0);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(Cells(Painted(), {5, 4}, 12).substr(0, 4 + first.size()), "  0 " + first);
    EXPECT_EQ(Cells(Painted(), {2, 2}, 46).find(file) != std::string::npos, true);
    App->DeskTop->Destroy(w);
  }
}

TEST_F(BankWinTest, NameBytesAreShownAsGlyphs) {
  TBankImage image = TBankImage::New();
  std::memcpy(image.Names[0].data(), "\x1b[2J\x07\xff\x01\x02\x03", 9);   // no zero at all
  TBankWindow* w = Open(WriteImage("ODD.IBK", image));
  ASSERT_NE(w, nullptr);
  App->Repaint();
  const std::uint8_t expected[] = {0x1B, '[', '2', 'J', 0x07, 0xFF, 0x01, 0x02};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Term.Screen().At(9 + i, 4).Glyph, expected[i]) << i;
  EXPECT_EQ(Cells(Painted(), {9, 4}, 9), "←[2J•\u00a0☺☻ ");
}

}  // namespace

// tests/tv/window_test.cpp: windows by mouse and keys, closing, buttons and labels.
#include <gtest/gtest.h>

#include "tv/button.h"
#include "tv/dialog.h"
#include "tv/label.h"
#include "tv/tv_fixture.h"
#include "tv/window.h"

namespace {

// Desktop row 0 is screen row 1.
TWindow* AddWindow(TProgram& app, TRect r, const char* title, int number) {
  // The desktop owns the window. The returned pointer is good only until the window is closed.
  return app.DeskTop->Insert(std::make_unique<TWindow>(r, title, number));
}

TEST_F(TvTest, DraggingTheTitleMovesTheWindowAndTheCornerResizesIt) {
  auto* w = AddWindow(*App, TRect(10, 5, 40, 15), "W", 1);
  // A move of (+5, +3) shifts all four edges: 10, 5, 40, 15 become 15, 8, 45, 18.
  Term.Drag(20, 6, 25, 9);   // title line at screen row 6
  Term.Then([&] { EXPECT_EQ(w->GetBounds(), TRect(15, 8, 45, 18)); });
  // The right and bottom bounds are exclusive, so the corner cell is desktop (44, 17). Only those
  // two edges follow the mouse, by (+6, +2).
  Term.Drag(44, 18, 50, 20);   // bottom right corner at screen (44, 18)
  Term.Then([&] { EXPECT_EQ(w->GetBounds(), TRect(15, 8, 51, 20)); });
  // The title is now on desktop row 8, so 9 rows up would put it at -1. It stops at 0 and the
  // window keeps its height of 12.
  Term.Drag(30, 9, 30, 0);     // the title cannot go above the desktop
  App->Run();
  EXPECT_EQ(w->GetBounds(), TRect(15, 0, 51, 12));
  EXPECT_FALSE(w->GetState(sfDragging));
}

TEST_F(TvTest, ResizeCommandMovesWithArrowsGrowsWithShiftAndEscReverts) {
  auto* w = AddWindow(*App, TRect(10, 5, 40, 15), "W", 1);
  // The command starts a resize by keys, which then takes the arrows until Enter or Esc.
  App->PutEvent(MakeMessageEvent(evCommand, cmResize));
  Term.Key(kbRight);
  Term.Key(kbDown);
  Term.Key(kbRight, kbLeftShift);
  Term.Key(kbUp, kbLeftShift);
  // Right and Down move the window to (11, 6, 41, 16). With Shift only the far edges move: Right
  // makes 41 into 42, and Up makes 16 into 15.
  Term.Then([&] { EXPECT_EQ(w->GetBounds(), TRect(11, 6, 42, 15)); });
  Term.Key(kbEnter);
  Term.Then([&] {
    EXPECT_EQ(w->GetBounds(), TRect(11, 6, 42, 15));
    // Posted from inside the check, so the second resize starts only after Enter has ended the
    // first.
    App->PutEvent(MakeMessageEvent(evCommand, cmResize));
  });
  Term.Key(kbLeft);
  Term.Key(kbLeft, kbLeftShift);
  // Esc goes back to the bounds this second resize started with, not to those the window was
  // created with.
  Term.Key(kbEsc);
  App->Run();
  EXPECT_EQ(w->GetBounds(), TRect(11, 6, 42, 15));
}

TEST_F(TvTest, ZoomFillsTheDesktopAndZoomAgainRestores) {
  auto* w = AddWindow(*App, TRect(10, 5, 40, 15), "W", 1);
  App->PutEvent(MakeMessageEvent(evCommand, cmZoom));
  Term.Then([&] {
    EXPECT_EQ(w->GetBounds(), TRect(0, 0, 80, 23));
    EXPECT_EQ(Cells(Painted(), {75, 1}, 5), "[↕]═╗");
  });
  Term.DoubleClick(40, 1);   // on the title line
  App->Run();
  EXPECT_EQ(w->GetBounds(), TRect(10, 5, 40, 15));
}

// A window that asks for a mark beside its title and shows fewer icons than its flags.
class TMarkedWindow : public TWindow {
 public:
  using TWindow::TWindow;
  char TitleMark() const override { return Mark; }
  std::uint8_t FrameFlags() const override { return Icons; }
  char Mark = 0;
  std::uint8_t Icons = wfMove | wfGrow | wfClose | wfZoom;
};

TEST_F(TvTest, TheFrameShowsTheMarkBesideTheTitleAndOnlyTheIconsTheWindowAsksFor) {
  auto* w = App->DeskTop->Insert(std::make_unique<TMarkedWindow>(TRect(10, 5, 40, 15), "Title", 3));
  EXPECT_EQ(Cells(Painted(), {10, 6}, 30), "╔═[■]══════ Title ═════3═[↑]═╗");
  w->Mark = '*';
  EXPECT_EQ(Cells(Painted(), {10, 6}, 30), "╔═[■]═════ * Title ════3═[↑]═╗");
  EXPECT_EQ(w->Title, "Title");
  EXPECT_EQ(Cells(Painted(), {38, 15}, 2), "─┘");
  // Without the zoom icon and the corner: the number moves right, the corner is the frame's.
  w->Icons = wfMove | wfClose;
  EXPECT_EQ(Cells(Painted(), {10, 6}, 30), "╔═[■]═════ * Title ════════3═╗");
  EXPECT_EQ(Cells(Painted(), {38, 15}, 2), "═╝");
  Term.Click(36, 6);   // where the zoom icon would be: nothing
  Term.Drag(39, 15, 45, 18);   // nor does the corner resize
  Term.Then([&] { EXPECT_EQ(w->GetBounds(), TRect(10, 5, 40, 15)); });
  Term.Key(kbF5);   // the key still zooms: the flags have it
  App->Run();
  EXPECT_EQ(w->GetBounds(), TRect(0, 0, 80, 23));
}

TEST_F(TvTest, TheFreeWindowNumberIsTheLowestThatNoVisibleWindowShows) {
  EXPECT_EQ(App->DeskTop->FreeWindowNumber(), 1);
  TWindow* windows[9];
  for (int n = 1; n <= 9; ++n) windows[n - 1] = AddWindow(*App, TRect(n, n, n + 20, n + 6), "W", n);
  EXPECT_EQ(App->DeskTop->FreeWindowNumber(), wnNoNumber);
  windows[3]->Hide();   // closing: its number is free at once
  EXPECT_EQ(App->DeskTop->FreeWindowNumber(), 4);
  App->DeskTop->Destroy(windows[1]);
  EXPECT_EQ(App->DeskTop->FreeWindowNumber(), 2);
}

// A window that counts its destruction and what its destructor could still reach.
class TClosable : public TWindow {
 public:
  TClosable(TRect r, int* destroyed, bool* sawTop) : TWindow(r, "C", 0), Destroyed(destroyed), SawTop(sawTop) {}
  ~TClosable() override {
    ++*Destroyed;
    *SawTop = dynamic_cast<TProgram*>(TopView()) != nullptr;
  }
  bool Valid(std::uint16_t command) override { return command != cmClose || AllowClose; }
  bool AllowClose = true;
  int* Destroyed;
  bool* SawTop;
};

TEST_F(TvTest, CloseGoesThroughValidAndTheWindowIsDestroyedAfterTheDispatch) {
  int destroyed = 0;
  bool sawTop = false;
  auto* w = App->DeskTop->Insert(std::make_unique<TClosable>(TRect(10, 5, 40, 15), &destroyed, &sawTop));
  w->AllowClose = false;
  // Without an info pointer the command is meant for the current window. Valid refuses it this
  // time, so the window must still be there in the first check.
  App->PutEvent(MakeMessageEvent(evCommand, cmClose));
  Term.Then([&] { EXPECT_TRUE(App->DeskTop->Contains(w)); w->AllowClose = true; });
  // The info pointer names the program, so the window has to leave this command alone although it
  // would now agree to close.
  Term.Then([&] { App->PutEvent(MakeMessageEvent(evCommand, cmClose, App.get())); });   // not for it
  // A key between two checks takes the program round its loop once more, so the command just
  // posted is handled before the next check.
  Term.Key(kbF9);
  Term.Then([&] {
    EXPECT_TRUE(App->DeskTop->Contains(w));
    App->PutEvent(MakeMessageEvent(evCommand, cmClose, w));
  });
  Term.Key(kbF9);
  App->Run();
  EXPECT_EQ(destroyed, 1);
  EXPECT_TRUE(sawTop);
  EXPECT_EQ(App->DeskTop->Current, nullptr);
  EXPECT_FALSE(App->CommandEnabled(cmClose));   // no window left to close
}

TEST_F(TvTest, CloseIconClosesOnlyWhenReleasedOverIt) {
  int destroyed = 0;
  bool sawTop = false;
  App->DeskTop->Insert(std::make_unique<TClosable>(TRect(10, 5, 40, 15), &destroyed, &sawTop));
  // The close icon is in the window's column 3, screen column 10 + 3 = 13, and the top line is
  // screen row 6. The press starts on the icon but ends 7 columns away, so the window must
  // survive.
  Term.MouseDown(13, 6);
  Term.MouseMove(20, 6);
  Term.MouseUp(20, 6);
  Term.Then([&] { EXPECT_EQ(destroyed, 0); });
  Term.Click(13, 6);
  App->Run();
  EXPECT_EQ(destroyed, 1);
}

TEST_F(TvTest, MessageCloseFromOutsideDestroysOnceTheMessageReturns) {
  int destroyed = 0;
  bool sawTop = false;
  auto* w = App->DeskTop->Insert(std::make_unique<TClosable>(TRect(10, 5, 40, 15), &destroyed, &sawTop));
  // No event loop is running here, so the window is destroyed by the time Message returns. The
  // result may be compared as an address, but w must not be followed any more.
  EXPECT_EQ(Message(w, evCommand, cmClose, nullptr), w);
  EXPECT_EQ(destroyed, 1);
  EXPECT_TRUE(sawTop);
  EXPECT_EQ(App->DeskTop->SubviewCount(), 1);   // the background
}

TEST_F(TvTest, NextWindowVisitsEveryWindowAndAltNumberPicksOne) {
  auto* a = AddWindow(*App, TRect(0, 0, 20, 8), "A", 1);
  auto* b = AddWindow(*App, TRect(2, 2, 22, 10), "B", 2);
  auto* c = AddWindow(*App, TRect(4, 4, 24, 12), "C", 3);
  std::vector<TView*> seen;
  auto record = [&](bool next) {
    seen.push_back(App->DeskTop->Current);
    if (next) App->PutEvent(MakeMessageEvent(evCommand, cmNext));
  };
  // cmNext brings the back-most window to the front. From front to back the order runs C B A, then
  // A C B, B A C and C B A, so three steps show each window once.
  App->PutEvent(MakeMessageEvent(evCommand, cmNext));
  Term.Then([&] { record(true); });
  Term.Key(kbF9);
  Term.Then([&] { record(true); });
  Term.Key(kbF9);
  Term.Then([&] { record(false); });
  // Picking B gives B C A, and cmPrev then sends B behind the others: C A B.
  Term.Key(GetAltCode('2'));
  Term.Then([&] { record(false); App->PutEvent(MakeMessageEvent(evCommand, cmPrev)); });
  Term.Key(kbF9);
  App->Run();
  EXPECT_EQ(seen, (std::vector<TView*>{a, b, c, b}));
  // At counts from the back, and index 0 is the background, so the back-most window is at 1.
  EXPECT_EQ(App->DeskTop->At(1), b);   // cmPrev sent it to the back, behind the others
  EXPECT_EQ(App->DeskTop->Current, App->DeskTop->First());
  EXPECT_EQ(App->DeskTop->Current, c);
}

TEST_F(TvTest, KeysCycleZoomAndCloseAmongBankSizedWindows) {
  // Three windows of a bank window's size, cascaded; C in front.
  auto* a = AddWindow(*App, TRect(2, 1, 47, 13), "A", 1);
  auto* b = AddWindow(*App, TRect(4, 3, 49, 15), "B", 2);
  auto* c = AddWindow(*App, TRect(6, 5, 51, 17), "C", 3);
  // Looks up the current window when a check runs; a value taken here would be C throughout.
  auto front = [&] { return App->DeskTop->Current; };
  Term.Key(kbF6);   // the back window comes forward
  Term.Then([&] { EXPECT_EQ(front(), a); });
  // The order was A C B after F6. Sending A to the back restores C B A.
  Term.Key(kbShiftF6);   // and goes back
  Term.Then([&] { EXPECT_EQ(front(), c); });
  Term.Key(GetAltCode('2'));
  Term.Then([&] { EXPECT_EQ(front(), b); });
  Term.Key(kbF5);
  Term.Then([&] { EXPECT_EQ(b->GetBounds(), TRect(0, 0, 80, 23)); });
  Term.Key(kbF5);
  Term.Then([&] { EXPECT_EQ(b->GetBounds(), TRect(4, 3, 49, 15)); });
  // Before the close the order is B C A, so C is next in line and takes the focus.
  Term.Key(kbAltF3);
  Term.Then([&] {
    EXPECT_FALSE(App->DeskTop->Contains(b));
    EXPECT_EQ(front(), c);
  });
  Term.Key(GetAltCode('2'));   // no window 2 any more: nothing happens
  Term.Then([&] { EXPECT_EQ(front(), c); });
  App->Run();
  EXPECT_TRUE(Term.ScriptDone());
}

TEST_F(TvTest, APressOnAnInactiveWindowSelectsItAndActsInOneGo) {
  std::vector<std::uint16_t> log;
  auto* a = AddWindow(*App, TRect(0, 0, 40, 12), "A", 1);   // title on screen row 1
  a->Insert(std::make_unique<TButton>(TRect(2, 8, 14, 10), "~P~ush", 200, bfNormal));
  struct TLog : TView {
    std::vector<std::uint16_t>* Log;
    // Post-process, so it gets the button's command after the focused view. It sits in A, and
    // hears the command only if A is the window that commands go to.
    explicit TLog(std::vector<std::uint16_t>* log) : TView(TRect(0, 0, 1, 1)), Log(log) { Options |= ofPostProcess; }
    void HandleEvent(TEvent& e) override {
      if (e.What == evCommand && e.Command == 200) {
        Log->push_back(e.Command);
        ClearEvent(e);
      }
    }
  };
  a->Insert(std::make_unique<TLog>(&log));
  auto* b = AddWindow(*App, TRect(30, 5, 70, 17), "B", 2);
  ASSERT_EQ(App->DeskTop->Current, b);

  // An inactive window has no icons, so the press must not count as one on the close icon.
  Term.Click(3, 1);   // where A's close icon shows once it is active: selects only
  Term.Then([&] {
    EXPECT_EQ(App->DeskTop->Current, a);
    EXPECT_TRUE(App->DeskTop->Contains(a));
    // Puts B in front again, so the next press meets an inactive A once more.
    b->Select();
  });
  Term.Drag(20, 1, 25, 4);   // the title of the inactive A: selected and dragged at once
  Term.Then([&] {
    EXPECT_EQ(App->DeskTop->Current, a);
    EXPECT_EQ(a->GetBounds(), TRect(5, 3, 45, 15));
    b->Select();
  });
  Term.Click(10, 12);   // A's button, now at screen (7..18, 12..13): selects A and pushes
  App->Run();
  EXPECT_EQ(App->DeskTop->Current, a);
  EXPECT_EQ(log, std::vector<std::uint16_t>{200});
}

TEST_F(TvTest, AWindowCannotBeLostOffTheDesktopByMouseOrKeys) {
  // Whatever is done to it, its title row stays on the desktop with the title's middle and
  // the close box showing; a drag used to leave only its top left corner on the screen.
  auto* w = AddWindow(*App, TRect(10, 5, 40, 15), "W", 1);
  auto reachable = [&] {
    const TRect r = w->GetBounds();
    EXPECT_GE(r.A.Y, 0);
    EXPECT_LE(r.A.Y, 22);
    EXPECT_GE(r.A.X + 2, 0);    // the close box
    EXPECT_LE(r.A.X + 4, 79);
    EXPECT_GE(r.A.X + 15, 0);   // the middle of the title
    EXPECT_LE(r.A.X + 15, 79);
  };
  Term.Drag(25, 6, 79, 23);   // by the title's middle, to the bottom right corner
  Term.Then(reachable);
  Term.Then([&] {
    EXPECT_EQ(w->GetBounds().A, TPoint(64, 22));
    EXPECT_EQ(Cells(Painted(), {64, 23}, 16), "╔═[■]════════ W ");   // the title at the right edge
    App->PutEvent(MakeMessageEvent(evCommand, cmResize));
  });
  for (int i = 0; i < 40; ++i) Term.Key(kbCtrlRight);
  for (int i = 0; i < 40; ++i) Term.Key(kbDown);
  Term.Key(kbEnter);
  Term.Then(reachable);
  Term.Then([&] { EXPECT_EQ(w->GetBounds().A, TPoint(64, 22)); });
  Term.Drag(79, 23, 0, 23);
  Term.Then(reachable);
  Term.Then([&] {
    EXPECT_EQ(w->GetBounds().A, TPoint(-2, 22));
    App->PutEvent(MakeMessageEvent(evCommand, cmResize));
  });
  for (int i = 0; i < 40; ++i) Term.Key(kbCtrlLeft);
  for (int i = 0; i < 40; ++i) Term.Key(kbUp);
  Term.Key(kbEnter);
  Term.Then([&] { EXPECT_EQ(Cells(Painted(), {0, 1}, 4), "[■]═"); });
  Term.Click(1, 1);   // the close box, in the screen's first columns
  App->Run();
  EXPECT_FALSE(App->DeskTop->Contains(w));
}

// --- Buttons -----------------------------------------------------------------------------

class TCommandLog : public TView {
 public:
  explicit TCommandLog(std::vector<std::uint16_t>* log) : TView(TRect(0, 0, 1, 1)), Log(log) {
    Options |= ofPostProcess;
    EventMask |= evBroadcast;
  }
  void HandleEvent(TEvent& e) override {
    // Lower commands pass through untouched, so the window and the program can still act on them.
    if (e.What == evCommand && e.Command >= 200) {
      Log->push_back(e.Command);
      ClearEvent(e);
    }
    // An event cleared above no longer counts as a broadcast, so nothing is logged twice.
    if (e.What == evBroadcast && e.Command == cmRecordHistory) Log->push_back(cmRecordHistory);
  }
  std::vector<std::uint16_t>* Log;
};

struct TButtonFixture : TvTest {
  void SetUp() override {
    TvTest::SetUp();
    W = AddWindow(*App, TRect(0, 0, 40, 10), "Buttons", 1);   // screen (0,1)
    W->Insert(std::make_unique<TCommandLog>(&Log));
    Edit = W->Insert(std::make_unique<TButton>(TRect(2, 2, 12, 4), "~E~dit", 200, bfDefault));
    Copy = W->Insert(std::make_unique<TButton>(TRect(2, 4, 12, 6), "~C~opy", 201, bfNormal));
    Other = W->Insert(std::make_unique<TProbe>(TRect(20, 2, 30, 3), "other", nullptr));
    // Takes the focus off the buttons: Edit is then the default without being focused, which the
    // tests below start from.
    Other->Select();
  }
  TWindow* W = nullptr;
  TButton* Edit = nullptr;
  TButton* Copy = nullptr;
  TView* Other = nullptr;
  std::vector<std::uint16_t> Log;
};

TEST_F(TButtonFixture, HotKeysPressWithAltAlwaysAndPlainLettersInPostProcess) {
  Term.Key(kbAltC);
  // The focused probe leaves the letter alone, so it reaches the buttons in the post-process
  // phase. The x that follows is no button's hot key and adds nothing to the log.
  Term.Text("e");
  Term.Text("x");
  App->Run();
  // Each press first broadcasts cmRecordHistory and then sends its command, so the entries come in
  // pairs.
  EXPECT_EQ(Log, (std::vector<std::uint16_t>{cmRecordHistory, 201, cmRecordHistory, 200}));
  EXPECT_EQ(W->Current, Other);   // hot keys do not move the focus
}

TEST_F(TButtonFixture, ClickReleasedOverTheButtonPressesElsewhereNot) {
  Term.MouseDown(6, 5);   // Copy's face: row 4 of the window, screen row 5
  Term.Then([&] {
    EXPECT_EQ(Cells(Painted(), {0, 5}, 13), "║     Copy   ");   // pressed: the face moved right, no shadow
    EXPECT_EQ(Cells(Painted(), {0, 6}, 13), "║            ");
  });
  Term.MouseMove(30, 8);
  Term.Then([&] {
    EXPECT_EQ(Cells(Painted(), {0, 5}, 13), "║    Copy  ▄ ");
    EXPECT_EQ(Cells(Painted(), {0, 6}, 13), "║   ▀▀▀▀▀▀▀▀ ");
  });
  Term.MouseUp(30, 8);    // released outside
  Term.Then([&] { EXPECT_TRUE(Log.empty()); EXPECT_EQ(W->Current, Copy); });
  Term.Wait(1000);
  Term.MouseDown(6, 5);
  Term.MouseMove(30, 8);
  Term.MouseMove(7, 5);
  Term.MouseUp(7, 5);     // back over it
  App->Run();
  EXPECT_EQ(Log, (std::vector<std::uint16_t>{cmRecordHistory, 201}));
}

TEST_F(TButtonFixture, FocusedButtonTakesTheDefaultAndGivesItBack) {
  EXPECT_TRUE(Edit->AmDefault);
  Copy->Select();
  EXPECT_TRUE(Copy->AmDefault);
  EXPECT_FALSE(Edit->AmDefault);
  // The broadcast presses whichever button is the default at that moment, and that button answers
  // it.
  EXPECT_EQ(Message(W, evBroadcast, cmDefault, nullptr), Copy);
  Other->Select();
  EXPECT_FALSE(Copy->AmDefault);
  EXPECT_TRUE(Edit->AmDefault);
  EXPECT_EQ(Message(W, evBroadcast, cmDefault, nullptr), Edit);
  App->Run();
  // Here both history entries come first: the broadcast goes out at once, while the commands wait
  // in the queue until Run takes them.
  EXPECT_EQ(Log, (std::vector<std::uint16_t>{cmRecordHistory, cmRecordHistory, 201, 200}));
}

TEST_F(TButtonFixture, BroadcastButtonTellsItsOwnerAndAButtonIsInfoOfItsCommand) {
  struct TInfoLog : TView {
    std::vector<std::pair<std::uint16_t, void*>> Seen;
    // The mask is assigned, so nothing but broadcasts and commands gets here. The handler clears
    // neither, and other views still see them.
    TInfoLog() : TView(TRect(0, 0, 1, 1)) { EventMask = evBroadcast | evCommand; Options |= ofPostProcess; }
    void HandleEvent(TEvent& e) override {
      if (e.Command == 210 || e.Command == 201) Seen.emplace_back(e.What, e.InfoPtr);
    }
  };
  auto* info = W->Insert(std::make_unique<TInfoLog>());
  auto* b = W->Insert(std::make_unique<TButton>(TRect(14, 2, 18, 4), "~B~", 210, bfBroadcast));
  // A broadcast button tells its owner directly within Press, so this entry is there before Run.
  // Copy's command is queued and arrives only with Run.
  b->Press();
  Copy->Press();
  App->Run();
  EXPECT_EQ(info->Seen, (std::vector<std::pair<std::uint16_t, void*>>{{evBroadcast, b}, {evCommand, Copy}}));
}

// --- Labels ------------------------------------------------------------------------------

TEST_F(TvTest, LabelFocusesItsLinkAndLightsWhileTheLinkHasTheFocus) {
  auto* d = App->DeskTop->Insert(std::make_unique<TDialog>(TRect(0, 0, 40, 10), "L"));   // screen (0,1)
  auto* a = d->Insert(std::make_unique<TProbe>(TRect(2, 3, 10, 4), "a", nullptr));
  // The label keeps a pointer to its link, so the linked view is inserted first.
  auto* la = d->Insert(std::make_unique<TLabel>(TRect(1, 2, 10, 3), "~N~ame", a));
  auto* b = d->Insert(std::make_unique<TProbe>(TRect(2, 6, 10, 7), "b", nullptr));
  auto* lb = d->Insert(std::make_unique<TLabel>(TRect(1, 5, 10, 6), "Size", b));
  // Inserting b gave it the focus. The labels are not selectable, so adding one after it changes
  // nothing.
  EXPECT_EQ(d->Current, b);
  // The label's row 5 is screen row 6. Its text starts one cell in, at column 2, so this cell is
  // the S.
  EXPECT_EQ(AttrAt(2, 6), 0x7F);   // lit
  EXPECT_EQ(AttrAt(2, 3), 0x7E);   // not lit: only its hot letter stands out
  EXPECT_EQ(AttrAt(3, 3), 0x70);
  EXPECT_TRUE(lb->Light);
  EXPECT_FALSE(la->Light);
  Term.Key(kbAltN);
  Term.Then([&] {
    EXPECT_EQ(d->Current, a);
    EXPECT_TRUE(la->Light);
    EXPECT_FALSE(lb->Light);
    EXPECT_EQ(AttrAt(3, 3), 0x7F);
    // "Size" has no hot letter, so unlit even its first cell has the plain colour.
    EXPECT_EQ(AttrAt(2, 6), 0x70);
  });
  Term.Click(3, 6);   // the label "Size"
  App->Run();
  EXPECT_EQ(d->Current, b);
  EXPECT_TRUE(lb->Light);
}

}  // namespace

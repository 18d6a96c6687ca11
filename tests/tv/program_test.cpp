// tests/tv/program_test.cpp: the queue, timers, modal loops, mouse timing, screen size and
// the command set.
#include <gtest/gtest.h>

#include <csignal>

#include "tv/button.h"
#include "tv/dialog.h"
#include "tv/tv_fixture.h"
#include "tv/window.h"

namespace {

// Records the commands that reach it; on `trigger` it queues two more and sends a third.
class TQueueProbe : public TView {
 public:
  // Post-processing lets the probe receive commands even when it is not the focused view.
  TQueueProbe(std::vector<std::uint16_t>* log) : TView(TRect(0, 0, 1, 1)), Log(log) {
    Options |= ofPostProcess;
  }
  // Logs each command on arrival. For 200 it also queues two more and then logs 999: since
  // PutEvent only queues, 999 comes before 201 and 202. A PutEvent that delivered at once would
  // log them first.
  void HandleEvent(TEvent& e) override {
    if (e.What != evCommand) return;
    Log->push_back(e.Command);
    if (e.Command == 200) {
      PutEvent(MakeMessageEvent(evCommand, 201));
      PutEvent(MakeMessageEvent(evCommand, 202));
      Log->push_back(999);   // still inside the handling of 200
    }
    ClearEvent(e);
  }
  // Not owned: it points at the test's own vector, which is read once Run has returned.
  std::vector<std::uint16_t>* Log;
};

TEST_F(TvTest, QueuedEventsActAfterTheCurrentOneInOrderBeforeNewInput) {
  std::vector<std::uint16_t> log;
  App->DeskTop->Insert(std::make_unique<TQueueProbe>(&log));
  App->PutEvent(MakeMessageEvent(evCommand, 200));
  Term.Key(kbF9);   // arrives after the queued commands, whatever they queue
  // The callback stands behind F9 in the script, so 300 marks the moment when new input has been
  // read. It must come after 202, which was queued while 200 was being handled.
  Term.Then([&] { log.push_back(300); });
  App->Run();
  EXPECT_EQ(log, (std::vector<std::uint16_t>{200, 999, 201, 202, 300}));
}

TEST_F(TvTest, DisabledCommandsAreDroppedFromTheQueue) {
  std::vector<std::uint16_t> log;
  App->DeskTop->Insert(std::make_unique<TQueueProbe>(&log));
  // Command 150 is disabled before it is queued, and it must not reach the probe at all, while 151
  // and 400 still arrive in order.
  App->DisableCommands({150});
  App->PutEvent(MakeMessageEvent(evCommand, 150));
  App->PutEvent(MakeMessageEvent(evCommand, 151));
  App->PutEvent(MakeMessageEvent(evCommand, 400));   // above 255: never disabled
  App->Run();
  EXPECT_EQ(log, (std::vector<std::uint16_t>{151, 400}));
}

TEST_F(TvTest, CommandSetChangesReachButtonsAtIdle) {
  auto* d = App->DeskTop->Insert(std::make_unique<TDialog>(TRect(0, 0, 30, 8), "D"));
  auto* b = d->Insert(std::make_unique<TButton>(TRect(2, 2, 12, 4), "~S~ave", 102, bfNormal));
  EXPECT_FALSE(b->GetState(sfDisabled));
  App->DisableCommands({102});
  // The button learns of the change when the program is idle, not inside DisableCommands, so its
  // state is checked from the script once the loop is running.
  Term.Then([&] { EXPECT_TRUE(b->GetState(sfDisabled)); });
  Term.Then([&] { App->EnableCommands({102}); });
  // The key gives the loop another turn between enabling the command and looking at the button
  // again.
  Term.Key(kbF9);
  Term.Then([&] { EXPECT_FALSE(b->GetState(sfDisabled)); });
  App->Run();
  // The checks above sit in callbacks, which would be skipped silently if the loop ended early;
  // this proves that they ran.
  EXPECT_TRUE(Term.ScriptDone());
}

TEST_F(TvTest, TimersFireOnTheClockAndCanBeKilled) {
  std::vector<std::string> fired;
  App->SetTimer(300, [&] { fired.push_back("once"); });
  const TTimerId killed = App->SetTimer(200, [&] { fired.push_back("killed"); });
  // Declared before the call because the callback needs the id to kill its own timer. It captures
  // the variable by reference, so it sees the value assigned after SetTimer returns.
  TTimerId repeating = 0;
  // The last argument is the repeat interval. Ticks come at 100, 200 and 300 ms; the third kills
  // the timer from inside its own callback, so none follows at 400. The one-shot timer is also due
  // at 300 and is expected first, having been set first.
  repeating = App->SetTimer(100, [&] {
    fired.push_back("tick");
    if (std::count(fired.begin(), fired.end(), "tick") == 3) App->KillTimer(repeating);
  }, 100);
  App->KillTimer(killed);
  Term.Wait(250);
  Term.Then([&] { EXPECT_EQ(fired, (std::vector<std::string>{"tick", "tick"})); });
  Term.Wait(1000);
  App->Run();
  EXPECT_EQ(fired, (std::vector<std::string>{"tick", "tick", "once", "tick"}));
  // The clock is moved by the script's waits alone: 250 + 1000 ms is 1,250,000 microseconds,
  // however long the test really takes.
  EXPECT_EQ(Term.Clock().NowMicros(), 1'250'000);
}

// A dialog with OK (default) and Cancel, and a field that refuses OK a given number of times.
class TRefuser : public TView {
 public:
  explicit TRefuser(int refusals) : TView(TRect(1, 1, 2, 2)), Refusals(refusals) {}
  // Logs what it is asked before deciding, so refused attempts show up in Asked as well. Only cmOK
  // uses up a refusal; any other command is accepted.
  bool Valid(std::uint16_t command) override {
    Asked.push_back(command);
    if (command == cmOK && Refusals > 0) {
      --Refusals;
      return false;
    }
    return true;
  }
  int Refusals;
  std::vector<std::uint16_t> Asked;
};

struct TModalCase {
  const char* Name;
  // Only queues input: it runs before ExecView, whose loop then plays it.
  std::function<void(THeadlessTerminal&)> Script;
  std::uint16_t Result;
};

TEST_F(TvTest, ModalDialogEndsOnEnterEscButtonsAndCloseIcon) {
  const std::vector<TModalCase> cases = {
      {"Enter presses the default", [](THeadlessTerminal& t) { t.Key(kbEnter); }, cmOK},
      {"Esc cancels", [](THeadlessTerminal& t) { t.Key(kbEsc); }, cmCancel},
      {"Alt+hot letter", [](THeadlessTerminal& t) { t.Key(kbAltC); }, cmCancel},
      {"plain hot letter", [](THeadlessTerminal& t) { t.Text("c"); }, cmCancel},
      {"click on Cancel", [](THeadlessTerminal& t) { t.Click(26, 11); }, cmCancel},
      {"close icon", [](THeadlessTerminal& t) { t.Click(13, 7); }, cmCancel},
      {"script runs out", [](THeadlessTerminal&) {}, cmCancel},
  };
  App.reset();   // one program at a time: each case brings its own
  for (const TModalCase& c : cases) {
    SCOPED_TRACE(c.Name);
    THeadlessTerminal term;
    TApplication app(term, term.Clock());
    // The dialog is a local object that ExecView borrows. It is declared after the program and so
    // destroyed before it.
    TDialog d(TRect(0, 0, 30, 8), "Modal");
    d.Options |= ofCentered;
    d.Insert(std::make_unique<TButton>(TRect(3, 4, 13, 6), "~O~K", cmOK, bfDefault));
    d.Insert(std::make_unique<TButton>(TRect(15, 4, 25, 6), "~C~ancel", cmCancel, bfNormal));
    d.SelectNext(false);
    c.Script(term);
    // ExecView blocks until the dialog ends and returns the command that ended it. A script that
    // runs out ends it too, with cmCancel, so the call cannot hang.
    EXPECT_EQ(app.DeskTop->ExecView(&d), c.Result);
    EXPECT_EQ(d.Owner, nullptr);   // taken out again, still ours
    EXPECT_FALSE(d.GetState(sfModal));
  }
}

TEST_F(TvTest, ModalDialogShowsCentredAndStaysOpenWhileValidRefuses) {
  TDialog d(TRect(0, 0, 30, 8), "Modal");
  d.Options |= ofCentered;
  auto* refuser = d.Insert(std::make_unique<TRefuser>(1));
  d.Insert(std::make_unique<TButton>(TRect(3, 4, 13, 6), "~O~K", cmOK, bfDefault));
  // Queued beforehand because ExecView does not return while the dialog is open; the callback runs
  // inside its loop and sees the dialog in place.
  Term.Then([&] {
    EXPECT_EQ(d.Origin, TPoint(25, 7));   // centred in the 80x23 desktop
    // Desktop row 7 is screen row 8, below the menu bar. The offset counts bytes, not columns: the
    // row is UTF-8 and its box-drawing characters take three bytes each, so 75 bytes stand for the
    // 25 columns left of the dialog.
    EXPECT_EQ(Term.Row(8).substr(0, 25 * 3).find("╔"), std::string::npos);
    EXPECT_NE(Term.Row(8).find("Modal"), std::string::npos);
    EXPECT_TRUE(d.GetState(sfModal));
  });
  Term.Key(kbEnter);   // refused
  // Runs between the two Enter keys: one question asked so far, and the loop still reading the
  // script, so the refusal kept the dialog open.
  Term.Then([&] { EXPECT_EQ(refuser->Asked, std::vector<std::uint16_t>{cmOK}); });
  Term.Key(kbEnter);
  EXPECT_EQ(App->DeskTop->ExecView(&d), cmOK);
  EXPECT_EQ(refuser->Asked, (std::vector<std::uint16_t>{cmOK, cmOK}));
  EXPECT_TRUE(Term.ScriptDone());
}

TEST_F(TvTest, CancelIsNeverValidated) {
  TDialog d(TRect(0, 0, 30, 8), "Modal");
  auto* refuser = d.Insert(std::make_unique<TRefuser>(100));
  Term.Key(kbEsc);
  EXPECT_EQ(App->DeskTop->ExecView(&d), cmCancel);
  // A hundred refusals are in store, but Esc ends the dialog without calling Valid at all, so a
  // field with bad contents cannot trap the user.
  EXPECT_TRUE(refuser->Asked.empty());
}

TEST_F(TvTest, ExecViewRestoresFocusAndCommands) {
  auto* w = App->DeskTop->Insert(std::make_unique<TWindow>(TRect(0, 0, 30, 10), "W", 1));
  EXPECT_TRUE(App->CommandEnabled(cmZoom));
  TDialog d(TRect(0, 0, 20, 6), "D");   // a dialog cannot zoom
  // Two changes to the command set happen while the dialog is up: the dialog, which cannot zoom,
  // has its effect on cmZoom, and the callback disables cmQuit. Both commands must be enabled
  // again afterwards, because ExecView puts back the set it found.
  Term.Then([&] {
    EXPECT_TRUE(d.GetState(sfFocused));
    EXPECT_FALSE(w->GetState(sfFocused));
    App->DisableCommands({cmQuit});
  });
  Term.Key(kbEsc);
  App->DeskTop->ExecView(&d);
  EXPECT_EQ(App->DeskTop->Current, w);
  EXPECT_TRUE(w->GetState(sfFocused));
  EXPECT_TRUE(App->CommandEnabled(cmZoom));
  EXPECT_TRUE(App->CommandEnabled(cmQuit));
}

TEST_F(TvTest, QuitEndsRunAndATerminateSignalIsReported) {
  Term.Key(kbF9);
  // Queued events are served before new input, so the program quits although the key was put in
  // first, and F9 stays unread.
  App->PutEvent(MakeMessageEvent(evCommand, cmQuit));
  App->Run();
  EXPECT_FALSE(App->Terminated());
  EXPECT_FALSE(Term.ScriptDone());   // the key was never read

  // The terminal is declared before the program that uses it, and so outlives it. The fixture's
  // program is released first because there can be one at a time.
  THeadlessTerminal term2;
  App.reset();
  TApplication app(term2, term2.Clock());
  term2.Terminate(SIGTERM);
  term2.Key(kbF9);
  app.Run();
  EXPECT_TRUE(app.Terminated());
  EXPECT_EQ(app.TerminateSignal(), SIGTERM);
}

// A box that Idle puts up (a MIDI flood told, a sound output that failed) and that a signal
// ends: the run ends with it, and no more input is read.
TEST(ProgramSignals, ASignalThatEndsABoxShownFromIdleEndsTheRun) {
  class TBoxAtIdle final : public TApplication {
   public:
    using TApplication::TApplication;
    // The box runs a loop of its own, which calls Idle again. The flag is therefore set before
    // ExecView, not after it; otherwise each nested call would put up another box without end.
    void Idle() override {
      TApplication::Idle();
      if (std::exchange(Shown, true)) return;
      TDialog box(TRect(0, 0, 30, 6), "Box");
      ExecView(&box);
    }
    bool Shown = false;
  };
  THeadlessTerminal term;
  TBoxAtIdle app(term, term.Clock());
  bool readAgain = false;
  term.Terminate(SIGTERM);   // while the box is up
  // Placed behind the signal, this callback runs only if some loop asks for input again. The
  // signal is read by the box's loop, so the outer loop has to notice it without reading further.
  term.Then([&] { readAgain = true; });
  term.Key(kbF9);
  app.Run();
  EXPECT_TRUE(app.Shown);
  EXPECT_EQ(app.TerminateSignal(), SIGTERM);
  EXPECT_FALSE(readAgain) << "the loop waited for input after the signal";
}

// --- Mouse timing ------------------------------------------------------------------------

class TMouseLog : public TView {
 public:
  // Covers the whole 80 by 23 desktop, so a click anywhere on it lands here. The mask is assigned,
  // not added to, which leaves out keys and commands.
  TMouseLog() : TView(TRect(0, 0, 80, 23)) { EventMask = evMouse; }
  // Moves are not logged, so the expected lists hold presses, repeats, releases and wheel turns. A
  // negative Wheel is a turn upwards.
  void HandleEvent(TEvent& e) override {
    if (e.What == evMouseDown) Log.push_back(e.Double ? "double" : "down");
    if (e.What == evMouseAuto) Log.push_back("auto");
    if (e.What == evMouseUp) Log.push_back("up");
    if (e.What == evMouseWheel) Log.push_back(e.Wheel < 0 ? "wheel-up" : "wheel-down");
  }
  std::vector<std::string> Log;
};

TEST_F(TvTest, DoubleClickNeedsTheSameCellWithinTheDelay) {
  auto* m = App->DeskTop->Insert(std::make_unique<TMouseLog>());
  Term.DoubleClick(5, 5);        // double
  Term.Wait(100);
  Term.Click(5, 5);              // a third press is not another double
  Term.Wait(1000);
  Term.Click(7, 7);
  Term.Click(8, 7);              // another cell
  Term.Wait(1000);
  Term.Click(9, 9);
  Term.Wait(500);
  Term.Click(9, 9);              // too slow
  Term.Wheel(9, 9, -1);
  App->Run();
  // The first four entries are the double-click. The press 100 ms later is a plain "down" although
  // it is near enough in time and place, because a double-click uses up the press before it.
  EXPECT_EQ(m->Log, (std::vector<std::string>{"down", "up", "double", "up", "down", "up", "down", "up",
                                              "down", "up", "down", "up", "down", "up", "wheel-up"}));
}

TEST_F(TvTest, HeldButtonRepeatsAfterTheDelay) {
  auto* m = App->DeskTop->Insert(std::make_unique<TMouseLog>());
  Term.MouseDown(5, 5);
  Term.Wait(390);
  Term.Then([&] { EXPECT_EQ(m->Log, std::vector<std::string>{"down"}); });
  // The release comes at 390 + 120 = 510 ms, after the repeats at 400, 450 and 500 and before the
  // one due at 550: three entries of "auto".
  Term.Wait(120);   // 400 ms, then every 50: 450, 500
  Term.MouseUp(5, 5);
  Term.Wait(1000);  // nothing after the release
  App->Run();
  EXPECT_EQ(m->Log, (std::vector<std::string>{"down", "auto", "auto", "auto", "up"}));
}

// --- Screen ------------------------------------------------------------------------------

TEST(ProgramScreen, KeysAndMouseDoNotReachTheProgramWhileTheTerminalIsTooSmall) {
  THeadlessTerminal term(60, 20);   // the terminal shows its too-small notice
  TApplication app(term, term.Clock());
  EXPECT_TRUE(app.ScreenHidden());
  TDialog d(TRect(0, 0, 30, 8), "Save it?");
  d.Options |= ofCentered;
  d.Insert(std::make_unique<TButton>(TRect(3, 4, 13, 6), "~Y~es", cmYes, bfDefault));
  d.Insert(std::make_unique<TButton>(TRect(15, 4, 25, 6), "~N~o", cmNo, bfNormal));
  d.SelectNext(false);
  // Enter would press the default, Yes, and end the dialog with cmYes; a result of cmNo shows that
  // it was dropped and not kept for later.
  term.Key(kbEnter);   // unseen answers: thrown away
  term.Text("n");
  // The layout stays that of an 80 by 25 screen while it is hidden: the centred dialog starts at
  // column 25, row 8, so Yes begins at column 28, row 12.
  term.Click(30, 12);   // on Yes
  term.ResizeTo(80, 25);
  term.Key(kbAltN);    // seen
  EXPECT_EQ(app.DeskTop->ExecView(&d), cmNo);
  EXPECT_FALSE(app.ScreenHidden());
}

TEST(ProgramScreen, AHeldButtonIsReleasedWhenTheTerminalShrinksAndInputWaitsForItToGrow) {
  THeadlessTerminal term(80, 25);
  TApplication app(term, term.Clock());
  auto* m = app.DeskTop->Insert(std::make_unique<TMouseLog>());
  term.MouseDown(5, 5);
  // The program makes up a release at this point, since the real one below arrives out of sight
  // and is dropped. Without it the view would still believe the button held when the screen
  // returns.
  term.ResizeTo(70, 25);   // the drag ends where it was
  term.Wait(1000);         // no auto-repeat out of sight
  term.MouseUp(5, 5);
  term.Click(6, 6);
  term.Wheel(6, 6, 1);
  term.ResizeTo(80, 25);
  term.Click(7, 7);
  app.Run();
  // The first "up" is the made-up release and the second pair is the click at 7, 7. The click, the
  // wheel turn and the wait in between leave no entry.
  EXPECT_EQ(m->Log, (std::vector<std::string>{"down", "up", "down", "up"}));
}

TEST(ProgramScreen, ModeAndTerminalSizeGiveTheLogicalScreen) {
  struct TCase {
    int Rows;
    std::uint16_t Mode;
    bool HiRes;
    int Height;
  };
  // With the 8x8 font the height is 25 below 43 terminal rows, 43 from there to 49, and 50 from 50
  // on; without it the height stays 25. HiRes follows the terminal and not the mode: 60 rows
  // without the font give true with a height of 25.
  for (const TCase& c : std::vector<TCase>{{25, smCO80, false, 25},
                                           {60, smCO80, true, 25},
                                           {42, smCO80 | smFont8x8, false, 25},
                                           {43, smCO80 | smFont8x8, true, 43},
                                           {49, smCO80 | smFont8x8, true, 43},
                                           {50, smCO80 | smFont8x8, true, 50},
                                           {70, smCO80 | smFont8x8, true, 50}}) {
    SCOPED_TRACE(c.Rows);
    THeadlessTerminal term(100, c.Rows);
    TApplication app(term, term.Clock());
    app.SetScreenMode(c.Mode);
    EXPECT_EQ(app.HiResScreen(), c.HiRes);
    EXPECT_EQ(app.ScreenHeight(), c.Height);
    EXPECT_EQ(app.ScreenWidth(), 80);
    // The desktop is what remains between the menu bar in the first row and the status line in the
    // last.
    EXPECT_EQ(app.DeskTop->GetBounds(), TRect(0, 1, 80, c.Height - 1));
  }
}

// Filled, the screen is the terminal's whole size, never less than the mode's screen: a
// terminal smaller than that shows the notice instead.
TEST(ProgramScreen, AFilledScreenTakesTheWholeTerminalAndTheModeIsItsLeast) {
  struct TCase {
    int Columns, Rows;
    std::uint16_t Mode;
    int Width, Height;
    bool Hidden;
  };
  // Filled, the height is no longer rounded down to 25, 43 or 50: 45 rows stay 45. The 100 by 40
  // case is not hidden, because under 43 rows the 8x8 mode itself needs only 25. At 70 by 20 the
  // screen keeps the mode's 80 by 25 and is hidden.
  for (const TCase& c : std::vector<TCase>{{120, 50, smCO80, 120, 50, false},
                                           {200, 60, smCO80 | smFont8x8, 200, 60, false},
                                           {80, 45, smCO80 | smFont8x8, 80, 45, false},
                                           {100, 40, smCO80 | smFont8x8, 100, 40, false},
                                           {80, 25, smCO80, 80, 25, false},
                                           {70, 20, smCO80, 80, 25, true}}) {
    SCOPED_TRACE(std::to_string(c.Columns) + "x" + std::to_string(c.Rows));
    THeadlessTerminal term(c.Columns, c.Rows);
    TApplication app(term, term.Clock());
    app.SetScreenMode(c.Mode);
    app.SetFillTerminal(true);
    EXPECT_EQ(app.ScreenWidth(), c.Width);
    EXPECT_EQ(app.ScreenHeight(), c.Height);
    EXPECT_EQ(app.ScreenHidden(), c.Hidden);
    EXPECT_EQ(app.DeskTop->GetBounds(), TRect(0, 1, c.Width, c.Height - 1));
    EXPECT_EQ(app.StatusLine->GetBounds(), TRect(0, c.Height - 1, c.Width, c.Height));
  }
}

TEST(ProgramScreen, AFilledScreenFollowsTheTerminalAndAZoomedWindowFillsTheDesktopAgain) {
  THeadlessTerminal term(120, 50);
  TApplication app(term, term.Clock());
  app.SetFillTerminal(true);
  auto* zoomed = app.DeskTop->Insert(std::make_unique<TWindow>(TRect(2, 1, 48, 13), "Zoomed", 1));
  auto* other = app.DeskTop->Insert(std::make_unique<TWindow>(TRect(100, 30, 118, 40), "Other", 2));
  // Zooming fills the desktop, which is 50 - 2 = 48 rows high, and remembers the bounds from
  // before. The resizes below must not overwrite that memory, as the last check shows.
  zoomed->Zoom();
  ASSERT_EQ(zoomed->GetBounds(), TRect(0, 0, 120, 48));
  term.ResizeTo(200, 60);
  term.Then([&] {
    EXPECT_EQ(app.ScreenWidth(), 200);
    EXPECT_EQ(zoomed->GetBounds(), TRect(0, 0, 200, 58));
    EXPECT_EQ(other->GetBounds(), TRect(100, 30, 118, 40));
    // Column 190 of row 59 lies outside the old 120 by 50 screen, so this shows that the new area
    // is painted as well.
    EXPECT_EQ(Cells(term.Screen(), {190, 59}, 10), std::string(10, ' '));   // the status line's end
  });
  term.ResizeTo(90, 30);
  term.Then([&] {
    EXPECT_EQ(zoomed->GetBounds(), TRect(0, 0, 90, 28));
    // The window is 18 by 10 and the desktop is now 90 by 28, so it moves to 90 - 18 = 72 and 28 -
    // 10 = 18.
    EXPECT_EQ(other->GetBounds(), TRect(72, 18, 90, 28));   // moved back inside, its size kept
  });
  app.Run();
  EXPECT_TRUE(term.ScriptDone());
  // Unzoomed, it has the bounds it had before.
  zoomed->Zoom();
  EXPECT_EQ(zoomed->GetBounds(), TRect(2, 1, 48, 13));
}

TEST(ProgramScreen, ShrinkingMovesWindowsBackInsideWithoutResizingThem) {
  THeadlessTerminal term(80, 50);
  TApplication app(term, term.Clock());
  app.SetScreenMode(smCO80 | smFont8x8);
  // Hangs ten columns over the right edge of the desktop from the start; the resize is what brings
  // it back inside.
  auto* low = app.DeskTop->Insert(std::make_unique<TWindow>(TRect(70, 30, 90, 40), "Low", 1));
  auto* high = app.DeskTop->Insert(std::make_unique<TWindow>(TRect(2, 1, 48, 13), "High", 2));
  term.ResizeTo(80, 30);   // below 43 rows: back to 25 lines
  term.Then([&] {
    EXPECT_EQ(app.ScreenHeight(), 25);
    // The desktop shrinks to 80 by 23. The window keeps its 20 by 10 and ends up at 80 - 20 = 60
    // and 23 - 10 = 13, while the other one still fits and stays where it was.
    EXPECT_EQ(low->GetBounds(), TRect(60, 13, 80, 23));
    EXPECT_EQ(high->GetBounds(), TRect(2, 1, 48, 13));
  });
  app.Run();
  EXPECT_TRUE(term.ScriptDone());
  // The painted screen follows the mode's 25 lines, not the terminal's 30 rows.
  EXPECT_EQ(term.Screen().Height(), 25);
}

}  // namespace

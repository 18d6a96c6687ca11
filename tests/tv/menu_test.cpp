// Menu bar, menu boxes and the default status line, driven through a headless program.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/terminal/headless_terminal.h"
#include "tv/desktop.h"
#include "tv/menu_view.h"
#include "tv/program.h"
#include "tv/status_line.h"
#include "support/screen_text.h"

namespace {

using testing_support::Cells;

// Runs a small application on a headless terminal and checks which commands its menus, shortcuts
// and status line produce, and what they paint. The whole input is queued first, as keys, mouse
// actions and callbacks; Run then plays it until the script ends or the program quits. Commands
// numbered from cmOne up are collected in Got, so the test commands must not go below it. Screen
// checks are callbacks in the same queue, which makes their place among the keys decide what they
// see.
constexpr std::uint16_t cmOne = 200, cmTwo = 201, cmGrey = 202, cmSys = 203;

// A program with a small menu tree; it records the commands of the tree that reach it.
class TMenuApp : public TApplication {
 public:
  // InitProgram is called from this constructor because virtual calls made while the base class is
  // being constructed would not reach the InitMenuBar and InitStatusLine below. cmGrey can be
  // disabled because it is not above 255; higher commands stay enabled whatever is asked.
  explicit TMenuApp(THeadlessTerminal& t) : TApplication(t, t.Clock()) {
    InitProgram();
    DisableCommands({cmGrey});
  }
  std::vector<std::uint16_t> Got;

  void HandleEvent(TEvent& e) override {
    // The test commands are recorded and cleared before the base class sees the event. Quitting is
    // not recorded, so a case that leaves through Exit expects an empty list.
    if (e.What == evCommand && e.Command >= cmOne) {
      Got.push_back(e.Command);
      ClearEvent(e);
    }
    TApplication::HandleEvent(e);
  }

 protected:
  // The bar takes the top row of the extent. The menu texts, their order and the separator fix the
  // columns and rows that the tests below click on, so a change here moves those too.
  std::unique_ptr<TView> InitMenuBar(const TRect& extent) override {
    TRect r = extent;
    r.B.Y = r.A.Y + 1;
    return std::make_unique<TMenuBar>(
        r, NewMenu({NewSubMenu("~\xF0~", hcNoContext, {NewItem("~S~ystem", "", 0, cmSys)}),
                    NewSubMenu("~F~ile", hcNoContext,
                               {NewItem("~O~ne", "F3", kbF3, cmOne), NewItem("~G~rey", "F2", kbF2, cmGrey),
                                NewLine(), NewItem("E~x~it", "Alt-X", kbAltX, cmQuit)}),
                    NewSubMenu("~C~onfig", hcNoContext, {NewItem("~T~wo", "", 0, cmTwo)})}));
  }
  std::unique_ptr<TView> InitStatusLine(const TRect& extent) override {
    return NewDefaultStatusLine(extent);
  }
};

// The bar is " ≡ " at 1..3, " File " at 4..9, " Config " at 10..17.
constexpr int FileX = 5, ConfigX = 11, SysX = 2;

class MenuTest : public ::testing::Test {
 protected:
  THeadlessTerminal Term{80, 25};
  std::vector<TCellBuffer> Shots;
  // Queues a copy of the screen as it is when the script gets this far. It must be called before
  // Run, and Shots stays empty until then.
  void Shot() {
    Term.Then([this] { Shots.push_back(Term.Screen()); });
  }
  // The script must be complete by now: the program lives only inside this call and ends when the
  // input does.
  std::vector<std::uint16_t> Run() {
    TMenuApp app(Term);
    app.Run();
    return app.Got;
  }
  // What a fresh program chose from `script`, and whether it quit (Alt-X) rather than
  // end with the script.
  struct TOutcome {
    std::vector<std::uint16_t> Got;
    bool Quit = false;
  };
  // Each call has its own terminal and program, so table cases cannot affect each other. The
  // script only fills the queue; nothing acts on it until app.Run.
  static TOutcome RunScript(const std::function<void(THeadlessTerminal&)>& script) {
    THeadlessTerminal term(80, 25);
    script(term);
    TMenuApp app(term);
    app.Run();
    // A program that runs out of script counts as terminated, while one that was told to quit does
    // not, so the negation tells the two apart.
    return {app.Got, !app.Terminated()};
  }
};

TEST_F(MenuTest, BarAndStatusLineShowTheirItems) {
  Shot();
  Run();
  // Must be an ASSERT: if the callback had not run, Shots[0] below would read past the end of an
  // empty vector.
  ASSERT_EQ(Shots.size(), 1u);
  EXPECT_EQ(Cells(Shots[0], {0, 0}, 19), "  ≡  File  Config  ");
  EXPECT_EQ(Cells(Shots[0], {0, 24}, 12), " Alt-X Exit ");
}

TEST_F(MenuTest, AltLetterDropsABoxWithKeyTextsRightAligned) {
  Term.Key(kbAltF);
  Shot();
  Run();
  ASSERT_EQ(Shots.size(), 1u);
  // The box hangs under its title; the separator crosses it; key texts end two blanks
  // before the right edge.
  const char* const rows[] = {"┌───────────────┐", "│ One       F3  │", "│ Grey      F2  │",
                               "├───────────────┤", "│ Exit   Alt-X  │", "└───────────────┘"};
  // Screen row 1 is the top frame, row 2 One, row 3 Grey, row 4 the separator, row 5 Exit and row
  // 6 the bottom frame. The mouse tests count on the same rows.
  for (int y = 0; y < 6; ++y) EXPECT_EQ(Cells(Shots[0], {4, 1 + y}, 17), rows[y]) << "row " << 1 + y;
}

TEST_F(MenuTest, DisabledItemIsGreyedAndRefusedByEveryRoute) {
  TCell greyName, oneName, oneHot;
  Term.Key(kbAltF);
  // Read while One is still the selected item; the Down that follows moves the selection and would
  // change these cells.
  Term.Then([&] {
    greyName = Term.Screen().At(7, 3);   // 'r' of "Grey"
    oneName = Term.Screen().At(7, 2);    // 'n' of "One" (selected)
    oneHot = Term.Screen().At(6, 2);     // 'O', the hot letter
  });
  Term.Key(kbDown);    // onto Grey
  Term.Key(kbEnter);   // refused: the box stays
  Term.Text("g");      // its hot letter: refused too
  Term.Click(7, 3);    // and a click
  // Taken after Enter, the hot letter and the click, and before the Esc keys close the box, so a
  // box still on screen shows that none of the three chose anything.
  Shot();
  Term.Key(kbEsc);
  Term.Key(kbEsc);
  Term.Key(kbF2);      // its shortcut
  Run();
  EXPECT_EQ(greyName.Attr, 0x78);
  EXPECT_EQ(oneName.Attr, 0x20);
  EXPECT_EQ(oneHot.Attr, 0x24);
  ASSERT_EQ(Shots.size(), 1u);
  EXPECT_EQ(Cells(Shots[0], {4, 3}, 17), "│ Grey      F2  │");   // still open
}

TEST_F(MenuTest, KeyboardNavigationChoosesAndClosesLevels) {
  struct TCase {
    const char* Name;
    std::vector<std::uint16_t> Keys;
    std::vector<std::uint16_t> Expected;
  };
  // An empty list means that the last Enter found no open menu. In "Down skips the line and wraps"
  // the box opens on One; Up wraps to Exit, Up again passes the separator to Grey, and the third
  // Up is back on One. Stopping on the separator would leave the selection on Grey, which Enter
  // refuses.
  const std::vector<TCase> cases = {
      {"F10 then Down opens the system menu", {kbF10, kbDown, kbEnter}, {cmSys}},
      {"F10, Right, Enter opens File", {kbF10, kbRight, kbEnter, kbEnter}, {cmOne}},
      {"Left wraps round the bar", {kbF10, kbLeft, kbDown, kbEnter}, {cmTwo}},
      {"Right moves to the next dropped menu", {kbAltF, kbRight, kbEnter}, {cmTwo}},
      {"Down skips the line and wraps", {kbAltF, kbUp, kbUp, kbUp, kbEnter}, {cmOne}},
      {"End and Home", {kbAltC, kbEnd, kbHome, kbEnter}, {cmTwo}},
      {"Esc closes the box, then the bar", {kbAltF, kbEsc, kbEsc, kbEnter}, {}},
      {"Esc once leaves the bar open", {kbAltF, kbEsc, kbRight, kbDown, kbEnter}, {cmTwo}},
      {"Hot letter chooses in a box", {kbAltC, 0x1474 /* t */}, {cmTwo}},
      {"Alt-letter switches menus", {kbAltF, kbAltC, kbEnter}, {cmTwo}},
      {"Shortcut while a menu is open", {kbAltC, kbF3}, {cmOne}},
      {"Alt-Space opens the system menu", {0x0200, kbEnter}, {cmSys}},
      {"Shortcut from the desktop", {kbF3}, {cmOne}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(RunScript([&](THeadlessTerminal& t) { for (std::uint16_t k : c.Keys) t.Key(k); }).Got, c.Expected);
  }
}

TEST_F(MenuTest, AltSpaceFromTheTerminalsEscForm) {
  // Alt-Space arrives here as another key code with Alt in the shift state, not as the 0x0200 of
  // the table above; both must open the system menu.
  Term.Key(0x3900, kbAltShift);
  Term.Key(kbEnter);
  EXPECT_EQ(Run(), std::vector<std::uint16_t>{cmSys});
}

TEST_F(MenuTest, MouseOpensTracksAndChooses) {
  struct TCase {
    const char* Name;
    std::function<void(THeadlessTerminal&)> Script;
    std::vector<std::uint16_t> Expected;
  };
  // The Enter at the end of the closing cases is a probe: a box left open would answer it with a
  // command. In the same way the F3 after Exit would record cmOne if the program were still
  // reading. Row 4 is the separator, so releasing there chooses nothing and the following Down
  // lands on One.
  const std::vector<TCase> cases = {
      {"click title, click item", [](THeadlessTerminal& t) { t.Click(FileX, 0); t.Click(FileX + 2, 2); }, {cmOne}},
      {"drag from title to item", [](THeadlessTerminal& t) { t.Drag(FileX, 0, FileX + 2, 2); }, {cmOne}},
      {"drag across titles into the other box",
       [](THeadlessTerminal& t) {
         t.MouseDown(FileX, 0);
         t.MouseMove(ConfigX, 0);
         t.MouseMove(ConfigX + 2, 2);
         t.MouseUp(ConfigX + 2, 2);
       },
       {cmTwo}},
      {"release on the separator keeps the box", [](THeadlessTerminal& t) { t.Drag(FileX, 0, FileX + 2, 4); t.Key(kbDown); t.Key(kbEnter); }, {cmOne}},
      {"click outside closes", [](THeadlessTerminal& t) { t.Click(FileX, 0); t.Click(40, 12); t.Key(kbEnter); }, {}},
      {"second click on the open title closes", [](THeadlessTerminal& t) { t.Click(FileX, 0); t.Click(FileX, 0); t.Key(kbEnter); }, {}},
      {"release outside after a drag closes", [](THeadlessTerminal& t) { t.Drag(FileX, 0, 60, 15); t.Key(kbEnter); }, {}},
      {"system menu by its glyph", [](THeadlessTerminal& t) { t.Click(SysX, 0); t.Click(SysX + 2, 2); }, {cmSys}},
      {"Exit item quits", [](THeadlessTerminal& t) { t.Click(FileX, 0); t.Click(FileX + 2, 5); t.Key(kbF3); }, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(RunScript(c.Script).Got, c.Expected);
  }
}

TEST_F(MenuTest, StatusLineKeysAndClicks) {
  struct TCase {
    const char* Name;
    std::function<void(THeadlessTerminal&)> Script;   // then F3, which chooses One if it is read
    bool Quits;
  };
  const TCase cases[] = {
      {"Alt-X quits at once: later keys are never read", [](THeadlessTerminal& t) { t.Key(kbAltX); }, true},
      {"a click on Alt-X quits", [](THeadlessTerminal& t) { t.Click(3, 24); }, true},
      {"a press on Alt-X released elsewhere does nothing", [](THeadlessTerminal& t) { t.Drag(3, 24, 40, 24); }, false},
      {"Alt-X while a menu is open closes it and quits",
       [](THeadlessTerminal& t) {
         t.Key(kbAltF);
         t.Key(kbAltX);
       },
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // F3 is added after each script to show whether input is still read: a program that has quit
    // leaves Got empty, and one that goes on records cmOne.
    const TOutcome outcome = RunScript([&](THeadlessTerminal& t) {
      c.Script(t);
      t.Key(kbF3);
    });
    if (c.Quits) {
      EXPECT_TRUE(outcome.Quit);
      EXPECT_TRUE(outcome.Got.empty());
    } else {
      EXPECT_EQ(outcome.Got, std::vector<std::uint16_t>{cmOne});
    }
  }
}

TEST_F(MenuTest, AMessageShowsAfterTheItemsUntilTheNextKeyAndTheNoticeComesBack) {
  // Uses its own terminal and program, not Run, because the status line must be reached before and
  // after the script plays.
  THeadlessTerminal term(80, 25);
  TMenuApp app(term);
  auto* status = dynamic_cast<TStatusLine*>(app.StatusLine);
  ASSERT_NE(status, nullptr);
  status->SetNotice("Sound: late");
  status->ShowMessage("Saved A.IBK (3204 bytes)");
  std::string shown, afterKey;
  term.Then([&] { shown = term.Row(24); });
  term.Key(kbF3);   // still does what it does
  term.Then([&] { afterKey = term.Row(24); });
  app.Run();
  EXPECT_EQ(shown.substr(0, 11), " Alt-X Exit");
  // Messages end one blank before the right edge. This one has 24 characters, 25 with the blank,
  // so it starts at 80 - 25 = 55; the notice takes 12 and starts at 68.
  EXPECT_EQ(shown.substr(55), "Saved A.IBK (3204 bytes) ");
  EXPECT_EQ(afterKey.substr(68), "Sound: late ");
  // The notice is on screen again, yet it does not count as a shown message.
  EXPECT_EQ(status->ShownMessage(), "");
  EXPECT_EQ(app.Got, std::vector<std::uint16_t>{cmOne});
}

TEST_F(MenuTest, DefaultStatusLineCarriesTheHiddenKeys) {
  const std::vector<TStatusDef> defs = DefaultStatusDefs();
  ASSERT_EQ(defs.size(), 1u);
  EXPECT_EQ(defs[0].Min, 0);
  EXPECT_EQ(defs[0].Max, 0xFFFF);
  std::vector<std::pair<std::uint16_t, std::uint16_t>> keys;
  for (const TStatusItem& item : defs[0].Items) keys.emplace_back(item.KeyCode, item.Command);
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> expected = {
      {kbAltX, cmQuit}, {kbF10, cmMenu}, {kbAltF3, cmClose}, {kbF5, cmZoom}, {kbCtrlF5, cmResize}, {kbF6, cmNext}};
  // The comparison covers the order as well as the pairs, so moving an item in the default status
  // line fails here too.
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(defs[0].Items[0].Text, "~Alt-X~ Exit");
}

TEST_F(MenuTest, BoxKeepsInsideTheScreenAtTheRightEdge) {
  const std::vector<TMenuItem> items = {NewItem("~L~ong item name here", "Ctrl-F10", 0, cmOne)};
  TMenuBox box(TPoint(75, 1), TRect(0, 0, 80, 25), items, nullptr);
  // Asked to open at column 75, the box would run off the 80-column screen. It moves left until
  // its right edge is at 80, and the size check makes sure that it was not narrowed to fit.
  EXPECT_EQ(box.GetBounds().B.X, 80);
  EXPECT_EQ(box.Size, TPoint(TMenuBox::SizeFor(items)));
}

}  // namespace

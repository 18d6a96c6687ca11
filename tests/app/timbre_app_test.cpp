// The application object on a headless terminal: start-up, menus, dispatch, cascade.
#include "app/timbre_app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bankwin/bank_window.h"
#include "card/emulated_card.h"
#include "card/port_bus.h"
#include "platform/os/os_test_support.h"
#include "platform/terminal/headless_terminal.h"
#include "tv/desktop.h"
#include "tv/window.h"
#include "support/screen_text.h"

using testing_support::Cells;
using testing_support::Find;

namespace {

using testing_support::TTempDir;

// The application with a log of the commands that reach its dispatcher.
class TLoggingApp : public TTimbreApp {
 public:
  using TTimbreApp::TTimbreApp;
  std::vector<std::uint16_t> Commands;
  void HandleEvent(TEvent& event) override {
    if (event.What == evCommand && event.Command != cmQuit) Commands.push_back(event.Command);
    TTimbreApp::HandleEvent(event);
  }
};

class TimbreAppTest : public ::testing::Test {
 protected:
  // A card at the AdLib ports (so the default port finds it), or no card at all.
  std::unique_ptr<TLoggingApp> Make(THeadlessTerminal& term, bool card, const std::string& settings = "") {
    {
      std::ofstream out(Dir.File("TIMBRIX.INI"), std::ios::binary | std::ios::trunc);
      out << settings;
    }
    Bus = card ? std::unique_ptr<TPortBus>(std::make_unique<TEmulatedCard>(term.Clock(), Sink))
               : std::unique_ptr<TPortBus>(std::make_unique<TEmptyBus>());
    Fm = std::make_unique<TFmUnit>(*Bus, term.Clock(), DefaultTimbre.Bytes);
    return std::make_unique<TLoggingApp>(term, term.Clock(),
                                         TTimbreAppSetup{Fm.get(), Dir.File("TIMBRIX.INI"), Sound});
  }
  // The about box comes up at every start: Enter closes it.
  static void CloseAbout(THeadlessTerminal& term) { term.Key(kbEnter); }
  // Runs the program on what is queued on `term`, then ends it with Alt-X.
  static void RunThenQuit(THeadlessTerminal& term, TTimbreApp& app) {
    term.Key(kbAltX);
    app.Run();
    EXPECT_FALSE(app.Terminated()) << "the script ran out before Alt-X ended the program";
  }

  TTempDir Dir;
  const TAudioOutput* Sound = nullptr;   // the output the application watches, if any
  TNullRegisterSink Sink;
  std::unique_ptr<TPortBus> Bus;
  std::unique_ptr<TFmUnit> Fm;
  THeadlessTerminal Term{80, 25};
};

TEST_F(TimbreAppTest, WithoutACardTheAboutBoxThenAWarningWithThePortInHex) {
  TCellBuffer about, shot;
  Term.Then([&] { about = Term.Screen(); });
  CloseAbout(Term);
  Term.Then([&] { shot = Term.Screen(); });
  Term.Key(kbEnter);
  auto app = Make(Term, false);
  EXPECT_NE(Find(about, "Timbrix Version 1.0").X, -1);
  EXPECT_EQ(Find(about, " Warning ").X, -1);
  EXPECT_EQ(Find(shot, "Timbrix Version 1.0").X, -1);
  EXPECT_FALSE(Fm->FmCardPresent());
  EXPECT_EQ(Fm->FmBasePort(), DefaultFMPort);
  EXPECT_NE(Find(shot, " Warning ").X, -1);
  // Wrapped in the 40-column box: "Sound Blaster/Adlib FM Card Not" / "Found at 380 (hex)".
  EXPECT_NE(Find(shot, "Sound Blaster/Adlib FM Card Not").X, -1);
  EXPECT_NE(Find(shot, "Found at 380 (hex)").X, -1);
  EXPECT_NE(Find(shot, "OK").X, -1);
  // Answered: the box is gone.
  app->Repaint();
  EXPECT_EQ(Find(Term.Screen(), "Found at 380").X, -1);
  RunThenQuit(Term, *app);
}

// With a card that nothing hears (--audio=none) the about box comes up without the
// fanfare's 1.2 seconds, at start and from the menu; with one that is heard, after them.
TEST_F(TimbreAppTest, TheAboutBoxWaitsForTheFanfareOnlyWhereSomethingHearsIt) {
  for (const bool heard : {false, true}) {
    SCOPED_TRACE(heard ? "heard" : "not heard");
    THeadlessTerminal term(80, 25);
    std::int64_t atStart = -1, fromMenu = -1, menuAt = -1;
    term.Then([&] { atStart = term.Clock().NowMicros(); });
    CloseAbout(term);
    term.Then([&] { menuAt = term.Clock().NowMicros(); });
    term.Key(0x0200);   // Alt-Space, the system menu: About
    term.Key(kbEnter);
    term.Then([&] { fromMenu = term.Clock().NowMicros() - menuAt; });
    CloseAbout(term);
    Bus = std::make_unique<TEmulatedCard>(term.Clock(), Sink);
    Fm = std::make_unique<TFmUnit>(*Bus, term.Clock(), DefaultTimbre.Bytes);
    TTimbreAppSetup setup{Fm.get(), Dir.File("TIMBRIX.INI")};
    setup.CardHeard = [heard] { return heard; };
    TTimbreApp app(term, term.Clock(), setup);
    RunThenQuit(term, app);
    EXPECT_EQ(atStart >= 1'200'000, heard) << atStart;
    EXPECT_EQ(fromMenu >= 1'200'000, heard) << fromMenu;
    EXPECT_GE(fromMenu, 0);
  }
}

TEST_F(TimbreAppTest, WarningAnsweredByMouse) {
  TPoint ok(-1, -1);
  CloseAbout(Term);
  Term.Then([&] {
    ok = Find(Term.Screen(), "OK");
    Term.Click(ok.X, ok.Y);
  });
  auto app = Make(Term, false);
  EXPECT_NE(ok.X, -1);
  app->Repaint();
  EXPECT_EQ(Find(Term.Screen(), "Found at 380").X, -1);
  RunThenQuit(Term, *app);
}

TEST_F(TimbreAppTest, WithTheCardThereIsNoWarningAndBankCommandsStartDisabled) {
  TCellBuffer shot;
  CloseAbout(Term);
  Term.Then([&] { shot = Term.Screen(); });
  auto app = Make(Term, true);
  EXPECT_TRUE(Fm->FmCardPresent());
  EXPECT_FALSE(app->CommandEnabled(cmSaveBank));
  EXPECT_FALSE(app->CommandEnabled(cmSaveBankAs));
  EXPECT_TRUE(app->CommandEnabled(cmOpenBank));
  EXPECT_EQ(app->OpenBanks.Count(), 0);
  RunThenQuit(Term, *app);
  // The desktop, menu bar and status line, and no box on them.
  EXPECT_EQ(Cells(shot, {0, 0}, 19), "  ≡  File  Config  ");
  EXPECT_EQ(Cells(shot, {0, 24}, 12), " Alt-X Exit ");
  EXPECT_EQ(Cells(shot, {40, 12}, 3), "░░░");
}

TEST_F(TimbreAppTest, FileMenuAsTheUserSeesItWithSaveGreyed) {
  TCellBuffer shot;
  CloseAbout(Term);
  Term.Key(kbF10);
  Term.Key(kbRight);
  Term.Key(kbDown);
  Term.Then([&] { shot = Term.Screen(); });
  Term.Key(kbEsc);
  Term.Key(kbEsc);
  auto app = Make(Term, true);
  RunThenQuit(Term, *app);
  const char* rows[] = {
      "┌─────────────────┐",
      "│ Open...     F3  │",
      "│ New             │",
      "│ Save        F2  │",
      "│ Save as...      │",
      "├─────────────────┤",
      "│ Change Dir...   │",
      "│ Exit     Alt-X  │",
      "└─────────────────┘",
  };
  for (int i = 0; i < 9; ++i) EXPECT_EQ(Cells(shot, {4, 1 + i}, 19), rows[i]) << "row " << i;
  EXPECT_EQ(shot.At(7, 2).Attr, 0x20);   // "Open..." highlighted
  EXPECT_EQ(shot.At(7, 4).Attr, 0x78);   // "Save" greyed
  EXPECT_EQ(shot.At(7, 5).Attr, 0x78);   // "Save as..." greyed
  EXPECT_EQ(shot.At(7, 3).Attr, 0x70);   // "New" normal
}

TEST_F(TimbreAppTest, DisabledSaveIsRefusedUntilABankIsOpenAndAgainWhenTheLastCloses) {
  CloseAbout(Term);
  auto app = Make(Term, true);
  Term.Key(kbF2);                                   // refused
  Term.Key(kbAltF);
  Term.Text("s");                                   // refused in the box
  Term.Key(kbEsc);
  Term.Key(kbAltF);
  Term.Text("n");                                   // New enables them
  Term.Then([&] {
    EXPECT_TRUE(app->CommandEnabled(cmSaveBank));
    EXPECT_TRUE(app->CommandEnabled(cmSaveBankAs));
  });
  Term.Key(kbF2);                                   // gets through: Save As for the new bank
  Term.Key(kbEsc);                                  // the file dialog cancelled
  Term.Key(kbAltF3);                                // the last bank window closes
  Term.Key(kbF2);                                   // refused again
  RunThenQuit(Term, *app);
  // Alt-F3 reaches the application too (the window closed itself on it first).
  EXPECT_EQ(app->Commands, (std::vector<std::uint16_t>{cmNewBank, cmSaveBank, cmClose, cmBankClosing}));
  EXPECT_FALSE(app->CommandEnabled(cmSaveBank));
  EXPECT_FALSE(app->CommandEnabled(cmSaveBankAs));
}

TEST_F(TimbreAppTest, MenusByMouseAndKeyReachTheDispatcher) {
  CloseAbout(Term);
  auto app = Make(Term, true);
  Term.Click(5, 0);    // File
  Term.Click(8, 3);    // New
  Term.Click(12, 0);   // Config
  Term.Click(14, 3);   // Save Setup
  Term.Key(0x0200);    // Alt-Space: the system menu
  Term.Key(kbEnter);   // About
  Term.Then([&] { EXPECT_NE(Find(Term.Screen(), "Timbrix Version 1.0").X, -1); });
  Term.Key(kbEsc);     // closes it
  Term.Key(kbAltC);
  Term.Key(kbEnter);   // Options...
  Term.Key(kbEsc);     // its dialog cancelled
  Term.Key(kbF3);      // Open
  Term.Key(kbEsc);     // its file dialog cancelled
  RunThenQuit(Term, *app);
  EXPECT_EQ(app->Commands, (std::vector<std::uint16_t>{cmNewBank, cmSaveSetup, cmAbout, cmOptions, cmOpenBank}));
}

TEST_F(TimbreAppTest, ExitFromTheMenuAndFromTheStatusLine) {
  for (const auto& script : std::vector<std::function<void(THeadlessTerminal&)>>{
           [](THeadlessTerminal& t) { t.Key(kbAltF); t.Text("x"); },
           [](THeadlessTerminal& t) { t.Click(2, 24); },
           [](THeadlessTerminal& t) { t.Key(kbAltX); }}) {
    THeadlessTerminal term(80, 25);
    CloseAbout(term);
    script(term);
    auto app = Make(term, true);
    app->Run();
    EXPECT_FALSE(app->Terminated());
    EXPECT_TRUE(term.ScriptDone());
  }
}

TEST_F(TimbreAppTest, SaveSetupWritesTheStoreBack) {
  CloseAbout(Term);
  auto app = Make(Term, true, "vmode=25\r\n; a comment\r\nFMADDR=$220\r\n");
  Term.Key(kbAltC);
  Term.Text("s");
  RunThenQuit(Term, *app);
  std::ifstream in(Dir.File("TIMBRIX.INI"), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "VMODE=25\r\nFMADDR=$220\r\n");
}

TEST(PortFromSetting, AcceptsDecimalAndDollarHexAndFallsBackOnAnythingElse) {
  const std::pair<const char*, std::optional<std::uint16_t>> cases[] = {
      {"$220", 0x220},   {"544", 0x220},     {"  $220", 0x220}, {"+544", 0x220},   {"$388", 0x388},
      {"$22g", std::nullopt},    {"$22G", std::nullopt}, {"0", std::nullopt}, {"$0", std::nullopt},
      {"$10000", std::nullopt},                  // low 16 bits are 0
      {"$10220", 0x220}, {"-1", 0xFFFF},     {"", std::nullopt}, {"$", std::nullopt}, {"220 ", std::nullopt},
      {"0x220", std::nullopt}, {"2 20", std::nullopt},
  };
  for (const auto& [text, port] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(PortFromSetting(text), port);
  }
}

TEST_F(TimbreAppTest, FmaddrLinesChooseThePortTriedAtStart) {
  const std::pair<const char*, std::uint16_t> cases[] = {
      {"FMADDR=$220\r\n", 0x220}, {"FMADDR=544\r\n", 0x220}, {"FMADDR = $220\r\n", 0x220},
      {"FMADDR=$22G\r\n", 0x380}, {"FMADDR=0\r\n", 0x380},   {"", 0x380},
  };
  for (const auto& [settings, port] : cases) {
    SCOPED_TRACE(settings);
    THeadlessTerminal term(80, 25);
    CloseAbout(term);
    term.Key(kbEnter);   // the warning: no card on this bus
    auto app = Make(term, false, settings);
    EXPECT_EQ(Fm->FmBasePort(), port);
  }
}

TEST_F(TimbreAppTest, SettingsPortFindsTheCardOnlyWhereItSits) {
  {
    THeadlessTerminal term(80, 25);
    CloseAbout(term);
    auto app = Make(term, true, "FMADDR=$220\r\n");   // a Sound Blaster at 0x220
    EXPECT_TRUE(Fm->FmCardPresent());
  }
  {
    THeadlessTerminal term(80, 25);
    TCellBuffer shot;
    CloseAbout(term);
    term.Then([&] { shot = term.Screen(); });
    term.Key(kbEnter);
    auto app = Make(term, true, "FMADDR=$240\r\n");
    EXPECT_FALSE(Fm->FmCardPresent());
    EXPECT_NE(Find(shot, "Found at 240 (hex)").X, -1);
  }
}

// 43/50 lines on a terminal without the rows: chosen all the same, and shown once it has them
// (options_test.cpp grows the terminal).
TEST_F(TimbreAppTest, VmodeChoosesTheScreenOnlyWhenExactAndShowsItWhereTheRowsAre) {
  struct TCase {
    const char* Settings;
    int TerminalRows;
    std::uint16_t VideoMode;
    int ScreenRows;
  };
  const TCase cases[] = {
      {"VMODE=43/50Lines\r\n", 50, 1, 50}, {"VMODE=43/50Lines\r\n", 45, 1, 43},
      {"VMODE=43/50Lines\r\n", 25, 1, 25}, {"VMODE=43/50lines\r\n", 50, 0, 25},
      {"VMODE=43/50 Lines\r\n", 50, 0, 25}, {"VMODE=25 Lines\r\n", 50, 0, 25}, {"", 50, 0, 25},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Settings) + " rows " + std::to_string(c.TerminalRows));
    THeadlessTerminal term(80, c.TerminalRows);
    TCellBuffer shot;
    CloseAbout(term);
    term.Then([&] { shot = term.Screen(); });
    auto app = Make(term, true, c.Settings);
    EXPECT_EQ(app->VideoMode, c.VideoMode);
    EXPECT_EQ(app->ScreenHeight(), c.ScreenRows);
    RunThenQuit(term, *app);
    // The status line follows the screen's last line.
    EXPECT_EQ(Cells(shot, {0, c.ScreenRows - 1}, 11), " Alt-X Exit");
  }
}

TEST_F(TimbreAppTest, SetVideoModeSwitchesAtOnceAndBack) {
  THeadlessTerminal term(80, 50);
  CloseAbout(term);
  auto app = Make(term, true);
  app->SetVideoMode(1);
  EXPECT_EQ(app->ScreenHeight(), 50);
  app->SetVideoMode(0);
  EXPECT_EQ(app->ScreenHeight(), 25);
}

// Plain windows the size of a bank window, placed the way the file commands place them.
std::vector<TPoint> Cascade(TTimbreApp& app, int count) {
  std::vector<TPoint> at;
  for (int i = 0; i < count; ++i) {
    const int x = app.Cascade.NextWindowX, y = app.Cascade.NextWindowY;
    auto* w = app.DeskTop->Insert(std::make_unique<TWindow>(TRect(x, y, x + 46, y + 12), "W", wnNoNumber));
    at.push_back(w->Origin);
    app.Cascade.PlaceNextWindow(w->Size, app.GetExtent().B);
  }
  return at;
}

TEST_F(TimbreAppTest, WindowsCascadeAndStartAgainWhenTheNextWouldNotFit) {
  struct TCase {
    int Rows;
    const char* Settings;
    int Positions;
  };
  const TCase cases[] = {{25, "", 12}, {45, "VMODE=43/50Lines\r\n", 30}, {50, "VMODE=43/50Lines\r\n", 32}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Rows);
    THeadlessTerminal term(80, c.Rows);
    CloseAbout(term);
    auto app = Make(term, true, c.Settings);
    const std::vector<TPoint> at = Cascade(*app, c.Positions + 2);
    for (int i = 0; i < c.Positions; ++i) EXPECT_EQ(at[std::size_t(i)], TPoint(2 + i, 1 + i)) << i;
    EXPECT_EQ(at[std::size_t(c.Positions)], TPoint(2, 1));
    EXPECT_EQ(at[std::size_t(c.Positions) + 1], TPoint(3, 2));
  }
}

TEST_F(TimbreAppTest, WideWindowsWrapOnTheWidthToo) {
  CloseAbout(Term);
  auto app = Make(Term, true);
  app->Cascade = {10, 1};
  TWindow w(TRect(0, 0, 70, 5), "W", wnNoNumber);
  app->Cascade.PlaceNextWindow(w.Size, app->GetExtent().B);   // 80 <= 70 + 11
  EXPECT_EQ(app->Cascade.NextWindowX, 2);
  EXPECT_EQ(app->Cascade.NextWindowY, 1);
}

// A window that logs the cmClose it receives and, when told to, refuses to close.
class TClosingWindow : public TWindow {
 public:
  TClosingWindow(const TRect& r, std::string name, std::vector<std::string>& log, bool refuse)
      : TWindow(r, name, wnNoNumber), Name(std::move(name)), Log(log), Refuse(refuse) {}
  void HandleEvent(TEvent& event) override {
    if (event.What == evCommand && event.Command == cmClose && event.InfoPtr == nullptr) {
      Log.push_back(Name);
      if (Refuse) {
        ClearEvent(event);
        return;
      }
    }
    TWindow::HandleEvent(event);
  }
  std::string Name;
  std::vector<std::string>& Log;
  bool Refuse;
};

TEST_F(TimbreAppTest, ClearDesktopAsksEveryWindowFrontFirst) {
  std::vector<std::string> log;
  CloseAbout(Term);
  auto app = Make(Term, true);
  app->DeskTop->Insert(std::make_unique<TClosingWindow>(TRect(2, 1, 48, 13), "back", log, false));
  app->DeskTop->Insert(std::make_unique<TClosingWindow>(TRect(3, 2, 49, 14), "front", log, true));
  Term.Key(0x0200);
  Term.Text("c");   // Clear Desktop
  Term.Then([&] {
    EXPECT_EQ(log, (std::vector<std::string>{"front", "back"}));
    // The one that said no is still there.
    EXPECT_NE(Find(Term.Screen(), "front").X, -1);
  });
  RunThenQuit(Term, *app);
  log.clear();
  app.reset();   // the destructor clears the desktop too
  EXPECT_EQ(log, std::vector<std::string>{"front"});
}

TEST_F(TimbreAppTest, ClosingBankWindowsLeaveTheListAndTheLastOneGreysSave) {
  CloseAbout(Term);
  auto app = Make(Term, true);
  TBankWindow* windows[2];
  for (int i = 0; i < 2; ++i) {
    const std::string title = i == 0 ? "NONAME.IBK" : "NONAME.IBK<01>";
    windows[i] = app->DeskTop->Insert(std::make_unique<TBankWindow>(*Fm, TBank(), title, 2 + i, 1 + i));
    EXPECT_EQ(app->OpenBanks.AddBank(windows[i], "NONAME.IBK"), title);
  }
  app->EnableCommands(BankCommands);
  EXPECT_EQ(app->CurrentBankWindow(), windows[1]);   // the front-most answers

  Message(windows[1], evCommand, cmClose, nullptr);
  ASSERT_EQ(app->OpenBanks.Count(), 1);
  EXPECT_EQ(app->OpenBanks.AtAs<TBankEntry>(0)->Window, windows[0]);
  EXPECT_EQ(app->OpenBanks.FindBankEntry(windows[0])->Title, "NONAME.IBK");
  EXPECT_TRUE(app->CommandEnabled(cmSaveBank));
  EXPECT_EQ(app->CurrentBankWindow(), windows[0]);

  Message(windows[0], evCommand, cmClose, nullptr);
  EXPECT_EQ(app->OpenBanks.Count(), 0);
  EXPECT_FALSE(app->CommandEnabled(cmSaveBank));
  EXPECT_FALSE(app->CommandEnabled(cmSaveBankAs));
  EXPECT_EQ(app->CurrentBankWindow(), nullptr);
  // A closing message for a window that is not in the list changes nothing else.
  Message(app.get(), evCommand, cmBankClosing, app->DeskTop);
  EXPECT_EQ(app->OpenBanks.Count(), 0);
}

// An output whose stream fails when the test says, on a thread of its own as a real one would.
class TFailingOutput final : public TAudioOutput {
 public:
  TRegisterSink& Sink() override { return Sink_; }
  TSampleStream* Stream() const override { return &Stream_; }
  void FailOnItsOwnThread() {
    std::thread([this] {
      Stream_.Failed.store(true);
      TellWatcher();
    }).join();
  }

 private:
  struct TFailingStream final : TSampleStream {
    std::string Description() const override { return "failing output"; }
    std::int64_t FramesPulled() const override { return 0; }
    std::string Fault() const override { return Failed.load() ? "Cannot write /tmp/x.wav: No space left on device" : ""; }
    std::atomic<bool> Failed{false};
  };
  TNullRegisterSink Sink_;
  mutable TFailingStream Stream_;
};

// A sound output that fails while the program waits for a key shows why at once, in one
// box and only once; the program then goes on as before.
TEST_F(TimbreAppTest, AFailedSoundOutputWakesTheLoopAndSaysSoOnceInABox) {
  TFailingOutput output;
  TWakeOnOutputFault wake(Term);
  output.Watch(&wake);
  Sound = &output;
  CloseAbout(Term);
  auto app = Make(Term, true);
  TCellBuffer before, box, after;
  Term.Then([&] { before = Term.Screen(); });
  // Nothing but the failure happens between these two steps: without the wake-up the
  // program would still be waiting for a key.
  Term.Then([&] { output.FailOnItsOwnThread(); });
  Term.Then([&] { box = Term.Screen(); });
  Term.Key(kbEnter);
  Term.Then([&] { output.FailOnItsOwnThread(); });   // told again: nothing new to show
  Term.Wait(100);
  Term.Then([&] { after = Term.Screen(); });
  RunThenQuit(Term, *app);
  EXPECT_EQ(Find(before, " Error ").X, -1);
  EXPECT_NE(Find(box, " Error ").X, -1);
  EXPECT_NE(Find(box, "Sound stopped: Cannot write").X, -1);
  EXPECT_NE(Find(box, "/tmp/x.wav: No space left on").X, -1);
  EXPECT_EQ(Find(after, " Error ").X, -1);
  EXPECT_NE(Find(after, "Alt-X Exit").X, -1);
  output.Watch(nullptr);
}

}  // namespace

// Config > Options and Save Setup in the real application: what the dialog shows, what OK
// and Cancel store and apply (the screen at once, the card probed at a new port), the
// refusals, the windows kept on a smaller screen, and what Save Setup writes or reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/options_dialog.h"
#include "bankwin/bank_window.h"
#include "tv/input_line.h"

namespace {

using testing_support::Cells;
using testing_support::Find;

// Scripts the Options dialog by keys and mouse on a terminal with a chosen number of rows, then
// compares what the program holds afterwards. OK writes to the settings in memory and applies
// them, and Save Setup is what takes those settings to the file, so the tests look at the two
// separately. Where a test loops over cases, it destroys the program and starts it anew for each,
// with the rows set before Start(). The last test needs no program: it calls the functions that
// turn port text into a setting and back.
class OptionsTest : public testing_support::TAppTest {
 protected:
  // Config > Options...
  void OpenOptions() {
    // Alt-C drops the Config menu and Enter takes the item highlighted first. The dialog opens
    // with the keys on its radio buttons, which the other helpers and tests count on.
    Term().Key(kbAltC);
    Term().Key(kbEnter);
  }
  // From the radio buttons: Tab to the port and type over it.
  void TypePort(const std::string& text) {
    // Tab selects the whole port text, so typing replaces it. An empty text types nothing and
    // would leave the old port in place, so Backspace deletes the selection instead.
    Term().Key(kbTab);
    if (text.empty()) Term().Key(kbBack);
    Term().Text(text);
  }
  // The port line of the dialog on the desktop, centred on the 25-line screen: at (49, 13),
  // its text from column 50.
  static constexpr int PortRow = 13;
  // The label starts at column 26 and takes 24 cells with its trailing blank, which gives 50.
  static constexpr int PortColumn = 50;

  std::vector<TSettingEntry> Entries() const { return App->Settings.Entries(); }
  // Every bank window lies wholly inside the desktop.
  bool WindowsInside() const {
    // Starts true, so it also holds when there is no bank window. Bounds are relative to the
    // desktop, and B lies one past the last cell, so a window that ends exactly at the desktop's
    // edge is inside.
    bool inside = true;
    const TRect desk = App->DeskTop->GetExtent();
    App->DeskTop->ForEach([&](TView* v) {
      if (dynamic_cast<TBankWindow*>(v) == nullptr) return;
      const TRect r = v->GetBounds();
      inside = inside && r.A.X >= 0 && r.A.Y >= 0 && r.B.X <= desk.B.X && r.B.Y <= desk.B.Y;
    });
    return inside;
  }
};

TEST_F(OptionsTest, OkWithoutChangesStoresThePortShownAndLeavesTheModeAlone) {
  // There is room for 50 lines, so the height of 25 checked below comes from the mode that was
  // left alone and not from a small terminal.
  UseRows(50);
  Start();
  TCellBuffer shot;
  OpenOptions();
  Term().Then([&] { shot = Term().Screen(); });
  Term().Key(kbEnter);
  Run();
  EXPECT_NE(Find(shot, " Set Options ").X, -1);
  EXPECT_NE(Find(shot, "Video Mode").X, -1);
  EXPECT_NE(Find(shot, "(\x07) 25 Lines").X, -1);
  EXPECT_NE(Find(shot, "( ) 43/50 Lines").X, -1);
  EXPECT_EQ(Cells(shot, {26, PortRow}, 29), "Base FM I/O Port (hex): 380  ");
  // OK stores the port even though nobody changed it, but no VMODE, since the mode stayed as it
  // was.
  EXPECT_EQ(Entries(), (std::vector<TSettingEntry>{{"FMADDR", "$380"}}));
  EXPECT_EQ(App->VideoMode, 0);
  EXPECT_EQ(App->ScreenHeight(), 25);
  EXPECT_EQ(SettingsText(), "");   // nothing reaches the file before Save Setup
}

TEST_F(OptionsTest, ThePortIsShownInUpperCaseHexAndStoredWithoutTheBlanks) {
  struct TCase {
    const char* Settings;
    const char* Shown;
    const char* Stored;
  };
  // No card answers at any of these: the start-up warning comes first.
  const TCase cases[] = {
      {"FMADDR=$2a0\r\n", "2A0 ", "$2A0"},
      {"FMADDR=$88\r\n", " 88 ", "$88"},
      {"FMADDR=$1234\r\n", "1234", "$1234"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Settings);
    App.reset();
    UseRows(25);
    Start(c.Settings, 2);
    // Read after the start and compared after OK, because the dialog must not move a port that was
    // only shown and accepted.
    const std::uint16_t port = Fm->FmBasePort();
    std::string shown;
    // Starts true, so that a check which never runs fails the test.
    bool warned = true;
    OpenOptions();
    // Four cells from the start of the text. Port 88 is padded on the left to three characters,
    // and the fourth cell is blank: " 88 ". The store must get "$88", without either blank.
    Term().Then([&] { shown = Cells(Term().Screen(), {PortColumn, PortRow}, 4); });
    Term().Key(kbEnter);
    Term().Then([&] { warned = Shows("Not Found"); });
    Run();
    EXPECT_EQ(shown, c.Shown);
    EXPECT_EQ(App->Settings.GetValue("FMADDR"), c.Stored);
    EXPECT_EQ(Fm->FmBasePort(), port);
    EXPECT_FALSE(warned) << "the port did not move, so nothing new is said";
  }
}

TEST_F(OptionsTest, CancelAfterEditsChangesNothing) {
  UseRows(50);
  Start();
  bool gone = false;
  OpenOptions();
  Term().Key(kbDown);   // 43/50 lines
  TypePort("240");
  Term().Then([&] {
    // The button is looked up inside a step, since it is on the screen only once the dialog is
    // drawn. The click and the check after it are queued from there, when its place is known.
    const TPoint cancel = Find(Term().Screen(), "Cancel");
    Term().Click(cancel.X + 1, cancel.Y);
    Term().Then([&] { gone = !Shows(" Set Options "); });
  });
  Run();
  EXPECT_TRUE(gone);
  // Not even the port that the dialog showed is stored, which OK would have done.
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(App->VideoMode, 0);
  EXPECT_EQ(App->ScreenHeight(), 25);
  EXPECT_EQ(Fm->FmBasePort(), DefaultFMPort);
  EXPECT_TRUE(Fm->FmCardPresent());
}

TEST_F(OptionsTest, APortThatIsNotHexadecimalIsRefusedInPlaceAndCanBeTypedOver) {
  // Digits out of range, nothing at all, a blank alone or in the middle, and signs in front. C's
  // strtoul would skip a leading blank and take a plus, so the check has to be stricter than that.
  for (const char* text : {"22G", "", " ", "2 2", "+22", "$22"}) {
    SCOPED_TRACE(std::string("'") + text + "'");
    App.reset();
    UseRows(25);
    Start();
    bool refused = false, portFocused = false;
    std::string kept;
    OpenOptions();
    TypePort(text);
    Term().Key(kbEnter);
    // Wrapped in the box as "Port must be hexadecimal, such as" / "220.".
    Term().Then([&] { refused = Shows(" Error ") && Shows("Port must be hexadecimal, such as") && Shows("220."); });
    Term().Key(kbEnter);   // the error box
    // With the error box closed, the options dialog must be current again, with its port line
    // focused and the refused text still in it.
    Term().Then([&] {
      auto* dialog = dynamic_cast<TGroup*>(App->DeskTop->Current);
      auto* line = dialog != nullptr ? dynamic_cast<TInputLine*>(dialog->Current) : nullptr;
      portFocused = line != nullptr;
      if (line != nullptr) kept = line->Data;
    });
    // Typing replaces the refused text only because it is selected; otherwise "22G" would become a
    // mixture of both and be refused again.
    Term().Text("220");   // over the refused text, selected
    Term().Key(kbEnter);
    Run();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(portFocused);
    EXPECT_EQ(kept, text);
    EXPECT_EQ(Entries(), (std::vector<TSettingEntry>{{"FMADDR", "$220"}}));
    EXPECT_EQ(Fm->FmBasePort(), 0x220);
  }
}

TEST_F(OptionsTest, ANewPortIsProbedAndOneWhereNoCardAnswersIsReported) {
  struct TCase {
    const char* Typed;
    std::uint16_t Port;
    bool Present;
    const char* Warning;   // nullptr: none
  };
  const TCase cases[] = {
      {"240", 0x240, false, "Found at 240 (hex)"},
      {"0", 0, false, "Found at 0 (hex)"},
      {"220", 0x220, true, nullptr},   // the Sound Blaster's own base
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    App.reset();
    UseRows(25);
    Start();
    bool warned = false;
    int noteWrites = -1;
    OpenOptions();
    TypePort(c.Typed);
    Term().Key(kbEnter);
    Term().Then([&] { warned = c.Warning != nullptr && Shows(c.Warning); });
    // Closes the warning box, and is pressed only where one is expected, so that the Enter does
    // not go to whatever lies beneath.
    if (c.Warning != nullptr) Term().Key(kbEnter);
    Term().Then([&] {
      // Counts the register writes that a single note causes: some with a card present, none
      // without. The note is ended after the count is taken, so its release is not included.
      const int before = Sink.Writes;
      Fm->PlayNote(60, 100);
      noteWrites = Sink.Writes - before;
      Fm->PlayNote(60, 0);
    });
    Run();
    EXPECT_EQ(warned, c.Warning != nullptr);
    EXPECT_EQ(Fm->FmBasePort(), c.Port);
    EXPECT_EQ(Fm->FmCardPresent(), c.Present);
    // The port is stored also where no card answered: the warning reports it but does not refuse
    // it.
    EXPECT_EQ(App->Settings.GetValue("FMADDR"), std::string("$") + c.Typed);
    EXPECT_EQ(noteWrites > 0, c.Present) << noteWrites << " register writes for a note";
  }
}

TEST_F(OptionsTest, FortyThreeOrFiftyLinesWhereTheTerminalHasTheRowsAndRecordedAnyway) {
  // Rows of the terminal, then the lines the program should show: 50 gives 50, 45 is too few for
  // that and gives 43, and 25 leaves the screen at 25. The setting is recorded in all three cases.
  const std::pair<int, int> cases[] = {{50, 50}, {45, 43}, {25, 25}};
  for (const auto& [rows, shown] : cases) {
    SCOPED_TRACE(rows);
    App.reset();
    UseRows(rows);
    Start();
    int height = 0;
    std::string status;
    OpenOptions();
    Term().Key(kbDown);
    Term().Key(kbEnter);
    Term().Then([&] {
      height = App->ScreenHeight();
      status = Term().Row(height - 1).substr(0, 11);
    });
    Run();
    EXPECT_EQ(height, shown);   // at once
    EXPECT_EQ(status, " Alt-X Exit");
    EXPECT_EQ(App->VideoMode, 1);
    EXPECT_EQ(App->Settings.GetValue("VMODE"), "43/50Lines");
  }
}

// The mode chosen is kept where the terminal is too small for it, and used as soon as it
// has the rows: chosen at start (the setting) or in the dialog, which shows it chosen.
TEST_F(OptionsTest, FortyThreeOrFiftyLinesChosenOnASmallTerminalComeWhenItGrows) {
  struct TStep {
    int Rows;
    int Height;
  };
  // With the mode kept at 43/50, each resize picks the height afresh: 30 rows are fewer than 43
  // and fall back to 25, 45 give 43, and 60 give no more than 50.
  const TStep grow[] = {{50, 50}, {30, 25}, {45, 43}, {60, 50}};
  for (const bool fromSettings : {true, false}) {
    SCOPED_TRACE(fromSettings ? "VMODE=43/50Lines at start" : "chosen in the dialog");
    App.reset();
    UseRows(25);
    Start(fromSettings ? "VMODE=43/50Lines\r\n" : "");
    bool shownChosen = false;
    std::vector<int> heights;
    std::string status;
    if (!fromSettings) {
      OpenOptions();
      Term().Key(kbDown);   // 43/50 lines, on 25 rows
      Term().Key(kbEnter);
    }
    // The height before any resize is the first of the five: 25 on 25 rows, whether the mode came
    // from the settings or the dialog.
    Term().Then([&] { heights.push_back(App->ScreenHeight()); });
    for (const TStep& s : grow) {
      Term().ResizeTo(80, s.Rows);
      Term().Then([&] { heights.push_back(App->ScreenHeight()); });
    }
    Term().Then([&] { status = Term().Row(App->ScreenHeight() - 1).substr(0, 11); });
    OpenOptions();
    Term().Then([&] { shownChosen = Shows("(\x07) 43/50 Lines") && Shows("( ) 25 Lines"); });
    Term().Key(kbEnter);
    Run();
    EXPECT_EQ(heights, (std::vector<int>{25, 50, 25, 43, 50}));
    EXPECT_EQ(status, " Alt-X Exit");
    EXPECT_TRUE(shownChosen);
    EXPECT_EQ(App->VideoMode, 1);
    EXPECT_EQ(App->Settings.GetValue("VMODE"), "43/50Lines");
  }
}

TEST_F(OptionsTest, TwelveWindowsStayOnTheScreenWhenItShrinksAndTheNextNewOneShows) {
  UseRows(50);
  Start("VMODE=43/50Lines\r\n");
  for (int i = 0; i < 12; ++i) App->Files.NewBank();
  // Each new window goes one column and one row further from (2, 1), so the twelfth is at (2 + 11,
  // 1 + 11). That low on the screen, it would not fit on 25 lines unless it were moved.
  ASSERT_EQ(App->OpenBanks.AtAs<TBankEntry>(11)->Window->Origin, TPoint(13, 12));
  bool insideAt25 = false, newInsideAt25 = false, insideAt50 = false;
  TPoint newAt, cascadeAt25;
  std::string vmodeAt25;
  OpenOptions();
  Term().Key(kbUp);      // 25 lines
  Term().Key(kbEnter);
  // Checked before the next window is made: the old ones have been brought inside, and the place
  // for the next has already gone back to the start.
  Term().Then([&] {
    insideAt25 = App->ScreenHeight() == 25 && WindowsInside();
    cascadeAt25 = TPoint(App->Cascade.NextWindowX, App->Cascade.NextWindowY);
    vmodeAt25 = App->Settings.GetValue("VMODE").value_or("");
  });
  Term().Key(kbAltF);
  Term().Text("n");      // New
  Term().Then([&] {
    // Index 12 is the thirteenth bank, made on the small screen.
    newAt = App->OpenBanks.AtAs<TBankEntry>(12)->Window->Origin;
    newInsideAt25 = WindowsInside();
  });
  OpenOptions();
  Term().Key(kbDown);    // back to 43/50
  Term().Key(kbEnter);
  Term().Then([&] { insideAt50 = App->ScreenHeight() == 50 && WindowsInside(); });
  Run();
  EXPECT_TRUE(insideAt25);
  EXPECT_EQ(vmodeAt25, "25 Lines");
  EXPECT_EQ(cascadeAt25, TPoint(2, 1));   // (14,13) would not fit
  EXPECT_EQ(newAt, TPoint(2, 1));
  EXPECT_TRUE(newInsideAt25);
  EXPECT_TRUE(insideAt50);
  EXPECT_EQ(App->Settings.GetValue("VMODE"), "43/50Lines");
}

TEST_F(OptionsTest, SaveSetupWritesTheStoreInItsOrder) {
  UseRows(50);
  Start();
  OpenOptions();
  Term().Key(kbDown);
  Term().Key(kbEnter);
  Term().Key(kbAltC);
  Term().Text("s");
  Run();
  // The mode comes before the port, as OK stored them, and each line ends in CR LF.
  EXPECT_EQ(SettingsText(), "VMODE=43/50Lines\r\nFMADDR=$380\r\n");
}

TEST_F(OptionsTest, SaveSetupThatCannotWriteSaysSoAndKeepsTheStore) {
  // A plain file stands where the path needs a directory, so the write fails whatever rights the
  // user running the test has.
  testing_support::WriteAll(Dir.File("blocker"), std::string_view("a file, not a directory"));
  SettingsFile = Dir.File("blocker/TIMBRIX.INI");
  Start();
  bool error = false, path = false;
  OpenOptions();
  Term().Key(kbEnter);
  Term().Key(kbAltC);
  Term().Text("s");
  Term().Then([&] {
    error = Shows(" Error ") && Shows("Couldn't Save File:");
    path = Shows("blocker/TIMBRIX.INI.");
  });
  Term().Key(kbEnter);
  Run();
  EXPECT_TRUE(error);
  EXPECT_TRUE(path);
  // The failed write costs nothing in memory: the port that OK stored is still there.
  EXPECT_EQ(Entries(), (std::vector<TSettingEntry>{{"FMADDR", "$380"}}));
}

TEST(PortSettingOf, IsDollarAndTheHexDigitsWithoutTheBlanksAround) {
  // One to four hex digits are taken, with blanks allowed around but not between them. The case is
  // kept, "2a0" staying "$2a0"; the capitals stored in the dialog test above come from
  // FormatPortText, which filled the field.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"380", "$380"}, {" 88", "$88"}, {"2a0 ", "$2a0"}, {"FFFF", "$FFFF"}, {"0", "$0"},
      {"", std::nullopt}, {"   ", std::nullopt}, {"22G", std::nullopt}, {"2 2", std::nullopt},
      {"-22", std::nullopt}, {"$22", std::nullopt}, {"12345", std::nullopt},
  };
  for (const auto& [text, setting] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(PortSettingOf(text), setting);
  }
  EXPECT_EQ(FormatPortText(0x380), "380");
  EXPECT_EQ(FormatPortText(0x88), " 88");
  EXPECT_EQ(FormatPortText(0x1234), "1234");
}

}  // namespace

// The "Keys" box: F1 anywhere (the desktop, over a dialog, in a menu), two columns that
// name every key, Esc or Enter to close, and the status line as it was; and every key it
// names, tried where the box says it works, does what the box says.
#include "app/keys_box.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "bankwin/bank_window.h"
#include "editor/timbre_dialog.h"
#include "fm/fm_test_support.h"

namespace {

using testing_support::Cells;

// Drives the real application through a scripted terminal: keys and checks are queued first, and
// Run() then plays them in order. Since a check runs in the middle of the script, it writes what
// it sees into flags the test owns, and the expectations are read after the run. The first two
// tests look at the box itself, its opening, closing and layout. The last walks the box's own two
// columns, looks up a script for each line by its text, and plays it in a newly started program,
// so the box's wording and the scripts have to change together.
class KeysBoxTest : public testing_support::TAppTest {
 protected:
  // The title alone does not count: two texts from inside the box must be drawn as well.
  bool BoxShown() { return Shows(" Keys ") && Shows("Menus") && Shows("Keyboard piano"); }
  // Rows count from 0, so 24 is the last of a 25-line screen.
  std::string StatusLine() { return Term().Row(24); }
};

TEST_F(KeysBoxTest, F1ShowsItOnTheDesktopOverADialogAndInAMenuAndEscOrEnterClosesIt) {
  Start();
  App->Files.NewBank();
  // The 11 characters of " Alt-X Exit" and 69 blanks make the full 80 columns, so anything else
  // drawn on that row makes the comparison fail.
  const std::string status = " Alt-X Exit" + std::string(69, ' ');
  // The flags start false, so a check that the script never reaches fails the test instead of
  // passing unseen.
  struct TLook {
    bool Shown = false, StatusKept = false, Closed = false;
  };
  TLook desk, enter, dialog, menu;
  // Only queues the keys and checks; nothing has happened when it returns. closeWith is read here
  // and not in the queued steps, so the temporary string passed in may end with the call. The
  // status line is compared while the box is up, not after it.
  const auto look = [&](TLook& l, const std::string& closeWith) {
    Term().Key(kbF1);
    Term().Then([&] {
      l.Shown = BoxShown();
      l.StatusKept = StatusLine() == status;
    });
    Term().Key(closeWith == "Esc" ? kbEsc : kbEnter);
    Term().Then([&] { l.Closed = !Shows(" Keys "); });
  };
  look(desk, "Esc");
  look(enter, "Enter");
  // Over EDIT TIMBRE: the dialog is still there once the box has gone, and keeps its keys.
  bool dialogStayed = false;
  // Enter on the bank window's list opens EDIT TIMBRE, so the F1 that follows arrives while a
  // dialog has the keys.
  Term().Key(kbEnter);
  look(dialog, "Esc");
  Term().Then([&] { dialogStayed = Shows("EDIT TIMBRE"); });
  // Closes the dialog, so that the menu part below starts from the desktop again.
  Term().Key(kbEsc);
  // In a dropped menu.
  bool menuStayed = false;
  Term().Key(kbAltF);
  // Enter is the telling key here: if the menu under the box got it too, it would choose the
  // highlighted item and the File menu would be gone at the next check.
  look(menu, "Enter");
  Term().Then([&] { menuStayed = Shows("Change Dir"); });
  Term().Key(kbEsc);
  Run();
  for (const TLook* l : {&desk, &enter, &dialog, &menu}) {
    EXPECT_TRUE(l->Shown);
    EXPECT_TRUE(l->StatusKept);
    EXPECT_TRUE(l->Closed);
  }
  EXPECT_TRUE(dialogStayed);
  EXPECT_TRUE(menuStayed);
}

TEST_F(KeysBoxTest, TwoColumnsNameEveryKeyAndFitTheScreen) {
  Start();
  TCellBuffer shot;
  Term().Key(kbF1);
  // Copies the screen while the box is open. The searches below work on that copy, because by the
  // time Run() returns the box has been closed.
  Term().Then([&] { shot = Term().Screen(); });
  Term().Key(kbEsc);
  Run();
  // Side by side: the menus on the left, the dialogs on the right, on one row.
  const TPoint menus = testing_support::Find(shot, "Menus");
  const TPoint dialogs = testing_support::Find(shot, "Dialogs");
  // Find gives X as -1 when the text is not on the screen. Only "Menus" needs this check: a
  // missing "Dialogs" fails below, since -1 is not greater than 30.
  ASSERT_NE(menus.X, -1);
  EXPECT_EQ(menus.Y, dialogs.Y);
  EXPECT_GT(dialogs.X, 30);
  // The box stays on the desktop: the menu bar and the status line show.
  EXPECT_EQ(Cells(shot, TPoint(2, 0), 1), "≡");
  EXPECT_EQ(Cells(shot, TPoint(1, 24), 10), "Alt-X Exit");
  // Each text is looked for on the whole screen, so this shows that it is drawn and not in which
  // column. A failure prints the text that was missing.
  for (const char* key : {"F10", "F3, F2", "F9, Ctrl-F9", "S, M", "Alt-X", "F6, Shift-F6", "Alt-F3", "Ctrl-F5", "Enter, E", "Space",
                          "Alt-U, Alt-R", "Alt-B, Alt-T", "Alt-I, Alt-V", "Same Alt+letter", "Tab, Shift-Tab", "Alt-N, Alt-H", "PgUp, PgDn", "F8",
                          "Z S X D C V G B H N J M , L . ;", "Q 2 W 3 E R 5 T 6 Y 7 U I 9 O 0 P", "-, + (=)"})
    EXPECT_NE(testing_support::Find(shot, key).X, -1) << key;
  // Every line fits its column: a blank, the keys' field of 16, the meaning.
  for (const auto* column : {&KeysLeftColumn(), &KeysRightColumn()})
    for (const TKeyLine& line : *column) {
      // This leaves 21 characters for a meaning: "window N; window list" has exactly 21, and 1 +
      // 16 + 21 = 38 just fits. The size is in bytes, which equals columns for plain ASCII text.
      EXPECT_LE(1 + 16 + line.What.size(), 38u) << line.What;
      // Keys are held to the whole column and not to their field of 16, because the piano rows are
      // longer than that: the one from Q to P has 33 characters, and 1 + 33 = 34 fits.
      EXPECT_LE(1 + line.Keys.size(), 38u) << line.Keys;
    }
}

// Each line of the box, tried on a fresh program with one new bank window in front.
class KeysWorkTest : public KeysBoxTest {
 protected:
  // The old program is destroyed before the next starts, and the rows are set before Start(). The
  // new bank is only queued here: its window does not exist until the run begins, so a try may
  // touch Front() inside a queued step but not while it is queuing.
  void Fresh() {
    App.reset();
    UseRows(25);
    Start();
    NewBank();
  }
  // Goes through File > New by keys, so the window appears at this place in the script. A direct
  // call to App->Files.NewBank(), as in the first test, would make it at once.
  void NewBank() {
    Term().Key(kbAltF);
    Term().Text("n");
  }
  // The cast is unchecked and relies on the current bank window being a TBankWindow. A null
  // pointer stays null through it.
  TBankWindow* Front() { return static_cast<TBankWindow*>(App->CurrentBankWindow()); }
  // Null unless the timbre dialog is the desktop's current view, so a non-null result means that
  // it is open and in front. The tries use a null result as proof that it has closed.
  TTimbreDialog* Editor() { return dynamic_cast<TTimbreDialog*>(App->DeskTop->Current); }
  // The EDIT TIMBRE field at `order` of its layout (the carrier's Attack is 2, Decay 4).
  std::string FieldText(int order) {
    // With no dialog open, or a view there that is not an input line, the result is an empty
    // string: the comparison with a number then fails, and nothing is dereferenced.
    auto* line = Editor() != nullptr ? dynamic_cast<TInputLine*>(Editor()->ViewAt(order)) : nullptr;
    return line != nullptr ? line->Data : "";
  }
  // The tries compare the whole list, so a note left over from an earlier step fails them just as
  // a missing one does.
  std::vector<int> Sounding() { return SoundingNotes(Fm->Driver()); }
  // False as well when no bank window is in front, so !Modified() does not by itself show that the
  // window is still there.
  bool Modified() { return Front() != nullptr && Front()->Modified(); }
  // Records `what` at this point of the script into `into`.
  void See(bool& into, std::function<bool()> what) {
    // The step runs long after this call has returned. The predicate is therefore moved into it,
    // while `into` is held by reference and must live until the run is over.
    Term().Then([&into, what = std::move(what)] { into = what(); });
  }
  // An accepted edit of the focused timbre: the carrier's Attack one down.
  void Edit() {
    // Enter opens the dialog on the carrier's Attack, the minus takes the default 12 to 11, and
    // the second Enter accepts it and closes the dialog.
    Term().Key(kbEnter);
    Term().Text("-");
    Term().Key(kbEnter);
  }
  // What a try remembers between its steps.
  TBankWindow* First = nullptr;
  // These are members and not locals of a try because the try returns before its steps run; a
  // local captured by reference would be gone by then. Fresh() does not clear them, so a try sets
  // them before it reads them.
  TBankWindow* Second = nullptr;
  TPoint Was;
};

TEST_F(KeysWorkTest, EveryKeyTheBoxNamesDoesWhatItSays) {
  // Each try queues its keys and sets its flags; the line works when every flag is true.
  using TTry = std::function<void(std::deque<bool>&)>;
  // The key is the line's Keys, a bar and its What, exactly as the box has them. Rewording a line
  // in the box means rewording its key here, or the walk below reports it as untried. The walk
  // goes over the box and not over this map, so an entry that matches no line is not run.
  const std::map<std::string, TTry> tries = {
      {"F10, Alt-Space|menu bar, system menu", [&](auto& ok) {
         ok.resize(2);
         Term().Key(kbF10);
         Term().Key(kbEnter);   // drops the menu it highlights: the system menu
         See(ok[0], [&] { return Shows("Clear Desktop"); });
         Term().Key(kbEsc);
         Term().Key(kbEsc);
         // Reaches the system menu in one key, without F10 and Enter; the same menu item is the
         // proof both times.
         Term().Key(0x0200);
         See(ok[1], [&] { return Shows("Clear Desktop"); });
         Term().Key(kbEsc);
         Term().Key(kbEsc);
       }},
      {"Alt-F, Alt-C|File, Config menu", [&](auto& ok) {
         ok.resize(2);
         Term().Key(kbAltF);
         See(ok[0], [&] { return Shows("Change Dir"); });
         Term().Key(kbEsc);
         Term().Key(kbEsc);
         Term().Key(kbAltC);
         See(ok[1], [&] { return Shows("Save Setup"); });
         Term().Key(kbEsc);
         Term().Key(kbEsc);
       }},
      {"F3, F2|open, save a bank", [&](auto& ok) {
         ok.resize(2);
         Term().Key(kbF3);
         See(ok[0], [&] { return Shows(" Open a File "); });
         Term().Key(kbEsc);
         Term().Key(kbF2);   // a new bank: saving asks where
         See(ok[1], [&] { return Shows(" Save File As "); });
         Term().Key(kbEsc);
       }},
      {"F9, Ctrl-F9|play/pause, stop song", [&](auto& ok) {
         ok.resize(3);
         // Queued and not called directly, so that the song opens after the new bank's window,
         // which is itself made by queued keys.
         Term().Then([&] { App->Songs.OpenSongFile(TIMBRIX_BANKS_DIR "/d_introa.mid"); });
         Term().Key(kbF9);
         See(ok[0], [&] { return App->Songs.Song().Playing(); });
         // The same key again: the first press must leave the song playing and the second paused,
         // so the checks ask for the exact state each time.
         Term().Key(kbF9);
         See(ok[1], [&] { return App->Songs.Song().State() == TSongPlayer::TState::Paused; });
         Term().Key(kbCtrlF9);
         See(ok[2], [&] { return App->Songs.Song().State() == TSongPlayer::TState::Stopped; });
       }},
      {"S, M|solo, mute in song", [&](auto& ok) {
         ok.resize(2);
         // Slot 0 is where the new window's list starts, so it is the instrument that S and M act
         // on. The checks below capture it by copy, since this local is gone when they run.
         const TInstrumentRef first{TInstrumentSet::Melodic, 0};
         Term().Then([&] { App->Songs.OpenSongFile(TIMBRIX_BANKS_DIR "/d_introa.mid"); });
         Term().Text("s");
         See(ok[0], [&, first] { return App->Songs.Song().Synth().Solo() == first; });
         Term().Text("m");
         See(ok[1], [&, first] { return App->Songs.Song().Synth().Muted(first); });
       }},
      {"Alt-X|exit", [&](auto& ok) {
         // The flag works the other way round here: it starts true, and the step after Alt-X would
         // turn it false if the program were still running to reach it.
         ok.assign(1, true);
         Term().Key(kbAltX);
         See(ok[0], [] { return false; });   // never reached: the program has ended
       }},
      {"F6, Shift-F6|next, previous window", [&](auto& ok) {
         ok.resize(2);
         Term().Then([&] { First = Front(); });
         NewBank();
         Term().Then([&] { Second = Front(); });
         Term().Key(kbF6);
         See(ok[0], [&] { return Front() == First; });
         Term().Key(kbShiftF6);
         // Comparing the two pointers matters: had the second window not been made, First and
         // Second would be the same window, and both checks would hold without F6 doing anything.
         See(ok[1], [&] { return Front() == Second && Second != First; });
       }},
      {"Ctrl-F5|move (arrows)", [&](auto& ok) {
         ok.resize(1);
         // Remembers the origin before the move. Right and Down each shift it by one, so (1, 1) is
         // added to it in the check, and Enter ends the move.
         Term().Then([&] { Was = Front()->Origin; });
         Term().Key(kbCtrlF5);
         Term().Key(kbRight);
         Term().Key(kbDown);
         Term().Key(kbEnter);
         See(ok[0], [&] { return Front()->Origin == Was + TPoint(1, 1); });
       }},
      {"F5|zoom the window, back", [&](auto& ok) {
         ok.resize(2);
         Term().Key(kbF5);
         // A view's bounds are in its owner's coordinates, as is the desktop's own extent, so the
         // two can be compared directly. After the second F5 only the size is checked, against the
         // window's fixed width and height.
         See(ok[0], [&] { return Front()->GetBounds() == App->DeskTop->GetExtent(); });
         Term().Key(kbF5);
         See(ok[1], [&] { return Front()->Size == TPoint(TBankWindow::Width, TBankWindow::Height); });
       }},
      {"Alt-1..9, Alt-0|window N; window list", [&](auto& ok) {
         ok.resize(3);
         Term().Then([&] { First = Front(); });
         NewBank();
         Term().Then([&] { Second = Front(); });
         Term().Key(kbAlt1);
         See(ok[0], [&] { return Front() == First && First->Number == 1; });
         Term().Key(kbAlt0);
         See(ok[1], [&] { return Shows(" Windows ") && Shows("1  NONAME.IBK") && Shows("2  NONAME.IBK<01>"); });
         // Window 1 is in front at this point, and one Down from its entry reaches the second. The
         // check then wants the list gone as well as the other window in front.
         Term().Key(kbDown);
         Term().Key(kbEnter);
         See(ok[2], [&] { return Front() == Second && !Shows(" Windows "); });
       }},
      {"/, Ctrl-F|find a timbre by name", [&](auto& ok) {
         ok.resize(4);
         // The names are set inside a step because the bank does not exist while the try is
         // queuing. "Marimba" and "Mallets" both match the lower-case "ma" typed next, so the
         // search must ignore case.
         Term().Then([&] {
           Front()->Bank().SetSlot(5, DefaultTimbre, "Marimba");
           Front()->Bank().SetSlot(9, DefaultTimbre, "Mallets");
         });
         Term().Text("/ma");
         See(ok[0], [&] { return Front()->List->Focused == 5 && Shows("Find: ma"); });
         Term().Text("/");   // the next name that holds "ma"
         Term().Key(kbEnter);
         See(ok[1], [&] { return Front()->List->Focused == 9 && !Shows("Find:"); });
         Term().Key(GetCtrlCode('f'));   // the same text again, and its next match
         Term().Key(GetCtrlCode('f'));
         // The search wraps: it starts from slot 9, the last of the two matches, and the next one
         // is slot 5 near the top. Esc below must then go back to 9 and not stay at the match.
         See(ok[2], [&] { return Front()->List->Focused == 5; });
         Term().Key(kbEsc);   // back to where the search began
         See(ok[3], [&] { return Front()->List->Focused == 9 && !Shows("Find:"); });
       }},
      {"Alt-F3|close the window", [&](auto& ok) {
         ok.resize(1);
         Term().Key(kbAltF3);
         See(ok[0], [&] { return App->OpenBanks.Count() == 0; });
       }},
      // The terminal's own: the tty stops the program, and the terminal tests (the pty and
      // the end-to-end suspend) show it come back.
      {"Ctrl-Z|suspend (fg resumes)", [&](auto& ok) { ok.assign(1, true); }},
      {"Arrows, PgUp/Dn|pick a timbre", [&](auto& ok) {
         ok.resize(4);
         const int at[] = {1, 0, 16, 0};   // a page is both columns: 16 lines
         const std::uint16_t keys[] = {kbDown, kbUp, kbPgDn, kbPgUp};
         for (int i = 0; i < 4; ++i) {
           Term().Key(keys[i]);
           // n is copied into the check, since neither i nor the arrays outlive this function. The
           // expected positions follow one another: 0 to 1, back to 0, a page down to 16, and back
           // to 0.
           See(ok[std::size_t(i)], [&, n = at[i]] { return Front()->List->Focused == n; });
         }
       }},
      {"Enter, E|edit the timbre", [&](auto& ok) {
         ok.resize(2);
         Term().Key(kbEnter);
         See(ok[0], [&] { return Editor() != nullptr; });
         Term().Key(kbEsc);
         Term().Text("e");
         See(ok[1], [&] { return Editor() != nullptr; });
         Term().Key(kbEsc);
       }},
      {"Space|hear the timbre", [&](auto& ok) {
         ok.resize(1);
         Term().Text(" ");
         See(ok[0], [&] { return Sounding() == std::vector<int>{60}; });
       }},
      {"Tab, Shift-Tab|next, previous field", [&](auto& ok) {
         ok.resize(2);
         Term().Key(kbEnter);
         Term().Key(kbTab);
         // The dialog opens on the carrier's Attack, at 2 in the layout, and the next field is its
         // Decay, at 4. Shift-Tab has to return to 2.
         See(ok[0], [&] { return Editor()->Current == Editor()->ViewAt(4); });
         Term().Key(kbShiftTab);
         See(ok[1], [&] { return Editor()->Current == Editor()->ViewAt(2); });
         Term().Key(kbEsc);
       }},
      {"Alt+letter|that field, button", [&](auto& ok) {
         ok.resize(1);
         Term().Key(kbEnter);
         Term().Key(kbAltO);   // "~O~k"
         // No field was touched, so the bank's being modified comes from accepting the dialog,
         // which Esc would not have done.
         See(ok[0], [&] { return Editor() == nullptr && Modified(); });
       }},
      {"Enter, Esc|accept, cancel", [&](auto& ok) {
         ok.resize(2);
         Term().Key(kbEnter);
         // A change is made before Esc, so that the check shows it was thrown away. The second
         // half does the opposite: it accepts with nothing changed, and the bank must count as
         // modified.
         Term().Text("+");
         Term().Key(kbEsc);
         See(ok[0], [&] { return Editor() == nullptr && !Modified(); });
         Term().Key(kbEnter);
         Term().Key(kbEnter);
         See(ok[1], [&] { return Editor() == nullptr && Modified(); });
       }},
      {"C, L|copy it; close window", [&](auto& ok) {
         ok.resize(2);
         Term().Text("c");
         See(ok[0], [&] { return Shows(" Copy Timbre "); });
         // The copy dialog has to go first, or the "l" would be typed into it instead of reaching
         // the bank window.
         Term().Key(kbEsc);
         Term().Text("l");
         See(ok[1], [&] { return App->OpenBanks.Count() == 0; });
       }},
      {"W|its note into a WAV", [&](auto& ok) {
         ok.resize(1);
         Term().Text("w");
         See(ok[0], [&] { return Shows(" Export WAV "); });
         Term().Key(kbEsc);
       }},
      {"Alt-U, Alt-R|undo, redo a change", [&](auto& ok) {
         ok.resize(2);
         Edit();
         Term().Key(kbAltU);
         // Undoing the one edit brings the bank back to its unmodified state, and redoing it marks
         // the bank again.
         See(ok[0], [&] { return !Modified(); });
         Term().Key(kbAltR);
         See(ok[1], [&] { return Modified(); });
       }},
      {"+, -, Up, Down|number up, down by 1", [&](auto& ok) {
         ok.resize(4);
         Term().Key(kbEnter);   // the default timbre: carrier Attack 12
         Term().Text("-");
         See(ok[0], [&] { return FieldText(2) == "11"; });
         Term().Text("+");
         See(ok[1], [&] { return FieldText(2) == "12"; });
         Term().Key(kbDown);
         See(ok[2], [&] { return FieldText(2) == "11"; });
         Term().Key(kbUp);
         See(ok[3], [&] { return FieldText(2) == "12"; });
         Term().Key(kbEsc);
       }},
      {"Same Alt+letter|the other operator's", [&](auto& ok) {
         ok.resize(2);
         Term().Key(kbEnter);
         Term().Key(kbAltD);
         See(ok[0], [&] { return Editor()->Current == Editor()->ViewAt(4); });    // the carrier's Decay
         Term().Key(kbAltD);
         See(ok[1], [&] { return Editor()->Current == Editor()->ViewAt(26); });   // the modulator's
         Term().Key(kbEsc);
       }},
      {"Alt-B, Alt-T|A/B; tools, WAV", [&](auto& ok) {
         ok.resize(3);
         Term().Key(kbEnter);
         Term().Text("+");   // carrier Attack 12 -> 13
         Term().Key(kbAltB);
         See(ok[0], [&] { return Fm->TimbreBuffer() == DefaultTimbre.Bytes && Shows("A/B: A, as opened"); });
         Term().Wait(400);
         Term().Key(kbAltB);
         // The carrier's Attack is the upper four bits of byte 5, so the shift by 4 gives the
         // edited 13; the lower four bits are not compared. Side A is instead compared as a whole
         // with the default timbre.
         See(ok[1], [&] { return Fm->TimbreBuffer()[5] >> 4 == 13 && Shows("A/B: B, as edited"); });
         Term().Wait(400);
         Term().Key(kbAltT);
         See(ok[2], [&] { return Shows("Swap carrier and modulator") && Shows("Export WAV..."); });
         Term().Key(kbEsc);
         Term().Key(kbEsc);
       }},
      {"Alt-I, Alt-V|instrument, voice 2", [&](auto& ok) {
         // In an OP2 bank's EDIT TIMBRE.
         ok.resize(2);
         // The opened bank comes to the front of the new one, so the Enter that follows edits a
         // timbre of the OP2 bank.
         Term().Then([&] { App->Files.OpenBankFiles({TIMBRIX_BANKS_DIR "/freedoom-genmidi.op2"}); });
         Term().Key(kbEnter);
         Term().Key(kbAltI);
         See(ok[0], [&] { return Shows(" INSTRUMENT ") && Shows("Double Voice"); });
         Term().Key(kbAltV);
         See(ok[1], [&] { return Shows(" EDIT TIMBRE: VOICE 2 "); });
         Term().Key(kbEsc);
         Term().Key(kbEsc);
         Term().Key(kbEsc);
       }},
      {"F1|these keys", [&](auto& ok) {
         ok.resize(2);
         Term().Key(kbF1);
         See(ok[0], [&] { return BoxShown(); });
         Term().Key(kbEsc);
         See(ok[1], [&] { return !Shows(" Keys "); });
       }},
      {"PgUp, PgDn|up, down by 4", [&](auto& ok) {
         ok.resize(2);
         Term().Key(kbEnter);
         // Takes the Attack from 12 to 8, and PgUp brings it back to 12.
         Term().Key(kbPgDn);
         See(ok[0], [&] { return FieldText(2) == "8"; });
         Term().Key(kbPgUp);
         See(ok[1], [&] { return FieldText(2) == "12"; });
         Term().Key(kbEsc);
       }},
      {"Alt-N, Alt-H|sound note, chord", [&](auto& ok) {
         ok.resize(2);
         Term().Key(kbEnter);
         Term().Key(kbAltN);
         See(ok[0], [&] { return Sounding() == std::vector<int>{60}; });
         // The chord's list does not hold 60, so the check after this wait also requires the
         // single note to have stopped by then.
         Term().Wait(400);
         Term().Key(kbAltH);
         See(ok[1], [&] { return Sounding() == std::vector<int>{36, 48, 58, 62, 65, 69}; });
         Term().Wait(400);
         Term().Key(kbEsc);
       }},
      {"F8|piano mode on, off", [&](auto& ok) {
         ok.resize(2);
         Term().Key(kbF8);
         See(ok[0], [&] { return Shows(" Piano C4 "); });
         Term().Key(kbF8);
         // Looks for the title without its octave, so a box left at another octave would be
         // noticed too.
         See(ok[1], [&] { return !Shows(" Piano "); });
       }},
      {"Z S X D C V G B H N J M , L . ;|notes from C", [&](auto& ok) {
         ok.resize(2);
         Term().Key(kbF8);
         Term().Text("z");
         See(ok[0], [&] { return Sounding() == std::vector<int>{60}; });
         Term().Wait(400);
         Term().Text(";");
         // The row runs in semitones from Z at 60. The semicolon is the 16th key, 15 steps up,
         // which gives 75, already past the 72 that Q plays.
         See(ok[1], [&] { return Sounding() == std::vector<int>{75}; });
       }},
      {"Q 2 W 3 E R 5 T 6 Y 7 U I 9 O 0 P|an octave higher", [&](auto& ok) {
         ok.resize(2);
         Term().Key(kbF8);
         Term().Text("q");
         See(ok[0], [&] { return Sounding() == std::vector<int>{72}; });
         Term().Wait(400);
         Term().Text("p");
         // P is the 17th key of the row that starts with Q at 72, so it is 16 semitones higher:
         // 88.
         See(ok[1], [&] { return Sounding() == std::vector<int>{88}; });
       }},
      {"-, + (=)|octave down, up", [&](auto& ok) {
         ok.resize(3);
         Term().Key(kbF8);
         Term().Text("-");
         See(ok[0], [&] { return Shows(" Piano C3 "); });
         Term().Text("+");
         See(ok[1], [&] { return Shows(" Piano C4 "); });
         // The equals sign works as plus without Shift. From C4 the three keys go to C3, back to
         // C4 and then to C5.
         Term().Text("=");
         See(ok[2], [&] { return Shows(" Piano C5 "); });
       }},
      {"Esc|leave piano mode", [&](auto& ok) {
         ok.resize(1);
         Term().Key(kbF8);
         Term().Key(kbEsc);
         // The count shows that Esc ended the mode and did not close the bank window with it.
         See(ok[0], [&] { return !Shows(" Piano ") && App->OpenBanks.Count() == 1; });
       }},
  };
  for (const auto* column : {&KeysLeftColumn(), &KeysRightColumn()})
    for (const TKeyLine& line : *column) {
      if (line.Keys.empty()) continue;   // a heading
      const std::string name = line.Keys + "|" + line.What;
      SCOPED_TRACE(name);
      const auto found = tries.find(name);
      if (found == tries.end()) {
        // A line without a try is a failure but does not stop the walk, so one run reports every
        // such line.
        ADD_FAILURE() << "the box names keys that nothing here tries";
        continue;
      }
      Fresh();
      // A deque because See takes a bool&, which the packed elements of std::vector<bool> cannot
      // give. resize() fills it with false, so a step that is never reached is reported below by
      // its number.
      std::deque<bool> ok;
      found->second(ok);
      App->Run();
      for (std::size_t i = 0; i < ok.size(); ++i) EXPECT_TRUE(ok[i]) << "step " << i;
    }
}

}  // namespace

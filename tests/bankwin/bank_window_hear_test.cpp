// Hearing a bank in its window: Space sounds the focused timbre, and the keyboard piano
// plays it across the octaves; with key releases where the terminal reports them, else
// for 300 ms prolonged by the terminal's repeats.
#include <gtest/gtest.h>

#include <vector>

#include "bankwin/bankwin_fixture.h"
#include "fm/fm_test_support.h"
#include "play/keyboard_piano.h"

namespace {

class BankWinHearTest : public BankWinTest {
 protected:
  void SetUp() override {
    BankWinTest::SetUp();
    ASSERT_TRUE(Rig.Unit.InitFmCard(0x220));
    TBankImage image = TBankImage::New();
    // Timbre 1 differs from timbre 0, so a load can be seen.
    TTimbre other = image.Timbres[0];
    other.Bytes[5] = 0x11;
    image.Timbres[1] = other;
    Window = Open(WriteImage("HEAR.IBK", image));
    ASSERT_NE(Window, nullptr);
  }
  // The notes that sound now, lowest voice first.
  std::vector<int> Sounding() { return SoundingNotes(Rig.Unit.Driver()); }
  // At this point of the script, the notes then sounding go into `into`.
  void Note(std::vector<int>& into) {
    Term.Then([this, &into] { into = Sounding(); });
  }
  void Keys(const char* keys) {
    for (const char* k = keys; *k != 0; ++k) Term.Key(CharKeyCode(*k));
  }
  void KeyUps(const char* keys) {
    for (const char* k = keys; *k != 0; ++k) Term.KeyUp(CharKeyCode(*k));
  }

  TBankWindow* Window = nullptr;
};

TEST_F(BankWinHearTest, SpaceSoundsTheFocusedTimbreForThreeHundredMillisecondsProlongedByRepeats) {
  std::vector<int> before, during, moved, after, held, heldLate, released;
  std::array<std::uint8_t, 16> loadedBefore{}, loaded{};
  Term.Then([&] { loadedBefore = Rig.Unit.TimbreBuffer(); });
  Note(before);
  Term.Key(kbDown);   // timbre 1
  Term.Key(kbSpace);
  Term.Then([&] { loaded = Rig.Unit.TimbreBuffer(); });
  Term.Wait(100);
  Note(during);
  Term.Key(kbUp);   // moving on does not stop it
  Term.Wait(100);
  Note(moved);
  Term.Wait(150);
  Note(after);
  // Held: the terminal repeats the key every 40 ms for a second.
  for (int i = 0; i < 25; ++i) {
    Term.Key(kbSpace);
    Term.Wait(40);
  }
  Note(held);
  Term.Wait(200);
  Note(heldLate);
  Term.Wait(150);
  Note(released);
  App->Run();
  EXPECT_TRUE(before.empty());
  EXPECT_EQ(loadedBefore, DefaultTimbre.Bytes);   // nothing loaded while nothing sounds
  EXPECT_EQ(loaded, Window->Bank().Image().Timbres[1].Bytes);
  EXPECT_EQ(during, std::vector<int>{60});
  EXPECT_EQ(moved, std::vector<int>{60});
  EXPECT_TRUE(after.empty());
  EXPECT_EQ(held, std::vector<int>{60});        // one voice all along, not one per repeat
  EXPECT_EQ(heldLate, std::vector<int>{60});    // 300 ms after the last repeat...
  EXPECT_TRUE(released.empty());                // ...and no longer
  EXPECT_EQ(Rig.Unit.TimbreBuffer(), Window->Bank().Image().Timbres[0].Bytes);
}

TEST_F(BankWinHearTest, SpaceSoundsWhileHeldWhereTheTerminalReportsReleases) {
  Term.CanReportKeyReleases(true);
  std::vector<int> held, released;
  Term.Key(kbPianoToggle);   // the piano asks for releases; Space is no piano key
  Term.Key(kbSpace);
  Term.Wait(800);
  Term.Key(kbSpace);   // a repeat
  Note(held);
  Term.KeyUp(kbSpace);
  Note(released);
  App->Run();
  EXPECT_EQ(held, std::vector<int>{60});
  EXPECT_TRUE(released.empty());
}

TEST_F(BankWinHearTest, ThePianoPlaysTheOctavesAndShowsItsIndicator) {
  std::vector<int> z4, q4, z3, top, low;
  std::string indicatorOn, indicatorLow, off;
  Term.Key(kbPianoToggle);
  Term.Then([&] { indicatorOn = Cells(Painted(), TPoint(2, 13), TBankWindow::Width); });
  Keys("z");
  Note(z4);
  Term.Wait(400);
  Keys("q");
  Note(q4);
  Term.Wait(400);
  Keys("-z");
  Note(z3);
  Term.Wait(400);
  Keys("========p");   // up to 7 and no further: p is C7 + 16
  Note(top);
  Term.Wait(400);
  Keys("---------,");   // down to 0 and no further
  Term.Then([&] { indicatorLow = Cells(Painted(), TPoint(2, 13), TBankWindow::Width); });
  Note(low);
  Term.Wait(400);
  Term.Key(kbEsc);   // off
  Term.Then([&] { off = Cells(Painted(), TPoint(2, 13), TBankWindow::Width); });
  Keys("z");   // the list's own again: no note
  App->Run();
  // On the window's bottom edge (the window's top edge is on row 2).
  EXPECT_EQ(indicatorOn, "╚═══════ Piano C4  F8 off  -/+ octave ═══════╝");
  EXPECT_EQ(z4, std::vector<int>{60});
  EXPECT_EQ(q4, std::vector<int>{72});
  EXPECT_EQ(z3, std::vector<int>{48});
  EXPECT_EQ(top, std::vector<int>{96 + 28});
  EXPECT_EQ(low, std::vector<int>{12 + 12});
  EXPECT_NE(indicatorLow.find(" Piano C0  F8 off  -/+ octave "), std::string::npos);
  EXPECT_EQ(off, "╚════════════════════════════════════════════╝");
  EXPECT_TRUE(Sounding().empty());
}

TEST_F(BankWinHearTest, ChordsOfUpToNineNotesSoundWhileHeldAndEachKeyReleasesItsOwn) {
  Term.CanReportKeyReleases(true);
  std::vector<int> nine, eight, afterOctave, none;
  Term.Key(kbPianoToggle);
  Keys("zsxdcvgbh");   // nine keys held
  Term.Wait(1000);
  Note(nine);
  KeyUps("s");
  Note(eight);
  Keys("=");   // the octave changes while keys are held: each still releases its own note
  KeyUps("zxdcvgbh");
  Note(afterOctave);
  Keys("z");
  Term.Key(kbPianoToggle);   // off: its notes end, releases are no longer asked for
  Note(none);
  App->Run();
  EXPECT_EQ(nine, (std::vector<int>{60, 61, 62, 63, 64, 65, 66, 67, 68}));
  EXPECT_EQ(eight, (std::vector<int>{60, 62, 63, 64, 65, 66, 67, 68}));
  EXPECT_TRUE(afterOctave.empty());
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(Term.KeyReleaseRequests(), 1);
  EXPECT_FALSE(Term.KeyReleasesReported());
}

}  // namespace

// The desktop as a larger terminal shows it, and what it says: the whole terminal used,
// numbered windows and the window list, the status line's passing messages and their fading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/window_list.h"
#include "bankwin/bank_window.h"

namespace {

using testing_support::Cells;
using testing_support::Find;

class DesktopViewTest : public testing_support::TAppTest {
 protected:
  // A bank file in the test's directory with timbre 0 named `first`, opened in a window.
  TBankWindow* OpenBank(const std::string& name, const std::string& first = "Acoustic") {
    TBankImage image = TBankImage::New();
    image.SetName(0, first);
    const std::string path = Dir.File(name);
    testing_support::WriteAll(path, testing_support::Bytes(image.Bytes().begin(), image.Bytes().end()));
    App->Files.OpenBankFiles({path});
    return static_cast<TBankWindow*>(App->CurrentBankWindow());
  }
  std::string StatusRow() { return Term().Row(App->ScreenHeight() - 1); }
  // The message at the status line's right end ("" when it shows none).
  std::string Message() {
    const std::string row = StatusRow();
    const std::size_t end = row.find_last_not_of(' ');
    const std::size_t start = row.rfind("  ", end);
    return end == std::string::npos || start == std::string::npos || start < 11 ? "" : row.substr(start + 2, end - start - 1);
  }
};

TEST_F(DesktopViewTest, TheDesktopTakesTheWholeTerminalAndDialogsStayCentred) {
  for (const TPoint size : {TPoint(120, 50), TPoint(200, 60)}) {
    SCOPED_TRACE(std::to_string(size.X) + "x" + std::to_string(size.Y));
    App.reset();
    UseWholeTerminal(size.X, size.Y);
    Start();
    EXPECT_EQ(App->ScreenWidth(), size.X);
    EXPECT_EQ(App->ScreenHeight(), size.Y);
    EXPECT_EQ(App->DeskTop->GetBounds(), TRect(0, 1, size.X, size.Y - 1));
    App->Files.NewBank();
    App->Files.NewBank();
    TRect options;
    std::string menu, status;
    Term().Key(kbAltC);
    Term().Text("o");
    Term().Then([&] {
      options = App->DeskTop->Current->GetBounds();
      menu = Term().Row(0);
      status = StatusRow();
    });
    Term().Key(kbEsc);
    Run();
    // The menus in their order, the new one after Config; the status line at the bottom.
    EXPECT_EQ(menu.find("  ≡  File  Config  Window  "), 0u) << menu;
    EXPECT_EQ(status.substr(0, 11), " Alt-X Exit");
    EXPECT_EQ(options, TRect((size.X - 36) / 2, (size.Y - 2 - 11) / 2, (size.X - 36) / 2 + 36, (size.Y - 2 - 11) / 2 + 11));
    // The windows cascade as on 80 columns.
    EXPECT_EQ(App->OpenBanks.EntryAt(0)->Window->Origin, TPoint(2, 1));
    EXPECT_EQ(App->OpenBanks.EntryAt(1)->Window->Origin, TPoint(3, 2));
  }
}

TEST_F(DesktopViewTest, MessagesAfterASaveAnUndoACopyAndSaveSetupFadeOnTheClockOrAtTheNextKey) {
  Start();
  TBankWindow* w = OpenBank("A.IBK");
  ASSERT_NE(w, nullptr);
  std::vector<std::string> said;
  const auto see = [&] { Term().Then([&] { said.push_back(Message()); }); };
  std::string statusStart;
  Term().Key(kbF2);
  see();
  Term().Then([&] { statusStart = StatusRow().substr(0, 11); });
  Term().Wait(3900);
  see();
  Term().Wait(200);   // past the four seconds
  see();
  Term().Key(kbEnter);   // an edit: the carrier's Attack one down
  Term().Text("-");
  Term().Key(kbEnter);
  Term().Key(kbAltU);
  see();
  Term().Key(kbDown);    // the next key, which still moves the focus
  see();
  Term().Text("c");      // Copy timbre 1 into slot 9 of this bank
  Term().Key(kbDown);
  Term().Key(kbTab);
  Term().Key(kbTab);
  Term().Text("9");
  Term().Key(kbEnter);
  see();
  Term().Key(kbCtrlPgUp);
  Term().Text("c");      // timbre 0, which has a name
  Term().Key(kbDown);
  Term().Key(kbTab);
  Term().Key(kbTab);
  Term().Text("12");
  Term().Key(kbEnter);
  see();
  Term().Key(kbAltC);    // Config > Save Setup
  Term().Text("s");
  see();
  Run();
  EXPECT_EQ(statusStart, " Alt-X Exit");
  EXPECT_EQ(said, (std::vector<std::string>{"Saved A.IBK (3204 bytes)", "Saved A.IBK (3204 bytes)", "",
                                            "Undone: Attack of timbre 0", "", "Copied timbre 1 to slot 9 of A.IBK",
                                            "Copied Acoustic to slot 12 of A.IBK",
                                            "Setup saved to " + SettingsPath()}));
  EXPECT_EQ(w->List->Focused, 12);
}

TEST_F(DesktopViewTest, WindowsAreNumberedAltPicksThemAndTheListShowsTheirMarks) {
  Start();
  TBankWindow* a = OpenBank("A.IBK");
  TBankWindow* b = OpenBank("B.IBK");
  TBankWindow* c = OpenBank("C.IBK");
  ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
  EXPECT_EQ(std::vector<int>({a->Number, b->Number, c->Number}), std::vector<int>({1, 2, 3}));
  std::vector<std::string> lines;
  TBankWindow* renumbered = nullptr;
  Term().Key(GetAltCode('2'));
  Term().Then([&] { b->Bank().SetSlot(3, DefaultTimbre, "Changed"); });
  Term().Key(kbAlt1);
  Term().Key(kbAlt0);
  Term().Then([&] {
    for (const char* line : {"  1  A.IBK", "* 2  B.IBK", "  3  C.IBK"}) lines.push_back(Shows(line) ? line : "");
  });
  Term().Key(kbDown);   // from A, the front-most, to B
  Term().Key(kbEnter);
  Term().Then([&] { lines.push_back(App->CurrentBankWindow() == b ? "B in front" : ""); });
  Term().Key(GetAltCode('3'));
  Term().Key(kbAltF3);  // C closes: its number is free again
  Term().Then([&] {
    App->Files.NewBank();
    renumbered = static_cast<TBankWindow*>(App->CurrentBankWindow());
  });
  Run();
  EXPECT_EQ(lines, (std::vector<std::string>{"  1  A.IBK", "* 2  B.IBK", "  3  C.IBK", "B in front"}));
  ASSERT_NE(renumbered, nullptr);
  EXPECT_EQ(renumbered->Number, 3);
  EXPECT_EQ(WindowListLine(*App->OpenBanks.FindBankEntry(renumbered)), "  3  NONAME.IBK");
}

// A bank file longer than its image keeps its tail, and the message says what the file holds.
TEST_F(DesktopViewTest, TheSaveMessageGivesTheSizeOfTheFileAsItIsNow) {
  Start();
  TBankImage image = TBankImage::New();
  testing_support::Bytes bytes(image.Bytes().begin(), image.Bytes().end());
  bytes.insert(bytes.end(), 10, 0x55);
  testing_support::WriteAll(Dir.File("LONG.IBK"), bytes);
  App->Files.OpenBankFiles({Dir.File("LONG.IBK")});
  std::string said;
  Term().Key(kbF2);
  Term().Then([&] { said = Message(); });
  Run();
  EXPECT_EQ(said, "Saved LONG.IBK (3214 bytes)");
}

// The e2e scenario's steps headless: "Marimba" in the third of three open banks, from the
// first, in a few keys.
TEST_F(DesktopViewTest, FindTakesAFewKeysToATimbreInAnotherOpenBank) {
  UseWholeTerminal(120, 50);
  Start();
  OpenBank("drums.ibk", "Kick");
  TBankWindow* melodic = OpenBank("melodic.ibk");
  TBankWindow* drums2 = OpenBank("more.ibk", "Snare");
  ASSERT_TRUE(melodic != nullptr && drums2 != nullptr);
  melodic->Bank().SetSlot(12, DefaultTimbre, "Marimba");
  Term().Text("/marimba");
  Term().Key(kbEnter);   // none here: the list of the others
  Term().Key(kbEnter);   // the one match
  Run();
  EXPECT_EQ(App->CurrentBankWindow(), melodic);
  EXPECT_EQ(melodic->List->Focused, 12);
}

}  // namespace

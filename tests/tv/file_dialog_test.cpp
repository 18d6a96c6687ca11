// The file and change-directory dialogs on a temporary directory tree.
#include "tv/file_dialog.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/os/directory.h"
#include "tv/chdir_dialog.h"
#include "tv/data_record.h"
#include "tv/control_fixture.h"
#include "tv/history_store.h"

namespace fs = std::filesystem;

namespace {

class FileDialogTest : public TControlTest {
 protected:
  void SetUp() override {
    TControlTest::SetUp();
    char templ[] = "/tmp/timbrix-fd-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    Root = *CanonicalPath(templ);
    for (const char* name : {"Bank.IBK", "low.ibk", "Mixed.IbK", "notes.txt", ".hidden.ibk",
                             "a-very-long-bank-name-that-dos-would-have-cut.ibk"})
      std::ofstream(Root + "/" + name) << std::string(3204, 'x');
    fs::create_directory(Root + "/Sub");
    std::ofstream(Root + "/Sub/inner.ibk") << "x";
    fs::create_directory(Root + "/.git");
    Before = *CurrentDirectory();
    ASSERT_TRUE(ChangeDirectory(Root));
    HistoryStore().Clear();
  }
  void TearDown() override {
    (void)ChangeDirectory(Before);
    std::error_code ec;
    fs::permissions(Root + "/locked", fs::perms::owner_all, ec);
    fs::remove_all(Root, ec);
    TControlTest::TearDown();
  }
  std::vector<std::string> Listed(TFileList* list) {
    std::vector<std::string> names;
    for (int i = 0; i < list->Range; ++i) names.push_back(list->GetText(i, 100));
    return names;
  }
  // A directory that cannot be listed, or "" when this machine has none to offer (root
  // reads a mode-000 directory; /proc/1/map_files refuses a process without CAP_SYS_ADMIN).
  std::string UnreadableDir() {
    fs::create_directory(Root + "/locked");
    fs::permissions(Root + "/locked", fs::perms::none);
    for (std::string d : {Root + "/locked", std::string("/proc/1/map_files")}) {
      if (IsDirectory(d) && !ReadDirectory(d)) return d;
    }
    return {};
  }
  // The screen text, all rows.
  std::string Screen() {
    App->Repaint();
    return Term.Screen().Text();
  }
  std::unique_ptr<TFileDialog> Open() {
    return std::make_unique<TFileDialog>("*.IBK", "Open a File", "~N~ame", fdOpenButton, 100);
  }
  std::uint16_t Run(TView* dialog) { return App->DeskTop->ExecView(dialog); }

  std::string Root;
  std::string Before;
};

using Names = std::vector<std::string>;

TEST_F(FileDialogTest, ListsDirectoriesThenMatchingFilesWithoutRegardToCase) {
  auto dialog = Open();
  EXPECT_EQ(dialog->Directory, Root);
  EXPECT_EQ(Listed(dialog->FileList),
            (Names{"../", "Sub/", "a-very-long-bank-name-that-dos-would-have-cut.ibk", "Bank.IBK", "low.ibk",
                   "Mixed.IbK"}));
  EXPECT_EQ(dialog->FileName->Data, "*.IBK");
  EXPECT_TRUE(dialog->FileName->GetState(sfSelected));
}

TEST_F(FileDialogTest, ShowsTheDialogWithInfoPaneAndButtons) {
  auto dialog = Open();
  Term.Key(kbTab);   // to the list: its first entry shows in the line and the pane
  Term.Key(kbDown);
  Term.Key(kbDown);
  Term.Then([&] {
    const std::string screen = Screen();
    EXPECT_NE(screen.find("Open a File"), std::string::npos);
    EXPECT_NE(screen.find("Name"), std::string::npos);
    EXPECT_NE(screen.find("Open"), std::string::npos);
    EXPECT_NE(screen.find("Cancel"), std::string::npos);
    EXPECT_NE(screen.find("a-very-long-bank-name-t"), std::string::npos);   // cut in its column...
    EXPECT_NE(screen.find("/a-very-long-bank-name-that-dos-would-have-cut.ibk"), std::string::npos);  // ...whole here
    EXPECT_NE(screen.find("3204 bytes"), std::string::npos);
    EXPECT_EQ(dialog->FileName->Data, "a-very-long-bank-name-that-dos-would-have-cut.ibk");
  });
  Term.Key(kbEsc);
  EXPECT_EQ(Run(dialog.get()), cmCancel);
}

TEST_F(FileDialogTest, TypedNameIsExpandedKeepsItsCaseAndGetsTheExtension) {
  for (const char* name : {"twin.ibk", "twin.Ibk"}) std::ofstream(Root + "/" + name) << "x";
  fs::create_directory(Root + "/pack.ibk");
  struct Case { const char* typed; std::string expected; } cases[] = {
      {"bank2", Root + "/bank2.IBK"},
      {"BANK2", Root + "/BANK2.IBK"},
      {"Sub/New.ibk", Root + "/Sub/New.ibk"},
      {"  spaced  ", Root + "/spaced.IBK"},
      // The added extension takes the case of the one file that has it so...
      {"low", Root + "/low.ibk"},
      {"Mixed", Root + "/Mixed.IbK"},
      {"Sub/inner", Root + "/Sub/inner.ibk"},
      {"Bank", Root + "/Bank.IBK"},
      // ...but the name itself must match as typed, two candidates are no answer, and a
      // directory is no file.
      {"bank", Root + "/bank.IBK"},
      {"twin", Root + "/twin.IBK"},
      {"pack", Root + "/pack.IBK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto dialog = Open();
    Term.Text(c.typed);
    Term.Key(kbEnter);
    EXPECT_EQ(Run(dialog.get()), cmFileOpen);
    EXPECT_EQ(dialog->GetFileName(), c.expected);
    EXPECT_EQ(GetDataAs<TFileDialogData>(*dialog).FileName.Str(), c.expected);   // its data, too
  }
}

TEST_F(FileDialogTest, ANameSetAsDataShowsInTheLineAndIsChosenAsIfTyped) {
  auto dialog = Open();
  TFileDialogData data;
  data.FileName.Assign("Sub/inner");
  SetDataFrom(*dialog, data);
  EXPECT_EQ(dialog->FileName->Data, "Sub/inner");
  Term.Key(kbEnter);
  EXPECT_EQ(Run(dialog.get()), cmFileOpen);
  EXPECT_EQ(GetDataAs<TFileDialogData>(*dialog).FileName.Str(), Root + "/Sub/inner.ibk");
}

TEST_F(FileDialogTest, EnterOnADirectoryEntersItAndWildcardsFilter) {
  auto dialog = Open();
  // Typed directory name: the dialog moves there and stays open.
  Term.Text("Sub");
  Term.Key(kbEnter);
  Term.Then([&] {
    EXPECT_EQ(dialog->Directory, Root + "/Sub");
    EXPECT_EQ(Listed(dialog->FileList), (Names{"../", "inner.ibk"}));
    EXPECT_EQ(dialog->FileName->Data, "*.IBK");
  });
  // From the list: ".." focused, Enter goes back up.
  Term.Key(kbTab);
  Term.Then([&] { EXPECT_EQ(dialog->FileName->Data, "../*.IBK"); });
  Term.Key(kbEnter);
  Term.Then([&] { EXPECT_EQ(dialog->Directory, Root); });
  // A typed wildcard changes the filter; a dot wildcard shows dot files.
  Term.Key(kbShiftTab);
  Term.Text("*.txt");
  Term.Key(kbEnter);
  Term.Then([&] { EXPECT_EQ(Listed(dialog->FileList), (Names{"../", "Sub/", "notes.txt"})); });
  Term.Text(".*");
  Term.Key(kbEnter);
  Term.Then([&] { EXPECT_EQ(Listed(dialog->FileList), (Names{"../", ".git/", "Sub/", ".hidden.ibk"})); });
  Term.Key(kbEsc);
  EXPECT_EQ(Run(dialog.get()), cmCancel);
}

TEST_F(FileDialogTest, DoubleClickOnAFileChoosesIt) {
  auto dialog = Open();
  dialog->Options &= ~ofCentered;
  App->DeskTop->Insert(std::move(dialog));
  auto* d = static_cast<TFileDialog*>(App->DeskTop->First());
  // The entry "Bank.IBK" is the fourth: column 0, row 3 of the list.
  const TPoint p = d->FileList->MakeGlobal(TPoint(3, 3));
  Term.DoubleClick(p.X, p.Y);
  const std::uint16_t result = Run(d);
  EXPECT_EQ(result, cmFileOpen);
  EXPECT_EQ(d->GetFileName(), Root + "/Bank.IBK");
}

TEST_F(FileDialogTest, AMissingOrUnreadableDirectoryGivesAnErrorAndTheDialogStays) {
  const std::string locked = UnreadableDir();
  auto dialog = Open();
  Term.Text("nowhere/x.ibk");
  Term.Key(kbEnter);
  Term.Then([&] { EXPECT_NE(Screen().find("Invalid directory"), std::string::npos); });
  Term.Key(kbEnter);   // closes the box
  if (!locked.empty()) {
    Term.Key(GetCtrlCode('y'));   // clear what was typed
    Term.Text(locked);
    Term.Key(kbEnter);
    Term.Then([&] { EXPECT_NE(Screen().find("Cannot read directory"), std::string::npos) << Screen(); });
    Term.Key(kbEnter);
    Term.Then([&] {
      EXPECT_EQ(dialog->Directory, Root);   // where it was
      EXPECT_EQ(dialog->FileList->Range, 7);   // with locked/
    });
  }
  Term.Key(kbEsc);
  EXPECT_EQ(Run(dialog.get()), cmCancel);
  if (locked.empty()) GTEST_SKIP() << "no unreadable directory on this machine";
}

TEST_F(FileDialogTest, AfterAnErrorBoxTypingReplacesTheBadName) {
  // The name line used to keep its cursor after the bad path, so what was typed next was
  // appended to it (45 Backspaces to clear a long one).
  auto dialog = Open();
  Term.Text("nowhere/at/all/x.ibk");
  Term.Key(kbEnter);
  Term.Key(kbEnter);   // closes "Invalid directory"
  Term.Then([&] {
    EXPECT_EQ(dialog->FileName->SelStart, 0);
    EXPECT_EQ(dialog->FileName->SelEnd, int(dialog->FileName->Data.size()));
  });
  Term.Text("low.ibk");
  Term.Key(kbEnter);
  EXPECT_EQ(Run(dialog.get()), cmFileOpen);
  EXPECT_EQ(dialog->GetFileName(), Root + "/low.ibk");
}

TEST_F(FileDialogTest, NameLineRemembersItsHistory) {
  auto dialog = Open();
  Term.Text("first");
  Term.Key(kbEnter);
  EXPECT_EQ(Run(dialog.get()), cmFileOpen);
  EXPECT_EQ(HistoryStore().Entries(100), (Names{"first"}));

  auto again = Open();
  Term.Key(kbDown);    // opens the history list below the line
  Term.Then([&] { EXPECT_NE(Screen().find("first"), std::string::npos); });
  Term.Key(kbEnter);   // takes its entry
  Term.Then([&] { EXPECT_EQ(again->FileName->Data, "first"); });
  Term.Key(kbEnter);
  EXPECT_EQ(Run(again.get()), cmFileOpen);
  EXPECT_EQ(again->GetFileName(), Root + "/first.IBK");
}

TEST_F(FileDialogTest, NamesOnDiskShowInCp437AndComeBackAsTheyAreOnDisk) {
  const std::string drums = "dr\xC3\xA4ms \xC3\xB6.ibk";   // UTF-8
  const std::string latin1 = "alt\xE4.ibk";                  // not UTF-8
  const std::string banks = "B\xC3\xA4nke";                   // a UTF-8 directory
  for (const std::string& name : {drums, latin1}) std::ofstream(Root + "/" + name) << "x";
  fs::create_directory(Root + "/" + banks);
  std::ofstream(Root + "/" + banks + "/\xE2\x99\xAA.ibk") << "x";   // ♪

  auto dialog = Open();
  EXPECT_EQ(Listed(dialog->FileList),
            (Names{"../", "B\x84nke/", "Sub/", "a-very-long-bank-name-that-dos-would-have-cut.ibk", "alt\xE4.ibk",
                   "Bank.IBK", "dr\x84ms \x94.ibk", "low.ibk", "Mixed.IbK"}));
  // Picked from the list: the entry's own bytes, whatever its glyphs are. A typed letter
  // jumps to the next name that starts with it.
  const struct { std::string name; std::string keys; std::string shown; } picks[] = {
      {latin1, "aa", "alt\xE4.ibk"},   // "a-very-long..." comes first
      {drums, "d", "dr\x84ms \x94.ibk"},
  };
  for (const auto& pick : picks) {
    SCOPED_TRACE(pick.shown);
    Term.Key(kbTab);
    Term.Text(pick.keys);
    Term.Then([&] { EXPECT_EQ(dialog->FileName->Data, pick.shown); });
    Term.Key(kbEnter);
    EXPECT_EQ(Run(dialog.get()), cmFileOpen);
    EXPECT_EQ(dialog->GetFileName(), Root + "/" + pick.name);
    dialog = Open();
  }
  Term.Key(kbTab);
  Term.Text("d");
  Term.Then([&] { EXPECT_NE(Screen().find("/dr\u00e4ms \u00f6.ibk"), std::string::npos) << Screen(); });
  Term.Key(kbEsc);
  EXPECT_EQ(Run(dialog.get()), cmCancel);
  // Typed: ä arrives from the terminal as CP437 0x84 and goes to disk as UTF-8.
  dialog = Open();
  Term.Text("my b");
  Term.Key(0x0084);
  Term.Text("nk");
  Term.Key(kbEnter);
  EXPECT_EQ(Run(dialog.get()), cmFileOpen);
  EXPECT_EQ(dialog->GetFileName(), Root + "/my b\xC3\xA4nk.IBK");
  // A typed directory, then a file picked in it.
  dialog = Open();
  Term.Text("B");
  Term.Key(0x0084);
  Term.Text("nke");
  Term.Key(kbEnter);
  Term.Then([&] {
    EXPECT_EQ(dialog->Directory, Root + "/" + banks);
    EXPECT_EQ(Listed(dialog->FileList), (Names{"../", "\x0D.ibk"}));
    EXPECT_NE(Screen().find("\u266A.ibk"), std::string::npos);
  });
  Term.Key(kbTab);
  Term.Key(kbDown);
  Term.Key(kbEnter);
  EXPECT_EQ(Run(dialog.get()), cmFileOpen);
  EXPECT_EQ(dialog->GetFileName(), Root + "/" + banks + "/\xE2\x99\xAA.ibk");
}

class ChDirDialogTest : public FileDialogTest {};

TEST_F(ChDirDialogTest, OkChangesTheWorkingDirectory) {
  auto dialog = std::make_unique<TChDirDialog>(cdNormal, 102);
  EXPECT_EQ(dialog->DirInput->Data, Root);
  // The tree: the path from the root, then the subdirectories (dot ones left out).
  const int n = dialog->DirList->Range;
  ASSERT_GE(n, 3);
  EXPECT_EQ(dialog->DirList->Item(0)->Path, "/");
  EXPECT_EQ(dialog->DirList->Item(n - 2)->Path, Root);
  EXPECT_EQ(dialog->DirList->Item(n - 1)->Path, Root + "/Sub");
  EXPECT_EQ(dialog->DirList->Focused, n - 2);
  Term.Text("Sub");
  Term.Key(kbEnter);
  EXPECT_EQ(Run(dialog.get()), cmOK);
  EXPECT_EQ(*CurrentDirectory(), Root + "/Sub");
  EXPECT_EQ(GetDataAs<TChDirData>(*dialog).Directory.Str(), Root + "/Sub");
  EXPECT_EQ(HistoryStore().Entries(102).front(), "Sub");

  // A later file dialog starts there.
  auto files = Open();
  EXPECT_EQ(files->Directory, Root + "/Sub");
}

TEST_F(ChDirDialogTest, ADirectorySetAsDataShowsInTheLineAndTheTree) {
  auto dialog = std::make_unique<TChDirDialog>(cdNormal, 102);
  TChDirData data;
  data.Directory.Assign(Root + "/Sub");
  SetDataFrom(*dialog, data);
  EXPECT_EQ(dialog->DirInput->Data, Root + "/Sub");
  EXPECT_EQ(dialog->DirList->Dir, Root + "/Sub");
  EXPECT_EQ(*CurrentDirectory(), Root);   // nothing changes before OK
}

TEST_F(ChDirDialogTest, InvalidDirectoryChangesNothing) {
  auto dialog = std::make_unique<TChDirDialog>(cdNormal, 102);
  Term.Text("no-such-dir");
  Term.Key(kbEnter);
  Term.Then([&] { EXPECT_NE(Screen().find("Invalid directory"), std::string::npos); });
  Term.Key(kbEnter);
  Term.Key(kbEsc);
  EXPECT_EQ(Run(dialog.get()), cmCancel);
  EXPECT_EQ(*CurrentDirectory(), Root);
}

TEST_F(ChDirDialogTest, ChdirAndRevertMoveTheTree) {
  auto dialog = std::make_unique<TChDirDialog>(cdNormal, 102);
  Term.Text("Sub");
  Term.Key(kbAltC);   // Chdir: the tree shows Sub, nothing changes yet
  Term.Then([&] {
    EXPECT_EQ(dialog->DirList->Dir, Root + "/Sub");
    EXPECT_EQ(*CurrentDirectory(), Root);
  });
  Term.Key(kbAltR);   // Revert
  Term.Then([&] {
    EXPECT_EQ(dialog->DirList->Dir, Root);
    EXPECT_EQ(dialog->DirInput->Data, Root);
  });
  // Picking Sub in the tree with Space, then OK.
  Term.Key(kbAltT);
  Term.Key(kbCtrlPgDn);
  Term.Then([&] { EXPECT_EQ(dialog->DirInput->Data, Root + "/Sub"); });
  Term.Key(kbEnter);
  EXPECT_EQ(Run(dialog.get()), cmOK);
  EXPECT_EQ(*CurrentDirectory(), Root + "/Sub");
}

TEST_F(ChDirDialogTest, ANameTooLongForTheTreeEndsInAMark) {
  const std::string name = "a-directory-name-far-too-long-for-the-tree-of-the-dialog";
  fs::create_directory(Root + "/" + name);
  auto dialog = std::make_unique<TChDirDialog>(cdNormal, 102);
  Term.Key(kbAltT);
  Term.Key(kbDown);
  Term.Then([&] {
    EXPECT_EQ(dialog->DirInput->Data, Root + "/" + name);   // the line has it whole
    const std::string screen = Screen();
    EXPECT_EQ(screen.find(name), std::string::npos);
    EXPECT_NE(screen.find("a-directory-name-far-too-long"), std::string::npos);
    EXPECT_NE(screen.find("\u00bb"), std::string::npos);   // »
  });
  Term.Key(kbEsc);
  EXPECT_EQ(Run(dialog.get()), cmCancel);
}

TEST_F(ChDirDialogTest, ADirectoryNamedInUtf8ShowsInCp437AndIsEnteredByItsBytes) {
  const std::string banks = Root + "/B\xC3\xA4nke";
  fs::create_directory(banks);
  // Typed, as the terminal's decoder gives ä.
  auto typed = std::make_unique<TChDirDialog>(cdNormal, 102);
  Term.Text("B");
  Term.Key(0x0084);
  Term.Text("nke");
  Term.Key(kbEnter);
  EXPECT_EQ(Run(typed.get()), cmOK);
  EXPECT_EQ(*CurrentDirectory(), banks);
  // Picked in the tree: the line shows its glyphs, OK goes by its path.
  ASSERT_TRUE(ChangeDirectory(Root));
  auto picked = std::make_unique<TChDirDialog>(cdNormal, 102);
  Term.Key(kbAltT);
  Term.Key(kbDown);   // from Root to its first subdirectory
  Term.Then([&] {
    EXPECT_EQ(picked->DirInput->Data, Root + "/B\x84nke");
    EXPECT_NE(Screen().find("B\u00e4nke"), std::string::npos);
  });
  Term.Key(kbEnter);
  EXPECT_EQ(Run(picked.get()), cmOK);
  EXPECT_EQ(*CurrentDirectory(), banks);
}

}  // namespace

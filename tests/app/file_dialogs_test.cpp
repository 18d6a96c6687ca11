// Open and Save As as their dialogs meet the user: Open lists every format it reads, in
// any case, and Save As of a bank read from another format offers that bank's IBK name.
// The working directory is the test's own, so the dialogs start there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "bank/format_fixtures.h"
#include "bank/bank_format.h"
#include "bankwin/bank_window.h"
#include "platform/os/directory.h"
#include "tv/file_dialog.h"

namespace {

using testing_support::Bytes;
using testing_support::ReadAll;

class FileDialogsTest : public testing_support::TAppTest {
 protected:
  void SetUp() override {
    Before = *CurrentDirectory();
    Root = *CanonicalPath(Dir.Path());
    ASSERT_TRUE(ChangeDirectory(Root));
  }
  void TearDown() override {
    App.reset();
    (void)ChangeDirectory(Before);
  }
  void Copy(const std::string& bank, const std::string& as) {
    testing_support::WriteAll(Root + "/" + as, ReadAll(std::string(TIMBRIX_BANKS_DIR) + "/" + bank));
  }
  TFileDialog* Dialog() { return dynamic_cast<TFileDialog*>(App->DeskTop->Current); }
  // The files the dialog lists, directories left out.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (int i = 0; Dialog() != nullptr && i < Dialog()->FileList->Range; ++i)
      if (!Dialog()->FileList->Item(i)->Entry.IsDirectory) names.push_back(Dialog()->FileList->Item(i)->Entry.Name);
    return names;
  }
  TBankWindow* Front() { return static_cast<TBankWindow*>(App->CurrentBankWindow()); }

  std::string Before, Root;
};

TEST_F(FileDialogsTest, OpenListsEveryFormatItReadsInAnyCase) {
  Copy("freedoom-melodic.ibk", "melodic.ibk");
  Copy("freedoom-drums.ibk", "DRUMS.IBK");
  Copy("freedoom-genmidi.op2", "genmidi.OP2");
  for (const char* name : {"lead.sbi", "Pad.SBI", "adlib.bnk", "doom.wopl", "timbres.ad", "mt32.OPL", "notes.txt",
                           "song.mid"})
    testing_support::WriteAll(Root + "/" + name, std::string_view("x"));
  Start();
  std::vector<std::string> listed;
  std::string line;
  Term().Key(kbF3);
  Term().Then([&] {
    listed = Files();
    line = Dialog() != nullptr ? Dialog()->FileName->Data : "";
  });
  // A name typed without an extension is the file listed under it, whatever its format.
  Term().Text("genmidi");
  Term().Key(kbEnter);
  Run();
  EXPECT_EQ(listed, (std::vector<std::string>{"adlib.bnk", "doom.wopl", "DRUMS.IBK", "genmidi.OP2", "lead.sbi",
                                              "melodic.ibk", "mt32.OPL", "Pad.SBI", "timbres.ad"}));
  // The format table's, IBK first: a name typed without an extension is an IBK file.
  EXPECT_EQ(line, BankFilesWildcard());
  EXPECT_EQ(line.rfind("*.IBK;*.SBI;*.OP2;*.BNK", 0), 0u) << line;
  ASSERT_EQ(App->OpenBanks.Count(), 1);
  EXPECT_EQ(App->OpenBanks.EntryAt(0)->Title, "genmidi.OP2");
}

TEST_F(FileDialogsTest, SaveAsOfAnImportedBankOffersItsIbkName) {
  testing_support::WriteAll(Root + "/adlib.bnk", testing_support::BnkFixture(4, 1));
  Copy("freedoom-melodic.ibk", "melodic.ibk");
  Copy("freedoom-genmidi.op2", "genmidi.op2");
  Start();
  App->Files.OpenBankFiles({"adlib.bnk"});
  std::string offered, offeredAgain, forLoaded, forNew, forOp2;
  int selected = -1;
  Term().Key(kbF2);      // no file yet: Save As
  Term().Then([&] {
    offered = Dialog() != nullptr ? Dialog()->FileName->Data : "";
    selected = Dialog() != nullptr ? Dialog()->FileName->SelEnd - Dialog()->FileName->SelStart : -1;
  });
  Term().Key(kbEsc);
  Term().Key(kbAltF);
  Term().Text("a");      // Save as... again: still offered
  Term().Then([&] { offeredAgain = Dialog() != nullptr ? Dialog()->FileName->Data : ""; });
  Term().Key(kbEnter);
  // Once it is a file, Save As asks for another as for any bank; a new bank has no name.
  Term().Key(kbAltF);
  Term().Text("a");
  Term().Then([&] { forLoaded = Dialog() != nullptr ? Dialog()->FileName->Data : ""; });
  Term().Key(kbEsc);
  Term().Key(kbAltF);
  Term().Text("n");
  Term().Key(kbF2);
  Term().Then([&] { forNew = Dialog() != nullptr ? Dialog()->FileName->Data : ""; });
  Term().Key(kbEsc);
  // An OP2 bank is saved as OP2: Save As lists those.
  Term().Then([&] { App->Files.OpenBankFiles({"genmidi.op2"}); });
  Term().Key(kbAltF);
  Term().Text("a");
  Term().Then([&] { forOp2 = Dialog() != nullptr ? Dialog()->FileName->Data : ""; });
  Term().Text("COPY.OP2");
  Term().Key(kbEnter);
  Run();
  EXPECT_EQ(offered, "adlib.IBK");
  EXPECT_EQ(selected, 9);   // all of it: typing replaces it
  EXPECT_EQ(offeredAgain, "adlib.IBK");
  EXPECT_EQ(forLoaded, "*.IBK");
  EXPECT_EQ(forNew, "*.IBK");
  EXPECT_EQ(forOp2, "*.OP2");
  ASSERT_EQ(App->OpenBanks.Count(), 3);
  TBankWindow* imported = App->OpenBanks.EntryAt(0)->Window;
  EXPECT_EQ(imported->Bank().FileName(), Root + "/adlib.IBK");
  EXPECT_FALSE(imported->Modified());
  EXPECT_EQ(Bytes(ReadAll(Root + "/adlib.IBK")).size(), BankImageSize);
  EXPECT_EQ(ReadAll(Root + "/COPY.OP2"), ReadAll(std::string(TIMBRIX_BANKS_DIR) + "/freedoom-genmidi.op2"));
  EXPECT_EQ(ReadAll(Root + "/genmidi.op2"), ReadAll(std::string(TIMBRIX_BANKS_DIR) + "/freedoom-genmidi.op2"));
}

}  // namespace

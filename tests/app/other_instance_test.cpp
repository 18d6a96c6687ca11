// Two copies of the program on one bank: each one a real application on its own headless
// terminal, the second in a child process (as a second program is). A save over a file that
// the other copy saved since asks first, and No writes nothing.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "bankwin/bank_window.h"
#include "fm/fm_test_support.h"

namespace {

using testing_support::Bytes;
using testing_support::ReadAll;

Bytes ImageBytes(const TBankImage& image) { return Bytes(image.Bytes().begin(), image.Bytes().end()); }

TBankSlot Marked(int n) {
  TBankSlot slot;
  slot.Timbre.Bytes.fill(std::uint8_t(n));
  slot.Name = {'M', char('0' + n % 10)};
  return slot;
}

class OtherInstanceTest : public testing_support::TAppTest {
 protected:
  OtherInstanceTest() { RecoveryDir = Dir.File("state/recovery"); }

  std::string WriteBank() {
    const std::string path = Dir.File("GM.IBK");
    testing_support::WriteAll(path, ImageBytes(TBankImage::New()));
    return path;
  }

  // Another copy of the program, for a child process: an application of its own, on its own
  // terminal, with the same recovery directory, past its About box.
  struct TOtherCopy {
    explicit TOtherCopy(const OtherInstanceTest& test)
        : Term(80, 25), Rig(Term.Clock(), Sink),
          App((Term.Key(kbEnter), Term), Term.Clock(),
              TTimbreAppSetup{.Fm = &Rig.Unit, .SettingsPath = test.Dir.File("OTHER.INI"),
                              .RecoveryDirectory = test.RecoveryDir}) {}
    THeadlessTerminal Term;
    testing_support::TCountingSink Sink;
    TFmRig Rig;
    TTimbreApp App;
  };

  // Runs `body` in another copy of the program, then the script it queued; the result is
  // what went wrong there (empty when nothing did).
  std::string InOtherInstance(
      const std::function<void(TTimbreApp&, THeadlessTerminal&, testing_support::TChildChecks&)>& body) {
    return testing_support::RunChecksInChild([&](testing_support::TChildChecks& check) {
      TOtherCopy other(*this);
      body(other.App, other.Term, check);
      other.App.Run();
      check.That(other.Term.ScriptDone(), "the other copy's keys all went in");
    });
  }

  // Another copy of the program that opens `path` and keeps it open until it is killed.
  pid_t HoldInOtherInstance(const std::string& path) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);   // never outlives the test
      TOtherCopy other(*this);
      other.App.Files.OpenBankFiles({path});
      (void)!::write(ready[1], "r", 1);
      for (;;) ::pause();
    }
    char byte = 0;
    ::close(ready[1]);
    if (pid < 0 || ::read(ready[0], &byte, 1) != 1) return -1;
    ::close(ready[0]);
    return pid;
  }
};

TEST_F(OtherInstanceTest, ASaveOverTheOtherCopysSaveAsksAndNoWritesNothing) {
  const std::string path = WriteBank();
  Start();
  App->Files.OpenBankFiles({path});
  auto* mine = static_cast<TBankWindow*>(App->CurrentBankWindow());
  ASSERT_NE(mine, nullptr);
  mine->Bank().SetSlot(1, Marked(1));
  // The other copy opens the bank (and is told that this one has it open), edits it and
  // saves with F2.
  ASSERT_EQ(InOtherInstance([&](TTimbreApp& other, THeadlessTerminal& term, testing_support::TChildChecks& check) {
              other.Files.OpenBankFiles({path});
              auto* theirs = static_cast<TBankWindow*>(other.CurrentBankWindow());
              if (!check.That(theirs != nullptr, "the other copy opens the bank")) return;
              term.Key(kbEnter);
              theirs->Bank().SetSlot(2, Marked(2));
              term.Key(kbF2);
            }),
            "");
  TBankImage theirs = TBankImage::New();
  theirs.Timbres[2] = Marked(2).Timbre;
  theirs.Names[2] = Marked(2).Name;
  ASSERT_EQ(ReadAll(path), ImageBytes(theirs));

  std::string question;
  bool keptTheirs = false, stillModified = false;
  Term().Key(kbF2);
  Term().Then([&] { question = BoxText(); });
  Term().Text("n");
  Term().Then([&] {
    keptTheirs = ReadAll(path) == ImageBytes(theirs);
    stillModified = mine->Modified();
  });
  Term().Key(kbF2);   // asked again; Yes writes this copy's bank over theirs
  Term().Text("y");
  Run();
  EXPECT_EQ(question, "File " + path + " has changed since it was opened.  Overwrite it?");
  EXPECT_TRUE(keptTheirs);
  EXPECT_TRUE(stillModified);
  EXPECT_EQ(ReadAll(path), ImageBytes(mine->Bank().Image()));
  EXPECT_FALSE(mine->Modified());
}

// A bank that another running copy has open says so once, when it opens; one that no
// other copy has open says nothing, nor does one whose other copy was killed since.
TEST_F(OtherInstanceTest, OpeningABankThatTheOtherCopyHasOpenSaysSoOnce) {
  const std::string path = WriteBank();
  const std::string alone = Dir.File("ALONE.IBK");
  testing_support::WriteAll(alone, ImageBytes(TBankImage::New()));
  const pid_t other = HoldInOtherInstance(path);
  ASSERT_GT(other, 0);
  struct TKill {
    pid_t Pid;
    ~TKill() {
      if (::kill(Pid, SIGKILL) == 0) ::waitpid(Pid, nullptr, 0);
    }
  } killAtEnd{other};
  Start();
  const std::string link = Dir.File("LINK.IBK");   // the same file by another path
  std::filesystem::create_symlink(path, link);
  App->Files.OpenBankFiles({link, alone});
  std::vector<std::string> boxes;
  const auto look = [&] {
    if (const std::string text = BoxText(); !text.empty()) boxes.push_back(text);
  };
  Term().Then(look);
  Term().Key(kbEnter);
  auto* window = static_cast<TBankWindow*>(App->OpenBanks.AtAs<TBankEntry>(0)->Window);
  Term().Then([&] { window->Bank().SetSlot(1, Marked(1)); });
  Term().Key(kbF2);   // this copy's own saves say nothing more
  Term().Then(look);
  Run();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "File " + link +
                          " is open in another Timbrix as well.\nSaving here asks first if it has been saved there.");

  // The other copy is killed: its mark is left, but nobody holds it.
  App.reset();
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  Start();
  App->Files.OpenBankFiles({path});
  boxes.clear();
  Term().Then(look);
  Run();
  EXPECT_TRUE(boxes.empty());
}

}  // namespace

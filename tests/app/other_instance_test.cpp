// Two copies of the program on one bank: each one a real application on its own headless
// terminal, the second in a child process (as a second program is). A save over a file that
// the other copy saved since asks first, and No writes nothing.
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/app_fixture.h"
#include "bankwin/bank_window.h"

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

  // Runs `body` in another copy of the program: a child process with an application of its
  // own, on its own terminal, with the same recovery directory. The script `body` queues is
  // run; the result is the child's exit status (0 when `body` returned true).
  int InOtherInstance(const std::function<bool(TTimbreApp&, THeadlessTerminal&)>& body) {
    return testing_support::RunInChild([&] {
      TProgram::Application = nullptr;   // this process's copy of the first one is not running here
      THeadlessTerminal term(80, 25);
      term.Key(kbEnter);   // the About box
      testing_support::TCountingSink sink;
      TEmulatedCard card(term.Clock(), sink);
      TFmUnit fm(card, term.Clock());
      TTimbreApp app(term, term.Clock(),
                     TTimbreAppSetup{.Fm = &fm, .SettingsPath = Dir.File("OTHER.INI"), .RecoveryDirectory = RecoveryDir});
      const bool ok = body(app, term);
      app.Run();
      return ok && term.ScriptDone() ? 0 : 1;
    });
  }
};

TEST_F(OtherInstanceTest, ASaveOverTheOtherCopysSaveAsksAndNoWritesNothing) {
  const std::string path = WriteBank();
  Start();
  App->Files.OpenBankFiles({path});
  auto* mine = static_cast<TBankWindow*>(App->CurrentBankWindow());
  ASSERT_NE(mine, nullptr);
  mine->Bank->SetSlot(1, Marked(1));
  // The other copy opens the bank, edits it and saves with F2.
  ASSERT_EQ(InOtherInstance([&](TTimbreApp& other, THeadlessTerminal& term) {
              other.Files.OpenBankFiles({path});
              auto* theirs = static_cast<TBankWindow*>(other.CurrentBankWindow());
              if (theirs == nullptr) return false;
              theirs->Bank->SetSlot(2, Marked(2));
              term.Key(kbF2);
              return true;
            }),
            0);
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
  EXPECT_EQ(ReadAll(path), ImageBytes(mine->Bank->Image));
  EXPECT_FALSE(mine->Modified());
}

}  // namespace

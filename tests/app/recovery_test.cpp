// Recovery as the user meets it in the real application: a modified bank's recovery file
// written at once and then at most once a second (on the manual clock), gone after a save,
// a No, or an undo back to the file; what a signal leaves; and the questions at the next
// start with their three answers.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/app_fixture.h"
#include "bank/recovery_file.h"
#include "bankwin/bank_window.h"
#include "fm/fm_test_support.h"
#include "platform/terminal/posix_terminal.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::ReadAll;

TBankSlot Marked(int n) {
  TBankSlot slot;
  slot.Timbre.Bytes.fill(std::uint8_t(n));
  slot.Name = {'M', char('0' + n % 10)};
  return slot;
}

Bytes ImageBytes(const TBankImage& image) { return Bytes(image.Bytes().begin(), image.Bytes().end()); }

// The bank that the recovery file `path` holds, or nothing.
std::optional<TRecoveryRecord> Recovered(const std::string& path) {
  auto record = DecodeRecovery(ReadAll(path));
  if (!record) return std::nullopt;
  return *record;
}

class RecoveryTest : public testing_support::TAppTest {
 protected:
  RecoveryTest() { RecoveryDir = Dir.File("state/recovery"); }

  // A bank file `name` in the test's directory holding a new bank, opened in a window.
  TBankWindow* OpenBank(const std::string& name = "GM.IBK") {
    BankPath = Dir.File(name);
    testing_support::WriteAll(BankPath, ImageBytes(TBankImage::New()));
    App->Files.OpenBankFiles({BankPath});
    return static_cast<TBankWindow*>(App->CurrentBankWindow());
  }
  // One turn of the event loop before the next step: a callback and the wait after it would
  // otherwise pass in one read, before the loop has looked at the timers the callback set.
  // (A resize to the size the screen has changes nothing else.)
  void Turn() { Term().ResizeTo(80, 25); }
  std::string FileOf(const std::string& name = "GM.IBK") const { return *RecoveryDir + "/" + name + ".recovery"; }
  bool Exists(const std::string& path) const { return fs::exists(path); }

  // A recovery file that an ended program left: `original` ("" for a new bank).
  void Leave(const std::string& name, const std::string& original, const TBankImage& image, std::int64_t time = 1000) {
    auto file = TRecoveryStore(*RecoveryDir).Claim(name);
    ASSERT_TRUE(file) << file.error().Message;
    ASSERT_TRUE(file->Write(TRecoveryRecord{original, time, image}));
  }

  std::string BankPath;
};

TEST_F(RecoveryTest, AChangeIsWrittenAtOnceAndFurtherOnesWithinASecondButAtMostOnceASecond) {
  Start();
  TBankWindow* w = OpenBank();
  EXPECT_FALSE(Exists(FileOf()));   // nothing to recover yet
  std::vector<std::string> seen;
  const auto slot = [&](int n) {
    auto r = Recovered(FileOf());
    return r ? TBankSlot{r->Image.Timbres[std::size_t(n)], r->Image.Names[std::size_t(n)]} : TBankSlot{};
  };
  Term().Then([&] {
    w->Bank().SetSlot(0, Marked(1));
    auto r = Recovered(FileOf());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->OriginalPath, BankPath);
    EXPECT_EQ(r->Image, w->Bank().Image());   // the first change, at once
  });
  Turn();
  Term().Wait(300);
  Term().Then([&] {
    w->Bank().SetSlot(1, Marked(2));
    w->Bank().SetSlot(2, Marked(3));
    EXPECT_NE(slot(1), Marked(2));   // within the second: held back
  });
  Turn();
  Term().Wait(650);
  Term().Then([&] { EXPECT_NE(slot(1), Marked(2)); });   // 950 ms after the first write
  Turn();
  Term().Wait(100);
  Term().Then([&] {
    // The second is over: both changes, in one write.
    EXPECT_EQ(slot(1), Marked(2));
    EXPECT_EQ(slot(2), Marked(3));
    w->Bank().SetSlot(3, Marked(4));
    EXPECT_NE(slot(3), Marked(4));   // a second since that write has not passed
  });
  Turn();
  Term().Wait(1100);
  Term().Then([&] { EXPECT_EQ(slot(3), Marked(4)); });
  Term().Wait(3000);
  Term().Then([&] {
    // A quiet spell: the next change goes out at once again.
    w->Bank().SetSlot(4, Marked(5));
    EXPECT_EQ(slot(4), Marked(5));
  });
  Run();
}

TEST_F(RecoveryTest, ASaveANoAndAnUndoToTheFileRemoveItACancelKeepsIt) {
  Start();
  TBankWindow* w = OpenBank();
  const std::string lock = FileOf() + ".lock";
  bool afterChange = false, afterSave = false, afterCancel = false, afterUndo = false;
  Term().Then([&] { w->Bank().SetSlot(5, Marked(5)); afterChange = Exists(FileOf()) && Exists(lock); });
  Term().Key(kbF2);
  Term().Then([&] { afterSave = !Exists(FileOf()) && !Exists(lock); });
  Term().Then([&] { w->Bank().SetSlot(6, Marked(6)); });
  Turn();
  Term().Wait(1100);
  Term().Key(kbAltU);   // back to the file as saved
  Term().Then([&] { afterUndo = !Exists(FileOf()) && !w->Modified(); });
  Term().Key(kbAltR);
  Turn();
  Term().Wait(1100);
  Term().Key(kbAltF3);   // "File has Changed: ...  Save it?"
  Term().Text("c");      // Cancel: the window and its file stay
  Term().Then([&] { afterCancel = Exists(FileOf()) && w->GetState(sfVisible); });
  Term().Key(kbAltF3);
  Term().Text("n");      // No: the changes, and their file, are dropped
  Run();
  EXPECT_TRUE(afterChange);
  EXPECT_TRUE(afterSave);
  EXPECT_TRUE(afterUndo);
  EXPECT_TRUE(afterCancel);
  EXPECT_EQ(App->OpenBanks.Count(), 0);
  EXPECT_FALSE(Exists(FileOf()));
  EXPECT_FALSE(Exists(FileOf() + ".lock"));
  // The file on disk has the change that was saved, not the one dropped.
  TBankImage expected = TBankImage::New();
  expected.Timbres[5] = Marked(5).Timbre;
  expected.Names[5] = Marked(5).Name;
  EXPECT_EQ(ReadAll(BankPath), ImageBytes(expected));
}

TEST_F(RecoveryTest, TheEndOfTheScriptEndsTheProgramAsASignalWouldAndThePendingChangeIsWritten) {
  Start();
  TBankWindow* w = OpenBank();
  Term().Then([&] {
    w->Bank().SetSlot(0, Marked(1));
    w->Bank().SetSlot(1, Marked(2));   // held back by the throttle
  });
  Run();   // the script runs out: Terminate, with the window still modified
  App.reset();
  auto r = Recovered(FileOf());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Image.Timbres[1], Marked(2).Timbre);
  // The file stays for the next start, and nobody holds it now.
  EXPECT_EQ(TRecoveryStore(*RecoveryDir).Leftovers().size(), 1u);
}

TEST_F(RecoveryTest, AFailedWriteIsToldOnceAndTheProgramGoesOn) {
  testing_support::WriteAll(Dir.File("state"), "a file where the directory should be");
  Start();
  TBankWindow* w = OpenBank();
  int boxes = 0;
  std::string text;
  Term().Then([&] { w->Bank().SetSlot(0, Marked(1)); });
  Turn();
  Term().Then([&] {
    text = BoxText();
    if (!text.empty()) ++boxes;
  });
  Term().Key(kbEnter);
  Term().Wait(1100);
  Term().Then([&] { w->Bank().SetSlot(1, Marked(2)); });
  Turn();
  Term().Wait(1100);
  Turn();
  Term().Then([&] {
    if (!BoxText().empty()) ++boxes;
  });
  Run();
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(text.substr(0, 43), "Couldn't save a recovery file in '" + Dir.File("").substr(0, 9));
  EXPECT_NE(text.find("Not a directory"), std::string::npos) << text;
  EXPECT_EQ(w->Bank().Slot(1), Marked(2));   // the edit itself stands
}

// A recovery directory that is a symbolic link, found at the start (before anything is
// offered from it) or put there later (at the first write), is told of in one box, and
// recovery is off for the run: nothing is written through it, nor its target chmod-ed.
TEST_F(RecoveryTest, ADirectoryThatIsALinkIsRefusedInOneBoxAndRecoveryIsOffForTheRun) {
  for (const bool atStart : {true, false}) {
    SCOPED_TRACE(atStart ? "at the start" : "at the first write");
    App.reset();
    const std::string target = Dir.File(atStart ? "start-target" : "write-target");
    fs::create_directories(target);
    ::chmod(target.c_str(), 0755);
    fs::remove_all(*RecoveryDir);
    fs::create_directories(fs::path(*RecoveryDir).parent_path());
    if (atStart) fs::create_directory_symlink(target, *RecoveryDir);
    Start();
    std::vector<std::string> boxes;
    const auto look = [&] {
      if (const std::string text = BoxText(); !text.empty()) boxes.push_back(text);
    };
    if (atStart) {
      Term().Then(look);
      Term().Key(kbEnter);
    }
    App->OfferRecovery();
    if (!atStart) fs::create_directory_symlink(target, *RecoveryDir);
    TBankWindow* w = OpenBank();
    Term().Then([&] { w->Bank().SetSlot(0, Marked(1)); });
    Turn();
    if (!atStart) {
      Term().Then(look);
      Term().Key(kbEnter);
    }
    Term().Wait(1100);
    Term().Then([&] { w->Bank().SetSlot(1, Marked(2)); });
    Turn();
    Term().Wait(1100);
    Turn();
    Term().Then(look);
    Run();
    EXPECT_TRUE(App->Recovery->Off());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Recovery is off for this run.\nThe directory " + *RecoveryDir + " is a symbolic link.");
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_EQ(testing_support::ModeOf(target), 0755u);
  }
}

// --- The next start ------------------------------------------------------------------------

TEST_F(RecoveryTest, YesOpensTheRecoveredBankUnderItsFilesTitleAndF2SavesItThere) {
  const std::string original = Dir.File("banks/GM.IBK");
  fs::create_directories(Dir.File("banks"));
  testing_support::WriteAll(original, ImageBytes(TBankImage::New()));
  TBankImage edited = TBankImage::New();
  edited.Timbres[7] = Marked(7).Timbre;
  edited.Names[7] = Marked(7).Name;
  Leave("GM.IBK", original, edited, 1714567890);
  Start();
  std::string question;
  Term().Then([&] { question = BoxText(); });
  Term().Text("y");
  App->OfferRecovery();
  auto* w = static_cast<TBankWindow*>(App->CurrentBankWindow());
  ASSERT_NE(w, nullptr);
  const std::string time = [] {
    std::time_t t = 1714567890;
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return std::string(text);
  }();
  EXPECT_EQ(question, "Unsaved changes of " + original + " from " + time + " were recovered.  Open them?");
  EXPECT_EQ(w->Title, "GM.IBK");
  EXPECT_TRUE(w->Modified());
  EXPECT_EQ(w->Bank().Image(), edited);
  EXPECT_EQ(w->Bank().FileName(), original);
  EXPECT_TRUE(App->CommandEnabled(cmSaveBank));
  bool shown = false;
  Term().Then([&] { shown = Shows("  7 M7"); });
  // Its changes go on to the same file, which this program now holds.
  EXPECT_TRUE(TRecoveryStore(*RecoveryDir).Leftovers().empty());
  Term().Then([&] { w->Bank().SetSlot(8, Marked(8)); });
  Turn();
  Term().Wait(1100);
  Turn();
  Term().Then([&] { EXPECT_EQ(Recovered(FileOf())->Image.Timbres[8], Marked(8).Timbre); });
  Term().Key(kbF2);
  Run();
  EXPECT_TRUE(shown);
  edited.Timbres[8] = Marked(8).Timbre;
  edited.Names[8] = Marked(8).Name;
  EXPECT_EQ(ReadAll(original), ImageBytes(edited));
  EXPECT_FALSE(w->Modified());
  EXPECT_FALSE(Exists(FileOf()));
  // No lock left either: only the mark that the window has its file open, until it closes.
  const std::vector<std::string> left = testing_support::TTempDir::Names(*RecoveryDir);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].substr(0, 7), "GM.IBK.");
  EXPECT_EQ(left[0].substr(left[0].size() - 5), ".open");
  App.reset();
  EXPECT_TRUE(testing_support::TTempDir::Names(*RecoveryDir).empty());
}

// An OP2 bank edited in place is kept whole: the recovery file holds the OP2 file, second
// voices and drums included; at the next start Yes opens it as an OP2 bank again, and F2
// writes it back as OP2 where it came from.
TEST_F(RecoveryTest, AnOp2BankIsKeptWholeAndSavedBackAsOp2AfterTheNextStart) {
  const std::string original = Dir.File("GENMIDI.op2");
  const Bytes op2 = ReadAll(std::string(TIMBRIX_BANKS_DIR) + "/freedoom-genmidi.op2");
  testing_support::WriteAll(original, op2);
  Start();
  App->Files.OpenBankFiles({original});
  auto* w = static_cast<TBankWindow*>(App->CurrentBankWindow());
  ASSERT_NE(w, nullptr);
  TOplInstrument drum = w->Bank().Instrument(140);
  drum.FixedNote = 99;
  drum.Voices[1].NoteOffset = 5;
  Term().Then([&] { w->Bank().SetInstrument(140, drum); });
  Run();   // the end of the script ends the program as a signal would: the file stays
  const auto kept = Recovered(FileOf("GENMIDI.op2"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->Format, TBankFormat::Op2);
  ASSERT_TRUE(kept->Document);
  EXPECT_EQ(kept->Document->Sets[1].Instruments[140 - 128], drum);

  App.reset();
  Start();
  Term().Text("y");
  App->OfferRecovery();
  w = static_cast<TBankWindow*>(App->CurrentBankWindow());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Title, "GENMIDI.op2");
  EXPECT_TRUE(w->Modified());
  ASSERT_TRUE(w->Bank().HoldsInstruments());
  EXPECT_EQ(w->Bank().Instrument(140), drum);
  EXPECT_EQ(w->Bank().FileName(), original);
  Term().Key(kbF2);
  Run();
  EXPECT_FALSE(w->Modified());
  Bytes expected = op2;
  const std::size_t record = 8 + 36 * 140;
  expected[record + 3] = 99;
  expected[record + 20 + 14] = 5;   // the second voice's note offset, low byte first
  EXPECT_EQ(ReadAll(original), expected);
  EXPECT_FALSE(Exists(FileOf("GENMIDI.op2")));
}

// A recovered bank is modified from the start, and its frame says so until it is saved.
TEST_F(RecoveryTest, ARecoveredBankShowsItsMarkUntilItIsSaved) {
  const std::string original = Dir.File("GM.IBK");
  testing_support::WriteAll(original, ImageBytes(TBankImage::New()));
  TBankImage edited = TBankImage::New();
  edited.Timbres[7] = Marked(7).Timbre;
  Leave("GM.IBK", original, edited);
  Start();
  Term().Text("y");
  App->OfferRecovery();
  bool markedAtOnce = false, markedAfterSave = true;
  Term().Then([&] { markedAtOnce = Shows(" * GM.IBK "); });
  Term().Key(kbF2);
  Term().Then([&] { markedAfterSave = Shows(" * GM.IBK ") || !Shows(" GM.IBK "); });
  Run();
  EXPECT_TRUE(markedAtOnce);
  EXPECT_FALSE(markedAfterSave);
}

TEST_F(RecoveryTest, AFileRecoveredTwiceIsSavedOverOnlyByTheFirstWindowAndTheCommandLineFindsIt) {
  const std::string original = Dir.File("GM.IBK");
  testing_support::WriteAll(original, ImageBytes(TBankImage::New()));
  Leave("GM.IBK", original, TBankImage::New(), 100);   // two programs had it open
  Leave("GM.IBK", original, TBankImage::New(), 200);
  Start();
  Term().Text("y");
  Term().Text("y");
  App->OfferRecovery();
  App->Files.OpenBankFiles({original});   // the file named on the command line: its window comes to the front
  ASSERT_EQ(App->OpenBanks.Count(), 2);
  auto* first = App->OpenBanks.AtAs<TBankEntry>(0)->Window;
  auto* second = App->OpenBanks.AtAs<TBankEntry>(1)->Window;
  EXPECT_EQ(first->Title, "GM.IBK");
  EXPECT_EQ(first->Bank().FileName(), original);
  EXPECT_EQ(App->CurrentBankWindow(), first);
  EXPECT_EQ(second->Title, "GM.IBK<01>");
  EXPECT_TRUE(second->Bank().FileName().empty());   // saved only where the user says
  EXPECT_TRUE(second->Modified());
}

TEST_F(RecoveryTest, NoDeletesCancelKeepsAndANewBankIsOfferedAsOne) {
  const std::string original = Dir.File("GM.IBK");
  Leave("GM.IBK", original, TBankImage::New(), 100);
  Leave("NONAME.IBK", "", TBankImage::New(), 200);
  Start();
  std::vector<std::string> questions;
  Term().Then([&] { questions.push_back(BoxText()); });
  Term().Text("n");
  Term().Then([&] { questions.push_back(BoxText()); });
  Term().Key(kbEsc);   // Cancel
  App->OfferRecovery();
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_NE(questions[0].find("of " + original + " from"), std::string::npos);
  EXPECT_EQ(questions[1].substr(0, 33), "Unsaved changes of a new bank fro");
  EXPECT_EQ(App->OpenBanks.Count(), 0);
  EXPECT_FALSE(Exists(FileOf("GM.IBK")));
  EXPECT_FALSE(Exists(FileOf("GM.IBK") + ".lock"));
  EXPECT_TRUE(Exists(FileOf("NONAME.IBK")));
  // Kept for the next start, and free: it is asked about again.
  App.reset();
  Start();
  Term().Text("y");
  App->OfferRecovery();
  auto* w = static_cast<TBankWindow*>(App->CurrentBankWindow());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Title, "NONAME.IBK");
  EXPECT_TRUE(w->Bank().FileName().empty());   // F2 asks for a name
  EXPECT_TRUE(w->Modified());
}

TEST_F(RecoveryTest, AnotherProgramsFilesAreNotOfferedAndInvalidOnesAreToldOfOnceAndLeftAlone) {
  auto held = TRecoveryStore(*RecoveryDir).Claim("HELD.IBK");   // a program that runs
  ASSERT_TRUE(held);
  ASSERT_TRUE(held->Write(TRecoveryRecord{"/x/HELD.IBK", 1, TBankImage::New()}));
  fs::create_directories(*RecoveryDir);
  testing_support::WriteAll(*RecoveryDir + "/broken.recovery", "TIMBRIX RECOVERY 1\ngarbage");
  const Bytes brokenBefore = ReadAll(*RecoveryDir + "/broken.recovery");
  // A good one whose lock file somebody made a link: not offered, but told of.
  testing_support::WriteAll(*RecoveryDir + "/LINKED.IBK.recovery",
                            EncodeRecovery(TRecoveryRecord{Dir.File("LINKED.IBK"), 1, TBankImage::New()}));
  fs::create_symlink(Dir.File("lock-target"), *RecoveryDir + "/LINKED.IBK.recovery.lock");
  Start();
  std::vector<std::string> boxes;
  Term().Then([&] { boxes.push_back(BoxText()); });
  Term().Key(kbEnter);
  App->OfferRecovery();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("cannot be offered are left as they are:\nLINKED.IBK.recovery (its lock file is a "
                          "symbolic link)\nbroken.recovery (no time in its header)"),
            std::string::npos)
      << boxes[0];
  EXPECT_FALSE(Exists(Dir.File("lock-target")));
  EXPECT_EQ(App->OpenBanks.Count(), 0);
  EXPECT_EQ(ReadAll(*RecoveryDir + "/broken.recovery"), brokenBefore);
  EXPECT_TRUE(Exists(*RecoveryDir + "/HELD.IBK.recovery"));
}

// --- Signals -------------------------------------------------------------------------------

// The program on a real terminal (a pty), as the desktop runs it, told of a hang-up by the
// signal itself: the change the throttle held back is in the file when the program is done.
TEST(RecoveryOnSignal, SighupWritesThePendingChangeBeforeTheProgramEnds) {
  testing_support::TTempDir dir;
  const std::string recovery = dir.File("recovery");
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  std::atomic<bool> done{false};
  std::thread drain([&] {   // the terminal's output, read so that it never blocks
    char buffer[4096];
    while (!done) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 20) > 0 && read(master, buffer, sizeof buffer) <= 0) break;
    }
  });
  TManualClock clock;
  testing_support::TCountingSink sink;
  TFmRig rig(clock, sink);
  TFmUnit& fm = rig.Unit;
  {
    auto terminal = TPosixTerminal::Open(slave, slave);
    ASSERT_TRUE(terminal) << terminal.error().Message;
    ASSERT_EQ(write(master, "\r", 1), 1);   // closes the About box (typed once the modes are set)
    TTimbreApp app(**terminal, clock,
                   TTimbreAppSetup{.Fm = &fm, .SettingsPath = dir.File("TIMBRIX.INI"), .RecoveryDirectory = recovery});
    app.Files.NewBank();
    auto* w = static_cast<TBankWindow*>(app.CurrentBankWindow());
    ASSERT_NE(w, nullptr);
    w->Bank().SetSlot(0, Marked(1));
    w->Bank().SetSlot(1, Marked(2));
    const std::string file = recovery + "/NONAME.IBK.recovery";
    ASSERT_TRUE(Recovered(file));
    EXPECT_NE(Recovered(file)->Image.Timbres[1], Marked(2).Timbre);   // held back
    raise(SIGHUP);
    app.Run();
    EXPECT_EQ(app.TerminateSignal(), SIGHUP);
    // Written as soon as the loop heard of it, before anything is torn down.
    EXPECT_EQ(Recovered(file)->Image.Timbres[1], Marked(2).Timbre);
  }
  done = true;
  drain.join();
  close(master);
  close(slave);
  // Left for the next start: nobody holds it.
  auto leftovers = TRecoveryStore(recovery).Leftovers();
  ASSERT_EQ(leftovers.size(), 1u);
  EXPECT_EQ(leftovers[0].Record->OriginalPath, "");
  EXPECT_EQ(leftovers[0].Record->Image.Timbres[1], Marked(2).Timbre);
}

}  // namespace

// The file commands as the user drives them: New and Open with their cascade and unique
// titles, a file that is already open, Save, Save as, a failed save, the save prompt, and
// what quitting and Clear Desktop do with modified banks. The real application runs on a
// headless terminal; banks live in a fresh temporary directory that is also the working
// directory, so the file dialogs start there.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/run_timbrix.h"
#include "app/timbre_app.h"
#include "bankwin/bank_window.h"
#include "card/emulated_card.h"
#include "bank/format_fixtures.h"
#include "platform/os/directory.h"
#include "platform/os/os_test_support.h"
#include "platform/terminal/headless_terminal.h"
#include "tv/desktop.h"
#include "tv/file_dialog.h"
#include "tv/static_text.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::ReadAll;
using testing_support::TTempDir;

Bytes ImageBytes(const TBankImage& image) { return Bytes(image.Bytes().begin(), image.Bytes().end()); }

// A change to a bank as the editor makes one: a name and a timbre byte, through the bank's
// own operations, which mark it modified.
void Modify(TBankWindow& window, const std::string& name = "CHANGED") {
  window.Bank().SetSlot(0, window.Bank().Image().Timbres[0], name);
  TTimbre changed = window.Bank().Image().Timbres[5];
  changed.Bytes[0] ^= 0xFF;
  window.Bank().SetSlot(5, changed, window.Bank().Image().Name(5));
}

class FileCommandsTest : public ::testing::Test {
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

  // The application, past its about box (Enter closes it), with a card at the AdLib ports.
  TTimbreApp& Start(THeadlessTerminal& term) {
    term.Key(kbEnter);
    Bus = std::make_unique<TEmulatedCard>(term.Clock(), Sink);
    Fm = std::make_unique<TFmUnit>(*Bus, term.Clock(), DefaultTimbre.Bytes);
    App = std::make_unique<TTimbreApp>(term, term.Clock(),
                                       TTimbreAppSetup{Fm.get(), SettingsDir.File("TIMBRIX.INI")});
    return *App;
  }
  TTimbreApp& Start() { return Start(Term); }

  // A bank file in the temporary directory whose timbre 0 is called `firstName`.
  std::string WriteBank(const std::string& relative, const std::string& firstName = "FIRST") {
    TBankImage image = TBankImage::New();
    image.SetName(0, firstName);
    const std::string path = Root + "/" + relative;
    fs::create_directories(fs::path(path).parent_path());
    testing_support::WriteAll(path, ImageBytes(image));
    return path;
  }

  // The windows of the open banks, in the order they were opened.
  std::vector<TBankWindow*> Windows() const {
    std::vector<TBankWindow*> windows;
    App->OpenBanks.ForEach([&](TObject* item) { windows.push_back(static_cast<TBankEntry*>(item)->Window); });
    return windows;
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    App->OpenBanks.ForEach([&](TObject* item) { titles.push_back(static_cast<TBankEntry*>(item)->Title); });
    return titles;
  }
  TBankWindow* Newest() const { return Windows().empty() ? nullptr : Windows().back(); }
  // Opens `path` as the command line does (Save and Save as enabled); its window.
  TBankWindow* OpenNow(const std::string& path) {
    const int before = App->OpenBanks.Count();
    App->Files.OpenBankFiles({path});
    return App->OpenBanks.Count() > before ? Newest() : nullptr;
  }
  // A new bank as File New makes it.
  TBankWindow* NewNow() {
    App->Files.NewBank();
    App->EnableCommands(BankCommands);
    return Newest();
  }

  // F3, the name typed into "Open a File", Enter.
  static void TypeOpen(THeadlessTerminal& term, const std::string& name) {
    term.Key(kbF3);
    term.Text(name);
    term.Key(kbEnter);
  }
  // At this point of the script, notes the front-most dialog as "Title: text" (the text of
  // its static text, for a message box, its lines joined by "\n"), or "" when the front
  // view is no dialog.
  void NoteBox(THeadlessTerminal& term, std::vector<std::string>& seen) {
    term.Then([this, &seen] {
      auto* box = dynamic_cast<TDialog*>(App->DeskTop->First());
      if (box == nullptr || dynamic_cast<TBankWindow*>(box) != nullptr) {
        seen.push_back("");
        return;
      }
      std::string text;
      for (int i = 0; i < box->SubviewCount(); ++i)
        if (auto* s = dynamic_cast<TStaticText*>(box->At(i))) text = s->Text;
      std::erase(text, '\x03');   // the centring mark of each line
      seen.push_back(box->Title + ": " + text);
    });
  }
  void NoteBox(std::vector<std::string>& seen) { NoteBox(Term, seen); }
  // Runs what is queued and then quits with Alt-X; the script must not run out first.
  void RunThenQuit() {
    Term.Key(kbAltX);
    App->Run();
    EXPECT_FALSE(App->Terminated()) << "the script ran out before Alt-X ended the program";
  }

  TTempDir Dir;
  TTempDir SettingsDir;
  std::string Root;     // Dir, as the system names it
  std::string Before;   // the working directory before the test
  THeadlessTerminal Term{80, 25};
  TNullRegisterSink Sink;
  std::unique_ptr<TPortBus> Bus;
  std::unique_ptr<TFmUnit> Fm;
  std::unique_ptr<TTimbreApp> App;
};

// --- New and Open: cascade and titles -------------------------------------------------

TEST_F(FileCommandsTest, NewBanksCascadeAndTakeTheSmallestFreeTitle) {
  Start();
  for (int i = 0; i < 3; ++i) {
    Term.Key(kbAltF);
    Term.Text("n");
  }
  std::vector<TBankWindow*> three;
  Term.Then([&] {
    three = Windows();
    ASSERT_EQ(three.size(), 3u);
    Message(three[1], evCommand, cmClose, nullptr);   // NONAME.IBK<01> closes
  });
  Term.Key(kbAltF);
  Term.Text("n");
  RunThenQuit();

  EXPECT_EQ(Titles(), (std::vector<std::string>{"NONAME.IBK", "NONAME.IBK<02>", "NONAME.IBK<01>"}));
  const std::vector<TBankWindow*> windows = Windows();
  ASSERT_EQ(windows.size(), 3u);
  std::vector<TPoint> at;
  for (TBankWindow* w : windows) at.push_back(w->Origin);
  // Closing a window does not give its position back: the cascade only moves on.
  EXPECT_EQ(at, (std::vector<TPoint>{{2, 1}, {4, 3}, {5, 4}}));
  for (TBankWindow* w : windows) EXPECT_EQ(w->Title, App->OpenBanks.FindBankEntry(w)->Title);
  EXPECT_EQ(App->DeskTop->First(), windows[2]);
  EXPECT_EQ(windows[2]->Size, TPoint(46, 12));
}

TEST_F(FileCommandsTest, TheThirteenthNewBankStartsTheCascadeAgain) {
  Start();
  for (int i = 0; i < 13; ++i) App->Files.NewBank();
  const std::vector<TBankWindow*> windows = Windows();
  ASSERT_EQ(windows.size(), 13u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(windows[std::size_t(i)]->Origin, TPoint(2 + i, 1 + i)) << i;
  EXPECT_EQ(windows[12]->Origin, TPoint(2, 1));
  EXPECT_EQ(Titles()[12], "NONAME.IBK<12>");
}

// A file that does not open shows its error, and leaves no window, no entry, the cascade
// where it was and Save and Save as as they were: disabled before any bank was open,
// enabled while one is.
TEST_F(FileCommandsTest, AfterTheScreenShrinksTheNextWindowStartsTheCascadeAgain) {
  testing_support::WriteAll(SettingsDir.File("TIMBRIX.INI"), std::string_view("VMODE=43/50Lines\r\n"));
  const std::string bank = WriteBank("A.IBK");
  THeadlessTerminal term(80, 50);
  Start(term);
  for (int i = 0; i < 20; ++i) NewNow();
  ASSERT_EQ(App->ScreenHeight(), 50);
  ASSERT_EQ(Newest()->Origin, TPoint(21, 20));
  // The terminal loses rows: the next position of the tall screen's cascade lies below the
  // desktop's bottom, where only the window's top line would show.
  term.ResizeTo(80, 25);
  std::vector<TPoint> placed;
  term.Then([&] {
    NewNow();
    placed.push_back(Newest()->Origin);
    OpenNow(bank);
    placed.push_back(Newest()->Origin);
  });
  term.Key(kbAltX);
  App->Run();
  ASSERT_EQ(App->ScreenHeight(), 25);
  EXPECT_EQ(placed, (std::vector<TPoint>{TPoint(2, 1), TPoint(3, 2)}));
}

TEST_F(FileCommandsTest, AFailedOpenLeavesNoTraceAndUsesNoPosition) {
  const TTempDir toolOutput;   // where the dump tool's stdout and stderr go
  const std::string good = WriteBank("GOOD.IBK");
  const std::string other = WriteBank("OTHER.IBK");
  testing_support::WriteAll(Root + "/SHORT.IBK", std::string_view("IBK\x1a too short"));
  testing_support::WriteAll(Root + "/TEXT.IBK", std::string(3204, 'x'));
  testing_support::WriteAll(Root + "/JUNK.IBK", std::string(12, 'x'));
  // A named pipe with a writer that never writes held the program in read for ever, as a
  // link to the terminal did (reading the user's keys as the bank); a link to a device.
  ASSERT_EQ(::mkfifo((Root + "/PIPE.IBK").c_str(), 0600), 0);
  const int silentWriter = ::open((Root + "/PIPE.IBK").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(silentWriter, 0);
  fs::create_symlink("/dev/zero", Root + "/DEVICE.IBK");
  // Each reason in the words the command-line tools use for the same file, which the box
  // begins with a capital.
  struct TCase {
    const char* Name;
    bool BankOpenBefore;
    std::string Reason;
  };
  const std::string noBank =
      "not a bank (no IBK, SBI, OP2, BNK, WOPL or CMF signature, nor a GTL, INS or TMB layout)";
  const TCase cases[] = {{"MISSING.IBK", false, "No such file or directory"},
                         {"SHORT.IBK", false, "too short: 14 of 3204 bytes"},
                         {"TEXT.IBK", true, noBank},
                         {"JUNK.IBK", false, noBank},
                         {"MISSING.IBK", true, "No such file or directory"},
                         {"PIPE.IBK", false, "Not a regular file"},
                         {"DEVICE.IBK", true, "Not a regular file"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + (c.BankOpenBefore ? " with a bank open" : ""));
    THeadlessTerminal term(80, 25);
    Start(term);
    if (c.BankOpenBefore) TypeOpen(term, good);
    std::vector<std::string> boxes;
    TypeOpen(term, c.Name);
    NoteBox(term, boxes);
    term.Key(kbEnter);
    term.Then([&] {
      EXPECT_EQ(App->OpenBanks.Count(), c.BankOpenBefore ? 1 : 0);
      EXPECT_EQ(App->CommandEnabled(cmSaveBank), c.BankOpenBefore);
      EXPECT_EQ(App->CommandEnabled(cmSaveBankAs), c.BankOpenBefore);
    });
    TypeOpen(term, c.BankOpenBefore ? other : good);
    term.Key(kbAltX);
    App->Run();
    EXPECT_FALSE(App->Terminated());
    EXPECT_EQ(boxes, std::vector<std::string>{"Error: Couldn't open File: " + Root + "/" + c.Name + ".\n" +
                                              UpperFirst(c.Reason)});
    const testing_support::TRun dump = testing_support::RunTimbrix(toolOutput, {"dump", c.Name});
    EXPECT_EQ(dump.Err, "timbrix dump: " + std::string(c.Name) + ": " + c.Reason + "\n");
    const std::vector<TBankWindow*> windows = Windows();
    ASSERT_EQ(windows.size(), c.BankOpenBefore ? 2u : 1u);
    EXPECT_EQ(windows.back()->Origin, c.BankOpenBefore ? TPoint(3, 2) : TPoint(2, 1));
    App.reset();
  }
  ::close(silentWriter);
}

TEST_F(FileCommandsTest, OneFileNameInTwoDirectoriesGetsTwoTitles) {
  const std::string a = WriteBank("A.IBK");
  const std::string other = WriteBank("elsewhere/A.IBK");
  const std::string lower = WriteBank("a.ibk");
  const std::string longName = WriteBank("a-bank-name-longer-than-dos-allowed.ibk");
  Start();
  for (const std::string& path : {a, other, lower, longName}) TypeOpen(Term, path);
  RunThenQuit();
  // Titles are the names as they are on disk, compared with their case, never cut.
  EXPECT_EQ(Titles(), (std::vector<std::string>{"A.IBK", "A.IBK<01>", "a.ibk", "a-bank-name-longer-than-dos-allowed.ibk"}));
  for (TBankWindow* w : Windows()) EXPECT_EQ(w->Title, App->OpenBanks.FindBankEntry(w)->Title);
}

TEST_F(FileCommandsTest, NonAsciiFileNamesReadAsTheyAreInTitlesAndMessages) {
  const std::string drums = WriteBank("dr\xC3\xA4ms \xC3\xB6.ibk");   // UTF-8 on disk
  Start();
  std::vector<std::string> seen;
  // Typed as the terminal's decoder gives the letters: CP437 (0x84 is ä, 0x81 ü).
  TypeOpen(Term, Root + "/dr\x84ms \x94.ibk");
  TypeOpen(Term, Root + "/Lied \x81.ibk");   // missing
  NoteBox(seen);
  Term.Key(kbEnter);
  RunThenQuit();
  // The screen is code page 437: the letters are its glyphs, not two glyphs per byte of UTF-8.
  EXPECT_EQ(Titles(), (std::vector<std::string>{"dr\x84ms \x94.ibk"}));
  EXPECT_EQ(seen, (std::vector<std::string>{"Error: Couldn't open File: " + Root + "/Lied \x81.ibk.\nNo such file or directory"}));
  EXPECT_EQ(Windows()[0]->Bank().FileName(), drums);
}

TEST_F(FileCommandsTest, TitlesStayUniqueBeyondNinetyNineWindowsOnOneName) {
  Start();
  std::vector<std::string> titles;
  for (int i = 0; i < 105; ++i) titles.push_back(App->OpenBanks.AddBank(nullptr, "NONAME.IBK"));
  EXPECT_EQ(titles[1], "NONAME.IBK<01>");
  EXPECT_EQ(titles[99], "NONAME.IBK<99>");
  EXPECT_EQ(titles[100], "NONAME.IBK<100>");
  EXPECT_EQ(titles[104], "NONAME.IBK<104>");
  App->OpenBanks.FreeAll();
}

// --- A file that is already open ------------------------------------------------------

TEST_F(FileCommandsTest, AFileAlreadyOpenComesToTheFrontByAnyPath) {
  const std::string a = WriteBank("A.IBK");
  fs::create_directories(Root + "/sub");
  fs::create_symlink(a, Root + "/link.ibk");
  struct TCase {
    std::string Name;
    bool Typed;   // in "Open a File"; else named on the command line
  };
  const TCase cases[] = {
      {a, true},
      {"./A.IBK", true},
      {"sub/../A.IBK", true},
      {"link.ibk", true},
      {"A.IBK", false},
      {"./A.IBK", false},
      {Root + "/link.ibk", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name + (c.Typed ? " typed" : " on the command line"));
    THeadlessTerminal term(80, 25);
    TTimbreApp& app = Start(term);
    ASSERT_TRUE(app.Files.OpenBankFile(a));
    app.Files.NewBank();   // another window in front
    const TWindowCascade cascade = app.Cascade;
    TBankWindow* first = Windows()[0];
    if (c.Typed) {
      TypeOpen(term, c.Name);
      term.Key(kbAltX);
      app.Run();
    } else {
      app.Files.OpenBankFiles({c.Name});
    }
    EXPECT_EQ(app.OpenBanks.Count(), 2);
    EXPECT_EQ(app.DeskTop->First(), first);
    EXPECT_EQ(app.DeskTop->Current, first);
    EXPECT_EQ(app.Cascade.NextWindowX, cascade.NextWindowX);
    EXPECT_EQ(app.Cascade.NextWindowY, cascade.NextWindowY);
    App.reset();
  }
}

// --- The Open dialog ------------------------------------------------------------------

TEST_F(FileCommandsTest, APathTypedInTheOpenDialogShowsTheBank) {
  const std::string path = fs::canonical(std::string(TIMBRIX_BANKS_DIR) + "/freedoom-melodic.ibk");
  const Expected<TBankImage> image = ReadBankImage(path);
  ASSERT_TRUE(image);
  const std::string first = image->Name(0);
  ASSERT_FALSE(first.empty());
  Start();
  std::string dialog;
  Term.Key(kbF3);
  Term.Then([&] {
    App->Repaint();
    dialog = Term.Screen().Text();
  });
  Term.Text(path);
  Term.Key(kbEnter);
  RunThenQuit();
  EXPECT_NE(dialog.find("Open a File"), std::string::npos);
  EXPECT_NE(dialog.find(" Name"), std::string::npos);
  EXPECT_NE(dialog.find("Open"), std::string::npos);

  ASSERT_EQ(Titles(), std::vector<std::string>{"freedoom-melodic.ibk"});
  TBankWindow* w = Newest();
  EXPECT_EQ(w->Bank().FileName(), path);
  EXPECT_TRUE(App->CommandEnabled(cmSaveBank));
  EXPECT_TRUE(App->CommandEnabled(cmSaveBankAs));
  App->Repaint();
  // The window at (2,1) of the desktop; its frame on screen row 2, the list from row 4.
  EXPECT_NE(Term.Row(2).find("freedoom-melodic.ibk"), std::string::npos) << Term.Row(2);
  const std::string line = "  0 " + first;
  EXPECT_NE(Term.Row(4).find(line), std::string::npos) << Term.Row(4);
}

// --- Save and Save as -----------------------------------------------------------------

TEST_F(FileCommandsTest, OtherFormatsOpenAsNewModifiedBanksAndSaveAsIbkElsewhere) {
  const Bytes op2 = ReadAll(std::string(TIMBRIX_BANKS_DIR) + "/freedoom-genmidi.op2");
  testing_support::WriteAll(Root + "/BROKEN.OP2", Bytes(op2.begin(), op2.begin() + 500));
  const Bytes bnk = testing_support::BnkFixture(128, 0);
  testing_support::WriteAll(Root + "/ADLIB.BNK", bnk);
  Bytes sbi = testing_support::FileBytes("SBI\x1a" "Lead");
  sbi.resize(36);
  for (std::uint8_t b = 1; b <= 16; ++b) sbi.push_back(b);
  testing_support::WriteAll(Root + "/lead.sbi", sbi);
  Start();
  std::vector<std::string> boxes;
  TypeOpen(Term, "ADLIB.BNK");
  NoteBox(boxes);
  Term.Key(kbEnter);
  TypeOpen(Term, "BROKEN.OP2");
  NoteBox(boxes);
  Term.Key(kbEnter);
  TypeOpen(Term, "lead.sbi");
  NoteBox(boxes);   // nothing lost: no box
  // F2 on the imported BNK bank asks where to save it.
  Term.Key(kbF6);
  Term.Then([&] { EXPECT_EQ(App->CurrentBankWindow(), Windows()[0]); });
  Term.Key(kbF2);
  Term.Text("SAVED");
  Term.Key(kbEnter);
  // The instrument is timbre 0 of an otherwise new bank, not saved and modified.
  Term.Then([&] {
    const TBank& lead = Windows()[1]->Bank();
    EXPECT_TRUE(lead.Modified());
    EXPECT_EQ(lead.FileName(), "");
    EXPECT_TRUE(std::equal(sbi.begin() + 36, sbi.end(), lead.Image().Timbres[0].Bytes.begin()));
    EXPECT_EQ(lead.Image().Name(0), "Lead");
    EXPECT_EQ(lead.Image().Timbres[1], DefaultTimbre);
  });
  Term.Key(kbAltX);
  Term.Text("n");   // the instrument's bank: do not save
  App->Run();
  EXPECT_FALSE(App->Terminated()) << "the script ran out before the program ended";
  for (std::string& box : boxes) std::erase(box, '\x03');

  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], "Information: ADLIB.BNK is a BNK file; it opens as a new bank.\n"
                      "Lost in the conversion:\n"
                      "Used flags of the name list dropped (128 instruments)");
  EXPECT_EQ(boxes[1], "Error: Couldn't open File: " + Root + "/BROKEN.OP2.\nToo short: 500 of 11908 bytes");
  EXPECT_EQ(boxes[2], "");
  const std::vector<TBankWindow*> windows = Windows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"SAVED.IBK", "lead.IBK"}));   // titled by the file it now holds
  EXPECT_EQ(windows[0]->Bank().FileName(), Root + "/SAVED.IBK");
  for (TBankWindow* w : windows) EXPECT_TRUE(w->Editor) << "Edit opens the editor on an imported bank too";
  EXPECT_FALSE(windows[0]->Modified());
  EXPECT_EQ(Bytes(ReadAll(Root + "/SAVED.IBK")).size(), BankImageSize);
  EXPECT_EQ(ReadAll(Root + "/ADLIB.BNK"), bnk);
}

// A GENMIDI lump opens as itself: titled by its name, every instrument in its window, and
// F2 writes it back as OP2, with nothing asked and no box.
TEST_F(FileCommandsTest, AnOp2FileOpensAsItselfAndSavesBackAsOp2) {
  const Bytes op2 = ReadAll(std::string(TIMBRIX_BANKS_DIR) + "/freedoom-genmidi.op2");
  testing_support::WriteAll(Root + "/GENMIDI.op2", op2);
  Start();
  std::vector<std::string> boxes;
  TypeOpen(Term, "GENMIDI.op2");
  NoteBox(boxes);
  Term.Then([&] {
    TBankWindow* window = Newest();
    ASSERT_NE(window, nullptr);
    // An edit of the drum of key 36 in the window, through the bank.
    TOplInstrument kick = window->Bank().Instrument(129);
    kick.FixedNote = 33;
    window->Bank().SetInstrument(129, kick);
  });
  Term.Key(kbF2);
  NoteBox(boxes);
  RunThenQuit();
  EXPECT_EQ(boxes, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"GENMIDI.op2"}));
  TBankWindow* window = Windows()[0];
  EXPECT_EQ(window->Bank().FileName(), Root + "/GENMIDI.op2");
  EXPECT_EQ(window->List->Range, 175);
  EXPECT_FALSE(window->Modified());
  Bytes expected = op2;
  expected[8 + 36 * 129 + 3] = 33;
  EXPECT_EQ(ReadAll(Root + "/GENMIDI.op2"), expected);
}

TEST_F(FileCommandsTest, TheGameDriversFormatsOpenByContentAndSayWhatWasNotRead) {
  Bytes bnk = testing_support::BnkFixture(128, 0);
  WriteU16(bnk, 28 + 12 * 3, 4000);   // one entry points past the data
  testing_support::WriteAll(Root + "/PARTIAL.BNK", bnk);
  Bytes tmb(3328, 0);
  tmb[0] = 0x21;
  testing_support::WriteAll(Root + "/apogee.dat", tmb);   // told by its layout, whatever its name
  Start();
  std::vector<std::string> boxes;
  TypeOpen(Term, "PARTIAL.BNK");
  NoteBox(boxes);
  Term.Key(kbEnter);
  TypeOpen(Term, "apogee.dat");
  NoteBox(boxes);   // nothing lost: no box
  Term.Then([&] {
    ASSERT_EQ(Windows().size(), 2u);
    EXPECT_EQ(Windows()[0]->Bank().Image().Name(3), "INST004");
    EXPECT_EQ(Windows()[1]->Bank().Image().Timbres[0].Bytes[0], 0x21);
  });
  Term.Key(kbAltX);
  Term.Text("n");
  Term.Text("n");
  App->Run();
  EXPECT_FALSE(App->Terminated()) << "the script ran out before the program ended";
  for (std::string& box : boxes) std::erase(box, '\x03');
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "Information: PARTIAL.BNK is a BNK file; it opens as a new bank.\n"
                      "Lost in the conversion:\n"
                      "Used flags of the name list dropped (127 instruments)\n"
                      "Name entries skipped: their instrument lies past the end of the file (1 entry)");
  EXPECT_EQ(boxes[1], "");   // its percussion set is empty
}

TEST_F(FileCommandsTest, SaveOnALoadedBankWritesWithoutAsking) {
  const std::string a = WriteBank("A.IBK");
  Start();
  TBankWindow* w = OpenNow(a);
  ASSERT_NE(w, nullptr);
  Modify(*w);
  std::vector<std::string> seen;
  Term.Key(kbF2);
  NoteBox(seen);
  RunThenQuit();
  EXPECT_EQ(seen, std::vector<std::string>{""});   // no dialog, no box
  EXPECT_EQ(ReadAll(a), ImageBytes(w->Bank().Image()));
  EXPECT_EQ(ReadAll(a)[2052], 'C');
  EXPECT_FALSE(w->Modified());
  EXPECT_EQ(Dir.Names(), std::vector<std::string>{"A.IBK"});   // no temporary file left
}

// Save on a new bank asks for a name as Save as does; a name typed without extension gets
// ".IBK" and lands in the dialog's directory, here one entered from the dialog itself.
TEST_F(FileCommandsTest, SaveOnANewBankIsSaveAsAndBank2LandsInTheDialogsDirectory) {
  fs::create_directories(Root + "/sub");
  struct TCase {
    const char* How;
    std::function<void(THeadlessTerminal&)> Command;
  };
  const TCase cases[] = {
      {"F2", [](THeadlessTerminal& t) { t.Key(kbF2); }},
      {"File Save", [](THeadlessTerminal& t) { t.Key(kbAltF); t.Text("s"); }},
      {"File Save as", [](THeadlessTerminal& t) { t.Key(kbAltF); t.Text("a"); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.How);
    fs::remove(Root + "/sub/BANK2.IBK");
    THeadlessTerminal term(80, 25);
    Start(term);
    TBankWindow* w = NewNow();
    Modify(*w);
    std::string dialog;
    c.Command(term);
    term.Then([&] {
      App->Repaint();
      dialog = term.Screen().Text();
    });
    term.Text("sub");
    term.Key(kbEnter);   // enters the directory
    term.Text("BANK2");
    term.Key(kbEnter);
    std::string frame;
    term.Then([&] { frame = term.Row(2); });   // as the screen shows it, nothing repainted
    term.Key(kbAltX);
    App->Run();
    EXPECT_FALSE(App->Terminated());
    EXPECT_NE(dialog.find("Save File As"), std::string::npos);
    EXPECT_NE(dialog.find("Save file as"), std::string::npos);
    EXPECT_EQ(w->Bank().FileName(), Root + "/sub/BANK2.IBK");
    EXPECT_EQ(ReadAll(Root + "/sub/BANK2.IBK"), ImageBytes(w->Bank().Image()));
    EXPECT_FALSE(w->Modified());
    // The window is titled by the file it now holds, on the screen too.
    EXPECT_EQ(w->Title, "BANK2.IBK");
    EXPECT_EQ(Titles(), std::vector<std::string>{"BANK2.IBK"});
    EXPECT_NE(frame.find(" BANK2.IBK "), std::string::npos) << frame;
    EXPECT_EQ(frame.find("NONAME"), std::string::npos) << frame;
    App.reset();
  }
}

TEST_F(FileCommandsTest, SaveAsOnALoadedBankWritesTheNewFileAndLeavesTheOld) {
  const std::string a = WriteBank("A.IBK");
  const Bytes old = ReadAll(a);
  Start();
  TBankWindow* w = OpenNow(a);
  ASSERT_NE(w, nullptr);
  Modify(*w);
  Term.Key(kbAltF);
  Term.Text("a");
  Term.Text("BANK2");
  Term.Key(kbEnter);
  Term.Key(kbF2);   // now Save, to the new name
  RunThenQuit();
  EXPECT_EQ(ReadAll(a), old);
  EXPECT_EQ(ReadAll(Root + "/BANK2.IBK"), ImageBytes(w->Bank().Image()));
  EXPECT_EQ(w->Bank().FileName(), Root + "/BANK2.IBK");
  EXPECT_EQ(w->Title, "BANK2.IBK");
  // The window now holds the new file, not the old one.
  EXPECT_FALSE(App->Files.OpenBankFile(Root + "/BANK2.IBK"));
  EXPECT_EQ(App->OpenBanks.Count(), 1);
  EXPECT_TRUE(App->Files.OpenBankFile(a));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"BANK2.IBK", "A.IBK"}));
}

// After Save as a window bears the title that Open would give its new file, unique among
// the other windows, and its entry of the open banks keeps its place; the title it gave
// up is free again.
TEST_F(FileCommandsTest, SaveAsGivesTheWindowTheTitleOpenWouldGive) {
  const std::string a = WriteBank("A.IBK");
  fs::create_directories(Root + "/sub");
  Start();
  ASSERT_NE(OpenNow(a), nullptr);
  TBankWindow* first = NewNow();    // NONAME.IBK at (3,2)
  TBankWindow* second = NewNow();   // NONAME.IBK<01> at (4,3), in front
  std::vector<std::string> frames;
  const auto saveAs = [&](const std::string& name, int frameRow) {
    Term.Key(kbAltF);
    Term.Text("a");
    Term.Text(name);
    Term.Key(kbEnter);
    Term.Then([&, frameRow] { frames.push_back(Term.Row(frameRow)); });
  };
  saveAs("sub/A", 4);
  Term.Then([&] { first->Select(); });
  saveAs("B", 3);
  RunThenQuit();
  EXPECT_EQ(second->Title, "A.IBK<01>");
  EXPECT_EQ(first->Title, "B.IBK");
  EXPECT_EQ(Titles(), (std::vector<std::string>{"A.IBK", "B.IBK", "A.IBK<01>"}));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_NE(frames[0].find(" A.IBK<01> "), std::string::npos) << frames[0];
  EXPECT_NE(frames[1].find(" B.IBK "), std::string::npos) << frames[1];
  for (const std::string& frame : frames) EXPECT_EQ(frame.find("NONAME"), std::string::npos) << frame;
  App->Files.NewBank();
  EXPECT_EQ(Titles().back(), "NONAME.IBK");
}

// Save as onto a file that exists asks first. No (or Esc) goes back to the dialog as the
// user left it, in its directory with the name typed, selected; Yes replaces the file. A
// bank saved as its own file is not asked about.
TEST_F(FileCommandsTest, SaveAsOverAnotherFileAsksFirst) {
  struct TCase {
    const char* Name;
    std::function<void(THeadlessTerminal&)> Answer;
    bool Overwrites;
  };
  const TCase cases[] = {
      {"No, then Cancel", [](THeadlessTerminal& t) { t.Text("n"); }, false},
      {"Esc, then Cancel", [](THeadlessTerminal& t) { t.Key(kbEsc); }, false},
      {"Yes", [](THeadlessTerminal& t) { t.Text("y"); }, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string real = WriteBank("sub/REAL.IBK", "REAL");
    const Bytes old = ReadAll(real);
    THeadlessTerminal term(80, 25);
    Start(term);
    TBankWindow* w = NewNow();   // a bank of default timbres
    Modify(*w);
    const Bytes edited = ImageBytes(w->Bank().Image());
    std::vector<std::string> seen;
    std::string directory, line, typed;
    term.Key(kbF2);
    term.Text("sub");
    term.Key(kbEnter);
    term.Text("REAL");
    term.Key(kbEnter);
    NoteBox(term, seen);
    c.Answer(term);
    if (!c.Overwrites) {
      NoteBox(term, seen);
      term.Then([&] {
        if (auto* dialog = dynamic_cast<TFileDialog*>(App->DeskTop->First())) {
          directory = dialog->Directory;
          line = dialog->FileName->Data;
        }
      });
      term.Text("OTHER");   // typed over the name, which is selected
      term.Then([&] {
        if (auto* dialog = dynamic_cast<TFileDialog*>(App->DeskTop->First())) typed = dialog->FileName->Data;
      });
      term.Key(kbEsc);
      term.Then([&] {
        EXPECT_TRUE(w->Modified());
        w->Bank().SetModified(false);   // so that quitting asks nothing
      });
    }
    term.Key(kbAltX);
    App->Run();
    EXPECT_FALSE(App->Terminated());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], "Warning: File '" + real + "' exists.  Overwrite it?");
    if (c.Overwrites) {
      EXPECT_EQ(seen.size(), 1u);
      EXPECT_EQ(ReadAll(real), edited);
      EXPECT_FALSE(w->Modified());
      EXPECT_EQ(w->Title, "REAL.IBK");
    } else {
      ASSERT_EQ(seen.size(), 2u);
      EXPECT_EQ(seen[1].rfind("Save File As: ", 0), 0u) << seen[1];
      EXPECT_EQ(directory, Root + "/sub");
      EXPECT_EQ(line, "REAL");
      EXPECT_EQ(typed, "OTHER");
      EXPECT_EQ(ReadAll(real), old);
      EXPECT_TRUE(w->Bank().FileName().empty());
      EXPECT_EQ(w->Title, "NONAME.IBK");
      EXPECT_EQ(Dir.Names(), std::vector<std::string>{"sub"});
      EXPECT_EQ(fs::directory_iterator(Root + "/sub")->path().filename(), "REAL.IBK");
    }
    App.reset();
    fs::remove_all(Root + "/sub");
  }

  // A file open in another window, by any path, is refused: that window would save its own
  // bytes back over it. The dialog comes back.
  {
    const std::string held = WriteBank("HELD.IBK", "HELD");
    const Bytes old = ReadAll(held);
    fs::create_symlink(held, Root + "/held-link.ibk");
    Start();
    TBankWindow* other = OpenNow(held);
    ASSERT_NE(other, nullptr);
    TBankWindow* w = NewNow();
    Modify(*w);
    std::vector<std::string> seen;
    Term.Key(kbF2);
    Term.Text("held-link.ibk");
    Term.Key(kbEnter);
    NoteBox(seen);
    Term.Key(kbEnter);
    NoteBox(seen);
    Term.Key(kbEsc);
    Term.Then([&] { w->Bank().SetModified(false); });
    RunThenQuit();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "Error: File " + Root + "/held-link.ibk is open in another window.");
    EXPECT_EQ(seen[1].rfind("Save File As: ", 0), 0u) << seen[1];
    EXPECT_EQ(ReadAll(held), old);
    App.reset();
    fs::remove(held);
    fs::remove(Root + "/held-link.ibk");
  }

  // Its own file, by another name: saved without a question.
  const std::string a = WriteBank("A.IBK");
  fs::create_symlink(a, Root + "/link.ibk");
  Start();
  TBankWindow* w = OpenNow(a);
  ASSERT_NE(w, nullptr);
  Modify(*w);
  std::vector<std::string> seen;
  Term.Key(kbAltF);
  Term.Text("a");
  Term.Text("link.ibk");
  Term.Key(kbEnter);
  NoteBox(seen);
  RunThenQuit();
  EXPECT_EQ(seen, std::vector<std::string>{""});
  EXPECT_EQ(ReadAll(a), ImageBytes(w->Bank().Image()));
  EXPECT_FALSE(w->Modified());
}

TEST_F(FileCommandsTest, ACancelledSaveAsSavesNothing) {
  Start();
  TBankWindow* w = NewNow();
  Modify(*w);
  Term.Key(kbF2);
  Term.Text("BANK2");
  Term.Key(kbEsc);
  Term.Then([&] {
    EXPECT_TRUE(w->Modified());
    EXPECT_TRUE(w->Bank().FileName().empty());
    w->Bank().SetModified(false);   // so that quitting asks nothing
  });
  RunThenQuit();
  EXPECT_TRUE(Dir.Names().empty());
}

// A save that fails says so with the file's name, and the reason on a line of its own; the
// window stays modified, the old file is untouched and no temporary file is left. A path
// under a regular file fails even for root; a file-size limit stops a save part-way.
TEST_F(FileCommandsTest, AFailedSaveSaysWhyAndKeepsTheWindowModified) {
  struct stat full {};
  const bool haveFull = ::stat("/dev/full", &full) == 0 && S_ISCHR(full.st_mode);
  struct TCase {
    std::string FileName;
    bool Limited;   // under a file-size limit of 1000 bytes, in a child
    std::string Reason;
  };
  // A named pipe that nothing reads: the system's words would be "No such device or address".
  const TTempDir pipeDir;
  ASSERT_EQ(::mkfifo(pipeDir.File("pipe.ibk").c_str(), 0600), 0);
  std::vector<TCase> cases = {{"/etc/passwd/x.ibk", false, "Not a directory"},
                              {Root + "/A.IBK", true, "File too large"},
                              {pipeDir.File("pipe.ibk"), false, "Nothing is reading the named pipe"}};
  if (haveFull) cases.push_back({"/dev/full", false, "No space left on device"});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Reason);
    const std::string a = WriteBank("A.IBK");
    const Bytes old = ReadAll(a);
    const Bytes passwd = ReadAll("/etc/passwd");
    const std::string failures = testing_support::RunChecksInChild([&](testing_support::TChildChecks& check) {
      if (c.Limited) {
        ::signal(SIGXFSZ, SIG_IGN);   // the write fails with EFBIG instead
        const rlimit limit{1000, 1000};
        if (!check.That(::setrlimit(RLIMIT_FSIZE, &limit) == 0, "the file size limit is set")) return;
      }
      THeadlessTerminal term(80, 25);
      TTimbreApp& app = Start(term);
      TBankWindow* w = OpenNow(a);
      if (!check.That(w != nullptr, "A.IBK opens")) return;
      Modify(*w);
      w->Bank().SetFileName(c.FileName);
      std::vector<std::string> seen;
      term.Key(kbF2);
      NoteBox(term, seen);
      term.Key(kbEnter);
      NoteBox(term, seen);
      bool modified = false;
      term.Then([&] { modified = w->Modified(); });
      term.Key(kbAltX);
      term.Text("n");
      app.Run();
      if (check.That(seen.size() == 2, "a box at F2 and none after it, saw " + std::to_string(seen.size()))) {
        check.Equal(seen[0], "Error: Couldn't Save File: " + c.FileName + ".\n" + c.Reason, "the box at F2");
        check.Equal(seen[1], "", "the screen after Enter");
      }
      check.That(modified, "the window is still modified");
      App.reset();
    });
    EXPECT_EQ(failures, "");
    EXPECT_EQ(ReadAll(a), old);
    EXPECT_EQ(ReadAll("/etc/passwd"), passwd);
    EXPECT_EQ(Dir.Names(), std::vector<std::string>{"A.IBK"});
  }
}

// In a directory the user may not write to (as an ordinary user, in a child process: root
// would write there anyway), a bank file that is the user's to write is saved in place; one
// that is not, and a new file, fail, saying why. After Save as the bank keeps the new name,
// and the old file is as it was.
TEST_F(FileCommandsTest, SavingIntoAReadOnlyDirectory) {
  const std::string a = WriteBank("ro/A.IBK");
  const std::string mine = WriteBank("ro/MINE.IBK");
  const Bytes old = ReadAll(a);
  fs::permissions(mine, fs::perms(0666));
  fs::permissions(Root + "/ro", fs::perms(0555));
  const std::string failures = testing_support::RunChecksInChild(
      [&](testing_support::TChildChecks& check) {
        THeadlessTerminal term(80, 25);
        TTimbreApp& app = Start(term);
        TBankWindow* w = OpenNow(a);
        if (!check.That(w != nullptr, "A.IBK opens")) return;
        Modify(*w);
        std::vector<std::string> seen;
        term.Key(kbF2);
        NoteBox(term, seen);
        term.Key(kbEnter);
        term.Key(kbAltF);
        term.Text("a");
        term.Text("ro/B");
        term.Key(kbEnter);
        NoteBox(term, seen);
        term.Key(kbEnter);
        TBankWindow* m = nullptr;
        term.Then([&] {
          w->Bank().SetModified(false);
          m = OpenNow(mine);
          if (m != nullptr) Modify(*m, "MINE");
        });
        term.Key(kbF2);
        NoteBox(term, seen);
        term.Key(kbAltX);
        app.Run();
        if (check.That(seen.size() == 3, "three boxes looked at, saw " + std::to_string(seen.size()))) {
          check.Equal(seen[0], "Error: Couldn't Save File: " + a + ".\nPermission denied", "the box at F2");
          check.Equal(seen[1], "Error: Couldn't Save File: " + Root + "/ro/B.IBK.\nPermission denied",
                      "the box at Save as");
          check.Equal(seen[2], "", "the screen after saving MINE.IBK");
        }
        check.Equal(w->Bank().FileName(), Root + "/ro/B.IBK", "the bank's name after Save as");
        if (check.That(m != nullptr, "MINE.IBK opens")) {
          check.That(!m->Modified(), "MINE.IBK is saved");
          check.That(ReadAll(mine) == ImageBytes(m->Bank().Image()), "MINE.IBK holds its bank");
        }
        App.reset();
      },
      /*asOrdinaryUser=*/true);
  EXPECT_EQ(failures, "");
  EXPECT_EQ(ReadAll(a), old);
  EXPECT_EQ(ReadBankImage(mine)->Name(0), "MINE");
  fs::permissions(Root + "/ro", fs::perms::owner_all);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Root + "/ro")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A.IBK", "MINE.IBK"}));
}

// A bank opened by a relative name stays on its file after Change Dir.
TEST_F(FileCommandsTest, ARelativeNameStillNamesItsFileAfterTheDirectoryChanges) {
  const std::string a = WriteBank("A.IBK");
  const std::string other = WriteBank("sub/A.IBK");
  const Bytes otherBytes = ReadAll(other);
  Start();
  App->Files.OpenBankFiles({"A.IBK"});
  ASSERT_EQ(Titles(), std::vector<std::string>{"A.IBK"});
  TBankWindow* w = Newest();
  ASSERT_TRUE(ChangeDirectory(Root + "/sub"));
  Modify(*w);
  App->Files.SaveBank(*w);
  EXPECT_EQ(ReadAll(a), ImageBytes(w->Bank().Image()));
  EXPECT_EQ(ReadAll(other), otherBytes);
}

// --- The save prompt when a window closes ---------------------------------------------

// The answers to the save prompt of one modified bank (A.IBK, or a new bank), and what
// each must do: keep the bank (its window stays open, the program runs on) or let it go,
// and whether its edit is then on disk.
struct TPromptAnswer {
  const char* Name;
  bool NewBank;
  bool SaveFails;   // the bank is named where no file can be written
  std::function<void(THeadlessTerminal&)> Answer;
  bool Kept;
  bool Saved;
};
const TPromptAnswer PromptAnswers[] = {
    {"Yes", false, false, [](THeadlessTerminal& t) { t.Text("y"); }, false, true},
    {"No", false, false, [](THeadlessTerminal& t) { t.Text("n"); }, false, false},
    {"Cancel", false, false, [](THeadlessTerminal& t) { t.Text("c"); }, true, false},
    {"Esc", false, false, [](THeadlessTerminal& t) { t.Key(kbEsc); }, true, false},
    {"Yes on a new bank, a name typed", true, false,
     [](THeadlessTerminal& t) {
       t.Text("y");
       t.Text("NEW");
       t.Key(kbEnter);
     },
     false, true},
    {"Yes on a new bank, Save As cancelled", true, false,
     [](THeadlessTerminal& t) {
       t.Text("y");
       t.Key(kbEsc);
     },
     true, false},
    // The error is shown and the bank kept, with the changes the user wanted saved.
    {"Yes, the save fails", false, true,
     [](THeadlessTerminal& t) {
       t.Text("y");
       t.Key(kbEnter);
     },
     true, false},
};

class SavePromptTest : public FileCommandsTest {
 protected:
  // One answer's bank, modified in its window, and what the checks need to know of it.
  struct TPromptBank {
    TBankWindow* Window = nullptr;
    std::string Prompt;   // the question its window asks
    std::string Target;   // where a save puts it: A.IBK, or NEW.IBK for a new bank
    Bytes Old;            // A.IBK as it was
    Bytes Edited;         // the bank after the change
  };
  TPromptBank StartWithModifiedBank(THeadlessTerminal& term, const TPromptAnswer& c) {
    TPromptBank bank;
    const std::string a = WriteBank("A.IBK");
    fs::remove(Root + "/NEW.IBK");
    bank.Target = c.NewBank ? Root + "/NEW.IBK" : a;
    bank.Old = ReadAll(a);
    Start(term);
    bank.Window = c.NewBank ? NewNow() : OpenNow(a);
    if (bank.Window == nullptr) return bank;
    Modify(*bank.Window);
    if (c.SaveFails) bank.Window->Bank().SetFileName("/etc/passwd/x.ibk");
    bank.Edited = ImageBytes(bank.Window->Bank().Image());
    bank.Prompt = c.NewBank ? "Warning: New File is Modified.  Save it?"
                            : "Warning: File has Changed: " + bank.Window->Bank().FileName() + ".  Save it?";
    return bank;
  }
  // `key` (Alt-F3 or Alt-X) brings up the prompt, which `c` answers; `seen` gets the box.
  void AskAndAnswer(THeadlessTerminal& term, std::uint16_t key, const TPromptAnswer& c, std::vector<std::string>& seen) {
    term.Key(key);
    NoteBox(term, seen);
    c.Answer(term);
  }
  // After the program: the edit is on disk when the answer saved it, else nothing changed.
  void ExpectOnDisk(const TPromptAnswer& c, const TPromptBank& bank) {
    if (c.Saved) {
      EXPECT_EQ(ReadAll(bank.Target), bank.Edited);
    } else {
      EXPECT_EQ(ReadAll(Root + "/A.IBK"), bank.Old);
      EXPECT_FALSE(fs::exists(Root + "/NEW.IBK"));
    }
  }
};

TEST_F(SavePromptTest, ClosingAModifiedWindowAsksAndEachAnswerDoesWhatItSays) {
  for (const TPromptAnswer& c : PromptAnswers) {
    SCOPED_TRACE(c.Name);
    THeadlessTerminal term(80, 25);
    const TPromptBank bank = StartWithModifiedBank(term, c);
    TBankWindow* w = bank.Window;
    ASSERT_NE(w, nullptr);
    std::vector<std::string> seen;
    AskAndAnswer(term, kbAltF3, c, seen);
    term.Then([&] {
      EXPECT_EQ(App->DeskTop->Contains(w), c.Kept);
      EXPECT_EQ(App->OpenBanks.Count(), c.Kept ? 1 : 0);
      EXPECT_EQ(App->CommandEnabled(cmSaveBank), c.Kept);
      if (c.Kept) {
        EXPECT_TRUE(w->Modified());
        EXPECT_EQ(ImageBytes(w->Bank().Image()), bank.Edited);
        w->Bank().SetModified(false);   // so that quitting asks nothing
      }
    });
    term.Key(kbAltX);
    App->Run();
    EXPECT_FALSE(App->Terminated());
    EXPECT_TRUE(term.ScriptDone());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], bank.Prompt);
    ExpectOnDisk(c, bank);
    App.reset();
  }
}

// --- Quitting with modified banks -----------------------------------------------------

// Only an answer that loses nothing lets the program end.
TEST_F(SavePromptTest, QuittingAsksAndOnlyAnAnswerThatLosesNothingQuits) {
  for (const TPromptAnswer& c : PromptAnswers) {
    SCOPED_TRACE(c.Name);
    THeadlessTerminal term(80, 25);
    const TPromptBank bank = StartWithModifiedBank(term, c);
    TBankWindow* w = bank.Window;
    ASSERT_NE(w, nullptr);
    std::vector<std::string> seen;
    bool ranOn = false;
    AskAndAnswer(term, kbAltX, c, seen);
    term.Then([&] {
      ranOn = true;
      EXPECT_TRUE(App->DeskTop->Contains(w));
      EXPECT_EQ(App->DeskTop->First(), w);
      EXPECT_TRUE(w->Modified());
      EXPECT_EQ(ImageBytes(w->Bank().Image()), bank.Edited);
    });
    term.Key(kbAltX);   // asks again; this time No
    term.Text("n");
    App->Run();
    EXPECT_FALSE(App->Terminated()) << "the program ended by the script running out";
    EXPECT_EQ(ranOn, c.Kept);
    EXPECT_EQ(term.ScriptDone(), c.Kept);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], bank.Prompt);
    ExpectOnDisk(c, bank);
    // The program has ended: its windows close without asking again.
    std::vector<std::string> after;
    NoteBox(term, after);
    App.reset();
    EXPECT_TRUE(after.empty());
  }
}

// Of two modified banks, the front one answered No and the one behind it Cancel: the
// program runs on, and the one answered No still has its changes, so they are not lost
// unasked when the user quits again or closes it.
TEST_F(FileCommandsTest, ACancelledQuitLeavesEveryBankModified) {
  const std::string a = WriteBank("A.IBK");
  const std::string b = WriteBank("B.IBK");
  Start();
  ASSERT_NE(OpenNow(a), nullptr);
  ASSERT_NE(OpenNow(b), nullptr);
  TBankWindow* back = Windows()[0];
  TBankWindow* front = Windows()[1];
  Modify(*back);
  Modify(*front);
  std::vector<std::string> seen;
  Term.Key(kbAltX);
  NoteBox(seen);
  Term.Text("n");   // front: No
  NoteBox(seen);
  Term.Text("c");   // back: Cancel
  Term.Then([&] {
    EXPECT_TRUE(front->Modified());
    EXPECT_TRUE(back->Modified());
    EXPECT_EQ(App->DeskTop->First(), back);
  });
  Term.Key(kbAltX);
  NoteBox(seen);   // asks for the front one again
  Term.Text("n");
  Term.Text("n");
  App->Run();
  EXPECT_FALSE(App->Terminated());
  EXPECT_TRUE(Term.ScriptDone());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "Warning: File has Changed: " + b + ".  Save it?");
  EXPECT_EQ(seen[1], "Warning: File has Changed: " + a + ".  Save it?");
  EXPECT_EQ(seen[2], seen[1]) << "the window now in front is asked first";
}

// Quitting asks about a bank that lies behind another window: that window comes to the
// front first, so the user sees which bank the question is about (with several new banks
// the question names none).
TEST_F(FileCommandsTest, QuittingBringsEachBankItAsksAboutToTheFront) {
  Start();
  TBankWindow* back = NewNow();
  TBankWindow* front = NewNow();
  Modify(*back);
  TView* frontAtPrompt = nullptr;
  std::vector<std::string> seen;
  Term.Key(kbAltX);
  NoteBox(seen);
  Term.Then([&] { frontAtPrompt = App->CurrentBankWindow(); });
  Term.Text("c");
  Term.Then([&] { EXPECT_EQ(App->DeskTop->First(), back); });
  Term.Key(kbAltX);
  Term.Text("n");
  App->Run();
  EXPECT_FALSE(App->Terminated());
  EXPECT_EQ(seen, (std::vector<std::string>{"Warning: New File is Modified.  Save it?"}));
  EXPECT_EQ(frontAtPrompt, back);
  EXPECT_NE(frontAtPrompt, front);
}

// --- Clear Desktop --------------------------------------------------------------------

TEST_F(FileCommandsTest, ClearDesktopCancelForTheFrontYesForTheOneBehind) {
  const std::string a = WriteBank("A.IBK");
  const std::string b = WriteBank("B.IBK");
  const Bytes oldB = ReadAll(b);
  Start();
  ASSERT_NE(OpenNow(a), nullptr);
  ASSERT_NE(OpenNow(b), nullptr);
  TBankWindow* behind = Windows()[0];
  TBankWindow* front = Windows()[1];
  Modify(*behind, "BEHIND");
  Modify(*front, "FRONT");
  const Bytes behindEdited = ImageBytes(behind->Bank().Image());
  const Bytes frontEdited = ImageBytes(front->Bank().Image());
  std::vector<std::string> seen;
  Term.Key(0x0200);   // Alt-Space: the system menu
  Term.Text("c");     // Clear Desktop
  NoteBox(seen);
  Term.Text("c");     // the front one: Cancel
  NoteBox(seen);
  Term.Text("y");     // the one behind: Yes
  NoteBox(seen);
  Term.Then([&] {
    EXPECT_EQ(Windows(), std::vector<TBankWindow*>{front});
    EXPECT_TRUE(front->Modified());
    EXPECT_EQ(ImageBytes(front->Bank().Image()), frontEdited);
    EXPECT_EQ(App->DeskTop->First(), front);
    front->Bank().SetModified(false);
  });
  RunThenQuit();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "Warning: File has Changed: " + b + ".  Save it?");
  EXPECT_EQ(seen[1], "Warning: File has Changed: " + a + ".  Save it?");
  EXPECT_EQ(seen[2], "");   // saved directly: no dialog
  EXPECT_EQ(ReadAll(a), behindEdited);
  EXPECT_EQ(ReadAll(b), oldB);
}

// --- Banks named on the command line --------------------------------------------------

TEST_F(FileCommandsTest, BanksOnTheCommandLineOpenInOrderAndOnesThatCannotSaySo) {
  const std::string a = WriteBank("A.IBK");
  const std::string b = WriteBank("B.IBK");
  fs::create_directories(Root + "/dir.ibk");
  Start();
  std::vector<std::string> seen;
  NoteBox(seen);
  Term.Key(kbEnter);
  NoteBox(seen);
  Term.Key(kbEnter);
  App->Files.OpenBankFiles({"A.IBK", "MISSING.IBK", "dir.ibk", b});
  EXPECT_EQ(seen, (std::vector<std::string>{"Error: Couldn't open File: " + Root + "/MISSING.IBK.\nNo such file or directory",
                                            "Error: Couldn't open File: " + Root + "/dir.ibk.\nIs a directory"}));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"A.IBK", "B.IBK"}));
  EXPECT_EQ(Windows()[0]->Bank().FileName(), a);
  EXPECT_EQ(Windows()[0]->Origin, TPoint(2, 1));
  EXPECT_EQ(Windows()[1]->Origin, TPoint(3, 2));
  EXPECT_EQ(App->DeskTop->First(), Windows()[1]);
  EXPECT_TRUE(App->CommandEnabled(cmSaveBank));
  EXPECT_TRUE(App->CommandEnabled(cmSaveBankAs));
}

}  // namespace

// Export WAV as the user meets it: the WAV button of a bank window and the Tools menu of
// EDIT TIMBRE, the file dialog, and the file on disk, byte for byte what `timbrix render`
// writes for the same timbre, note and velocity; the files it refuses to write over; and
// the operator tools as steps of the bank's undo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/wav_export.h"
#include "bank/bank.h"
#include "bankwin/bank_window.h"
#include "editor/timbre_dialog.h"
#include "controls/num_input_line.h"
#include "platform/os/os_test_support.h"
#include "tools/tools.h"
#include "tv/file_dialog.h"

namespace {

using testing_support::Bytes;
using testing_support::ReadAll;
using testing_support::WriteAll;

class WavExportTest : public testing_support::TAppTest {
 protected:
  // The program with a copy of the repository's melodic bank open, timbre `slot` focused.
  TBankWindow* Open(int slot) {
    Start();
    BankPath = Dir.File("melodic.ibk");
    WriteAll(BankPath, ReadAll(TIMBRIX_BANKS_DIR "/freedoom-melodic.ibk"));
    App->Files.OpenBankFiles({BankPath});
    auto* window = static_cast<TBankWindow*>(App->CurrentBankWindow());
    window->List->FocusItem(slot);
    return window;
  }
  // What `timbrix render` writes for `args` (the bank and "-o" added).
  Bytes Rendered(std::vector<std::string> args) {
    const std::string out = Dir.File("render.wav");
    args.insert(args.begin(), BankPath);
    args.insert(args.end(), {"-o", out});
    EXPECT_EQ(RunRenderTool(args, TOptions{}), 0);
    return ReadAll(out);
  }
  TTimbreDialog* Editor() { return dynamic_cast<TTimbreDialog*>(App->DeskTop->Current); }
  // Types `path` over the name the dialog offers, and accepts it.
  void Name(const std::string& path) {
    Term().Text(path);
    Term().Key(kbEnter);
  }
  std::string BankPath;
};

TEST_F(WavExportTest, TheWavButtonWritesTheFocusedTimbreAsRenderDoes) {
  TBankWindow* window = Open(5);
  const std::string out = Dir.File("five.wav");
  std::string offered;
  bool asked = false;
  Term().Text("w");   // the WAV button's letter, from the list
  Term().Then([&] {
    asked = Shows(" Export WAV ");
    auto* dialog = dynamic_cast<TFileDialog*>(App->DeskTop->Current);
    if (dialog != nullptr) offered = dialog->FileName->PathText();
  });
  Name(out);
  std::string status;
  Term().Then([&] { status = Term().Row(24); });
  Run();
  EXPECT_TRUE(asked);
  EXPECT_EQ(offered, TWavExport::OfferedName(window->Bank().Image().Name(5), 5));
  const Bytes written = ReadAll(out);
  ASSERT_GT(written.size(), 44u);
  EXPECT_EQ(written, Rendered({"--timbre", "5"}));
  EXPECT_NE(status.find("Wrote five.wav (" + std::to_string(written.size()) + " bytes)"), std::string::npos) << status;
  EXPECT_FALSE(window->Modified());
}

// From EDIT TIMBRE: the timbre as edited, at the test note and the Note velocity.
TEST_F(WavExportTest, TheToolsMenuWritesTheNoteAsHeardInTheDialog) {
  Open(30);
  const std::string same = Dir.File("same.wav"), edited = Dir.File("edited.wav");
  TTimbre editedTimbre;
  Term().Key(kbEnter);
  Term().Key(kbF8);
  Term().Text("c");   // the test note: E4, 64
  Term().Wait(400);
  Term().Key(kbEsc);
  Term().Then([&] { Editor()->NoteVelocityField()->Focus(); });
  Term().Text("90");
  Term().Key(kbAltT);
  Term().Text("w");
  Name(same);
  Term().Key(kbAltW);   // the carrier's waveform, one up
  Term().Key(kbUp);
  Term().Key(kbAltT);
  Term().Text("w");
  Name(edited);
  Term().Then([&] { editedTimbre = Editor()->Timbre; });
  Term().Key(kbEsc);
  Run();
  EXPECT_EQ(ReadAll(same), Rendered({"--timbre", "30", "--note", "64", "--velocity", "90"}));
  // The edit is not in the bank (the dialog was cancelled): render it from a bank of its own.
  TBankImage image = TBankImage::New();
  image.Timbres[0] = editedTimbre;
  BankPath = Dir.File("edited.ibk");
  WriteAll(BankPath, Bytes(image.Bytes().begin(), image.Bytes().end()));
  EXPECT_EQ(ReadAll(edited), Rendered({"--timbre", "0", "--note", "64", "--velocity", "90"}));
  EXPECT_NE(ReadAll(edited), ReadAll(same));
}

// A bank in a window and a file that is no WAV file are never written over; another WAV
// file only after a Yes; each refusal goes back to the dialog, and Cancel writes nothing.
TEST_F(WavExportTest, ItWritesOverAnotherWavFileOnlyWhenTheUserSaysSo) {
  Open(5);
  const std::string text = Dir.File("notes.txt"), old = Dir.File("old.wav");
  WriteAll(text, std::string_view("my notes"));
  const Bytes bank = ReadAll(BankPath);
  WriteAll(old, Rendered({"--timbre", "0"}));   // a WAV file of another sound
  const Bytes oldWav = ReadAll(old);
  std::vector<std::string> boxes;
  const auto box = [&] { Term().Then([&] { boxes.push_back(BoxText()); }); };
  Term().Text("w");
  Name(BankPath);
  box();
  Term().Key(kbEnter);   // the box; back in the dialog
  Name(text);
  box();
  Term().Key(kbEnter);
  Name(old);
  box();
  Term().Text("n");      // No: back in the dialog
  Term().Key(kbEsc);     // Cancel
  std::string afterCancel;
  Term().Then([&] { afterCancel = Term().Row(24); });
  Term().Text("w");
  Name(old);
  Term().Text("y");
  Run();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], "File " + BankPath + " is a bank open in a window.");
  EXPECT_EQ(boxes[1], "File " + text + " is not a WAV file.");
  EXPECT_EQ(boxes[2], "File '" + old + "' exists.  Overwrite it?");
  EXPECT_EQ(ReadAll(BankPath), bank);
  EXPECT_EQ(ReadAll(text), Bytes({'m', 'y', ' ', 'n', 'o', 't', 'e', 's'}));
  EXPECT_EQ(afterCancel.find("Wrote"), std::string::npos);
  EXPECT_NE(ReadAll(old), oldWav);
  EXPECT_EQ(ReadAll(old), Rendered({"--timbre", "5"}));
}

TEST(WavExportName, TheTimbresNameMadeFitForAFile) {
  const struct {
    const char* Name;
    int Slot;
    const char* Offered;
  } cases[] = {
      {"Acoustic", 0, "Acoustic.wav"}, {"", 5, "timbre-005.wav"},   {"a/b\\c", 1, "a-b-c.wav"},
      {"  Pad 1 ", 1, "Pad 1.wav"},    {"..", 127, "timbre-127.wav"}, {"\x01" "Bell\x7F", 2, "Bell.wav"},
  };
  for (const auto& c : cases) EXPECT_EQ(TWavExport::OfferedName(c.Name, c.Slot), c.Offered) << c.Name;
}

// An operator tool is part of the edit: Cancel drops it, OK makes it one step of the
// bank's undo.
TEST_F(WavExportTest, AnOperatorToolIsOneStepOfTheBanksUndoAfterOk) {
  TBankWindow* window = Open(5);
  const TTimbre before = window->Bank().Image().Timbres[5];
  TTimbre afterCancel, afterOk, afterUndo;
  Term().Key(kbEnter);
  Term().Key(kbAltT);
  Term().Text("s");   // swap
  Term().Key(kbEsc);
  Term().Then([&] { afterCancel = window->Bank().Image().Timbres[5]; });
  Term().Key(kbEnter);
  Term().Key(kbAltT);
  Term().Text("s");
  Term().Key(kbAltT);
  Term().Text("d");   // and the default timbre's fields
  Term().Key(kbEnter);
  Term().Then([&] { afterOk = window->Bank().Image().Timbres[5]; });
  Term().Key(kbAltU);
  Term().Then([&] { afterUndo = window->Bank().Image().Timbres[5]; });
  Run();
  EXPECT_EQ(afterCancel, before);
  TTimbre expected = PackTimbre(UnpackTimbre(DefaultTimbre), before);
  EXPECT_EQ(afterOk, expected);
  EXPECT_EQ(afterUndo, before);
}

}  // namespace

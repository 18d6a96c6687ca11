// A bank window over a GENMIDI lump (OP2) and a WOPL file: every instrument listed by
// program and drum key, names whole where the window is wide enough, found by any part of
// them, edited whole, undone in words, and a WOPL file's blank places and four-operator
// instruments shown as such.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bank/bank_format.h"
#include "bankwin/bankwin_fixture.h"
#include "play/keyboard_piano.h"
#include "play/voice_sound.h"

namespace {

using testing_support::Find;

class Op2WindowTest : public BankWinTest {
 protected:
  void TearDown() override {
    App.reset();
    BankWinTest::TearDown();
  }
  // The program on a terminal of its own, whose whole size the screen takes.
  THeadlessTerminal& OnTerminal(int columns, int rows) {
    App.reset();
    Wide = std::make_unique<THeadlessTerminal>(columns, rows);
    App = std::make_unique<TRecordingApp>(*Wide);
    App->SetFillTerminal(true);
    return *Wide;
  }
  bool Shows(std::string_view text) {
    App->Repaint();
    return Find(Wide->Screen(), text).X != -1;
  }
  std::unique_ptr<THeadlessTerminal> Wide;   // outlives App: TearDown resets App first

  std::string Genmidi() {
    const std::string path = (Dir / "GENMIDI.op2").string();
    std::filesystem::copy_file(std::string(TIMBRIX_BANKS_DIR) + "/freedoom-genmidi.op2", path,
                               std::filesystem::copy_options::overwrite_existing);
    return path;
  }
};

TEST_F(Op2WindowTest, ListsProgramsThenDrumsByKeyWithTheirNames) {
  TBankWindow* w = Open(Genmidi(), "GENMIDI.op2");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->List->Range, 175);
  EXPECT_EQ(w->List->GetText(0, 12), "  0 Acoustic");
  EXPECT_EQ(w->List->GetText(127, 12), "127 Gunshot ");
  EXPECT_EQ(w->List->GetText(128, 12), "k35 Acoustic");
  EXPECT_EQ(w->List->GetText(174, 12), "k81 Open Tri");
  // Zoomed on a wide desktop: the names whole, on the screen.
  THeadlessTerminal& term = OnTerminal(240, 60);
  w = Open(Genmidi(), "GENMIDI.op2");
  ASSERT_NE(w, nullptr);
  term.Key(kbF5);
  App->Run();
  EXPECT_EQ(w->ListLayout().Kind, TTimbreLineKind::Fields);
  EXPECT_TRUE(Shows("  0 Acoustic Grand Piano "));
  EXPECT_TRUE(Shows("k36 Bass Drum 1 "));
  EXPECT_TRUE(Shows("k81 Open Triangle "));
}

TEST_F(Op2WindowTest, FindGoesByWholeNamesToDrumsToo) {
  TBankWindow* w = Open(Genmidi(), "GENMIDI.op2");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->FindName("Grand Piano", 0), 0);
  EXPECT_EQ(w->FindName("Bass Drum 1", 0), 129);
  EXPECT_EQ(w->FindName("Open Triangle", 0), 174);
  EXPECT_EQ(w->FindName("Piano", 1), 1);
}

TEST_F(Op2WindowTest, EditTakesTheWholeInstrumentAndUndoSaysWhatChanged) {
  TBankWindow* w = Open(Genmidi(), "GENMIDI.op2");
  ASSERT_NE(w, nullptr);
  std::vector<std::string> told;
  w->Tell = [&](const std::string& text) { told.push_back(text); };
  TSlotPlace edited{};
  w->InstrumentEditor = [&](const TSlotPlace& place, TOplInstrument& instrument) {
    edited = place;
    instrument.FixedNote = 61;
    instrument.SetName("A new name of the kick drum");
    return cmOK;
  };
  const TOplInstrument before = w->Bank().Instrument(129);
  Term.Key(kbCtrlPgDn);   // the last line, k81
  for (int i = 0; i < 45; ++i) Term.Key(kbUp);
  Term.Key(kbEnter);
  Term.Key(kbAltU);
  App->Run();
  EXPECT_EQ(edited, (TSlotPlace{true, 36, 0, 1, 1}));
  EXPECT_EQ(w->Bank().Instrument(129), before);
  EXPECT_FALSE(w->Modified());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], "Undone: name and fixed note of instrument k36");
  // Redone: the name whole in the list's line of the drum.
  ASSERT_TRUE(w->Redo());
  EXPECT_EQ(w->Bank().Name(129), "A new name of the kick drum");
  EXPECT_EQ(w->List->GetText(129, 12), "k36 A new na");
}

TEST_F(Op2WindowTest, AWoplFileShowsItsBlankPlacesAndFourOperatorInstruments) {
  TOplBank document;
  for (const bool drums : {false, true}) {
    TOplSet set;
    set.Percussion = drums;
    for (int n = 0; n < 128; ++n) set.Instruments.push_back(TOplInstrument::MakeBlank());
    document.Sets.push_back(set);
  }
  document.Sets[0].Instruments[2] = TOplInstrument::New();
  document.Sets[0].Instruments[2].SetName("Organ in four operators");
  document.Sets[0].Instruments[2].FourOperator = true;
  document.Sets[1].Instruments[100] = TOplInstrument::New();
  document.Sets[1].Instruments[100].SetName("High");
  const auto file = EncodeBankFile(TBankFormat::Wopl, document);
  ASSERT_TRUE(file);
  const std::string path = (Dir / "x.wopl").string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file->Bytes.data()), std::streamsize(file->Bytes.size()));
  THeadlessTerminal& term = OnTerminal(260, 80);   // all 256 with their fields
  TBankWindow* w = Open(path, "x.wopl");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->List->Range, 256);
  // Four-character numbers for keys above 99: every number as wide.
  EXPECT_EQ(w->List->GetText(0, 13), "   0         ");
  EXPECT_EQ(w->List->GetText(228, 13), "k100 High    ");
  TTimbreLineKind kind = TTimbreLineKind::Classic;
  std::string organ, blank;
  term.Key(kbF5);
  term.Then([&] {
    kind = w->ListLayout().Kind;
    organ = w->List->GetText(2, 200);
    blank = w->List->GetText(3, 200);
    w->List->FocusItem(3);
  });
  // An edit of a blank place makes an instrument of it.
  w->InstrumentEditor = [](const TSlotPlace&, TOplInstrument& instrument) {
    EXPECT_TRUE(instrument.Blank);
    instrument.SetName("Filled");
    return cmOK;
  };
  term.Key(kbEnter);
  App->Run();
  EXPECT_EQ(kind, TTimbreLineKind::Fields);
  EXPECT_NE(organ.find("Organ in four operators 4op"), std::string::npos) << organ;
  EXPECT_EQ(blank, "   3");   // a blank place: nothing to show
  EXPECT_FALSE(w->Bank().Instrument(3).Blank);
  EXPECT_EQ(w->Bank().Name(3), "Filled");
}


// Space and the piano in an OP2 window play what the game would: both voices of a double
// instrument at their note offsets, and a fixed-pitch drum at its fixed note whatever key
// plays it.
TEST_F(Op2WindowTest, SpaceAndThePianoPlayTheInstrumentWhole) {
  ASSERT_TRUE(Rig.Unit.InitFmCard(0x220));
  TOplBank document = *TBank::Open(Genmidi())->Document();
  TOplInstrument& doubled = document.Sets[0].Instruments[0];
  doubled.DoubleVoice = true;
  doubled.Voices[1].Timbre = doubled.Voices[0].Timbre;
  doubled.Voices[1].NoteOffset = 7;
  TOplInstrument& drum = document.Sets[1].Instruments[1];   // key 36
  drum.FixedPitch = true;
  drum.FixedNote = 72;
  const auto file = EncodeBankFile(TBankFormat::Op2, document);
  ASSERT_TRUE(file);
  const std::string path = (Dir / "MADE.op2").string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file->Bytes.data()), std::streamsize(file->Bytes.size()));
  TBankWindow* w = Open(path, "MADE.op2");
  ASSERT_NE(w, nullptr);

  // The tones of the voices keyed on, lowest voice first.
  const auto keyed = [this] {
    std::vector<int> fnumbers;
    for (int v = 0; v < 9; ++v) {
      const auto& voice = Rig.Unit.Driver().Voice(v);
      if (voice.KeyOn) fnumbers.push_back(voice.FreqHigh << 8 | voice.FreqLow);
    }
    return fnumbers;
  };
  const auto tone = [](int note) {
    const TFmDriver::TVoiceTone t = VoiceTone(note, 0);
    return t.FreqHigh << 8 | t.FreqLow;
  };
  std::vector<int> space, drumLow, drumHigh;
  Term.Key(kbSpace);   // note 60 of the piano and its fifth
  Term.Then([&] { space = keyed(); });
  Term.Wait(400);
  Term.Then([&] { w->List->FocusItem(129); });
  Term.Key(kbF8);
  Term.Text("z");      // C4, note 60
  Term.Then([&] { drumLow = keyed(); });
  Term.Wait(400);
  Term.Text("i");      // C5, note 72
  Term.Then([&] { drumHigh = keyed(); });
  Term.Wait(400);
  App->Run();
  EXPECT_EQ(space, (std::vector<int>{tone(60), tone(67)}));
  EXPECT_EQ(drumLow, std::vector<int>{tone(72)});
  EXPECT_EQ(drumHigh, std::vector<int>{tone(72)});
}

}  // namespace

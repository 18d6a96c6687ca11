// EDIT TIMBRE on an OP2 instrument and its INSTRUMENT companion, on a headless program: the
// name whole, the instrument's own fields each in its control, the second voice in an EDIT
// TIMBRE of its own; OK hands each part down, Cancel drops it, and what no control shows
// stays as it came.
#include "editor/instrument_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>

#include "bank/bank_format.h"
#include "controls/signed_input_line.h"
#include "editor/envelope_view.h"
#include "play/voice_sound.h"
#include "fm/fm_test_support.h"
#include "platform/terminal/headless_terminal.h"
#include "support/screen_text.h"
#include "tv/cluster.h"
#include "tv/desktop.h"
#include "tv/history_store.h"
#include "tv/program.h"
#include "tv/static_text.h"

namespace {

using TExtras = TInstrumentExtras;

// Honky-tonk Piano of Freedoom's GENMIDI: two voices.
TOplInstrument Genmidi(int n) {
  auto file = ReadBankFile(std::string(TIMBRIX_BANKS_DIR) + "/freedoom-genmidi.op2");
  EXPECT_TRUE(file);
  return file->Bank.Sets[n < 128 ? 0 : 1].Instruments[std::size_t(n < 128 ? n : n - 128)];
}

class InstrumentDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App = std::make_unique<TProgram>(Term, Term.Clock());
    ASSERT_TRUE(Rig.Unit.InitFmCard(0x220));
    HistoryStore().Clear();
  }
  void TearDown() override { App.reset(); }

  // Runs EDIT TIMBRE on `instrument` with what the script holds; the instrument gets the
  // result unless it is cmCancel.
  std::uint16_t Edit(TOplInstrument& instrument) { return EditInstrumentDialog(*App->DeskTop, Rig.Unit, instrument); }
  // The INSTRUMENT dialog while it runs, else nullptr.
  TInstrumentDialog* Companion() const { return dynamic_cast<TInstrumentDialog*>(App->DeskTop->Current); }
  TTimbreDialog* Voice() const { return dynamic_cast<TTimbreDialog*>(App->DeskTop->Current); }

  THeadlessTerminal Term{80, 25};
  TFmRig Rig;
  std::unique_ptr<TProgram> App;
};

TEST_F(InstrumentDialogTest, TheCompanionEditsTheInstrumentsOwnFieldsAndTheSecondVoice) {
  const TOplInstrument original = Genmidi(3);
  ASSERT_TRUE(original.DoubleVoice);
  TOplInstrument instrument = original;
  std::string shownName, voiceTitle;
  bool nameLineShown = true;
  int fixedNote = -1;
  Term.Key(kbAltI);
  Term.Then([&] {
    ASSERT_NE(Companion(), nullptr);
    shownName = Companion()->NameLine()->Data;
    fixedNote = static_cast<TSignedInputLine*>(Companion()->FieldControl(TExtras::Field("Fixed Note")))->GetValue();
    // Fixed Pitch on (the second box), the fixed note 40, the second voice's offset -12.
    auto* boxes = static_cast<TCluster*>(Companion()->FieldControl(TExtras::Field("Fixed Pitch")));
    boxes->Value |= 2;
    static_cast<TSignedInputLine*>(Companion()->FieldControl(TExtras::Field("Fixed Note")))->SetValue(40);
    Companion()->FieldControl(TExtras::Field("Voice 2 Note Offset"))->Select();
  });
  Term.Key(kbBack);   // the selected text goes, and a minus sign can be typed
  Term.Text("-12");
  Term.Key(kbAltV);
  Term.Then([&] {
    ASSERT_NE(Voice(), nullptr);
    voiceTitle = Voice()->Title;
    nameLineShown = Voice()->NameLine()->GetState(sfVisible);
  });
  Term.Text("+");          // the second voice's carrier Attack, one up
  Term.Key(kbEnter);       // its OK
  Term.Key(kbAltO);        // INSTRUMENT's
  Term.Key(kbAltO);        // EDIT TIMBRE's
  ASSERT_EQ(Edit(instrument), cmOK);

  EXPECT_EQ(shownName, "Honky-tonk Piano");
  EXPECT_EQ(fixedNote, original.FixedNote);
  EXPECT_EQ(voiceTitle, "EDIT TIMBRE: VOICE 2");
  EXPECT_FALSE(nameLineShown);
  TOplInstrument expected = original;
  expected.FixedPitch = true;
  expected.FixedNote = 40;
  expected.Voices[1].NoteOffset = -12;
  expected.Voices[1].Timbre.SetAttackRate(TOperator::Carrier,
                                          original.Voices[1].Timbre.AttackRate(TOperator::Carrier) + 1);
  EXPECT_EQ(instrument, expected);
}

TEST_F(InstrumentDialogTest, CancelDropsWhatItsDialogChangedAndNothingElse) {
  const TOplInstrument original = Genmidi(130);   // Side Stick: a fixed-pitch drum
  ASSERT_TRUE(original.FixedPitch);
  TOplInstrument instrument = original;
  // INSTRUMENT changed and cancelled; the first voice changed and kept.
  Term.Text("-");   // the carrier's Attack in EDIT TIMBRE, one down
  Term.Key(kbAltI);
  Term.Then([&] {
    ASSERT_NE(Companion(), nullptr);
    static_cast<TSignedInputLine*>(Companion()->FieldControl(TExtras::Field("Fixed Note")))->SetValue(99);
  });
  Term.Key(kbEsc);
  Term.Key(kbAltO);
  ASSERT_EQ(Edit(instrument), cmOK);
  TOplInstrument expected = original;
  expected.Voices[0].Timbre.SetAttackRate(TOperator::Carrier,
                                          original.Voices[0].Timbre.AttackRate(TOperator::Carrier) - 1);
  EXPECT_EQ(instrument, expected);

  // EDIT TIMBRE cancelled after INSTRUMENT's OK: nothing at all.
  instrument = original;
  Term.Key(kbAltI);
  Term.Then([&] {
    ASSERT_NE(Companion(), nullptr);
    static_cast<TSignedInputLine*>(Companion()->FieldControl(TExtras::Field("Fixed Note")))->SetValue(99);
  });
  Term.Key(kbAltO);
  Term.Key(kbEsc);
  EXPECT_EQ(Edit(instrument), cmCancel);
  EXPECT_EQ(instrument, original);
}

// Whoever follows what sounds (a song) hears INSTRUMENT's changes as they are made, and
// after its Cancel the instrument as EDIT TIMBRE has it again.
TEST_F(InstrumentDialogTest, WhatSoundsFollowsInstrumentAndGoesBackAfterItsCancel) {
  const TOplInstrument original = Genmidi(130);   // Side Stick: a fixed-pitch drum
  TOplInstrument instrument = original;
  TAudition audition(Rig.Unit);
  std::vector<int> fixedNotes;   // the fixed note of each sound the audition was told of
  audition.TimbreChanged = [&](const TSound& sound) {
    fixedNotes.push_back(sound.Instrument().FixedNote.value_or(-1));
  };
  Term.Key(kbAltI);
  Term.Then([&] {
    ASSERT_NE(Companion(), nullptr);
    Companion()->FieldControl(TExtras::Field("Fixed Note"))->Select();
  });
  Term.Text("+");
  Term.Key(kbEsc);   // INSTRUMENT's Cancel
  std::vector<int> afterCancel;
  Term.Then([&] { afterCancel = fixedNotes; });
  Term.Key(kbEsc);   // EDIT TIMBRE's
  EXPECT_EQ(EditInstrumentDialog(*App->DeskTop, Rig.Unit, instrument, &audition), cmCancel);
  ASSERT_GE(afterCancel.size(), 2u);
  EXPECT_NE(std::find(afterCancel.begin(), afterCancel.end(), original.FixedNote + 1), afterCancel.end());
  EXPECT_EQ(afterCancel.back(), original.FixedNote);
}

TEST_F(InstrumentDialogTest, NamesOfThirtyOneCharactersComeBackWholeAndOthersByteForByte) {
  TOplInstrument instrument = Genmidi(0);
  // What follows the zero of an OP2 name stays while the name does.
  instrument.NameBytes[30] = 'x';
  const TOplInstrument original = instrument;
  Term.Key(kbAltO);
  ASSERT_EQ(Edit(instrument), cmOK);
  EXPECT_EQ(instrument, original);

  const std::string name = "Grand Piano of thirty-one chars";
  ASSERT_EQ(name.size(), 31u);
  std::string inLine;
  Term.Key(kbAltI);
  Term.Then([&] { Companion()->NameLine()->SetText(name + "and more"); });
  Term.Key(kbAltO);
  Term.Then([&] { inLine = dynamic_cast<TTimbreDialog*>(App->DeskTop->Current)->NameLine()->Data; });
  Term.Key(kbAltO);
  ASSERT_EQ(Edit(instrument), cmOK);
  EXPECT_EQ(inLine, name);
  EXPECT_EQ(instrument.Name(), name);
}

TEST_F(InstrumentDialogTest, AFourOperatorInstrumentSaysItIsEditedAsItsFirstPair) {
  TOplInstrument fourOp = Genmidi(0);
  fourOp.FourOperator = true;
  std::string notice;
  bool twoOp = true;
  Term.Key(kbAltI);
  Term.Then([&] {
    ASSERT_NE(Companion(), nullptr);
    if (auto* text = dynamic_cast<TStaticText*>(Companion()->FourOperatorNote())) notice = text->Text;
  });
  Term.Key(kbEsc);
  Term.Key(kbAltI);
  Term.Then([&] {
    ASSERT_NE(Companion(), nullptr);
    twoOp = Companion()->FourOperatorNote() == nullptr;
  });
  Term.Key(kbEsc);
  Term.Key(kbEsc);
  TOplInstrument copy = fourOp;
  EXPECT_EQ(Edit(copy), cmCancel);
  EXPECT_EQ(notice, "Four-operator instrument: kept whole, edited and heard as its first pair.");
  EXPECT_FALSE(twoOp);   // the second run was on the same instrument
  TOplInstrument plain = Genmidi(0);
  Term.Key(kbAltI);
  Term.Then([&] { twoOp = Companion() != nullptr && Companion()->FourOperatorNote() == nullptr; });
  Term.Key(kbEsc);
  Term.Key(kbEsc);
  EXPECT_EQ(Edit(plain), cmCancel);
  EXPECT_TRUE(twoOp);
}


// Note sounds what the game would play: in EDIT TIMBRE both voices of a double instrument
// at their offsets, with the first as edited; in INSTRUMENT the fields as they stand (a
// fixed note set there sounds at once); in the second voice's EDIT TIMBRE that voice as
// edited beside the first.
TEST_F(InstrumentDialogTest, NoteInEachDialogSoundsTheWholeInstrumentAsItStands) {
  TOplInstrument instrument = Genmidi(0);
  instrument.DoubleVoice = true;
  instrument.Voices[1] = instrument.Voices[0];
  instrument.Voices[1].NoteOffset = 7;
  instrument.Voices[0].NoteOffset = 0;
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
  std::vector<int> editTimbre, fixed, voice2;
  Term.Key(kbAltN);
  Term.Then([&] { editTimbre = keyed(); });
  Term.Wait(400);
  Term.Key(kbAltI);
  Term.Then([&] {
    ASSERT_NE(Companion(), nullptr);
    auto* boxes = static_cast<TCluster*>(Companion()->FieldControl(TExtras::Field("Fixed Pitch")));
    boxes->Value |= 2;
    static_cast<TSignedInputLine*>(Companion()->FieldControl(TExtras::Field("Fixed Note")))->SetValue(72);
  });
  Term.Key(kbAltN);
  Term.Then([&] { fixed = keyed(); });
  Term.Wait(400);
  Term.Key(kbAltV);
  Term.Key(kbAltN);
  Term.Then([&] { voice2 = keyed(); });
  Term.Wait(400);
  Term.Key(kbEsc);
  Term.Key(kbEsc);
  Term.Key(kbEsc);
  EXPECT_EQ(Edit(instrument), cmCancel);
  EXPECT_EQ(editTimbre, (std::vector<int>{tone(60), tone(67)}));
  EXPECT_EQ(fixed, (std::vector<int>{tone(72), tone(79)}));
  EXPECT_EQ(voice2, (std::vector<int>{tone(72), tone(79)}));
}


// The envelope view draws a fixed-pitch drum's voice at the note it plays, and a second
// voice at the key moved by its offset.
TEST(InstrumentEnvelope, FollowsTheNoteTheGamePlays) {
  THeadlessTerminal term{80, 50};
  TFmRig rig;
  TProgram app(term, term.Clock());
  ASSERT_TRUE(rig.Unit.InitFmCard(0x220));
  TOplInstrument drum = Genmidi(130);
  drum.FixedNote = 84;
  drum.Voices[0].NoteOffset = -12;
  drum.DoubleVoice = true;
  drum.Voices[1].NoteOffset = 5;
  int first = -1, second = -1;
  term.Then([&] {
    if (auto* d = dynamic_cast<TTimbreDialog*>(app.DeskTop->Current); d != nullptr && d->Envelope() != nullptr)
      first = d->Envelope()->Note();
  });
  term.Key(kbAltI);
  term.Key(kbAltV);
  term.Then([&] {
    if (auto* d = dynamic_cast<TTimbreDialog*>(app.DeskTop->Current); d != nullptr && d->Envelope() != nullptr)
      second = d->Envelope()->Note();
  });
  term.Key(kbEsc);
  term.Key(kbEsc);
  term.Key(kbEsc);
  EXPECT_EQ(EditInstrumentDialog(*app.DeskTop, rig.Unit, drum), cmCancel);
  EXPECT_EQ(first, 72);
  EXPECT_EQ(second, 89);
}

}  // namespace

// The EDIT TIMBRE dialog heard and seen beyond its buttons: the keyboard piano on the
// timbre as edited, and the envelope view under the dialog that follows every change.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "card/emulated_card.h"
#include "editor/envelope_view.h"
#include "controls/num_input_line.h"
#include "editor/sound_button.h"
#include "editor/test_note.h"
#include "editor/timbre_dialog.h"
#include "fm/fm_tables.h"
#include "fm/fm_test_support.h"
#include "platform/terminal/headless_terminal.h"
#include "play/keyboard_piano.h"
#include "support/screen_text.h"
#include "tv/desktop.h"
#include "tv/program.h"

namespace {

using testing_support::Cells;

class DialogHearTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App = std::make_unique<TProgram>(Term, Term.Clock());
    Audition = std::make_unique<TAudition>(Rig.Unit, TAuditionLoop{&App->Timers(), &App->KeyReleases()});
    ASSERT_TRUE(Rig.Unit.InitFmCard(0x220));
  }
  void TearDown() override {
    Dialog.reset();
    Audition.reset();
    App.reset();
  }
  void Open(const TTimbre& timbre = DefaultTimbre) {
    Dialog = std::make_unique<TTimbreDialog>(Rig.Unit, "Piano", timbre, Audition.get());
  }
  std::uint16_t Run() { return App->DeskTop->ExecView(Dialog.get()); }
  std::vector<int> Sounding() { return SoundingNotes(Rig.Unit.Driver()); }
  // The bytes the card holds for the voice that sounds `note`, as the driver wrote them
  // (byte 3, the carrier's level, scaled by the velocity); empty when no voice sounds it.
  std::vector<std::uint8_t> VoiceBytes(int note) {
    for (int v = 0; v < 9; ++v) {
      const auto& voice = Rig.Unit.Driver().Voice(v);
      if (voice.State != TFmDriver::TOwnerState::Sounding || voice.Note != note) continue;
      std::vector<std::uint8_t> bytes;
      for (int i = 0; i < 11; ++i) {
        const int reg = i == 10 ? 0xC0 + v
                                : std::array{0x20, 0x40, 0x60, 0x80, 0xE0}[std::size_t(i / 2)] +
                                      OperatorOffset[std::size_t(v)] + (i % 2) * 3;
        bytes.push_back(Rig.Card.Register(std::uint8_t(reg)));
      }
      return bytes;
    }
    return {};
  }
  // A timbre's bytes as the card holds them when it sounds at `velocity`.
  static std::vector<std::uint8_t> CardBytes(const TTimbre& t, std::uint8_t velocity) {
    std::vector<std::uint8_t> bytes(t.Bytes.begin(), t.Bytes.begin() + 11);
    const auto level = std::uint8_t(63 - (t.Bytes[3] & 0x3F));
    bytes[3] = std::uint8_t((t.Bytes[3] & 0xC0) | (63 - VelocityScaledLevel(level, velocity)));
    return bytes;
  }
  std::string Footer() { return Cells(Term.Screen(), TPoint(3, 20), 74); }

  THeadlessTerminal Term{80, 25};
  TNullRegisterSink Sink;
  TFmRig Rig{Term.Clock(), Sink};
  std::unique_ptr<TProgram> App;
  std::unique_ptr<TAudition> Audition;   // the program's, on its loop
  std::unique_ptr<TTimbreDialog> Dialog;
};

// F8 in the dialog: the piano plays the timbre as the controls stand, packed first; its
// keys win over the focused number field's; Esc leaves the piano, a second one cancels.
TEST_F(DialogHearTest, ThePianoPlaysTheTimbreAsEditedAndEscLeavesItFirst) {
  Open();
  std::vector<int> chord;
  std::array<std::uint8_t, 16> heard{};
  std::string bottom, edited;
  bool openAfterFirstEsc = false;
  Term.Key(kbPgUp);   // carrier Attack 12 -> 15, heard at once
  Term.Key(kbPianoToggle);
  Term.Then([&] { bottom = Cells(Term.Screen(), TPoint(3, 20), 74); });
  Term.Text("zcb");   // C E G, the number field typing none of them
  Term.Then([&] {
    chord = Sounding();
    heard = Rig.Unit.TimbreBuffer();
    edited = Cells(Term.Screen(), TPoint(3, 7), 74);
  });
  Term.Wait(400);
  Term.Key(kbEsc);
  Term.Then([&] { openAfterFirstEsc = App->DeskTop->Contains(Dialog.get()); });
  Term.Key(kbEsc);
  EXPECT_EQ(Run(), cmCancel);
  EXPECT_EQ(chord, (std::vector<int>{60, 64, 67}));
  EXPECT_EQ(heard, Dialog->Timbre.Bytes);
  EXPECT_EQ(Dialog->Timbre.Bytes[5] >> 4, 15);
  EXPECT_NE(edited.find("15 ▲▼"), std::string::npos) << edited;
  EXPECT_NE(bottom.find(" Piano C4  F8 off  -/+ octave "), std::string::npos) << bottom;
  EXPECT_TRUE(openAfterFirstEsc);
  EXPECT_FALSE(Dialog->Piano().On());
}

// Everything the dialog sounds goes through the one audition: the piano's note and Note's
// are one note on one voice, and Note's tap from the keyboard is the audition's, which ends
// it after 300 ms and tells the button.
TEST_F(DialogHearTest, ThePianoAndTheNoteButtonSoundOneNoteThroughTheOneAudition) {
  Term.CanReportKeyReleases(true);   // the piano's key sounds until it goes up
  Open();
  std::vector<int> piano, both, later;
  bool buttonDuring = false, auditionDuring = false, buttonAfter = true;
  Term.Key(kbPianoToggle);
  Term.Key(CharKeyCode('z'));   // note 60, held
  Term.Then([&] { piano = Sounding(); });
  Term.Key(kbAltN);             // Note: note 60 too, for a tap
  Term.Then([&] {
    both = Sounding();
    buttonDuring = Dialog->NoteButton()->Sounding;
    auditionDuring = Audition->Sounding(NoteNote);
  });
  Term.Wait(TAudition::TapMs + 50);
  Term.Then([&] {
    later = Sounding();
    buttonAfter = Dialog->NoteButton()->Sounding;
  });
  Term.KeyUp(CharKeyCode('z'));
  Term.Key(kbEsc);
  Term.Key(kbEsc);
  EXPECT_EQ(Run(), cmCancel);
  EXPECT_EQ(piano, std::vector<int>{60});
  EXPECT_EQ(both, std::vector<int>{60});   // struck again, not doubled
  EXPECT_TRUE(buttonDuring);
  EXPECT_TRUE(auditionDuring);
  EXPECT_TRUE(later.empty());   // the tap's end released the one note
  EXPECT_FALSE(buttonAfter);    // and told the button
}

// The test note: 60 until the piano or MIDI plays another in the dialog; then Note plays
// that note and Chord its chord moved as far, and the dialog shows its name.
TEST_F(DialogHearTest, NoteAndChordFollowTheLastNoteOfThePianoOrMidi) {
  Open();
  std::vector<int> first, note, chord, midi;
  std::string shownFirst, shown, shownMidi;
  const auto name = [&] { return Cells(Term.Screen(), TPoint(6, 17), 4); };
  Term.Key(kbAltN);
  Term.Then([&] {
    first = Sounding();
    shownFirst = name();
  });
  Term.Wait(400);
  Term.Key(kbPianoToggle);
  Term.Text("c");   // E4, 64
  Term.Wait(400);
  Term.Key(kbEsc);  // the piano off
  Term.Key(kbAltN);
  Term.Then([&] {
    note = Sounding();
    shown = name();
  });
  Term.Wait(400);
  Term.Key(kbAltH);
  Term.Then([&] { chord = Sounding(); });
  Term.Wait(400);
  // A note from MIDI reaches the audition as NoteOn.
  Term.Then([&] {
    Audition->NoteOn(Dialog->Timbre, 50, 90);
    Audition->NoteOff(50);
  });
  Term.Key(kbAltH);
  Term.Then([&] {
    midi = Sounding();
    shownMidi = name();
  });
  Term.Wait(400);
  Term.Key(kbEsc);
  Run();
  EXPECT_EQ(first, std::vector<int>{60});
  EXPECT_EQ(shownFirst, "  C4");
  EXPECT_EQ(note, std::vector<int>{64});
  EXPECT_EQ(shown, "  E4");
  EXPECT_EQ(chord, (std::vector<int>{40, 52, 62, 66, 69, 73}));
  EXPECT_EQ(midi, (std::vector<int>{26, 38, 48, 52, 55, 59}));
  EXPECT_EQ(shownMidi, "  D3");
  // A dialog opened anew starts from 60 again.
  Dialog.reset();
  Open();
  EXPECT_EQ(Dialog->TestNote(), 60);
  EXPECT_EQ(NoteName(0), "C-1");
  EXPECT_EQ(NoteName(127), "G9");
  // Notes that the move takes beyond 0-127 are left out.
  EXPECT_EQ(TransposedChord(ChordNotes, -40), (std::vector<std::uint8_t>{5, 8, 18, 22, 25, 29}));
  EXPECT_EQ(TransposedChord(ChordNotes, 60), (std::vector<std::uint8_t>{5, 96, 108, 118, 122, 125}));
}

// The velocities of Note and Chord are fields of the dialog: the card's carrier level
// follows them; a value OK would refuse plays the last good one, and OK refuses it.
TEST_F(DialogHearTest, TheVelocitiesOfNoteAndChordAreChosenInTheirFields) {
  Open();
  std::vector<std::uint8_t> soft, loud, chordSoft, refusedPlays;
  std::string box;
  Term.Then([&] { Dialog->NoteVelocityField()->Focus(); });
  Term.Text("40");
  Term.Key(kbAltN);
  Term.Then([&] { soft = VoiceBytes(60); });
  Term.Wait(400);
  Term.Key(kbUp);   // 41 ... Page Up steps by 4
  Term.Key(kbPgUp);
  Term.Key(kbAltN);
  Term.Then([&] { loud = VoiceBytes(60); });
  Term.Wait(400);
  Term.Then([&] { Dialog->ChordVelocityField()->Focus(); });
  Term.Text("20");
  Term.Key(kbAltH);
  Term.Then([&] { chordSoft = VoiceBytes(36); });
  Term.Wait(400);
  Term.Then([&] { Dialog->NoteVelocityField()->Focus(); });
  Term.Text("0");   // not a velocity: Note plays the last good one, 45
  Term.Key(kbAltN);
  Term.Then([&] { refusedPlays = VoiceBytes(60); });
  Term.Wait(400);
  Term.Key(kbEnter);
  Term.Then([&] { box = Term.Screen().Text(); });
  Term.Key(kbEnter);
  Term.Key(kbEsc);
  EXPECT_EQ(Run(), cmCancel);
  EXPECT_EQ(soft, CardBytes(DefaultTimbre, 40));
  EXPECT_EQ(loud, CardBytes(DefaultTimbre, 45));
  EXPECT_EQ(chordSoft, CardBytes(DefaultTimbre, 20));
  EXPECT_EQ(refusedPlays, CardBytes(DefaultTimbre, 45));
  EXPECT_NE(box.find("Number must be from 1 to 127."), std::string::npos) << box;
}

// A/B: the first press plays the timbre as the dialog opened it, the next the edit, at the
// test note, each the bytes the card gets; the bottom edge says which was heard.
TEST_F(DialogHearTest, AbPlaysTheTimbreAsOpenedThenTheEditAtTheTestNote) {
  const TTimbre stored{{0x10, 0x10, 0x1C, 0x80, 0x90, 0xA1, 0xF6, 0xF5, 0xFE, 0xFC, 0xFA, 1, 2, 3, 4, 5}};
  Open(stored);
  std::vector<std::uint8_t> a, b, again;
  std::string footerA, footerB;
  TTimbre edited = stored;
  edited.SetAttackRate(TOperator::Carrier, 11);
  edited.SetWaveSelect(TOperator::Modulator, 1);
  Term.Text("+");                              // carrier Attack 10 -> 11
  Term.Key(kbAltW);
  Term.Key(kbAltW);                            // the modulator's WaveForm
  Term.Key(kbDown);                            // 2 -> 1
  Term.Key(kbPianoToggle);
  Term.Text("e");                              // the test note: E5, 76
  Term.Wait(400);
  Term.Key(kbEsc);
  Term.Key(kbAltB);
  Term.Then([&] {
    a = VoiceBytes(76);
    footerA = Footer();
  });
  Term.Wait(400);
  Term.Text("b");                              // the plain letter, from the number field
  Term.Then([&] {
    b = VoiceBytes(76);
    footerB = Footer();
  });
  Term.Wait(400);
  Term.Key(kbAltB);
  Term.Then([&] { again = VoiceBytes(76); });
  Term.Wait(400);
  Term.Key(kbEnter);
  EXPECT_EQ(Run(), cmOK);
  EXPECT_EQ(a, CardBytes(stored, 100));
  EXPECT_EQ(b, CardBytes(edited, 100));
  EXPECT_EQ(again, CardBytes(stored, 100));
  EXPECT_NE(footerA.find(" A/B: A, as opened "), std::string::npos) << footerA;
  EXPECT_NE(footerB.find(" A/B: B, as edited "), std::string::npos) << footerB;
  // A/B changes nothing of the edit.
  std::string name;
  TTimbre result;
  Dialog->GetResult(name, result);
  EXPECT_EQ(result, edited);
  EXPECT_TRUE(Sounding().empty());
}

// The view under the dialog on 25 lines: the three rows below it, carrier, modulator and
// the axis; it changes with the timbre at once.
TEST_F(DialogHearTest, TheEnvelopeViewTakesTheThreeRowsUnderTheDialogAndFollowsEveryChange) {
  Open();
  std::vector<std::string> before, after;
  TRect bounds;
  Term.Then([&] {
    ASSERT_NE(Dialog->Envelope(), nullptr);
    bounds = Dialog->Envelope()->GetBounds();
    for (int y = 21; y < 24; ++y) before.push_back(Cells(Term.Screen(), TPoint(0, y), 80));
  });
  // Carrier Attack 12 -> 3: a slow rise.
  Term.Key(kbPgDn);
  Term.Key(kbPgDn);
  Term.Key('-');
  Term.Then([&] {
    for (int y = 21; y < 24; ++y) after.push_back(Cells(Term.Screen(), TPoint(0, y), 80));
  });
  Run();
  EXPECT_EQ(bounds, TRect(0, 20, 80, 23));   // desktop rows 20-22: screen rows 21-23
  ASSERT_EQ(before.size(), 3u);
  EXPECT_EQ(before[0].substr(0, 4), "Car ");
  EXPECT_EQ(before[1].substr(0, 4), "Mod ");
  EXPECT_NE(before[2].find(" ms"), std::string::npos);
  // The axis begins at 0.1 ms: the carrier (attack 12, 0.38 ms) is rising in the first
  // column, the modulator (attack 10, 3.7 ms) still silent there; both reach full level.
  // With attack 3 the carrier rises much later.
  EXPECT_EQ(before[0].substr(4, 3), "▄");
  EXPECT_EQ(before[1].substr(4, 1), " ");
  EXPECT_NE(before[0].find("█"), std::string::npos);
  EXPECT_NE(before[1].find("█"), std::string::npos);
  EXPECT_EQ(after[0].substr(4, 1), " ");
  EXPECT_GT(after[0].find("█"), before[0].find("█"));
  EXPECT_EQ(before[1], after[1]);   // the modulator as it was
  // The view went with the dialog.
  EXPECT_EQ(App->DeskTop->FirstThat([](TView* v) { return dynamic_cast<TEnvelopeView*>(v) != nullptr; }), nullptr);
}

// The key-up mark ▲ is never hidden, nor is a label: for timbres whose key-up falls
// anywhere on the axis, also on a label's place, the mark shows once at its column, and
// every decade's label shows whole, a blank away from the mark.
TEST_F(DialogHearTest, TheKeyUpMarkAndEveryLabelShowOnTheAxisWhereverTheKeyGoesUp) {
  auto* view = App->DeskTop->Insert(std::make_unique<TEnvelopeView>(TRect(0, 20, 80, 23), DefaultTimbre));
  const int width = view->AxisWidth();
  std::set<int> columns, labelled;
  for (int attack = 1; attack < 16; ++attack)
    for (int decay = 0; decay < 16; ++decay)
      for (int release = 0; release < 16; release += 3) {
        TTimbre t = DefaultTimbre;
        for (int op = 0; op < 2; ++op) {   // both operators alike: attack, decay, sustain 4, release
          t.Bytes[std::size_t(4 + op)] = std::uint8_t(attack << 4 | decay);
          t.Bytes[std::size_t(6 + op)] = std::uint8_t(4 << 4 | release);
        }
        view->SetTimbre(t);
        App->Repaint();
        const std::string axis = Cells(Term.Screen(), TPoint(TEnvelopeView::LabelWidth, 23), width);
        const int keyOff = view->ColumnOf(view->KeyOffMs());
        SCOPED_TRACE(axis);
        ASSERT_EQ(Cells(Term.Screen(), TPoint(TEnvelopeView::LabelWidth + keyOff, 23), 1), "▲");
        ASSERT_EQ(axis.find("▲"), axis.rfind("▲"));
        columns.insert(keyOff);
        // One label a decade, from the first to the last, each whole where it is drawn.
        const auto labels = view->AxisLabels();
        ASSERT_EQ(int(labels.size()), int(std::lround(std::log10(view->LastMs() / view->FirstMs()) - 0.5)) + 1);
        for (const auto& label : labels) {
          ASSERT_EQ(Cells(Term.Screen(), TPoint(TEnvelopeView::LabelWidth + label.X, 23), int(label.Text.size())),
                    label.Text);
          ASSERT_TRUE(label.X + int(label.Text.size()) < keyOff || label.X > keyOff + 1) << label.Text;
          for (int x = label.X; x < label.X + int(label.Text.size()); ++x) labelled.insert(x - keyOff);
        }
      }
  // The sweep put the mark under labels' places and right beside them.
  EXPECT_GT(columns.size(), 20u);
  EXPECT_TRUE(labelled.count(-2) && labelled.count(2));
}

// The axis fits the timbre: a quick one's attack (rate 12, under a millisecond) and a slow
// one's (rate 2, seconds) each rise over several cells, beside their decays and releases.
TEST_F(DialogHearTest, TheAxisShowsTheAttackOfQuickAndSlowTimbres) {
  auto* view = App->DeskTop->Insert(std::make_unique<TEnvelopeView>(TRect(0, 20, 80, 23), DefaultTimbre));
  struct Case {
    const char* name;
    int attack, decay, sustain, release;
  } cases[] = {
      {"quick: attack 12, a long decay", 12, 3, 8, 3},
      {"quick and short", 12, 12, 2, 12},
      {"slow: attack 2", 2, 2, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTimbre t = DefaultTimbre;
    for (TOperator op : {TOperator::Carrier, TOperator::Modulator}) {
      t.SetAttackRate(op, c.attack);
      t.SetDecayRate(op, c.decay);
      t.SetSustainLevel(op, c.sustain);
      t.SetReleaseRate(op, c.release);
      t.SetKeyScaleRate(op, 0);
    }
    view->SetTimbre(t);
    App->Repaint();
    const std::string row = Cells(Term.Screen(), TPoint(TEnvelopeView::LabelWidth, 21), view->AxisWidth());
    SCOPED_TRACE(row);
    // The cells from the first that shows anything to the first at full height.
    std::vector<std::string> cells;
    for (int x = 0; x < view->AxisWidth(); ++x)
      cells.push_back(Cells(Term.Screen(), TPoint(TEnvelopeView::LabelWidth + x, 21), 1));
    const auto first = std::find_if(cells.begin(), cells.end(), [](const std::string& g) { return g != " "; });
    const auto full = std::find(cells.begin(), cells.end(), "█");
    ASSERT_NE(full, cells.end());
    EXPECT_GE(full - first, 3);
    EXPECT_GE(first - cells.begin(), 1);   // silence first: the axis begins before the attack
    // The release ends on the axis: the last cells are empty again.
    EXPECT_EQ(cells.back(), " ");
  }
}

// On 50 lines the graphs are taller, and the bytes and the summaries come below.
TEST_F(DialogHearTest, OnFiftyLinesTheViewAlsoShowsTheBytesAndASummaryPerOperator) {
  Term.ResizeTo(80, 50);
  Term.Then([&] {
    App->SetScreenMode(smCO80 + smFont8x8);
    Open();
    App->DeskTop->ExecView(Dialog.get());
  });
  std::string text;
  int rows = 0;
  Term.Then([&] {
    if (Dialog->Envelope() == nullptr) return;
    rows = Dialog->Envelope()->GraphRows();
    text = Term.Screen().Text();
  });
  App->Run();
  EXPECT_EQ(rows, 5);
  EXPECT_NE(text.find("Bytes:     21 11 11 00 A3 C4 43 22 02 00 0D 00 00 00 00 00"), std::string::npos) << text;
  // The default timbre's carrier: attack 12, decay 4 to sustain 2 (-6 dB), release 2,
  // envelope scaling on, so at note 60 (key scale number 8) rates 56, 24 and 16: 0.38 ms,
  // 1227.52 ms x 6/96 and 4910.08 ms x 90/96. The modulator: 10, 3 to 4 (-12 dB), 3,
  // scaled by a quarter of 8: rates 42, 14, 14: 3.68 ms, 6543.36 ms x 12/96 and x 84/96.
  EXPECT_NE(text.find("Carrier:   attack 0.4 ms, decay 77 ms to -6 dB, release 4603 ms, no hold"), std::string::npos) << text;
  EXPECT_NE(text.find("Modulator: attack 3.7 ms, decay 818 ms to -12 dB, release 5725 ms "), std::string::npos) << text;
}

}  // namespace

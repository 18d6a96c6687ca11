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
#include "editor/sound_button.h"
#include "editor/timbre_dialog.h"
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
  // The modulator (attack 10) is at full level in the first column (the first 66 ms);
  // the carrier decays from there at once. With attack 3 it rises slowly instead.
  EXPECT_EQ(before[1].substr(4, 3), "█");
  EXPECT_EQ(before[0].substr(4, 3), "▇");
  EXPECT_NE(after[0].substr(4, 3), "▇");
  EXPECT_NE(before[0], after[0]);
  EXPECT_EQ(before[1], after[1]);   // the modulator as it was
  // The view went with the dialog.
  EXPECT_EQ(App->DeskTop->FirstThat([](TView* v) { return dynamic_cast<TEnvelopeView*>(v) != nullptr; }), nullptr);
}

// The key-up mark ▲ is never hidden: for timbres whose key-up falls anywhere on the axis,
// also on a label's place, it shows once at its column, and the labels that show are whole.
TEST_F(DialogHearTest, TheKeyUpMarkShowsOnTheAxisWhereverItFalls) {
  auto* view = App->DeskTop->Insert(std::make_unique<TEnvelopeView>(TRect(0, 20, 80, 23), DefaultTimbre));
  const int width = 80 - TEnvelopeView::LabelWidth;
  std::set<int> columns;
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
        const int keyOff = int(view->KeyOffMs() / view->SpanMs() * width);
        SCOPED_TRACE(axis);
        ASSERT_EQ(Cells(Term.Screen(), TPoint(TEnvelopeView::LabelWidth + keyOff, 23), 1), "▲");
        ASSERT_EQ(axis.find("▲"), axis.rfind("▲"));
        columns.insert(keyOff);
        // What is not axis or mark: the labels, each a quarter of the span, and the unit.
        std::string words = axis;
        for (const std::string glyph : {"─", "▲"})
          for (std::size_t at; (at = words.find(glyph)) != std::string::npos;) words.replace(at, glyph.size(), " ");
        std::set<std::string> labels = {"ms"};
        for (int q = 0; q <= 4; ++q) labels.insert(std::to_string(std::lround(view->SpanMs() * q / 4)));
        std::istringstream in(words);
        for (std::string word; in >> word;) ASSERT_TRUE(labels.count(word)) << word;
        ASSERT_EQ(words.substr(words.size() - 3), " ms");
      }
  // The sweep put the mark under every label's place, the first one's too.
  for (int q = 0; q < 4; ++q) EXPECT_TRUE(columns.count(q * width / 4)) << q;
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

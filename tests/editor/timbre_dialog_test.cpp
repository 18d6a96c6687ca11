// The EDIT TIMBRE dialog on a headless program with an emulated card: what it shows, what
// it packs, what the chip hears and when, driven by scripted keys and mouse gestures.
#include "editor/timbre_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/num_input_line.h"
#include "editor/sound_button.h"
#include "editor/timbre_pictures.h"
#include "fm/fm_test_support.h"
#include "platform/terminal/headless_terminal.h"
#include "support/screen_text.h"
#include "tv/cluster.h"
#include "tv/label.h"
#include "tv/data_record.h"
#include "tv/desktop.h"
#include "tv/history_store.h"
#include "tv/program.h"

namespace {

using testing_support::Cells;
using testing_support::Find;

struct TTimedSink final : TRegisterSink {
  std::vector<TRegisterWrite> Writes;
  void Write(const TRegisterWrite& w) override { Writes.push_back(w); }
};

// A text as it shows, without the marks of its hot letter.
std::string Unmarked(std::string text) {
  std::erase(text, '~');
  return text;
}

// The dialog opens centred on the 80x23 desktop below the menu bar.
constexpr TPoint DialogAt{3, 3};

// Order numbers of the layout (1-based, as the views are inserted).
enum : int {
  CarAttack = 2, CarDecay = 4, CarOutLevel = 13, CarEnvelope = 10, NameLine = 20,
  ModAttack = 24, ModEnvelope = 32, Connection = 44, NoteButton = 45, ChordButton = 46, OkButton = 47,
};

// A timbre with data where the controls show nothing: reserved bytes 01..05, the unused
// bits of the wave-select and feedback bytes set.
constexpr TTimbre Stored{{0x10, 0x10, 0x1C, 0x80, 0x90, 0xA1, 0xF6, 0xF5, 0xFE, 0xFC, 0xFA,
                          0x01, 0x02, 0x03, 0x04, 0x05}};

class TimbreDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App = std::make_unique<TProgram>(Term, Term.Clock());
    ASSERT_TRUE(Rig.Unit.InitFmCard(0x220));
    Sink.Writes.clear();
    HistoryStore().Clear();
  }
  void TearDown() override {
    Dialog.reset();
    App.reset();
  }

  TTimbreDialog& Open(const TTimbre& timbre = DefaultTimbre, const std::string& name = "Piano") {
    Dialog = std::make_unique<TTimbreDialog>(Rig.Unit, name, timbre);
    return *Dialog;
  }
  // Runs the dialog modally on what the script holds (cmCancel when the script runs out).
  std::uint16_t Run() { return App->DeskTop->ExecView(Dialog.get()); }
  TNumInputLine* Field(int order) const { return static_cast<TNumInputLine*>(Dialog->ViewAt(order)); }
  // The screen cell of the dialog's cell (x, y).
  static TPoint At(int x, int y) { return DialogAt + TPoint(x, y); }

  std::int64_t Now() { return Term.Clock().NowMicros(); }
  bool KeyOn(int voice) const { return (Rig.Card.Register(std::uint8_t(0xB0 + voice)) & 0x20) != 0; }
  int VoicesOn() const {
    int n = 0;
    for (int v = 0; v < 9; ++v) n += KeyOn(v);
    return n;
  }
  // Times of the key-on and key-off writes of voice 0 since `from`.
  std::vector<std::int64_t> KeyWrites(bool on, std::int64_t from = 0) const {
    std::vector<std::int64_t> times;
    for (const TRegisterWrite& w : Sink.Writes)
      if (w.Reg == 0xB0 && w.TimeMicros >= from && ((w.Value & 0x20) != 0) == on) times.push_back(w.TimeMicros);
    return times;
  }
  // A load cuts every note first: AllNotesOff keys off voice 8 first, which no note of
  // these tests takes.
  int Loads(std::int64_t from = 0) const {
    int n = 0;
    for (const TRegisterWrite& w : Sink.Writes) n += w.Reg == 0xB8 && w.TimeMicros >= from;
    return n;
  }

  THeadlessTerminal Term{80, 25};
  TTimedSink Sink;
  TFmRig Rig{Term.Clock(), Sink};
  std::unique_ptr<TProgram> App;
  std::unique_ptr<TTimbreDialog> Dialog;
};

TEST_F(TimbreDialogTest, TheDefaultTimbreShowsItsValuesAndEachBoxTheBitItsLabelNames) {
  Open(DefaultTimbre, "Piano");
  std::vector<std::string> rows;
  TView* focused = nullptr;
  Term.Then([&] {
    for (int y = 0; y < 18; ++y) rows.push_back(Cells(Term.Screen(), {DialogAt.X, DialogAt.Y + y}, 74));
    focused = Dialog->Current;
  });
  Run();
  // The Parts' layout, with the additions in the cells it leaves free: the waveforms under
  // the WaveForm values (sine, absolute sine), the routing under the connection, the test
  // note and the velocities above Note and Chord, A/B and Tools between Chord and Ok.
  const std::vector<std::string> picture = {
      "╔═[■]═════════════════════════ EDIT TIMBRE ══════════════════════════════╗",
      "║                                                                        ║",
      "║              CARRIER                            MODULATOR              ║",
      "║   Attack   Decay  Sustain Release     Attack   Decay  Sustain Release  ║",
      "║    12 ▲▼   4       2       2           10      3       4       3       ║",
      "║                                                                        ║",
      "║    [X] Envelope Scale    FreqMult      [ ] Envelope Scale    FreqMult  ║",
      "║    [ ] Sustain Sound       1           [X] Sustain Sound       1       ║",
      "║                                                                        ║",
      "║   OutLevel      KSL      WaveForm     OutLevel KSL     FB    WaveForm  ║",
      "║    63          0           0           46      0       6       2       ║",
      "║                            ⠚⠓⢤⡤                                ⠚⠓⠚⠓    ║",
      "║    [ ] Vibrato     Timbre Name         [ ] Vibrato       ( ) FM        ║",
      "║    [ ] Tremolo      Piano    ▐↓▌       [ ] Tremolo       (•) AddSyn    ║",
      "║    C4 vel 100     vel 64                                 Mod+Car→Out   ║",
      "║     Note  ▄         Chord  ▄   A/B ▄  Tools ▄   Ok ▄     Cancel ▄      ║",
      "║    ▀▀▀▀▀▀▀▀         ▀▀▀▀▀▀▀▀   ▀▀▀▀▀   ▀▀▀▀▀▀   ▀▀▀▀     ▀▀▀▀▀▀▀▀      ║",
      "╚════════════════════════════════════════════════════════════════════════╝",
  };
  EXPECT_EQ(rows, picture);
  EXPECT_EQ(focused, Dialog->ViewAt(CarAttack));
  // The carrier's byte 1 (0x11) has bit 4, the modulator's byte 0 (0x21) bit 5.
  EXPECT_EQ(std::uint16_t(static_cast<TCluster*>(Dialog->ViewAt(CarEnvelope))->Value), 1);
  EXPECT_EQ(std::uint16_t(static_cast<TCluster*>(Dialog->ViewAt(ModEnvelope))->Value), 2);
}

TEST_F(TimbreDialogTest, OpeningLoadsTheTimbreOnlyWhenTheChipSoundsAnother) {
  Open(Stored);
  EXPECT_EQ(Rig.Unit.TimbreBuffer(), Stored.Bytes);
  EXPECT_EQ(Loads(), 1);
  Dialog.reset();
  Open(Stored);
  EXPECT_EQ(Loads(), 1);
}

TEST_F(TimbreDialogTest, OkWithoutAChangeGivesBackEverySixteenBytes) {
  Open(Stored, "Acoustic");
  Term.Key(kbTab);   // through a few fields, and Note: nothing is changed
  Term.Key(kbTab);
  Term.Key(kbAltN);
  Term.Key(kbEnter);
  EXPECT_EQ(Run(), cmOK);
  std::string name;
  TTimbre result;
  Dialog->GetResult(name, result);
  EXPECT_EQ(result, Stored);
  EXPECT_EQ(name, "Acoustic");
  EXPECT_EQ(Loads(), 1);   // at opening only
}

TEST_F(TimbreDialogTest, EveryChangeIsPackedKeepingTheHiddenBitsAndReachesTheChipAtOnce) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> keys;   // after focusing `order`
    int order;
    int byte;
    std::uint8_t value;
  } cases[] = {
      {"+ on the carrier's Attack", {'+'}, CarAttack, 5, 0xB1},
      {"Page Down on the carrier's Decay", {kbPgDn}, CarDecay, 5, 0xA0},
      {"- on the carrier's OutLevel", {'-'}, CarOutLevel, 3, 0x81},
      {"Sustain Sound checked: bit 5", {kbDown, ' '}, CarEnvelope, 1, 0x30},
      {"Envelope Scale cleared: bit 4", {' '}, CarEnvelope, 1, 0x00},
      {"AddSyn: connection 1, the unused bits kept", {kbUp}, Connection, 10, 0xFB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Open(Stored);
    TTimbre expected = Stored;
    expected.Bytes[std::size_t(c.byte)] = c.value;
    std::array<std::uint8_t, 16> heard{};
    Term.Then([&] { Dialog->ViewAt(c.order)->Focus(); });
    for (std::uint16_t k : c.keys) Term.Key(k < 0x100 ? CharKeyCode(char(k)) : k);
    Term.Then([&] { heard = Rig.Unit.TimbreBuffer(); });
    Term.Key(kbEnter);
    EXPECT_EQ(Run(), cmOK);
    EXPECT_EQ(heard, expected.Bytes);   // before any Tab or Note
    std::string name;
    TTimbre result;
    Dialog->GetResult(name, result);
    EXPECT_EQ(result, expected);
  }
}

// Every row of the timbre's field table has its control, made from the row: a number field
// of the row's range under a label of its name, a box of that name, or radio buttons of
// the row's items, each showing the row's value; a value set there comes back from
// GetResult in the row's own bits, every other bit as it was. A new row is tried here as
// it is added.
TEST_F(TimbreDialogTest, EveryFieldOfTheTableHasItsControlAndPacksFromItAlone) {
  for (std::size_t row = 0; row < std::size(TTimbre::Fields); ++row) {
    const TField& f = TTimbre::Fields[row];
    SCOPED_TRACE(std::string(f.Name) + (!f.Operator ? "" : *f.Operator == TOperator::Carrier ? " carrier" : " modulator"));
    TearDown();
    SetUp();
    Open(Stored);
    TView* control = Dialog->FieldControl(row);
    ASSERT_NE(control, nullptr);
    const int shown = f.Value(Stored.Bytes);
    const int value = shown == f.Max ? f.Min : f.Max;
    switch (f.Show) {
      case TFieldShow::Number: {
        auto* number = dynamic_cast<TNumInputLine*>(control);
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->MinValue, f.Min);
        EXPECT_EQ(number->MaxValue, f.Max);
        EXPECT_EQ(number->Data, std::to_string(shown));
        TView* label = Dialog->FirstThat([&](TView* v) {
          auto* l = dynamic_cast<TLabel*>(v);
          return l != nullptr && l->Link == control;
        });
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(Unmarked(static_cast<TLabel*>(label)->Text), f.Name);
        number->SetValue(std::uint16_t(value));
        break;
      }
      case TFieldShow::CheckBox: {
        auto* boxes = dynamic_cast<TCheckBoxes*>(control);
        ASSERT_NE(boxes, nullptr);
        const auto item = std::find_if(boxes->Strings.begin(), boxes->Strings.end(),
                                       [&](const std::string& s) { return Unmarked(s) == f.Name; }) -
                          boxes->Strings.begin();
        ASSERT_LT(item, boxes->ItemCount());
        EXPECT_EQ(int(boxes->Value >> item) & 1, shown);
        boxes->Value ^= 1u << item;
        break;
      }
      case TFieldShow::Radio: {
        auto* radio = dynamic_cast<TRadioButtons*>(control);
        ASSERT_NE(radio, nullptr);
        const std::vector<std::string> items(f.Items.begin(), f.Items.begin() + (f.Max - f.Min + 1));
        std::vector<std::string> shownItems;
        for (const std::string& s : radio->Strings) shownItems.push_back(Unmarked(s));
        EXPECT_EQ(shownItems, items);
        EXPECT_EQ(int(radio->Value), shown - f.Min);
        radio->Value = std::uint32_t(value - f.Min);
        break;
      }
    }
    std::string name;
    TTimbre result;
    Dialog->GetResult(name, result);
    TTimbre expected = Stored;
    f.SetValue(expected.Bytes, value);
    EXPECT_EQ(result, expected);
  }
}

// The dialog's data record goes to its controls and back whole, and the chip hears it.
TEST_F(TimbreDialogTest, ItsDataRecordSetsEveryControlAndIsHeard) {
  Open(Stored, "Acoustic");
  TTimbreData data = GetDataAs<TTimbreData>(*Dialog);
  EXPECT_EQ(data.Values, UnpackTimbre(Stored));
  EXPECT_EQ(data.Name.Str(), "Acoustic");
  TTimbre expected = Stored;
  expected.SetAttackRate(TOperator::Modulator, 7);
  expected.SetVibrato(TOperator::Carrier, 1);
  expected.SetConnection(1 - Stored.Connection());
  data.Values = UnpackTimbre(expected);
  data.Name.Assign("Organ");
  SetDataFrom(*Dialog, data);
  EXPECT_EQ(Rig.Unit.TimbreBuffer(), expected.Bytes);
  const TTimbreData back = GetDataAs<TTimbreData>(*Dialog);
  EXPECT_EQ(back.Values, data.Values);
  EXPECT_EQ(back.Name.Str(), "Organ");
  std::string name;
  TTimbre result;
  Dialog->GetResult(name, result);
  EXPECT_EQ(result, expected);
  EXPECT_EQ(name, "Organ");
}

// A name of all eight characters shows whole in the name line, focused or not, with the
// cursor after it and the history icon beside it.
TEST_F(TimbreDialogTest, AnEightCharacterNameShowsWholeInTheNameLine) {
  Open(DefaultTimbre, "Acoustic");
  std::string unfocused, focused, typed;
  TCursorState cursor;
  const auto line = [&] { return Cells(Term.Screen(), At(21, 13), 13); };
  Term.Then([&] { unfocused = line(); });
  for (int i = 0; i < 10; ++i) Term.Key(kbTab);   // from the carrier's Attack to the name
  Term.Then([&] {
    focused = Dialog->Current == Dialog->ViewAt(NameLine) ? line() : "not focused";
    cursor = Term.Cursor();
  });
  Term.Key(kbBack);   // the whole name was selected: gone, and typed again
  Term.Text("Acoustic");
  Term.Then([&] { typed = line(); });
  Term.Key(kbEsc);
  Run();
  EXPECT_EQ(unfocused, " Acoustic ▐↓▌");
  EXPECT_EQ(focused, " Acoustic ▐↓▌");
  EXPECT_EQ(typed, " Acoustic ▐↓▌");
  EXPECT_TRUE(cursor.Visible);
  EXPECT_EQ(TPoint(cursor.X, cursor.Y), At(30, 13));   // after the name, inside the line
}

TEST_F(TimbreDialogTest, TheMouseChangesValuesAtOnceAndLabelsFocusTheirControls) {
  Open(DefaultTimbre);
  std::array<std::uint8_t, 16> afterArrow{}, afterBox{}, afterRadio{};
  TView* byName = nullptr;
  TView* byFeedback = nullptr;
  const TPoint up = At(8, 4);            // the focused carrier Attack's up arrow
  const TPoint tremolo = At(6, 13);      // the carrier's "Tremolo"
  const TPoint fm = At(60, 12);          // "FM"
  const TPoint nameLabel = At(22, 12);   // "Timbre Name"
  const TPoint fbLabel = At(57, 9);      // "FB"
  Term.Click(up.X, up.Y);
  Term.Then([&] { afterArrow = Rig.Unit.TimbreBuffer(); });
  Term.Click(tremolo.X, tremolo.Y);
  Term.Then([&] { afterBox = Rig.Unit.TimbreBuffer(); });
  Term.Click(fm.X, fm.Y);
  Term.Then([&] { afterRadio = Rig.Unit.TimbreBuffer(); });
  Term.Click(nameLabel.X, nameLabel.Y);
  Term.Then([&] { byName = Dialog->Current; });
  Term.Click(fbLabel.X, fbLabel.Y);
  Term.Then([&] { byFeedback = Dialog->Current; });
  Term.Key(kbEsc);
  Run();
  EXPECT_EQ(afterArrow[5], 0xD4);   // Attack 13
  EXPECT_EQ(afterBox[1], 0x91);     // tremolo, bit 7
  EXPECT_EQ(afterRadio[10], 0x0C);  // FM
  EXPECT_EQ(byName, Dialog->ViewAt(NameLine));
  EXPECT_EQ(byFeedback, Dialog->ViewAt(39));
}

// Alt+letter reaches the field of the operator being edited, the same key again the other
// operator's; the plain letter does it from a number field or a button, never from the
// name line. A check box is reached without being changed, a radio button turned on.
TEST_F(TimbreDialogTest, TheLettersReachEachOperatorsFieldsInTwoKeysAtMost) {
  enum : int { CarDecayF = 4, CarWave = 17, CarVibrato = 19, ModDecay = 26, ModRelease = 30,
               ModFreqMult = 33, FB = 39, ModWave = 41 };
  struct Case {
    const char* name;
    int from;                          // the focused view's order
    std::vector<std::uint16_t> keys;
    int to;                            // the focused view's order afterwards
    int item = -1;                     // the cluster's cursor afterwards
  } cases[] = {
      {"Alt-D: the carrier's Decay", CarAttack, {kbAltD}, CarDecayF},
      {"Alt-D twice: the modulator's", CarAttack, {kbAltD, kbAltD}, ModDecay},
      {"Alt-A on the carrier's Attack: the modulator's", CarAttack, {kbAltA}, ModAttack},
      {"three times: back to the carrier's", CarAttack, {kbAltW, kbAltW, kbAltW}, CarWave},
      {"the operator being edited: the modulator's", ModRelease, {GetAltCode('Q')}, ModFreqMult},
      {"from the name line, the operator edited last", ModRelease, {GetAltCode('I'), kbAltS}, 28},
      {"the plain letter from a number field", CarAttack, {CharKeyCode('w'), CharKeyCode('W')}, ModWave},
      {"the plain letter from a button", NoteButton, {CharKeyCode('d')}, CarDecayF},
      {"a box: the cluster's cursor on it", CarAttack, {GetAltCode('U')}, CarEnvelope, 1},
      {"a box of the other operator", CarAttack, {kbAltV, kbAltV}, 43, 0},
      {"a box's letter on its own cluster presses it instead", CarVibrato, {CharKeyCode('m')}, CarVibrato, 1},
      {"the voice's feedback, once", ModAttack, {kbAltF, kbAltF}, FB},
      {"the name", CarAttack, {GetAltCode('I')}, NameLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Open(Stored);
    TView* focused = nullptr;
    int item = -1;
    Term.Then([&] { Dialog->ViewAt(c.from)->Focus(); });
    for (std::uint16_t k : c.keys) Term.Key(k);
    Term.Then([&] {
      focused = Dialog->Current;
      if (auto* cluster = dynamic_cast<TCluster*>(focused)) item = cluster->Sel;
    });
    Term.Key(kbEnter);
    Run();
    EXPECT_EQ(focused, Dialog->ViewAt(c.to));
    if (c.item >= 0) {
      EXPECT_EQ(item, c.item);
    }
    std::string name;
    TTimbre result;
    Dialog->GetResult(name, result);
    TTimbre expected = Stored;
    if (c.item == 1 && c.to == CarVibrato) expected.SetTremolo(TOperator::Carrier, 1);
    EXPECT_EQ(result, expected);   // reaching a field changes nothing
  }
  // The connection's AddSyn is turned on where it is reached, and heard.
  TearDown();
  SetUp();
  Open(Stored);
  std::uint8_t heard = 0;
  Term.Key(GetAltCode('Y'));
  Term.Then([&] { heard = Rig.Unit.TimbreBuffer()[10]; });
  Term.Key(kbEsc);
  Run();
  EXPECT_EQ(heard, 0xFB);
  // In the name line the letters are typed.
  TearDown();
  SetUp();
  Open(DefaultTimbre, "");
  Term.Then([&] { Dialog->ViewAt(NameLine)->Focus(); });
  Term.Text("Saw");
  Term.Key(kbEnter);
  Run();
  std::string name;
  TTimbre t;
  Dialog->GetResult(name, t);
  EXPECT_EQ(name, "Saw");
}

// The Tools menu (Alt-T, then the item's letter): each tool changes the fields alone,
// heard at once; the reserved bytes and the unused bits of bytes 8-10 stay as they were.
TEST_F(TimbreDialogTest, TheOperatorToolsChangeTheFieldsAndKeepTheHiddenBits) {
  struct Case {
    const char* name;
    char letter;
    TTimbre expected;
  } cases[] = {
      {"swap", 's', {{0x10, 0x10, 0x80, 0x1C, 0xA1, 0x90, 0xF5, 0xF6, 0xFC, 0xFE, 0xFA, 1, 2, 3, 4, 5}}},
      {"the carrier onto the modulator", 'c',
       {{0x10, 0x10, 0x80, 0x80, 0xA1, 0xA1, 0xF5, 0xF5, 0xFC, 0xFC, 0xFA, 1, 2, 3, 4, 5}}},
      {"the modulator onto the carrier", 'm',
       {{0x10, 0x10, 0x1C, 0x1C, 0x90, 0x90, 0xF6, 0xF6, 0xFE, 0xFE, 0xFA, 1, 2, 3, 4, 5}}},
      {"the default timbre", 'd', {{0x21, 0x11, 0x11, 0x00, 0xA3, 0xC4, 0x43, 0x22, 0xFE, 0xFC, 0xFD, 1, 2, 3, 4, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Open(Stored, "Acoustic");
    std::array<std::uint8_t, 16> heard{};
    std::string shown;
    Term.Key(kbAltT);
    Term.Text(std::string(1, c.letter));
    Term.Then([&] {
      heard = Rig.Unit.TimbreBuffer();
      shown = Cells(Term.Screen(), At(0, 4), 74);
    });
    Term.Key(kbEnter);
    EXPECT_EQ(Run(), cmOK);
    std::string name;
    TTimbre result;
    Dialog->GetResult(name, result);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(heard, c.expected.Bytes);
    EXPECT_EQ(name, "Acoustic");
    // The controls show the new values: the carrier's Attack first on the row.
    EXPECT_NE(shown.find(" " + std::to_string(c.expected.AttackRate(TOperator::Carrier)) + " "), std::string::npos)
        << shown;
  }
  // Without a way to export, the menu has no Export.
  TearDown();
  SetUp();
  Open(Stored);
  std::string menu;
  Term.Key(kbAltT);
  Term.Then([&] { menu = Term.Screen().Text(); });
  Term.Key(kbEsc);
  Term.Key(kbEsc);
  EXPECT_EQ(Run(), cmCancel);
  EXPECT_NE(menu.find("Swap carrier and modulator"), std::string::npos) << menu;
  EXPECT_EQ(menu.find("Export"), std::string::npos);
}

// Up, Down and the wheel on every number field of the timbre: one step within the row's
// range, heard at once, and nothing past its ends; from a typed number OK would refuse,
// Up changes nothing and the chip keeps the last good value.
TEST_F(TimbreDialogTest, UpDownAndTheWheelStepEveryNumberFieldWithinItsRange) {
  for (std::size_t row = 0; row < std::size(TTimbre::Fields); ++row) {
    const TField& f = TTimbre::Fields[row];
    if (f.Show != TFieldShow::Number) continue;
    SCOPED_TRACE(std::string(f.Name) + (!f.Operator ? "" : *f.Operator == TOperator::Carrier ? " carrier" : " modulator"));
    TearDown();
    SetUp();
    Open(Stored);
    auto* field = static_cast<TNumInputLine*>(Dialog->FieldControl(row));
    std::vector<int> heard;
    const auto hear = [&] { Term.Then([&] { heard.push_back(f.Value(Rig.Unit.TimbreBuffer())); }); };
    const auto wheel = [&](int turn) {
      Term.Then([&, turn] {
        TEvent e;
        e.What = evMouseWheel;
        e.Where = field->MakeGlobal(TPoint(1, 0));
        e.Wheel = turn;
        Dialog->HandleEvent(e);
      });
    };
    Term.Then([&] {
      field->Focus();
      field->SetValue(std::uint16_t(f.Max));
    });
    Term.Key(kbUp);     // at the top: stays
    hear();
    Term.Key(kbDown);
    hear();
    wheel(-1);          // up again
    hear();
    Term.Then([&] { field->SetValue(std::uint16_t(f.Min)); });
    Term.Key(kbDown);   // at the bottom: stays
    hear();
    wheel(1);
    hear();
    wheel(-1);
    hear();
    // "99" is beyond every range but OutLevel's (0-63), "$FF" beyond that one too.
    Term.Text(f.Max < 63 ? "99" : "$FF");
    Term.Key(kbUp);
    hear();
    Term.Key(kbEsc);
    Run();
    const std::vector<int> expected = {f.Max, f.Max - 1, f.Max, f.Min, f.Min, f.Min + 1, f.Min + 1};
    EXPECT_EQ(heard, expected);
  }
}

// The waveform's picture and the routing, for every value, follow the fields at once.
TEST_F(TimbreDialogTest, ThePicturesShowEachWaveformAndTheRoutingAndFollowTheFields) {
  // Sine, half sine, absolute sine, quarter sine: one cycle in four cells of braille.
  const char* waves[] = {"⠚⠓⢤⡤", "⠚⠓  ", "⠚⠓⠚⠓", "⠚ ⠚ "};
  for (int wave = 0; wave < 4; ++wave) {
    std::string cells;
    for (std::uint8_t dots : WaveDots(wave)) cells += CellToUtf8(BrailleCell(dots, 0x07));
    EXPECT_EQ(cells, waves[wave]) << wave;
  }
  EXPECT_EQ(RoutingText(0), "Mod\x1A" "Car\x1A" "Out");
  EXPECT_EQ(RoutingText(1), "Mod+Car\x1A" "Out");
  Open(DefaultTimbre);   // carrier wave 0, modulator wave 2, AddSyn
  std::vector<std::string> carrier, modulator, routing;
  const auto look = [&] {
    Term.Then([&] {
      carrier.push_back(Cells(Term.Screen(), At(29, 11), 4));
      modulator.push_back(Cells(Term.Screen(), At(65, 11), 4));
      routing.push_back(Cells(Term.Screen(), At(59, 14), 11));
    });
  };
  look();
  Term.Key(kbAltW);   // the carrier's WaveForm: 1, 2, 3
  for (int i = 0; i < 3; ++i) {
    Term.Key(kbUp);
    look();
  }
  Term.Key(kbAltW);
  Term.Key(kbDown);   // the modulator's: 1
  Term.Then([&] { Dialog->FieldControl(TTimbre::Field("connection"))->Focus(); });
  Term.Key(kbUp);     // FM
  look();
  Term.Key(kbEsc);
  Run();
  EXPECT_EQ(carrier, (std::vector<std::string>{waves[0], waves[1], waves[2], waves[3], waves[3]}));
  EXPECT_EQ(modulator, (std::vector<std::string>{waves[2], waves[2], waves[2], waves[2], waves[1]}));
  EXPECT_EQ(routing, (std::vector<std::string>{"Mod+Car→Out", "Mod+Car→Out", "Mod+Car→Out", "Mod+Car→Out",
                                               "Mod→Car→Out"}));
}

// A newcomer's eight changes to the default timbre (carrier Attack 15, Decay 6, WaveForm 1,
// Vibrato on; modulator Attack 8, OutLevel 40, WaveForm 1; FB 4), typed as fast as the
// Parts' keys allow (Tab from field to field, digits, Space) and with the fields' letters:
// the same timbre in 30 keys and in 18.
TEST_F(TimbreDialogTest, TheNewcomersEightChangesTakeEighteenKeysWithTheLetters) {
  const auto tabs = [](int n) { return std::vector<std::uint16_t>(std::size_t(n), kbTab); };
  const auto text = [](const char* digits) {
    std::vector<std::uint16_t> keys;
    for (const char* c = digits; *c; ++c) keys.push_back(CharKeyCode(*c));
    return keys;
  };
  const auto join = [](std::initializer_list<std::vector<std::uint16_t>> parts) {
    std::vector<std::uint16_t> keys;
    for (const auto& p : parts) keys.insert(keys.end(), p.begin(), p.end());
    return keys;
  };
  const std::vector<std::uint16_t> byTab = join({text("15"), tabs(1), text("6"), tabs(7), text("1"), tabs(1),
                                                 {kbSpace}, tabs(2), text("8"), tabs(6), text("40"), tabs(2),
                                                 text("4"), tabs(1), text("1")});
  const std::vector<std::uint16_t> byLetter = join({text("15"), {kbAltD}, text("6"), {kbAltW}, text("1"), {kbAltV, kbSpace},
                                                    {kbAltA, kbAltA}, text("8"), {GetAltCode('L')}, text("40"),
                                                    {kbAltF}, text("4"), {kbAltW}, text("1")});
  EXPECT_EQ(byTab.size(), 30u);
  EXPECT_EQ(byLetter.size(), 18u);
  TTimbre expected = DefaultTimbre;
  expected.SetAttackRate(TOperator::Carrier, 15);
  expected.SetDecayRate(TOperator::Carrier, 6);
  expected.SetWaveSelect(TOperator::Carrier, 1);
  expected.SetVibrato(TOperator::Carrier, 1);
  expected.SetAttackRate(TOperator::Modulator, 8);
  expected.SetTotalLevel(TOperator::Modulator, 63 - 40);
  expected.SetWaveSelect(TOperator::Modulator, 1);
  expected.SetFeedback(4);
  for (const auto* keys : {&byTab, &byLetter}) {
    SCOPED_TRACE(keys == &byTab ? "by Tab" : "by letter");
    TearDown();
    SetUp();
    Open(DefaultTimbre);
    for (std::uint16_t k : *keys) Term.Key(k);
    Term.Key(kbEnter);
    EXPECT_EQ(Run(), cmOK);
    std::string name;
    TTimbre result;
    Dialog->GetResult(name, result);
    EXPECT_EQ(result, expected);
  }
}

TEST_F(TimbreDialogTest, TypedDigitsAreHeardWhenTheFieldIsLeftAndByNoteStraightAway) {
  Open(DefaultTimbre);
  std::uint8_t afterTyping = 0, afterTab = 0, atNote = 0;
  Term.Text("5");   // Attack 5, not reported
  Term.Then([&] { afterTyping = Rig.Unit.TimbreBuffer()[5]; });
  Term.Key(kbTab);
  Term.Then([&] { afterTab = Rig.Unit.TimbreBuffer()[5]; });
  Term.Text("9");   // Decay 9, then Note at once
  Term.Key(kbAltN);
  Term.Then([&] { atNote = Rig.Card.Register(0x63); });
  Term.Key(kbEsc);
  EXPECT_EQ(Run(), cmCancel);
  EXPECT_EQ(afterTyping, 0xC4);
  EXPECT_EQ(afterTab, 0x54);
  EXPECT_EQ(atNote, 0x59);   // voice 0's carrier, loaded with the note
}

TEST_F(TimbreDialogTest, AKeyTriggerSoundsForThreeHundredMillisecondsWhileTheDialogAnswers) {
  Open(DefaultTimbre);
  std::int64_t pressed = 0;
  bool onAt299 = false, onAfterEdit = false;
  std::uint8_t attackDuringNote = 0;
  int loadsDuringNote = -1;
  Term.Then([&] { pressed = Now(); });
  Term.Key(kbAltN);
  Term.Wait(100);
  Term.Text("+");   // answered at once, and heard in the note that sounds
  Term.Then([&] {
    onAfterEdit = KeyOn(0);
    attackDuringNote = Rig.Card.Register(0x63);
    loadsDuringNote = Loads(pressed);
  });
  Term.Wait(190);
  Term.Then([&] { onAt299 = KeyOn(0); });
  Term.Wait(100);
  Term.Key(kbEsc);
  Run();
  ASSERT_EQ(KeyWrites(true, pressed).size(), 1u);
  ASSERT_EQ(KeyWrites(false, pressed).size(), 1u);
  const std::int64_t held = KeyWrites(false, pressed)[0] - KeyWrites(true, pressed)[0];
  EXPECT_GE(held, 300'000);
  EXPECT_LT(held, 305'000);
  EXPECT_TRUE(onAfterEdit);
  EXPECT_TRUE(onAt299);
  EXPECT_EQ(attackDuringNote, 0xD4);   // written into the sounding voice
  EXPECT_EQ(loadsDuringNote, 0);       // no load cut the note
}

TEST_F(TimbreDialogTest, AHeldKeyRetriggersAndEndsShortlyAfterItsLastRepeat) {
  Open(DefaultTimbre);
  int mostAtOnce = 0;
  std::int64_t lastRepeat = 0;
  for (int i = 0; i < 60; ++i) {   // about 2 s of autorepeat
    Term.Key(kbAltN);
    Term.Then([&] {
      mostAtOnce = std::max(mostAtOnce, VoicesOn());
      lastRepeat = Now();
    });
    Term.Wait(33);
  }
  Term.Wait(400);
  Term.Key(kbEsc);
  Run();
  EXPECT_EQ(mostAtOnce, 1);
  EXPECT_EQ(KeyWrites(true).size(), 60u);
  const std::int64_t end = KeyWrites(false).back();
  EXPECT_GE(end - lastRepeat, 290'000);
  EXPECT_LT(end - lastRepeat, 310'000);
}

TEST_F(TimbreDialogTest, ClosingStopsTheRunningSoundAndItsTimer) {
  struct Case {
    const char* name;
    std::function<void(THeadlessTerminal&)> close;
    std::uint16_t result;
  } cases[] = {
      {"Esc", [](THeadlessTerminal& t) { t.Key(kbEsc); }, cmCancel},
      {"Enter (OK)", [](THeadlessTerminal& t) { t.Key(kbEnter); }, cmOK},
      {"the close box", [](THeadlessTerminal& t) { t.Click(At(3, 0).X, At(3, 0).Y); }, cmCancel},
      {"plain c from a number field", [](THeadlessTerminal& t) { t.Text("c"); }, cmCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Open(DefaultTimbre);
    Term.Key(kbAltH);   // the chord: six voices
    Term.Wait(50);
    c.close(Term);
    EXPECT_EQ(Run(), c.result);
    EXPECT_EQ(VoicesOn(), 0);
    EXPECT_FALSE(Dialog->ChordButton()->Sounding);
    // The timer is gone with the sound: nothing is keyed off later.
    const std::size_t offs = KeyWrites(false).size();
    Term.Wait(500);
    TEvent e;
    App->GetEvent(e);
    EXPECT_EQ(KeyWrites(false).size(), offs);
  }
}

TEST_F(TimbreDialogTest, NoteAndChordSoundFromEveryKeyThatTriggersThem) {
  struct Case {
    const char* name;
    std::function<void()> focus;
    std::uint16_t key;
    int voices;
    std::uint8_t carrierLevel;   // register 0x43: velocity 100 or 64 on level 63
  } cases[] = {
      {"Alt-N from a number field", [] {}, kbAltN, 1, 7},
      {"Alt-H from the name line", [this] { Dialog->ViewAt(NameLine)->Focus(); }, kbAltH, 6, 16},
      {"plain n left by a number field", [] {}, CharKeyCode('n'), 1, 7},
      {"plain h left by a number field", [] {}, CharKeyCode('H'), 6, 16},
      {"Enter on the focused Note", [this] { Dialog->ViewAt(NoteButton)->Focus(); }, kbEnter, 1, 7},
      {"Space on the focused Chord", [this] { Dialog->ViewAt(ChordButton)->Focus(); }, kbSpace, 6, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Open(DefaultTimbre);
    int voices = -1;
    std::uint8_t level = 0;
    bool open = false;
    Term.Then(c.focus);
    Term.Key(c.key);
    Term.Then([&] {
      voices = VoicesOn();
      level = Rig.Card.Register(0x43);
      open = App->DeskTop->Contains(Dialog.get());
    });
    Term.Wait(400);
    Term.Key(kbEsc);
    Run();
    EXPECT_EQ(voices, c.voices);
    EXPECT_EQ(level, c.carrierLevel);
    EXPECT_TRUE(open);   // Enter on a sound button does not accept
    EXPECT_EQ(VoicesOn(), 0);
  }
  // In the name line the plain letter is typed.
  TearDown();
  SetUp();
  Open(DefaultTimbre, "");
  Term.Then([&] { Dialog->ViewAt(NameLine)->Focus(); });
  Term.Text("nh");
  Term.Key(kbEnter);
  Run();
  EXPECT_TRUE(KeyWrites(true).empty());
  std::string name;
  TTimbre t;
  Dialog->GetResult(name, t);
  EXPECT_EQ(name, "nh");
}

TEST_F(TimbreDialogTest, TheMouseSoundsWhileHeldAndAnyMouseUpEndsIt) {
  const TPoint face = At(6, 15);   // on Note's face
  const TPoint away = At(40, 2);
  struct Case {
    const char* name;
    std::function<void(THeadlessTerminal&)> release;
  } cases[] = {
      {"released over the button", [face](THeadlessTerminal& t) { t.MouseUp(face.X, face.Y); }},
      {"dragged off and released away",
       [away](THeadlessTerminal& t) {
         t.MouseMove(away.X, away.Y);
         t.MouseUp(away.X, away.Y);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Open(DefaultTimbre);
    bool held = false;
    Term.MouseDown(face.X, face.Y);
    Term.Wait(600);   // longer than a key's sound
    Term.Then([&] { held = KeyOn(0); });
    c.release(Term);
    Term.Then([&] { EXPECT_EQ(VoicesOn(), 0) << "right after the mouse-up"; });
    Term.Key(kbEsc);
    Run();
    EXPECT_TRUE(held);
    EXPECT_EQ(KeyWrites(true).size(), 1u);
    EXPECT_FALSE(Dialog->NoteButton()->Sounding);
  }
  // A press on the shadow, which the button does not track: the mouse-up the dialog gets
  // ends it.
  TearDown();
  SetUp();
  Open(DefaultTimbre);
  bool held = false;
  const TPoint shadow = At(12, 15);
  Term.MouseDown(shadow.X, shadow.Y);
  Term.Wait(50);
  Term.Then([&] { held = KeyOn(0); });
  Term.MouseUp(away.X, away.Y);
  Term.Then([&] { EXPECT_EQ(VoicesOn(), 0); });
  Term.Key(kbEsc);
  Run();
  EXPECT_TRUE(held);
}

TEST_F(TimbreDialogTest, ANewTriggerStopsTheRunningSoundAndALostReleaseEndsAtTheNextMouseUp) {
  Open(DefaultTimbre);
  int chordVoices = 0, heldVoices = 0;
  Term.Key(kbAltH);
  Term.Key(kbAltH);
  Term.Then([&] { chordVoices = VoicesOn(); });
  Term.Wait(400);
  // The terminal lost the first press's release: the second press is part of the same
  // gesture, and its release ends the sound.
  const TPoint face = At(6, 15);
  Term.MouseDown(face.X, face.Y);
  Term.Wait(50);
  Term.MouseDown(face.X, face.Y);
  Term.Wait(50);
  Term.Then([&] { heldVoices = VoicesOn(); });
  Term.MouseUp(face.X, face.Y);
  Term.Then([&] { EXPECT_EQ(VoicesOn(), 0); });
  Term.Key(kbEsc);
  Run();
  EXPECT_EQ(chordVoices, 6);
  EXPECT_EQ(heldVoices, 1);
  EXPECT_EQ(KeyWrites(true).size(), 3u);   // voice 0: two chords, one note
}

TEST_F(TimbreDialogTest, ValuesOkWouldRefuseAreRefusedThereAndNeverPacked) {
  struct Case {
    const char* name;
    int order;
    const char* typed;
    const char* message;
    const char* after;
  } cases[] = {
      {"Attack 20", CarAttack, "20", "Number must be from 0 to 15.", "12"},
      {"OutLevel 99", CarOutLevel, "99", "Number must be from 0 to 63.", "63"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Open(DefaultTimbre);
    std::array<std::uint8_t, 16> heard{};
    std::uint8_t carrierLevel = 0;
    std::string box;
    bool stillOpen = false;
    TView* focusedAfter = nullptr;
    Term.Then([&] { Dialog->ViewAt(c.order)->Focus(); });
    Term.Text(c.typed);
    Term.Key(kbAltN);   // sounded before OK: the last good value is packed
    Term.Then([&] {
      heard = Rig.Unit.TimbreBuffer();
      carrierLevel = Rig.Card.Register(0x43);
    });
    Term.Key(kbEnter);
    Term.Then([&] { box = Term.Screen().Text(); });
    Term.Key(kbEnter);   // closes the message box
    Term.Then([&] {
      stillOpen = App->DeskTop->Contains(Dialog.get());
      focusedAfter = Dialog->Current;
    });
    Term.Key(kbEsc);
    EXPECT_EQ(Run(), cmCancel);
    EXPECT_EQ(heard, DefaultTimbre.Bytes);
    EXPECT_EQ(carrierLevel, 0x07);   // key scale level 0, total level 0 at velocity 100
    EXPECT_NE(box.find(c.message), std::string::npos) << box;
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(focusedAfter, Dialog->ViewAt(c.order));
    EXPECT_EQ(Field(c.order)->Data, c.after);
  }
}

TEST_F(TimbreDialogTest, TheNameIsCutToEightAndRecordedInItsHistory) {
  Open(DefaultTimbre, "ABCDEFGHIJ");
  EXPECT_EQ(Dialog->FieldData.Name.Str(), "ABCDEFGH");
  Term.Then([&] { Dialog->ViewAt(NameLine)->Focus(); });
  Term.Text("Organ");
  Term.Key(kbTab);   // leaving the line records it
  Term.Then([&] { Dialog->ViewAt(NameLine)->Focus(); });
  Term.Text("Flute 123");   // the ninth character is not taken
  Term.Key(kbEnter);       // OK records it too
  EXPECT_EQ(Run(), cmOK);
  std::string name;
  TTimbre t;
  Dialog->GetResult(name, t);
  EXPECT_EQ(name, "Flute 12");
  EXPECT_EQ(HistoryStore().Entries(TimbreNameHistory), (std::vector<std::string>{"Flute 12", "Organ"}));
}

TEST_F(TimbreDialogTest, ADialogWithoutACardEditsAllTheSame) {
  TEmptyBus empty;
  TFmUnit absent(empty, Term.Clock(), DefaultTimbre.Bytes);
  absent.InitFmCard(0x220);
  Dialog = std::make_unique<TTimbreDialog>(absent, "x", Stored);
  Term.Text("+");
  Term.Key(kbAltN);
  Term.Key(kbEnter);
  EXPECT_EQ(Run(), cmOK);
  std::string name;
  TTimbre t;
  Dialog->GetResult(name, t);
  EXPECT_EQ(t.Bytes[5], 0xB1);
}

}  // namespace

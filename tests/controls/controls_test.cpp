// The program's validated and notifying controls inside a dialog.
#include <vector>

#include "controls/name_input_line.h"
#include "controls/notify_clusters.h"
#include "controls/num_input_line.h"
#include "tv/button.h"
#include "tv/control_fixture.h"

namespace {

// Counts the cmValueChanged reports that reach the dialog.
struct TListener : TView {
  TListener() : TView(TRect(0, 0, 1, 1)) { EventMask |= evBroadcast; }
  void HandleEvent(TEvent& e) override {
    if (e.What == evBroadcast && e.Command == cmValueChanged) Reports.push_back(e.InfoPtr);
  }
  std::vector<void*> Reports;
};

class ControlsTest : public TControlTest {
 protected:
  void SetUp() override {
    TControlTest::SetUp();
    Listener = Add(std::make_unique<TListener>());
    Boxes = 0;
  }
  // A 0..15 field of width 6 holding 5, as the timbre editor makes them.
  TNumInputLine* Num(std::uint16_t value = 5, std::uint8_t flags = nfNotify, TRect r = TRect(4, 4, 10, 5),
                     std::uint16_t maxValue = 15, int maxLen = 2) {
    return Add(std::make_unique<TNumInputLine>(r, maxLen, 0, maxValue, value, flags));
  }
  // Expects the next message box to be an error box with `text`, and closes it with Enter.
  void ExpectBox(const std::string& text) {
    Term.Then([this, text] {
      App->Repaint();
      const std::string screen = Term.Screen().Text();
      EXPECT_NE(screen.find(text), std::string::npos) << "no box with " << text << "\n" << screen;
      EXPECT_NE(screen.find("Error"), std::string::npos);
      ++Boxes;
    });
    Term.Key(kbEnter);
  }
  std::uint16_t Value(TNumInputLine* n) {
    std::uint16_t v = 0;
    n->GetData(&v);
    return v;
  }
  TListener* Listener = nullptr;
  int Boxes = 0;
};

TEST_F(ControlsTest, NumberFieldKeys) {
  struct Case {
    const char* name;
    std::uint16_t start;
    const char* keys;   // typed characters
    const char* text;
    std::uint16_t value;
    std::size_t reports;
  } cases[] = {
      {"+ steps up and reports", 5, "+", "6", 6, 1},
      {"- steps down and reports", 5, "-", "4", 4, 1},
      {"+ twice", 5, "++", "7", 7, 2},
      {"+ at MaxValue does nothing", 15, "+", "15", 15, 0},
      {"- at MinValue does nothing", 0, "-", "0", 0, 0},
      {"letters are kept out", 5, "aZq", "5", 5, 0},
      {"digits replace the selected text, unreported", 5, "12", "12", 12, 0},
      {"MaxLen 2 stops a third digit", 5, "123", "12", 12, 0},
      {"$ and hex digits", 5, "$9", "$9", 9, 0},
      {"a dollar alone is no number", 5, "$", "$", 0, 0},
      {"a leading blank is skipped", 5, " 7", " 7", 7, 0},
      {"a trailing blank fails GetData", 5, "7 ", "7 ", 0, 0},
      {"+ after typing steps from the typed value", 5, "9+", "10", 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    TNumInputLine* n = Num(c.start);
    n->Focus();
    for (const char* k = c.keys; *k; ++k) {
      TEvent e = MakeKeyEvent(CharKeyCode(*k));
      const bool handled = Send(e);
      if ((*k >= 'a' && *k <= 'z') || (*k >= 'A' && *k <= 'Z')) {
        EXPECT_FALSE(handled) << *k;
      }
    }
    EXPECT_EQ(n->Data, c.text);
    EXPECT_EQ(Value(n), c.value);
    EXPECT_EQ(Listener->Reports.size(), c.reports);
    for (void* who : Listener->Reports) EXPECT_EQ(who, n);
    TearDown();
  }
}

TEST_F(ControlsTest, NumberFieldValidAtOk) {
  struct Case {
    const char* name;
    const char* text;
    bool accepted;
    const char* message;
    const char* after;
  } cases[] = {
      {"16 is out of range", "16", false, "Number must be from 0 to 15.", "5"},
      {"99 is out of range", "99", false, "Number must be from 0 to 15.", "5"},
      {"empty", "", false, "This field cannot be empty.", "5"},
      {"blanks only", "  ", false, "This field cannot be empty.", "5"},
      {"7 and a blank: accepted, the blank removed", "7 ", true, nullptr, "7"},
      {"a blank and 7", " 7", true, nullptr, " 7"},
      {"$9", "$9", true, nullptr, "$9"},
      {"$ alone", "$", false, "Number must be from 0 to 15.", "5"},
      {"a negative number", "-1", false, "Number must be from 0 to 15.", "5"},
      {"beyond 16 bits", "70000", false, "Number must be from 0 to 15.", "5"},
      {"letters", "1x", false, "Number must be from 0 to 15.", "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    TNumInputLine* n = Num(5, nfNotify, TRect(4, 4, 12, 5), 15, 5);
    auto* other = Add(std::make_unique<TInputLine>(TRect(4, 6, 12, 7), 5));
    other->Focus();
    n->Data = c.text;
    if (c.message) ExpectBox(c.message);
    EXPECT_EQ(n->Valid(cmOK), c.accepted);
    EXPECT_EQ(Boxes, c.message ? 1 : 0);
    EXPECT_EQ(n->Data, c.after);
    // A refused field takes the focus; nothing is reported at OK.
    EXPECT_EQ(n->GetState(sfFocused), !c.accepted);
    EXPECT_TRUE(Listener->Reports.empty());
    TearDown();
  }
}

TEST_F(ControlsTest, CancelAndValidCommandsValidateNothing) {
  TNumInputLine* n = Num();
  n->Data = "99";
  EXPECT_TRUE(n->Valid(cmCancel));
  EXPECT_TRUE(n->Valid(cmValid));
  EXPECT_EQ(n->Data, "99");
}

TEST_F(ControlsTest, SetDataReportsOnlyANewValueAndRefusesOneOutOfRange) {
  TNumInputLine* n = Num(5);
  n->SetValue(5);
  EXPECT_TRUE(Listener->Reports.empty());
  n->SetValue(9);
  EXPECT_EQ(Listener->Reports.size(), 1u);
  EXPECT_EQ(n->Data, "9");
  EXPECT_EQ(n->LastValue, 9);
  // Out of range: the message, the value stays, no report.
  ExpectBox("Number must be from 0 to 15.");
  n->SetValue(40);
  EXPECT_EQ(Boxes, 1);
  EXPECT_EQ(n->Data, "40");
  EXPECT_EQ(n->LastValue, 40);
  EXPECT_EQ(Listener->Reports.size(), 1u);
  // Without nfNotify nothing is reported.
  TNumInputLine* quiet = Num(0, nfNone, TRect(20, 4, 27, 5), 127, 3);
  quiet->SetValue(42);
  EXPECT_EQ(Listener->Reports.size(), 1u);
}

TEST_F(ControlsTest, TypedNumberOutOfRangeThenPlusOrMinus) {
  TNumInputLine* n = Num(5);
  n->Focus();
  Type("99");
  Type("+");   // 99 is not below 15: nothing
  EXPECT_EQ(n->Data, "99");
  EXPECT_TRUE(Listener->Reports.empty());
  ExpectBox("Number must be from 0 to 15.");
  Type("-");   // 98 is set, and refused at once
  EXPECT_EQ(Boxes, 1);
  EXPECT_EQ(n->Data, "98");
  EXPECT_TRUE(Listener->Reports.empty());
}

TEST_F(ControlsTest, PageUpAndPageDownStepByFourToTheRangesEnds) {
  struct Case {
    const char* name;
    std::uint16_t start, maxValue;
    std::vector<std::uint16_t> keys;
    const char* text;
    std::size_t reports;
  } cases[] = {
      {"Page Up steps 4", 5, 15, {kbPgUp}, "9", 1},
      {"Page Down steps 4", 5, 15, {kbPgDn}, "1", 1},
      {"Page Up stops at MaxValue", 13, 15, {kbPgUp, kbPgUp}, "15", 1},
      {"Page Down stops at MinValue", 2, 15, {kbPgDn, kbPgDn}, "0", 1},
      {"an OutLevel field", 60, 63, {kbPgDn, kbPgUp, kbPgUp}, "63", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    TNumInputLine* n = Num(c.start, nfNotify, TRect(4, 4, 10, 5), c.maxValue);
    n->Focus();
    for (std::uint16_t k : c.keys) Key(k);
    EXPECT_EQ(n->Data, c.text);
    EXPECT_EQ(Listener->Reports.size(), c.reports);
    TearDown();
  }
  // Beyond the range, as "-" does: the step is taken and refused at once.
  SetUp();
  TNumInputLine* n = Num(5);
  n->Focus();
  Type("99");
  ExpectBox("Number must be from 0 to 15.");
  Key(kbPgDn);
  EXPECT_EQ(Boxes, 1);
  EXPECT_EQ(n->Data, "95");
}

// Up and Down step as "+" and "-" do; the wheel over the field steps it whether it is
// selected or not (a turn up raises it), and neither moves the focus.
TEST_F(ControlsTest, UpDownAndTheWheelStepLikePlusAndMinus) {
  struct Case {
    const char* name;
    std::uint16_t start;
    bool focused;
    std::vector<int> steps;   // a key code, or a wheel turn (-1 up, +1 down)
    const char* text;
    std::size_t reports;
  } cases[] = {
      {"Up", 5, true, {kbUp}, "6", 1},
      {"Down twice", 5, true, {kbDown, kbDown}, "3", 2},
      {"Up at MaxValue", 15, true, {kbUp}, "15", 0},
      {"Down at MinValue", 0, true, {kbDown}, "0", 0},
      {"the wheel up over the selected field", 5, true, {-1, -1}, "7", 2},
      {"the wheel down while another field has the focus", 5, false, {1}, "4", 1},
      {"the wheel at the range's ends", 15, false, {-1, 1, 1}, "13", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    TNumInputLine* n = Num(c.start);
    auto* other = Num(3, nfNone, TRect(14, 4, 20, 5));
    (c.focused ? static_cast<TView*>(n) : other)->Focus();
    for (int step : c.steps) {
      TEvent e;
      if (step == kbUp || step == kbDown) {
        e = MakeKeyEvent(std::uint16_t(step));
      } else {
        e.What = evMouseWheel;
        e.Where = At(n, 1, 0);
        e.Wheel = step;
      }
      EXPECT_TRUE(Send(e));
    }
    EXPECT_EQ(n->Data, c.text);
    EXPECT_EQ(Listener->Reports.size(), c.reports);
    EXPECT_EQ(n->GetState(sfFocused), c.focused);
    EXPECT_EQ(other->Data, "3");
    TearDown();
  }
  // From a typed number beyond the range, as "-": the step is taken and refused at once.
  SetUp();
  TNumInputLine* n = Num(5);
  n->Focus();
  Type("99");
  Key(kbUp);
  EXPECT_EQ(n->Data, "99");
  ExpectBox("Number must be from 0 to 15.");
  Key(kbDown);
  EXPECT_EQ(Boxes, 1);
  EXPECT_EQ(n->Data, "98");
}

TEST_F(ControlsTest, NumbersBeyondSixteenBitsAreRefusedNotWrapped) {
  TNumInputLine* n = Num(5, nfNotify, TRect(4, 4, 12, 5), 15, 6);
  n->Focus();
  Type("70000");
  EXPECT_EQ(Value(n), 5);   // not 70000 & 0xFFFF
  ExpectBox("Number must be from 0 to 15.");
  Type("-");
  EXPECT_EQ(Boxes, 1);
  EXPECT_EQ(n->Data, "5");
}

TEST_F(ControlsTest, ArrowsShowOnlyWhileSelected) {
  TNumInputLine* n = Num(5);
  auto* other = Num(3, nfNotify, TRect(14, 4, 20, 5));
  other->Focus();
  const TPoint up = At(n, n->Size.X - 2, 0);
  EXPECT_EQ(Cells(Painted(), up, 2), "  ");
  n->Focus();
  EXPECT_EQ(Cells(Painted(), up, 2), Glyph(0x1E) + Glyph(0x1F));
}

TEST_F(ControlsTest, ArrowClicksStepAndAClickOnAnUnselectedFieldOnlySelects) {
  TNumInputLine* n = Num(5);
  auto* other = Num(3, nfNotify, TRect(14, 4, 20, 5));
  other->Focus();
  const TPoint up = At(n, n->Size.X - 2, 0);
  const TPoint down = At(n, n->Size.X - 1, 0);
  Term.MouseUp(up.X, up.Y);
  Press(up.X, up.Y);
  EXPECT_TRUE(n->GetState(sfFocused));
  EXPECT_EQ(n->Data, "5");
  EXPECT_TRUE(Listener->Reports.empty());
  Press(up.X, up.Y);
  EXPECT_EQ(n->Data, "6");
  Press(down.X, down.Y);
  Press(down.X, down.Y);
  EXPECT_EQ(n->Data, "4");
  EXPECT_EQ(Listener->Reports.size(), 3u);
}

TEST_F(ControlsTest, HoldingTheUpArrowRepeatsUntilMaxValue) {
  TNumInputLine* n = Num(5);
  n->Focus();
  const TPoint up = At(n, n->Size.X - 2, 0);
  Term.MouseDown(up.X, up.Y);
  Term.Wait(400 + 50 * 30);   // long enough for more than ten repeats
  Term.MouseUp(up.X, up.Y);
  Term.Key(kbEsc);
  EXPECT_EQ(App->DeskTop->ExecView(Dialog), cmCancel);
  EXPECT_EQ(n->Data, "15");
  EXPECT_EQ(Listener->Reports.size(), 10u);
}

TEST_F(ControlsTest, SetNumberBroadcastReachesAFieldWithoutTheFocus) {
  TNumInputLine* n = Num(0, nfNone, TRect(20, 4, 27, 5), 127, 3);
  auto* name = Add(std::make_unique<TNameInputLine>(TRect(9, 3, 27, 4), 16));
  name->Focus();
  Message(Dialog, evBroadcast, cmSetNumber, nullptr);   // InfoWord 0: nothing changes
  TEvent e = MakeMessageEvent(evBroadcast, cmSetNumber, nullptr, 42);
  Send(e);
  EXPECT_EQ(n->Data, "42");
  EXPECT_EQ(e.What, evNothing);
}

TEST_F(ControlsTest, LettersInANumberFieldAreTheButtonsHotKeys) {
  TNumInputLine* n = Num(5);
  Add(std::make_unique<TButton>(TRect(30, 10, 40, 12), "~O~k", cmOK, bfDefault));
  Add(std::make_unique<TButton>(TRect(42, 10, 52, 12), "~C~ancel", cmCancel, bfNormal));
  n->Focus();
  Term.Text("3c");
  EXPECT_EQ(App->DeskTop->ExecView(Dialog), cmCancel);
  EXPECT_EQ(n->Data, "3");

  n->Focus();
  Term.Text("7o");
  EXPECT_EQ(App->DeskTop->ExecView(Dialog), cmOK);
  EXPECT_EQ(n->Data, "7");
}

TEST_F(ControlsTest, TheValidChainStopsAtTheFirstRefusedField) {
  TNumInputLine* first = Num(5);
  TNumInputLine* second = Num(6, nfNotify, TRect(14, 4, 20, 5));
  Add(std::make_unique<TButton>(TRect(30, 10, 40, 12), "~O~k", cmOK, bfDefault));
  second->Focus();
  first->Data = "99";
  second->Data = "";
  Term.Key(kbEnter);                            // OK: the first field refuses
  ExpectBox("Number must be from 0 to 15.");
  Term.Then([&] {
    EXPECT_TRUE(first->GetState(sfFocused));
    EXPECT_EQ(first->Data, "5");
    EXPECT_EQ(second->Data, "");
  });
  Term.Key(kbEnter);                            // OK again: now the second
  ExpectBox("This field cannot be empty.");
  Term.Then([&] { EXPECT_TRUE(second->GetState(sfFocused)); });
  Term.Key(kbEnter);                            // all valid now
  EXPECT_EQ(App->DeskTop->ExecView(Dialog), cmOK);
  EXPECT_EQ(Boxes, 2);
}

TEST_F(ControlsTest, NameFieldMayNotBeEmptyButBlanksCount) {
  auto* name = Add(std::make_unique<TNameInputLine>(TRect(9, 3, 27, 4), 16));
  auto* other = Add(std::make_unique<TInputLine>(TRect(9, 6, 27, 7), 16));
  other->Focus();
  ExpectBox("This field cannot be empty.");
  EXPECT_FALSE(name->Valid(cmOK));
  EXPECT_TRUE(name->GetState(sfFocused));
  EXPECT_TRUE(name->Valid(cmCancel));
  name->Data = "   ";
  EXPECT_TRUE(name->Valid(cmOK));
  EXPECT_EQ(name->Data, "   ");
  EXPECT_EQ(Boxes, 1);
}

TEST_F(ControlsTest, CopyTargetPickedFillsTheNameAndThenTheNumber) {
  auto* name = Add(std::make_unique<TNameInputLine>(TRect(9, 3, 27, 4), 16));
  TNumInputLine* number = Num(0, nfNone, TRect(20, 4, 27, 5), 127, 3);
  auto* list = Add(std::make_unique<TInputLine>(TRect(3, 7, 21, 8), 10));   // stands for the bank list
  list->Focus();
  static TCopyTarget target{42, "A-VERY-LONG-TITLE-CUT.IBK"};
  // Queued, as the Copy Timbre dialog sends it; the name line then queues cmSetNumber.
  App->PutEvent(MakeMessageEvent(evBroadcast, cmCopyTargetPicked, &target));
  Term.Key(kbEsc);
  EXPECT_EQ(App->DeskTop->ExecView(Dialog), cmCancel);
  EXPECT_EQ(name->Data, "A-VERY-LONG-TITL");
  EXPECT_EQ(number->Data, "42");

  // While the name line is selected the broadcast is left alone.
  name->Focus();
  name->Data = "kept";
  static TCopyTarget other{7, "OTHER"};
  TEvent e = MakeMessageEvent(evBroadcast, cmCopyTargetPicked, &other);
  Send(e);
  EXPECT_EQ(e.What, evBroadcast);
  EXPECT_EQ(name->Data, "kept");
}

TEST_F(ControlsTest, NotifyingClustersReportChangesOnly) {
  auto* boxes = Add(std::make_unique<TNotifyCheckBoxes>(TRect(4, 6, 24, 8),
                                                        std::vector<TScreenText>{"Envelope Scale", "Sustain Sound"}));
  auto* radio = Add(std::make_unique<TNotifyRadioButtons>(TRect(30, 6, 42, 8), std::vector<TScreenText>{"FM", "AddSyn"}));
  boxes->Focus();
  Key(kbSpace);
  ASSERT_EQ(Listener->Reports.size(), 1u);
  EXPECT_EQ(Listener->Reports[0], boxes);
  Key(kbDown);   // moving in check boxes changes nothing
  EXPECT_EQ(Listener->Reports.size(), 1u);

  radio->Focus();
  Key(kbSpace);   // FM is already on
  EXPECT_EQ(Listener->Reports.size(), 1u);
  const TPoint add = At(radio, 3, 1);
  Term.MouseUp(add.X, add.Y);
  Press(add.X, add.Y);
  EXPECT_EQ(radio->Value, 1u);
  ASSERT_EQ(Listener->Reports.size(), 2u);
  EXPECT_EQ(Listener->Reports[1], radio);
  Term.MouseUp(add.X, add.Y);
  Press(add.X, add.Y);   // pressing the one that is on reports nothing
  EXPECT_EQ(Listener->Reports.size(), 2u);
}

}  // namespace

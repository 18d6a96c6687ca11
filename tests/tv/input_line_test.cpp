// The input line: editing keys, selection, MaxLen, scrolling, mouse, data transfer.
#include "tv/input_line.h"

#include <vector>

#include "tv/control_fixture.h"
#include "tv/message_box.h"

namespace {

constexpr std::uint16_t S = kbShift;

struct TStep {
  std::uint16_t Key = 0;
  std::uint16_t Shift = 0;
  const char* Text = nullptr;
};
TStep K(std::uint16_t key, std::uint16_t shift = 0) { return {key, shift, nullptr}; }
TStep T(const char* text) { return {0, 0, text}; }

class InputLineTest : public TControlTest {
 protected:
  TInputLine* Make(std::string text, int maxLen, int width = 22) {
    auto line = std::make_unique<TInputLine>(TRect(2, 2, 2 + width, 3), maxLen);
    line->Data = std::move(text);
    Line = Add(std::move(line));
    Line->Focus();   // the whole text selected, as on entry
    Line->SelectAll(true);
    return Line;
  }
  void Run(const std::vector<TStep>& steps) {
    for (const TStep& s : steps) {
      if (s.Text) Type(s.Text); else Key(s.Key, s.Shift);
    }
  }
  TInputLine* Line = nullptr;
};

TEST_F(InputLineTest, KeySequences) {
  struct Case {
    const char* name;
    const char* text;
    int maxLen;
    std::vector<TStep> steps;
    const char* data;
    int cursor;
    int selStart, selEnd;
  } cases[] = {
      {"typing replaces the text selected on entry", "hello", 20, {T("x")}, "x", 1, 0, 0},
      {"Left drops the selection, then inserts", "hello", 20, {K(kbLeft), T("X")}, "hellXo", 5, 0, 0},
      {"Home then insert", "hello", 20, {K(kbHome), T("A")}, "Ahello", 1, 0, 0},
      {"End, Backspace twice", "hello", 20, {K(kbEnd), K(kbBack), K(kbBack)}, "hel", 3, 0, 0},
      {"Home, Del", "hello", 20, {K(kbHome), K(kbDel)}, "ello", 0, 0, 0},
      {"Backspace at the start does nothing", "ab", 20, {K(kbHome), K(kbBack)}, "ab", 0, 0, 0},
      {"Del at the end does nothing", "ab", 20, {K(kbEnd), K(kbDel)}, "ab", 2, 0, 0},
      {"Backspace deletes the selection", "hello", 20, {K(kbBack)}, "", 0, 0, 0},
      {"Ins overwrites", "hello", 20, {K(kbHome), K(kbIns), T("XY")}, "XYllo", 2, 0, 0},
      {"overwrite past the end appends", "ab", 20, {K(kbEnd), K(kbIns), T("cd")}, "abcd", 4, 0, 0},
      {"MaxLen stops typing", "hello", 5, {K(kbEnd), T("!?")}, "hello", 5, 0, 0},
      {"overwrite works at MaxLen", "hello", 5, {K(kbHome), K(kbIns), T("J")}, "Jello", 1, 0, 0},
      {"a selection is replaced at MaxLen", "hello", 5, {T("z")}, "z", 1, 0, 0},
      {"Shift+Right selects", "hello", 20, {K(kbHome), K(kbRight, S), K(kbRight, S)}, "hello", 2, 0, 2},
      {"typing replaces a Shift selection", "hello", 20, {K(kbHome), K(kbRight, S), K(kbRight, S), T("Y")}, "Yllo", 1, 0, 0},
      {"Shift+Left shrinks it back", "hello", 20, {K(kbHome), K(kbRight, S), K(kbRight, S), K(kbLeft, S)}, "hello", 1, 0, 1},
      {"Shift+Home from the end", "hello", 20, {K(kbEnd), K(kbLeft), K(kbHome, S)}, "hello", 0, 0, 4},
      {"Ctrl+Right, Shift+End, Del", "hello world", 20, {K(kbHome), K(kbCtrlRight), K(kbEnd, S), K(kbDel)}, "hello ", 6, 0, 0},
      {"Ctrl+Left goes back a word", "one two", 20, {K(kbEnd), K(kbCtrlLeft), T("X")}, "one Xtwo", 5, 0, 0},
      {"Ctrl-Y clears", "hello", 20, {K(kbHome), K(0x1519)}, "", 0, 0, 0},
      {"control characters are not taken in", "ab", 20,
       {K(kbEnd), K(0x1E01), K(0x0E7F), K(0x0000 | 0x1B), K(kbCtrlEnter), K(0x2E03)}, "ab", 2, 0, 0},
      {"Alt letters are not text", "ab", 20, {K(kbEnd), K(kbAltX)}, "ab", 2, 0, 0},
      {"CP437 characters are text", "", 20, {K(0x0081), K(0x00E1)}, "\x81\xE1", 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Make(c.text, c.maxLen);
    Run(c.steps);
    EXPECT_EQ(Line->Data, c.data);
    EXPECT_EQ(Line->CurPos, c.cursor);
    EXPECT_EQ(Line->SelStart, c.selStart);
    EXPECT_EQ(Line->SelEnd, c.selEnd);
    TearDown();
  }
}

TEST_F(InputLineTest, InsertTogglesTheBlockCursor) {
  Make("abc", 10);
  EXPECT_FALSE(Line->GetState(sfCursorIns));
  Key(kbIns);
  EXPECT_TRUE(Line->GetState(sfCursorIns));
  Key(kbIns);
  EXPECT_FALSE(Line->GetState(sfCursorIns));
}

TEST_F(InputLineTest, KeysItDoesNotUseStayUnhandled) {
  Make("abc", 10);
  for (std::uint16_t key : {kbTab, kbEnter, kbEsc, kbUp, kbDown, kbF3, kbAltX, std::uint16_t(0x1E01)}) {
    TEvent e = MakeKeyEvent(key);
    Line->HandleEvent(e);
    EXPECT_EQ(e.What, evKeyDown) << std::hex << key;
  }
}

TEST_F(InputLineTest, LongTextScrollsWithArrowMarks) {
  // Width 10: 8 characters show between the mark columns.
  Make("abcdefghijklmnopqrst", 40, 10);
  Key(kbHome);
  EXPECT_EQ(Cells(Painted(), {2, 3}, 10), " abcdefgh" + Glyph(0x10));
  Key(kbEnd);
  EXPECT_EQ(Line->CurPos, 20);
  EXPECT_EQ(Cells(Painted(), {2, 3}, 10), Glyph(0x11) + "mnopqrst ");
  // The cursor sits after the text, in the last column: nothing lies to the right.
  EXPECT_EQ(Term.Cursor().X, 2 + 9);
  // Inside the text it keeps off the last column, where the mark of the text beyond is.
  Key(kbLeft);
  EXPECT_EQ(Cells(Painted(), {2, 3}, 10), Glyph(0x11) + "mnopqrst ");
  EXPECT_EQ(Term.Cursor().X, 2 + 8);
  Key(kbHome);
  for (int i = 0; i < 8; ++i) Key(kbRight);   // the cursor at the ninth character
  EXPECT_EQ(Cells(Painted(), {2, 3}, 10), Glyph(0x11) + "bcdefghi" + Glyph(0x10));
  EXPECT_EQ(Term.Cursor().X, 2 + 8);
}

TEST_F(InputLineTest, ATextAsWideAsTheFieldShowsWhole) {
  // The width of MaxLen and the two mark columns: the whole text, as entered, as typed and
  // after End, with the cursor after it.
  Make("Acoustic", 8, 10);
  EXPECT_EQ(Cells(Painted(), {2, 3}, 10), " Acoustic ");
  EXPECT_EQ(Term.Cursor().X, 2 + 9);
  Key(kbHome);
  Key(kbEnd);
  EXPECT_EQ(Cells(Painted(), {2, 3}, 10), " Acoustic ");
  Key(kbBack);
  Type("k");
  EXPECT_EQ(Line->Data, "Acoustik");
  EXPECT_EQ(Cells(Painted(), {2, 3}, 10), " Acoustik ");
  EXPECT_EQ(Line->FirstPos, 0);
}

TEST_F(InputLineTest, SelectionOnEntryAndLeave) {
  Make("hello", 10);
  EXPECT_EQ(Line->SelStart, 0);
  EXPECT_EQ(Line->SelEnd, 5);
  auto other = Add(std::make_unique<TInputLine>(TRect(2, 4, 12, 5), 10));
  other->Focus();
  EXPECT_EQ(Line->SelEnd, 0);
  EXPECT_EQ(Line->CurPos, 0);
}

TEST_F(InputLineTest, GettingTheFocusBackSelectsTheWholeText) {
  // A message box over the dialog takes the focus; when it closes, the line has it again
  // and its text is selected as on entry, so typing replaces it.
  Make("hello", 20);
  Key(kbEnd);
  Type("xy");
  EXPECT_EQ(Line->SelEnd, 0);
  Term.Key(kbEnter);
  MessageBox("Something went wrong.", mfError | mfOKButton);
  EXPECT_TRUE(Line->GetState(sfFocused));
  EXPECT_EQ(Line->SelStart, 0);
  EXPECT_EQ(Line->SelEnd, 7);
  Type("new");
  EXPECT_EQ(Line->Data, "new");
}

TEST_F(InputLineTest, MouseClickPlacesDragSelectsDoubleClickSelectsAll) {
  Make("hello world", 20);
  const TPoint o = At(Line, 0, 0);
  Term.MouseUp(o.X + 3, o.Y);
  Press(o.X + 3, o.Y);   // column 3 is text position 2
  EXPECT_EQ(Line->CurPos, 2);
  EXPECT_EQ(Line->SelStart, Line->SelEnd);

  Term.MouseMove(o.X + 7, o.Y);
  Term.MouseUp(o.X + 7, o.Y);
  Press(o.X + 2, o.Y);
  EXPECT_EQ(Line->SelStart, 1);
  EXPECT_EQ(Line->SelEnd, 6);
  Type("X");
  EXPECT_EQ(Line->Data, "hXworld");

  Press(o.X + 2, o.Y, true);
  EXPECT_EQ(Line->SelStart, 0);
  EXPECT_EQ(Line->SelEnd, 7);
}

TEST_F(InputLineTest, ShiftClickExtendsTheSelectionFromItsFarEnd) {
  Make("hello world", 20);
  const TPoint o = At(Line, 0, 0);   // column c is text position c - 1
  struct TCase {
    int Column;
    std::uint16_t Shift;
    int SelStart, SelEnd, CurPos;
  } cases[] = {
      {3, 0, 0, 0, 2},   // a plain click: the cursor, no selection
      {8, S, 2, 7, 7},   // from the cursor
      {5, S, 2, 4, 4},   // the far end stays put
      {1, S, 0, 2, 0},   // across it
      {6, 0, 0, 0, 5},   // a plain click drops it
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Column);
    Term.MouseUp(o.X + c.Column, o.Y);
    Press(o.X + c.Column, o.Y, false, c.Shift);
    EXPECT_EQ(Line->SelStart, c.SelStart);
    EXPECT_EQ(Line->SelEnd, c.SelEnd);
    EXPECT_EQ(Line->CurPos, c.CurPos);
  }
}

TEST_F(InputLineTest, ClickOnAnUnselectedLineFocusesAndPlacesTheCursor) {
  Make("abc", 10);
  auto other = Add(std::make_unique<TInputLine>(TRect(2, 4, 12, 5), 10));
  other->Data = "hello";
  const TPoint o = At(other, 0, 0);
  Term.MouseUp(o.X + 2, o.Y);
  Press(o.X + 2, o.Y);
  EXPECT_TRUE(other->GetState(sfFocused));
  EXPECT_EQ(other->CurPos, 1);
}

TEST_F(InputLineTest, DataIsALengthByteAndMaxLenCharacters) {
  Make("", 8);
  EXPECT_EQ(Line->DataSize(), 9u);
  TStringRec<8> rec;
  rec.Assign("BASS");
  Line->SetData(&rec);
  EXPECT_EQ(Line->Data, "BASS");
  EXPECT_EQ(Line->SelEnd, 4);
  Type("Piano");
  TStringRec<8> out;
  Line->GetData(&out);
  EXPECT_EQ(out.Length, 5);
  EXPECT_EQ(out.Str(), "Piano");
  // A record longer than MaxLen is cut.
  std::uint8_t raw[12] = {11, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k'};
  Line->SetData(raw);
  EXPECT_EQ(Line->Data, "abcdefgh");
}

}  // namespace

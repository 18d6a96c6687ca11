// tv/input_line.h: TInputLine, a one-line text field.
//
// Editing: Left/Right, Ctrl+Left/Right by word, Home/End, Backspace, Del, Ctrl-Y (clear),
// Ins toggles insert/overwrite (the cursor becomes a block while overwriting). Shift with
// the cursor keys, or a mouse drag, selects; typing replaces the selection. Whenever the
// line gets the focus (on entry, and back after a message box) its whole text is
// selected, so typing replaces it. Text longer than the
// field scrolls sideways, with arrow marks at the ends that are cut off (a click on a mark
// scrolls while the button is held); a text as wide as the field between its mark columns
// shows whole, the cursor after it in the last column. Characters below 0x20 and 0x7F are never taken in,
// so pasted control codes do not reach the text; typing stops at MaxLen characters.
//
// Data transfer: a length byte, then MaxLen characters (TStringRec<MaxLen>). MaxLen is at
// most 255 for lines that transfer data; a longer line must override the transfer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tv/view.h"

// The data record of a text field: a count byte and N characters.
template <std::size_t N>
struct TStringRec {
  std::uint8_t Length = 0;
  char Chars[N] = {};
  std::string Str() const { return std::string(Chars, Length <= N ? Length : N); }
  void Assign(std::string_view text) {
    Length = std::uint8_t(text.size() < N ? text.size() : N);
    for (std::size_t i = 0; i < N; ++i) Chars[i] = i < Length ? text[i] : '\0';
  }
};

class TInputLine : public TView {
 public:
  TInputLine(const TRect& bounds, int maxLen);

  // Selection: all of the text (enable) or none, the cursor at its end or its start.
  void SelectAll(bool enable);
  // Sets the text (cut to MaxLen) and selects all of it.
  void SetText(std::string_view text);

  void Draw() override;
  void HandleEvent(TEvent& event) override;
  void SetState(std::uint16_t state, bool enable) override;
  std::size_t DataSize() const override;
  void GetData(void* rec) const override;
  void SetData(const void* rec) override;
  bool Valid(std::uint16_t command) override;

  std::string Data;
  int MaxLen;
  int CurPos = 0;     // 0..Data.size()
  int FirstPos = 0;   // first character shown
  int SelStart = 0;   // selection [SelStart, SelEnd)
  int SelEnd = 0;

 protected:
  // Whether the text can be scrolled by delta characters (-1 left, +1 right).
  bool CanScroll(int delta) const;
  // Cursor column in the text for a mouse position.
  int MousePos(const TEvent& event) const;
  // Puts `c` at the cursor as a typed character; false when it was refused (MaxLen).
  bool TypeChar(char c);

 private:
  void DeleteSelect();
  void MoveCursor(int pos, bool extend);
  void AdjustFirstPos();
};

// Whether a typed character may enter a text field (no control codes).
constexpr bool IsTextChar(std::uint8_t c) { return c >= 0x20 && c != 0x7F; }

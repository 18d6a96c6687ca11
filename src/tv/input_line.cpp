// tv/input_line.cpp: the one-line text field.
#include "tv/input_line.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr char LeftArrow = '\x11';
constexpr char RightArrow = '\x10';
constexpr std::uint16_t kbCtrlY = 0x1519;

bool IsWordChar(char c) { return c != ' '; }

}  // namespace

TInputLine::TInputLine(const TRect& bounds, int maxLen) : TView(bounds), MaxLen(std::max(0, maxLen)) {
  State |= sfCursorVis;
  Options |= ofSelectable | ofFirstClick;
}

bool TInputLine::CanScroll(int delta) const {
  if (delta < 0) return FirstPos > 0;
  if (delta > 0) return int(Data.size()) - FirstPos + 2 > Size.X;
  return false;
}

void TInputLine::AdjustFirstPos() {
  const int width = std::max(1, Size.X - 2);
  const int length = int(Data.size());
  // Inside the text the cursor keeps off the last column, where the mark of the text
  // beyond it goes. At the end of the text nothing lies beyond: the cursor may stand in
  // that column, so a text as wide as the field (MaxLen in a field of MaxLen + 2) shows
  // whole, and End still shows where typing goes.
  const int room = CurPos == length ? width : width - 1;
  if (FirstPos > CurPos) FirstPos = CurPos;
  if (CurPos - FirstPos > room) FirstPos = CurPos - room;
  FirstPos = std::clamp(FirstPos, 0, std::max(0, length - width));
  if (FirstPos > CurPos) FirstPos = CurPos;
}

void TInputLine::SelectAll(bool enable) {
  SelStart = 0;
  CurPos = SelEnd = enable ? int(Data.size()) : 0;
  FirstPos = 0;
  AdjustFirstPos();
  DrawView();
}

void TInputLine::SetText(std::string_view text) {
  Data.assign(text.substr(0, std::size_t(MaxLen)));
  SelectAll(true);
}

void TInputLine::Draw() {
  TDrawBuffer b;
  const TColorAttr color = GetColor(GetState(sfFocused) ? TColorRole::InputSelected : TColorRole::InputNormal);
  const TColorAttr arrows = GetColor(TColorRole::InputArrows);
  const int width = std::max(0, Size.X - 2);
  b.MoveChar(0, ' ', color, Size.X);
  if (FirstPos < int(Data.size())) b.MoveStr(1, std::string_view(Data).substr(FirstPos, width), color);
  if (CanScroll(1)) b.MoveChar(Size.X - 1, RightArrow, arrows, 1);
  if (GetState(sfSelected)) {
    if (CanScroll(-1)) b.MoveChar(0, LeftArrow, arrows, 1);
    const int l = std::max(0, SelStart - FirstPos);
    const int r = std::min(width, SelEnd - FirstPos);
    if (l < r) b.MoveChar(l + 1, 0, GetColor(TColorRole::InputSelection), r - l);
  }
  WriteLine(0, 0, Size.X, Size.Y, b);
  SetCursor(CurPos - FirstPos + 1, 0);
}

int TInputLine::MousePos(const TEvent& event) const {
  const int x = MakeLocal(event.Where).X;
  return std::clamp(x - 1 + FirstPos, 0, int(Data.size()));
}

void TInputLine::DeleteSelect() {
  if (SelStart >= SelEnd) return;
  Data.erase(std::size_t(SelStart), std::size_t(SelEnd - SelStart));
  CurPos = SelStart;
  SelStart = SelEnd = 0;
}

// Moves the cursor; with extend the selection grows or shrinks from its fixed end,
// otherwise it is dropped.
void TInputLine::MoveCursor(int pos, bool extend) {
  pos = std::clamp(pos, 0, int(Data.size()));
  if (extend) {
    int anchor = CurPos;
    if (SelStart < SelEnd) anchor = CurPos == SelStart ? SelEnd : SelStart;
    SelStart = std::min(anchor, pos);
    SelEnd = std::max(anchor, pos);
  } else {
    SelStart = SelEnd = 0;
  }
  CurPos = pos;
}

bool TInputLine::TypeChar(char c) {
  DeleteSelect();
  const bool overwrite = GetState(sfCursorIns) && CurPos < int(Data.size());
  if (overwrite) {
    Data[std::size_t(CurPos)] = c;
  } else {
    if (int(Data.size()) >= MaxLen) return false;
    Data.insert(Data.begin() + CurPos, c);
  }
  ++CurPos;
  SelStart = SelEnd = 0;
  return true;
}

void TInputLine::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (!GetState(sfSelected)) return;

  if (event.What == evMouseDown) {
    const int x = MakeLocal(event.Where).X;
    if (event.Double) {
      SelectAll(true);
      ClearEvent(event);
      return;
    }
    const int delta = x < 1 ? -1 : (x >= Size.X - 1 ? 1 : 0);
    if (delta != 0 && CanScroll(delta)) {
      // A held click on an arrow mark keeps scrolling.
      do {
        if (CanScroll(delta)) {
          FirstPos += delta;
          CurPos = std::clamp(CurPos, FirstPos, std::min(int(Data.size()), FirstPos + Size.X - 3));
          DrawView();
        }
      } while (MouseEvent(event, evMouseAuto));
      ClearEvent(event);
      return;
    }
    // Shift+click extends the selection from its far end (from the cursor when none).
    const bool extend = (event.ShiftState & kbShift) != 0;
    const int anchor = !extend ? MousePos(event) : SelStart == SelEnd ? CurPos
                       : CurPos == SelStart ? SelEnd : SelStart;
    CurPos = MousePos(event);
    SelStart = extend ? std::min(anchor, CurPos) : 0;
    SelEnd = extend ? std::max(anchor, CurPos) : 0;
    DrawView();
    while (MouseEvent(event, evMouseMove | evMouseAuto)) {
      const int lx = MakeLocal(event.Where).X;
      if (event.What == evMouseAuto) {
        if (lx < 1 && CanScroll(-1)) --FirstPos;
        if (lx >= Size.X - 1 && CanScroll(1)) ++FirstPos;
      }
      CurPos = MousePos(event);
      SelStart = std::min(anchor, CurPos);
      SelEnd = std::max(anchor, CurPos);
      AdjustFirstPos();
      DrawView();
    }
    ClearEvent(event);
    return;
  }

  if (event.What != evKeyDown) return;
  const bool shift = (event.ShiftState & kbShift) != 0;
  const int len = int(Data.size());
  switch (event.KeyCode) {
    case kbLeft: MoveCursor(CurPos - 1, shift); break;
    case kbRight: MoveCursor(CurPos + 1, shift); break;
    case kbHome: MoveCursor(0, shift); break;
    case kbEnd: MoveCursor(len, shift); break;
    case kbCtrlLeft: {
      int p = CurPos;
      while (p > 0 && !IsWordChar(Data[std::size_t(p - 1)])) --p;
      while (p > 0 && IsWordChar(Data[std::size_t(p - 1)])) --p;
      MoveCursor(p, shift);
      break;
    }
    case kbCtrlRight: {
      int p = CurPos;
      while (p < len && IsWordChar(Data[std::size_t(p)])) ++p;
      while (p < len && !IsWordChar(Data[std::size_t(p)])) ++p;
      MoveCursor(p, shift);
      break;
    }
    case kbBack:
      if (SelStart < SelEnd) {
        DeleteSelect();
      } else if (CurPos > 0) {
        Data.erase(std::size_t(--CurPos), 1);
      }
      break;
    case kbDel:
      if (SelStart < SelEnd) {
        DeleteSelect();
      } else if (CurPos < len) {
        Data.erase(std::size_t(CurPos), 1);
      }
      break;
    case kbIns:
      SetState(sfCursorIns, !GetState(sfCursorIns));
      break;
    case kbCtrlY:
      Data.clear();
      CurPos = SelStart = SelEnd = 0;
      break;
    default:
      // Alt and Ctrl combinations are commands for others, never text.
      if (!IsTextChar(event.CharCode) || (event.ShiftState & (kbAltShift | kbCtrlShift)) != 0) return;
      TypeChar(char(event.CharCode));
      break;
  }
  AdjustFirstPos();
  DrawView();
  ClearEvent(event);
}

void TInputLine::SetState(std::uint16_t state, bool enable) {
  TView::SetState(state, enable);
  if (state == sfSelected || (state == sfActive && GetState(sfSelected))) SelectAll(enable);
  // Getting the focus back (a message box over the dialog has closed) is entering the line
  // again: its whole text is selected, so what is typed next replaces it.
  if (state == sfFocused) {
    if (enable) SelectAll(true);
    else DrawView();
  }
}

std::size_t TInputLine::DataSize() const { return std::size_t(MaxLen) + 1; }

void TInputLine::GetData(void* rec) const {
  auto* bytes = static_cast<std::uint8_t*>(rec);
  const std::size_t n = std::min({Data.size(), std::size_t(MaxLen), std::size_t(255)});
  bytes[0] = std::uint8_t(n);
  std::memset(bytes + 1, 0, std::size_t(MaxLen));
  std::memcpy(bytes + 1, Data.data(), n);
}

void TInputLine::SetData(const void* rec) {
  const auto* bytes = static_cast<const std::uint8_t*>(rec);
  const std::size_t n = std::min(std::size_t(bytes[0]), std::size_t(MaxLen));
  Data.assign(reinterpret_cast<const char*>(bytes + 1), n);
  SelectAll(true);
}

bool TInputLine::Valid(std::uint16_t command) { return TView::Valid(command); }

// controls/signed_input_line.cpp: the number field of a signed range.
#include "controls/signed_input_line.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "tv/format_str.h"
#include "tv/group.h"
#include "tv/message_box.h"
#include "util/number_text.h"
#include "util/text.h"

namespace {

constexpr char UpArrow = '\x1E';
constexpr char DownArrow = '\x1F';

bool IsLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

TSignedInputLine::TSignedInputLine(const TRect& bounds, int maxLen, int minValue, int maxValue, int value,
                                   std::uint8_t flags)
    : TInputLine(bounds, maxLen), LastValue(value), MinValue(minValue), MaxValue(maxValue) {
  SetValue(value);
  NotifyFlags = flags;
  EventMask |= evMouseAuto | evBroadcast;
}

std::size_t TSignedInputLine::DataSize() const { return sizeof(TDataRecord); }

std::optional<int> TSignedInputLine::AcceptedValue() const {
  std::string text = Data;
  TrimRight(text);
  const auto n = ParseNumber(text);
  if (text.empty() || !n || *n < MinValue || *n > MaxValue) return std::nullopt;
  return int(*n);
}

int TSignedInputLine::GetValue() const { return AcceptedValue().value_or(LastValue); }

void TSignedInputLine::GetData(void* rec) const {
  const auto v = TDataRecord(GetValue());
  std::memcpy(rec, &v, sizeof v);
}

void TSignedInputLine::SetValue(int value) {
  const auto v = TDataRecord(value);
  SetData(&v);
}

void TSignedInputLine::SetData(const void* rec) {
  TDataRecord value = 0;
  std::memcpy(&value, rec, sizeof value);
  Data = std::to_string(value);
  if (value != LastValue) {
    LastValue = value;
    (void)Valid(cmValueChanged);
  }
  SelectAll(true);
}

void TSignedInputLine::RefuseRange() {
  Select();
  MessageBox(FormatStr("Number must be from %d to %d.", {long(MinValue), long(MaxValue)}), mfError | mfOKButton);
  SetValue(LastValue);
}

bool TSignedInputLine::Valid(std::uint16_t command) {
  if (command != cmCancel && command != cmValid) {
    TrimRight(Data);
    if (CurPos > int(Data.size())) SelectAll(true);
    if (Data.empty()) {
      Select();
      MessageBox("This field cannot be empty.", mfError | mfOKButton);
      SetValue(LastValue);
      return false;
    }
    if (!AcceptedValue()) {
      RefuseRange();
      return false;
    }
  }
  if ((NotifyFlags & nfNotify) && command == cmValueChanged) Message(Owner, evBroadcast, cmValueChanged, this);
  return TInputLine::Valid(command);
}

void TSignedInputLine::Step(TEvent& event, int delta) {
  ClearEvent(event);
  const auto n = ParseNumber(Data);
  const int v = n ? int(std::clamp<std::int32_t>(*n, -0x8000, 0x7FFF)) : LastValue;
  // A value beyond the range steps from where it is, towards it.
  if (delta > 0 && v < MaxValue) SetValue(std::min(v + delta, MaxValue));
  if (delta < 0 && v > MinValue) SetValue(std::max(v + delta, MinValue));
}

void TSignedInputLine::HandleEvent(TEvent& event) {
  if ((event.What & (evMouseDown | evMouseAuto)) && GetState(sfSelected)) {
    const TPoint p = MakeLocal(event.Where);
    if (p.Y == 0 && p.X == Size.X - 2) {
      Step(event, 1);
    } else if (p.Y == 0 && p.X == Size.X - 1) {
      Step(event, -1);
    } else if (event.What == evMouseAuto) {
      return;
    }
  } else if (event.What == evKeyDown && GetState(sfSelected)) {
    if (event.CharCode == '+') {
      Step(event, 1);
    } else if (event.CharCode == '-' && !Data.empty()) {
      Step(event, -1);
    } else if (event.KeyCode == kbPgUp) {
      Step(event, PageStep);
    } else if (event.KeyCode == kbPgDn) {
      Step(event, -PageStep);
    } else if (IsLetter(event.CharCode) && (event.ShiftState & (kbAltShift | kbCtrlShift)) == 0) {
      return;   // kept out of the text and left for the dialog's other controls
    }
  } else if (event.What == evBroadcast && event.Command == cmSetNumber) {
    SetValue(std::int16_t(event.InfoWord));
    DrawView();
    ClearEvent(event);
  }
  TInputLine::HandleEvent(event);
}

void TSignedInputLine::Draw() {
  TInputLine::Draw();
  if (!GetState(sfSelected)) return;
  const TColorAttr arrows = GetColor(TColorRole::InputArrows);
  WriteChar(Size.X - 2, 0, UpArrow, arrows, 1);
  WriteChar(Size.X - 1, 0, DownArrow, arrows, 1);
}

// controls/num_input_line.cpp: the number field of the program's dialogs.
#include "controls/num_input_line.h"

#include <algorithm>
#include <cstring>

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

TNumInputLine::TNumInputLine(const TRect& bounds, int maxLen, std::uint16_t minValue,
                             std::uint16_t maxValue, std::uint16_t value, std::uint8_t flags)
    : TInputLine(bounds, maxLen), LastValue(value), MinValue(minValue), MaxValue(maxValue) {
  SetData(&LastValue);
  NotifyFlags = flags;
  EventMask |= evMouseAuto | evMouseWheel | evBroadcast;
}

std::size_t TNumInputLine::DataSize() const { return sizeof(TDataRecord); }

std::optional<std::int32_t> TNumInputLine::Convert() const { return ParseNumber(Data); }

void TNumInputLine::GetData(void* rec) const {
  const std::uint16_t v = GetValue();
  std::memcpy(rec, &v, sizeof v);
}

std::uint16_t TNumInputLine::GetValue() const {
  const auto n = Convert();
  if (!n) return 0;
  // Never cut to 16 bits: a number the word cannot hold reads as the last good value.
  if (*n < 0 || *n > 0xFFFF) return LastValue;
  return std::uint16_t(*n);
}

void TNumInputLine::SetValue(std::uint16_t value) { SetData(&value); }

std::optional<std::uint16_t> TNumInputLine::AcceptedValue() const {
  std::string text = Data;
  TrimRight(text);
  const auto n = ParseNumber(text);
  if (text.empty() || !n || *n < MinValue || *n > MaxValue) return std::nullopt;
  return std::uint16_t(*n);
}

void TNumInputLine::SetData(const void* rec) {
  std::uint16_t value = 0;
  std::memcpy(&value, rec, sizeof value);
  Data = std::to_string(value);
  if (value != LastValue) {
    LastValue = value;
    (void)Valid(cmValueChanged);
  }
  SelectAll(true);
}

void TNumInputLine::RefuseRange() {
  Select();
  MessageBox(FormatStr("Number must be from %d to %d.", {long(MinValue), long(MaxValue)}), mfError | mfOKButton);
  SetValue(LastValue);
}

bool TNumInputLine::Valid(std::uint16_t command) {
  if (command != cmCancel && command != cmValid) {
    TrimRight(Data);
    if (CurPos > int(Data.size())) SelectAll(true);
    if (Data.empty()) {
      Select();
      MessageBox("This field cannot be empty.", mfError | mfOKButton);
      SetValue(LastValue);
      return false;
    }
    const auto n = Convert();
    if (!n || *n < MinValue || *n > MaxValue) {
      RefuseRange();
      return false;
    }
  }
  if ((NotifyFlags & nfNotify) && command == cmValueChanged)
    Message<cmValueChanged>(Owner, evBroadcast, this);
  return TInputLine::Valid(command);
}

void TNumInputLine::Increment(TEvent& event) { Step(event, 1); }

void TNumInputLine::Decrement(TEvent& event) { Step(event, -1); }

void TNumInputLine::Step(TEvent& event, int delta) {
  ClearEvent(event);
  const auto n = Convert();
  if (n && (*n < 0 || *n > 0xFFFF)) return RefuseRange();
  const int v = n ? *n : 0;
  // A value beyond the range (typed, or given by SetData) steps from where it is.
  if (delta > 0 && v < MaxValue) SetValue(std::uint16_t(std::min(v + delta, int(MaxValue))));
  if (delta < 0 && v > MinValue) SetValue(std::uint16_t(std::max(v + delta, int(MinValue))));
}

void TNumInputLine::HandleEvent(TEvent& event) {
  if (event.What == evMouseWheel) {
    // Over the field, selected or not: a turn up raises the value, as the up arrow does.
    if (event.Wheel < 0) Increment(event);
    else if (event.Wheel > 0) Decrement(event);
    DrawView();
    return;
  }
  if ((event.What & (evMouseDown | evMouseAuto)) && GetState(sfSelected)) {
    const TPoint p = MakeLocal(event.Where);
    if (p.Y == 0 && p.X == Size.X - 2) {
      Increment(event);
    } else if (p.Y == 0 && p.X == Size.X - 1) {
      Decrement(event);
    } else if (event.What == evMouseAuto) {
      return;   // held elsewhere: nothing to repeat
    }
  } else if (event.What == evKeyDown && GetState(sfSelected)) {
    if (event.CharCode == '+' || event.KeyCode == kbUp) {
      Increment(event);
    } else if (event.CharCode == '-' || event.KeyCode == kbDown) {
      Decrement(event);
    } else if (event.KeyCode == kbPgUp) {
      Step(event, PageStep);
    } else if (event.KeyCode == kbPgDn) {
      Step(event, -PageStep);
    } else if (IsLetter(event.CharCode) && (event.ShiftState & (kbAltShift | kbCtrlShift)) == 0) {
      return;   // kept out of the text and left for the dialog's other controls
    }
  } else if (event.What == evBroadcast && event.Command == cmSetNumber) {
    SetValue(PayloadOf<cmSetNumber>(event));
    DrawView();
    ClearEvent(event);
  }
  TInputLine::HandleEvent(event);
}

void TNumInputLine::Draw() {
  TInputLine::Draw();
  if (!GetState(sfSelected)) return;
  const TColorAttr arrows = GetColor(TColorRole::InputArrows);
  WriteChar(Size.X - 2, 0, UpArrow, arrows, 1);
  WriteChar(Size.X - 1, 0, DownArrow, arrows, 1);
}

// controls/name_input_line.cpp: the name field of the program's dialogs.
#include "controls/name_input_line.h"

#include "tv/message_box.h"

TNameInputLine::TNameInputLine(const TRect& bounds, int maxLen) : TInputLine(bounds, maxLen) {
  EventMask |= evBroadcast;
}

void TNameInputLine::HandleEvent(TEvent& event) {
  TInputLine::HandleEvent(event);
  const TCopyTarget* target = event.What == evBroadcast ? PayloadOf<cmCopyTargetPicked>(event) : nullptr;
  if (target == nullptr || GetState(sfSelected)) return;
  Select();
  Data = target->Title.substr(0, std::size_t(MaxLen));
  SelectAll(true);
  PutEvent(MakeMessageEvent<cmSetNumber>(evBroadcast, target->Index));
  DrawView();
  ClearEvent(event);
}

bool TNameInputLine::Valid(std::uint16_t command) {
  if (command != cmCancel && command != cmValid && Data.empty()) {
    Select();
    MessageBox("This field cannot be empty.", mfError | mfOKButton);
    return false;
  }
  return TInputLine::Valid(command);
}

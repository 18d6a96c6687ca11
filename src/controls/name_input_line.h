// controls/name_input_line.h: TNameInputLine, a text field that may not be left empty.
//
// Valid (for any command but cmCancel and cmValid) refuses an empty text with "This field
// cannot be empty." and takes the focus; blanks count as text. The broadcast
// cmCopyTargetPicked, arriving while the field is not selected, selects it, shows the
// target's Title and queues cmSetNumber with the target's Index for the number field.
#pragma once

#include "controls/controls.h"
#include "tv/input_line.h"

class TNameInputLine : public TInputLine {
 public:
  TNameInputLine(const TRect& bounds, int maxLen);
  void HandleEvent(TEvent& event) override;
  bool Valid(std::uint16_t command) override;
};

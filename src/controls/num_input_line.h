// controls/num_input_line.h: TNumInputLine, a field for a whole number within a range.
//
// While selected it shows an up and a down arrow (0x1E, 0x1F) at its right end; a click on
// them, "+" and "-", or Up and Down step the value by one within MinValue..MaxValue,
// repeating while the button is held; the mouse wheel over the field, selected or not,
// steps it too (a turn up raises it). Page Up and Page Down step by PageStep, stopping at
// the range's ends. A step from a text that is no number goes from 0; one from a number
// beyond 16 bits is refused with the range message. Letters are not typed: they stay
// unhandled, so the dialog's buttons get them as plain hot keys. The broadcast cmSetNumber sets the value, selected or not.
// Valid (for any command but cmCancel and cmValid) refuses an empty text ("This field
// cannot be empty.") and a text that is not a number within the range ("Number must be from
// %d to %d."): the field takes the focus and goes back to LastValue. With nfNotify, every
// SetData that changes the value reports cmValueChanged to the owner.
//
// Data transfer is one 16-bit unsigned number. A typed number outside 0..65535 is never
// cut to 16 bits: GetData gives LastValue for it, and "+"/"-" refuse it with the range
// message.
#pragma once

#include <cstdint>
#include <optional>

#include "controls/controls.h"
#include "tv/input_line.h"

class TNumInputLine : public TInputLine {
 public:
  TNumInputLine(const TRect& bounds, int maxLen, std::uint16_t minValue, std::uint16_t maxValue,
                std::uint16_t value, std::uint8_t flags);

  std::size_t DataSize() const override;
  void Draw() override;
  void GetData(void* rec) const override;
  void HandleEvent(TEvent& event) override;
  void SetData(const void* rec) override;
  bool Valid(std::uint16_t command) override;

  // Typed access to the data record.
  using TDataRecord = std::uint16_t;
  std::uint16_t GetValue() const;
  void SetValue(std::uint16_t value);
  // The text as Valid would accept it (trailing blanks removed): the number when it is one
  // within MinValue..MaxValue, nothing otherwise (empty, not a number, out of range).
  std::optional<std::uint16_t> AcceptedValue() const;

  static constexpr int PageStep = 4;

  std::uint16_t LastValue = 0;
  std::uint16_t MinValue = 0;
  std::uint16_t MaxValue = 0;
  std::uint8_t NotifyFlags = nfNone;

 protected:
  void Increment(TEvent& event);
  void Decrement(TEvent& event);

 private:
  // Moves the value by `delta` towards the range's end, and no further than it.
  void Step(TEvent& event, int delta);
  // The text as a number: nullopt when it is not one, which reads as 0.
  std::optional<std::int32_t> Convert() const;
  void RefuseRange();
};

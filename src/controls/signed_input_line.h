// controls/signed_input_line.h: TSignedInputLine, a number field whose range goes below 0.
//
// For a note offset (-12: an octave down) and a fine tune, which TNumInputLine's unsigned
// word cannot hold. It behaves as that field does (num_input_line.h): "+" and "-", the
// arrows at its right end and Page Up/Down step the value within its range, letters are
// left to the dialog's buttons, Valid refuses an empty text and one that is no number of
// the range with the same messages, and with nfNotify every SetData that changes the value
// reports cmValueChanged. A minus sign is typed where there is nothing to step: into an
// empty field (Backspace first clears the selected text), so "-12" is typed as it reads.
//
// Data transfer is one signed 16-bit number; a typed number outside its range reads as
// the last good value.
#pragma once

#include <cstdint>
#include <optional>

#include "controls/controls.h"
#include "tv/input_line.h"

class TSignedInputLine : public TInputLine {
 public:
  TSignedInputLine(const TRect& bounds, int maxLen, int minValue, int maxValue, int value, std::uint8_t flags);

  using TDataRecord = std::int16_t;
  std::size_t DataSize() const override;
  void GetData(void* rec) const override;
  void SetData(const void* rec) override;
  void Draw() override;
  void HandleEvent(TEvent& event) override;
  bool Valid(std::uint16_t command) override;

  int GetValue() const;
  void SetValue(int value);
  // The text as Valid would take it, nothing otherwise.
  std::optional<int> AcceptedValue() const;

  static constexpr int PageStep = 4;

  int LastValue = 0;
  int MinValue = 0, MaxValue = 0;
  std::uint8_t NotifyFlags = nfNone;

 private:
  void Step(TEvent& event, int delta);
  void RefuseRange();
};

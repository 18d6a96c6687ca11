// platform/terminal/input_decoder.h: terminal bytes in, PC keys and mouse events out.
//
// The decoder accepts every common encoding of each key at once, whatever TERM claims: the
// xterm, VT220, rxvt and Linux-console forms of the cursor and function keys, their modifier
// parameters, Alt as an Esc prefix, UTF-8 text, and mouse reports in both the SGR and the old
// X10 encoding. It reads no clock: the caller says when each batch of bytes arrived, and asks
// it to give up on an unfinished sequence (a lone Esc, most often) once Deadline has passed.
// The terminal does the waiting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/input_event.h"

class TInputDecoder {
 public:
  // How long an Esc waits for the rest of a sequence before it counts as the Esc key.
  static constexpr std::int64_t EscTimeoutMicros = 40'000;

  // Decodes `bytes`, received at `nowMicros`, appending every complete event to `out`. A
  // sequence cut off at the end waits for the next Feed, unless that comes after its deadline:
  // then the cut-off part is reported on its own first. Bytes that form no known key are
  // dropped, never passed on as characters.
  void Feed(std::string_view bytes, std::int64_t nowMicros, std::vector<TInputEvent>& out);
  // Reports what is still waiting once its deadline has passed (a lone Esc becomes kbEsc,
  // Esc + '[' becomes Alt-[, a half sequence is dropped); does nothing before the deadline.
  void Expire(std::int64_t nowMicros, std::vector<TInputEvent>& out);
  // When the waiting bytes give up, in the clock of Feed; -1 when nothing waits.
  std::int64_t Deadline() const;

 private:
  void Decode(bool final, std::vector<TInputEvent>& out);

  std::string Pending_;
  std::int64_t PendingSince_ = 0;
  std::uint8_t Buttons_ = 0;
  bool InPaste_ = false;
};

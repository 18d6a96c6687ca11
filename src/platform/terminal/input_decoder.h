// platform/terminal/input_decoder.h: terminal bytes in, PC keys and mouse events out.
//
// The decoder accepts every common encoding of each key at once, whatever TERM claims: the
// xterm, VT220, rxvt and Linux-console forms of the cursor and function keys, their modifier
// parameters, Alt as an Esc prefix, UTF-8 text, and mouse reports in both the SGR and the old
// X10 encoding. It reads no clock: the caller says when each batch of bytes arrived, and asks
// it to give up on an unfinished sequence (a lone Esc, most often) once Deadline has passed.
// The terminal does the waiting.
//
// What the terminal sends that is no key never becomes one, nor text: control strings (OSC,
// DCS, APC, PM and SOS, ended by ST or BEL, the terminal's replies to queries among them),
// control sequences with intermediate bytes, and invalid ones, which are dropped to their
// end. Only a few replies are passed on for the terminal itself (mode and device attribute
// reports, the keyboard protocol's flags, the terminal's name). A lone Esc, or Esc and one
// byte, may be a key (Esc, Alt + that key) and waits EscTimeoutMicros for more; a sequence
// that has begun beyond that is not, and waits SequenceTimeoutMicros for its end, so one
// that the bytes' way cut in two (a pty, an ssh connection) still decodes.
//
// Bracketed paste: while the terminal has been asked for it (SetPasteMode), text between
// CSI 200~ and CSI 201~ types its characters and nothing else, so a pasted line break or
// escape sequence never presses a button. A paste whose end marker never comes is over once
// no byte has come for PasteTimeoutMicros. Without paste mode the markers mean nothing and
// are dropped, so a stray one cannot swallow the keys that follow.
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
  // How long a sequence that has begun (an introducer and a byte more, or a character cut in
  // its UTF-8 bytes) waits for the rest after the last byte came, before it is dropped: past
  // any pause between the pieces of one write, short enough that garbage holds up the next
  // keys only for a moment.
  static constexpr std::int64_t SequenceTimeoutMicros = 300'000;
  // How long a paste may go quiet before it counts as ended without its end marker.
  static constexpr std::int64_t PasteTimeoutMicros = 1'000'000;

  // Whether the terminal brackets pastes (we asked for it with CSI ? 2004 h). Off ends a
  // paste under way.
  void SetPasteMode(bool enabled);

  // Decodes `bytes`, received at `nowMicros`, appending every complete event to `out`. A
  // sequence cut off at the end waits for the next Feed, unless that comes after its deadline:
  // then the cut-off part is reported on its own first. Bytes that form no known key are
  // dropped, never passed on as characters.
  void Feed(std::string_view bytes, std::int64_t nowMicros, std::vector<TInputEvent>& out);
  // Reports what is still waiting once its deadline has passed (a lone Esc becomes kbEsc,
  // Esc + '[' becomes Alt-[, a half sequence is dropped); does nothing before the deadline.
  // Ends a paste that has been quiet for PasteTimeoutMicros.
  void Expire(std::int64_t nowMicros, std::vector<TInputEvent>& out);
  // When the waiting bytes give up, in the clock of Feed; -1 when nothing waits.
  std::int64_t Deadline() const;

  // What is dropped, without being kept, until its end: the rest of a sequence or string
  // too long to keep or found invalid. Its end: a final byte, or ST or BEL; CAN and SUB end
  // either, and an Esc begins what comes next.
  enum class TSkip : std::uint8_t { None, Sequence, String };

 private:
  void Decode(bool final, std::vector<TInputEvent>& out);
  // Drops what `s` holds of the sequence or string being skipped; returns how many bytes
  // it took. An Esc at the end of a string is left, as it may begin ST.
  std::size_t Skip(std::string_view s);

  TSkip Skip_ = TSkip::None;
  std::string Pending_;
  std::int64_t PendingSince_ = 0;
  std::uint8_t Buttons_ = 0;
  bool PasteMode_ = false;
  bool InPaste_ = false;
  std::int64_t PasteHeardAt_ = 0;   // when the last bytes of the paste under way came
};

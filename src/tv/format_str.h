// tv/format_str.h: the framework's printf-like text formatter, made type-safe.
//
// A format holds literal text and conversions "%[-][0][width]type": s (text), d (signed
// decimal), x and X (hexadecimal, upper-case digits either way, as the classic desktop
// formats them: 0x380 with "%3x" gives "380"), c (one character from a number) and %% for a
// percent sign. Width pads with blanks on the left, or on the right after "-"; "0" pads a
// number with zeros after its sign. A value wider than its width is never cut.
//
// Parameters are taken in order from a list of numbers and texts. A conversion without a
// parameter left produces nothing; a text given to a number conversion is shown as text and
// a number given to %s in decimal, so a mismatch shows the value rather than garbage.
// Hexadecimal shows the number's low 32 bits, the way it is passed as a 32-bit value.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

using TFormatArg = std::variant<long, std::string>;

std::string FormatStr(std::string_view format, std::span<const TFormatArg> params);

inline std::string FormatStr(std::string_view format, std::initializer_list<TFormatArg> params) {
  return FormatStr(format, std::span<const TFormatArg>(params.begin(), params.size()));
}

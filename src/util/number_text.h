// util/number_text.h: numbers typed by the user or read from the settings file.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The text as a signed 32-bit number: leading blanks, an optional "+" or "-", then either
// decimal digits or "$" and hexadecimal digits (either case). Anything else in the text
// (trailing blanks included), no digit, or a value outside the signed 32-bit range gives
// nothing. "$220" and "544" are both 544; "-$10" is -16.
std::optional<std::int32_t> ParseNumber(std::string_view text);

// platform/terminal/cp437_text.cpp: UTF-8 texts to code page 437 and back.
#include "platform/terminal/cp437_text.h"

#include <cstddef>
#include <cstdint>

#include "platform/terminal/cell_buffer.h"

namespace {

// Length of the valid UTF-8 sequence at `at` and its code point, or 0 when there is none.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t& codePoint) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  char32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, codePoint = lead & 0x1Fu, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, codePoint = lead & 0x0Fu, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, codePoint = lead & 0x07u, min = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
    codePoint = (codePoint << 6) | (byte(at + i) & 0x3Fu);
  }
  // Overlong forms, surrogates and code points beyond Unicode are not valid UTF-8.
  if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    return 0;
  return length;
}

}  // namespace

std::string Utf8ToCp437Text(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t codePoint = 0;
    const std::size_t length =
        static_cast<unsigned char>(text[at]) < 0x80 ? 0 : DecodeUtf8(text, at, codePoint);
    if (length == 0) {
      shown += text[at++];
      continue;
    }
    const int glyph = UnicodeToCp437(codePoint);
    shown += glyph > 0 ? static_cast<char>(glyph) : '?';
    at += length;
  }
  return shown;
}

std::string Cp437TextToUtf8(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (const char c : text) {
    const auto glyph = static_cast<std::uint8_t>(c);
    if (glyph < 0x80)
      bytes += c;
    else
      bytes += Cp437ToUtf8(glyph);
  }
  return bytes;
}

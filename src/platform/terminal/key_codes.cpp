// platform/terminal/key_codes.cpp: the US keyboard's scan codes for the printable characters.
#include "platform/terminal/key_codes.h"

#include <array>
#include <cctype>

namespace {

// Scan codes by ASCII code, 0x20..0x7E; shifted characters share their key's scan code.
constexpr std::array<std::uint8_t, 95> PrintableScan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  //  !"#$%&'()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,                                      // 0-9
    0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03,                                                        // :;<=>?@
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,                    // A-M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,                    // N-Z
    0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,                                                              // [\]^_`
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,                    // a-m
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,                    // n-z
    0x1A, 0x2B, 0x1B, 0x29,                                                                          // {|}~
};

}  // namespace

std::uint8_t ScanCodeOf(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u < 0x20 || u > 0x7E) return 0;
  return PrintableScan[u - 0x20];
}

std::uint16_t CharKeyCode(char c) {
  return static_cast<std::uint16_t>((ScanCodeOf(c) << 8) | static_cast<unsigned char>(c));
}

std::uint16_t GetAltCode(char c) {
  const auto u = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
  if (u >= 'A' && u <= 'Z') return static_cast<std::uint16_t>(ScanCodeOf(char(u)) << 8);
  if (u == '0') return kbAlt0;
  if (u >= '1' && u <= '9') return static_cast<std::uint16_t>(kbAlt1 + ((u - '1') << 8));
  if (u == '-') return kbAltMinus;
  if (u == '=') return kbAltEqual;
  return 0;
}

char GetAltChar(std::uint16_t keyCode) {
  if ((keyCode & 0xFF) != 0) return 0;
  for (char c = 'A'; c <= 'Z'; ++c)
    if (GetAltCode(c) == keyCode) return c;
  for (char c = '0'; c <= '9'; ++c)
    if (GetAltCode(c) == keyCode) return c;
  return 0;
}

std::uint16_t GetCtrlCode(char c) {
  const auto u = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
  if (u < 'A' || u > 'Z') return 0;
  return static_cast<std::uint16_t>((ScanCodeOf(char(u)) << 8) | (u - 0x40));
}

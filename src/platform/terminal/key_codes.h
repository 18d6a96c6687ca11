// platform/terminal/key_codes.h: key codes in the PC keyboard's layout.
//
// A key code is the BIOS keyboard word: scan code in the high byte, character in the low
// byte (Enter = 0x1C0D, 'a' = 0x1E61), or scan code alone for keys without a character
// (F3 = 0x3D00, Alt-X = 0x2D00). The input decoder produces these, and the framework and the
// program compare against them, so the whole program speaks one key language whatever the
// terminal sends.
#pragma once

#include <cstdint>

// Shift-state bits carried with every key and mouse event.
constexpr std::uint16_t kbRightShift = 0x0001;
constexpr std::uint16_t kbLeftShift = 0x0002;
constexpr std::uint16_t kbShift = kbLeftShift | kbRightShift;
constexpr std::uint16_t kbCtrlShift = 0x0004;
constexpr std::uint16_t kbAltShift = 0x0008;
constexpr std::uint16_t kbInsState = 0x0080;

// Keys with a character.
constexpr std::uint16_t kbEsc = 0x011B;
constexpr std::uint16_t kbBack = 0x0E08;
constexpr std::uint16_t kbCtrlBack = 0x0E7F;
constexpr std::uint16_t kbTab = 0x0F09;
constexpr std::uint16_t kbEnter = 0x1C0D;
constexpr std::uint16_t kbCtrlEnter = 0x1C0A;
constexpr std::uint16_t kbSpace = 0x3920;

// Keys without a character.
constexpr std::uint16_t kbNoKey = 0x0000;
constexpr std::uint16_t kbShiftTab = 0x0F00;
constexpr std::uint16_t kbAltBack = 0x0E00;
constexpr std::uint16_t kbF1 = 0x3B00, kbF2 = 0x3C00, kbF3 = 0x3D00, kbF4 = 0x3E00, kbF5 = 0x3F00;
constexpr std::uint16_t kbF6 = 0x4000, kbF7 = 0x4100, kbF8 = 0x4200, kbF9 = 0x4300, kbF10 = 0x4400;
constexpr std::uint16_t kbF11 = 0x8500, kbF12 = 0x8600;
constexpr std::uint16_t kbShiftF1 = 0x5400, kbShiftF6 = 0x5900, kbShiftF10 = 0x5D00;   // 0x54..0x5D
constexpr std::uint16_t kbCtrlF1 = 0x5E00, kbCtrlF5 = 0x6200, kbCtrlF9 = 0x6600, kbCtrlF10 = 0x6700;  // 0x5E..0x67
constexpr std::uint16_t kbAltF1 = 0x6800, kbAltF3 = 0x6A00, kbAltF10 = 0x7100;     // 0x68..0x71
constexpr std::uint16_t kbShiftF11 = 0x8700, kbShiftF12 = 0x8800;
constexpr std::uint16_t kbCtrlF11 = 0x8900, kbCtrlF12 = 0x8A00;
constexpr std::uint16_t kbAltF11 = 0x8B00, kbAltF12 = 0x8C00;

constexpr std::uint16_t kbHome = 0x4700, kbUp = 0x4800, kbPgUp = 0x4900, kbLeft = 0x4B00;
constexpr std::uint16_t kbRight = 0x4D00, kbEnd = 0x4F00, kbDown = 0x5000, kbPgDn = 0x5100;
constexpr std::uint16_t kbIns = 0x5200, kbDel = 0x5300;
constexpr std::uint16_t kbCtrlLeft = 0x7300, kbCtrlRight = 0x7400, kbCtrlEnd = 0x7500;
constexpr std::uint16_t kbCtrlPgDn = 0x7600, kbCtrlHome = 0x7700, kbCtrlPgUp = 0x8400;
constexpr std::uint16_t kbCtrlUp = 0x8D00, kbCtrlDown = 0x9100;
constexpr std::uint16_t kbCtrlIns = 0x9200, kbCtrlDel = 0x9300;
constexpr std::uint16_t kbShiftIns = 0x0500, kbShiftDel = 0x0700;   // the framework's classic values
constexpr std::uint16_t kbAltHome = 0x9700, kbAltUp = 0x9800, kbAltPgUp = 0x9900;
constexpr std::uint16_t kbAltLeft = 0x9B00, kbAltRight = 0x9D00, kbAltEnd = 0x9F00;
constexpr std::uint16_t kbAltDown = 0xA000, kbAltPgDn = 0xA100, kbAltIns = 0xA200, kbAltDel = 0xA300;

// Alt + letter: the letter's scan code alone.
constexpr std::uint16_t kbAltA = 0x1E00, kbAltB = 0x3000, kbAltC = 0x2E00, kbAltD = 0x2000;
constexpr std::uint16_t kbAltE = 0x1200, kbAltF = 0x2100, kbAltG = 0x2200, kbAltH = 0x2300;
constexpr std::uint16_t kbAltI = 0x1700, kbAltJ = 0x2400, kbAltK = 0x2500, kbAltL = 0x2600;
constexpr std::uint16_t kbAltM = 0x3200, kbAltN = 0x3100, kbAltO = 0x1800, kbAltP = 0x1900;
constexpr std::uint16_t kbAltQ = 0x1000, kbAltR = 0x1300, kbAltS = 0x1F00, kbAltT = 0x1400;
constexpr std::uint16_t kbAltU = 0x1600, kbAltV = 0x2F00, kbAltW = 0x1100, kbAltX = 0x2D00;
constexpr std::uint16_t kbAltY = 0x1500, kbAltZ = 0x2C00;
// Alt + digit 1..9, 0 run 0x7800..0x8100; Alt + '-' and '=' follow.
constexpr std::uint16_t kbAlt1 = 0x7800, kbAlt0 = 0x8100, kbAltMinus = 0x8200, kbAltEqual = 0x8300;

// Scan code of a printable ASCII character on a US keyboard (0 when it has none).
std::uint8_t ScanCodeOf(char c);
// Key code of a plain character: its scan code and the character ('a' -> 0x1E61).
std::uint16_t CharKeyCode(char c);
// Key code of Alt + a letter or digit ('x' or 'X' -> kbAltX, '1' -> kbAlt1); 0 otherwise.
std::uint16_t GetAltCode(char c);
// The upper-case letter or digit of an Alt key code (kbAltN -> 'N'); 0 for other codes.
char GetAltChar(std::uint16_t keyCode);
// Key code of Ctrl + a letter ('a' -> 0x1E01).
std::uint16_t GetCtrlCode(char c);

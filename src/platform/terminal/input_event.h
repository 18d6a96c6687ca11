// platform/terminal/input_event.h: what the terminal reports, decoded.
//
// Keys arrive as PC key codes (key_codes.h) whatever the terminal sent; mouse positions are
// terminal cells counted from 0 at the top left. Double-clicks and auto-repeat are not the
// terminal's business: the framework times them.
#pragma once

#include <cstdint>
#include <string>

// Mouse button bits.
constexpr std::uint8_t mbLeftButton = 0x01;
constexpr std::uint8_t mbRightButton = 0x02;
constexpr std::uint8_t mbMiddleButton = 0x04;

struct TInputEvent {
  enum class TKind : std::uint8_t {
    Key,         // KeyCode, CharCode, Shift (a key the terminal repeats comes again as Key)
    KeyUp,       // a key went up, where the terminal reports it: KeyCode, CharCode without Shift
    MouseDown,   // Buttons holds the buttons down after the press; X, Y, Shift
    MouseUp,     // Buttons holds the buttons still down after the release
    MouseMove,   // motion, with or without a button held (drag)
    MouseWheel,  // WheelDelta: -1 up, +1 down
    Resize,      // the terminal changed size; ask the terminal for the new one
    Terminate,   // SIGINT/SIGTERM/SIGHUP arrived: Signal holds its number
    ModeReport,  // the terminal's answer to a mode query (DECRPM): Mode, ModeSetting
    DeviceAttributes,   // the terminal's answer to the primary device attributes query: Level
    KeyboardFlags,  // the answer to the keyboard protocol's query (CSI ? flags u): Mode = flags
    TerminalName,   // the answer to XTVERSION (DCS > | name ST): Text = the name and version
    Wake,        // TTerminal::Wake was called: nothing to deliver, something to look at
  };

  TKind Kind = TKind::Key;
  std::uint16_t KeyCode = 0;   // PC key code, e.g. kbF3 = 0x3D00, 'a' = 0x1E61
  std::uint8_t CharCode = 0;   // the character, CP437, 0 for keys without one
  std::uint16_t Shift = 0;     // kbShift / kbCtrlShift / kbAltShift bits
  std::uint8_t Buttons = 0;
  int X = 0;
  int Y = 0;
  int WheelDelta = 0;
  int Signal = 0;
  int Mode = 0;          // a DEC private mode number (2026: synchronized output)
  int ModeSetting = 0;   // 0 unknown to the terminal, 1 set, 2 reset, 3/4 set/reset for good
  int Level = 0;         // the terminal's class: 1 or 6 a VT100/VT102, 62 and above a VT220 or later
  std::string Text;      // TerminalName: "XTerm(390)", "tmux 3.3a"
};

// tv/event.h: events, event classes, and the typed payloads of commands.
//
// One flat record for every kind of event: the fields of the other kinds keep their
// defaults. Key codes are the PC's (platform/terminal/key_codes.h); mouse positions are
// screen cells (views convert with MakeLocal). A handler that deals with an event calls
// ClearEvent, which turns it into evNothing and records the handler in InfoPtr, so
// Message can tell the sender who answered (ClearedBy, view.h). The framework's command
// numbers are in commands.h; what a command carries is read with PayloadOf (payload.h).
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/terminal/input_event.h"
#include "platform/terminal/key_codes.h"
#include "tv/commands.h"
#include "tv/objects.h"

// Event classes (TEvent::What).
constexpr std::uint16_t evNothing = 0x0000;
constexpr std::uint16_t evMouseDown = 0x0001;
constexpr std::uint16_t evMouseUp = 0x0002;
constexpr std::uint16_t evMouseMove = 0x0004;
constexpr std::uint16_t evMouseAuto = 0x0008;   // a button held still: repeats every 50 ms after 400 ms
constexpr std::uint16_t evMouseWheel = 0x0020;  // Wheel: -1 up, +1 down
constexpr std::uint16_t evKeyDown = 0x0010;
constexpr std::uint16_t evKeyUp = 0x0040;       // a key released, where the terminal reports it
constexpr std::uint16_t evCommand = 0x0100;
constexpr std::uint16_t evBroadcast = 0x0200;
// Masks.
constexpr std::uint16_t evMouse = 0x002F;      // positional: go to the view under the mouse
constexpr std::uint16_t evKeyboard = 0x0010;
constexpr std::uint16_t evMessage = 0xFF00;
constexpr std::uint16_t evFocusedEvents = evKeyboard | evKeyUp | evCommand;   // three phases
constexpr std::uint16_t evPositionalEvents = evMouse;

struct TEvent {
  std::uint16_t What = evNothing;

  // Mouse events.
  TPoint Where;                 // screen cell
  std::uint8_t Buttons = 0;     // mbLeftButton | mbRightButton | mbMiddleButton held
  bool Double = false;          // second press at the same cell within 400 ms
  int Wheel = 0;                // evMouseWheel: -1 up, +1 down

  // Key events. KeyCode is the BIOS word: ScanCode << 8 | CharCode.
  std::uint16_t KeyCode = kbNoKey;
  std::uint8_t CharCode = 0;
  std::uint8_t ScanCode = 0;
  std::uint16_t ShiftState = 0; // kbShift | kbCtrlShift | kbAltShift

  // Command and broadcast events.
  std::uint16_t Command = 0;
  void* InfoPtr = nullptr;      // sender or payload (PayloadOf); ClearEvent stores the handler here
  std::uint16_t InfoWord = 0;   // a number carried instead of a pointer (PayloadOf too)
};

// A key event as the keyboard would deliver it: CharCode and ScanCode taken from keyCode.
inline TEvent MakeKeyEvent(std::uint16_t keyCode, std::uint16_t shift = 0) {
  TEvent e;
  e.What = evKeyDown;
  e.KeyCode = keyCode;
  e.CharCode = std::uint8_t(keyCode & 0xFF);
  e.ScanCode = std::uint8_t(keyCode >> 8);
  e.ShiftState = shift;
  return e;
}

// A command (evCommand) or broadcast (evBroadcast) event.
inline TEvent MakeMessageEvent(std::uint16_t what, std::uint16_t command, void* infoPtr = nullptr,
                               std::uint16_t infoWord = 0) {
  TEvent e;
  e.What = what;
  e.Command = command;
  e.InfoPtr = infoPtr;
  e.InfoWord = infoWord;
  return e;
}

// A command or broadcast that carries its payload (payload.h): an object, or a number.
template <std::uint16_t Command>
TEvent MakeMessageEvent(std::uint16_t what, TPayload<Command>* info)
  requires(!std::is_same_v<TPayload<Command>, std::uint16_t>)
{
  return MakeMessageEvent(what, Command, info);
}
template <std::uint16_t Command>
TEvent MakeMessageEvent(std::uint16_t what, std::uint16_t number)
  requires std::is_same_v<TPayload<Command>, std::uint16_t>
{
  return MakeMessageEvent(what, Command, nullptr, number);
}

// What `event` carries when it is Command, sent as a command or a broadcast and not yet
// cleared: the object (nullptr for none, or for another event), or the number (0).
template <std::uint16_t Command>
auto PayloadOf(const TEvent& event) {
  using T = TPayload<Command>;
  const bool carries = (event.What & evMessage) != 0 && event.Command == Command;
  if constexpr (std::is_same_v<T, std::uint16_t>) {
    return carries ? event.InfoWord : std::uint16_t(0);
  } else {
    // Its sender put a T there (MakeMessageEvent<Command>, Message<Command>).
    return carries ? static_cast<T*>(event.InfoPtr) : static_cast<T*>(nullptr);
  }
}

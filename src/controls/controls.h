// controls/controls.h: the commands and records shared by the program's own controls.
//
// The number field, the name field and the notifying clusters talk to their dialogs with
// these broadcasts; the Copy Timbre dialog fills a TCopyTarget for cmCopyTargetPicked.
// What each carries is said with its number (tv/payload.h).
#pragma once

#include <cstdint>
#include <string>

#include "tv/payload.h"

class TView;
struct TCopyTarget;

// Broadcasts.
constexpr std::uint16_t cmCopyTargetPicked = 117;   // the bank and timbre picked
constexpr std::uint16_t cmValueChanged = 120;       // the control whose value changed
constexpr std::uint16_t cmSetNumber = 121;          // the number

template <> struct TPayloadOf<cmCopyTargetPicked> { using Type = TCopyTarget; };
template <> struct TPayloadOf<cmValueChanged> { using Type = TView; };
template <> struct TPayloadOf<cmSetNumber> { using Type = std::uint16_t; };

// NotifyFlags of a number field.
constexpr std::uint8_t nfNone = 0x00;
constexpr std::uint8_t nfNotify = 0x01;   // report value changes to the owner

// What a picked copy target carries to the name field.
struct TCopyTarget {
  std::uint16_t Index = 0;   // a timbre number
  std::string Title;         // a window title, up to 16 characters
};

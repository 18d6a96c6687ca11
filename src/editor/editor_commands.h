// editor/editor_commands.h: the commands of the EDIT TIMBRE dialog and what they carry.
//
// The dialog's own broadcasts. Its controls' (cmCopyTargetPicked, cmValueChanged,
// cmSetNumber) are in controls.h, with the controls that the Copy Timbre dialog uses too.
// The numbers are the program's (bankwin/bank_commands.h, app/app_commands.h have the
// others).
#pragma once

#include <cstdint>

#include "controls/controls.h"
#include "tv/payload.h"

class TSoundButton;

constexpr std::uint16_t cmUpdateTimbre = 124;   // queued: read the controls, pack, tell the chip
// The sound buttons': each starts its sound with one broadcast and stops it with another,
// the button itself the payload.
constexpr std::uint16_t cmNoteOn = 130;
constexpr std::uint16_t cmNoteOff = 131;
constexpr std::uint16_t cmChordOn = 132;
constexpr std::uint16_t cmChordOff = 133;

// The A/B button's, as the other sound buttons': it plays the timbre as the dialog opened
// it, the next press the timbre as edited.
constexpr std::uint16_t cmAbOn = 150;
constexpr std::uint16_t cmAbOff = 151;

// Commands (evCommand): the Tools button's, which opens the menu of the operator tools;
// and the menu's own.
constexpr std::uint16_t cmTimbreTools = 152;
constexpr std::uint16_t cmSwapOperators = 153;
constexpr std::uint16_t cmCopyCarrier = 154;      // the carrier onto the modulator
constexpr std::uint16_t cmCopyModulator = 155;    // the modulator onto the carrier
constexpr std::uint16_t cmDefaultTimbre = 156;
constexpr std::uint16_t cmExportNote = 157;       // the note as heard, into a WAV file

template <> struct TPayloadOf<cmNoteOn> { using Type = TSoundButton; };
template <> struct TPayloadOf<cmNoteOff> { using Type = TSoundButton; };
template <> struct TPayloadOf<cmChordOn> { using Type = TSoundButton; };
template <> struct TPayloadOf<cmChordOff> { using Type = TSoundButton; };
template <> struct TPayloadOf<cmAbOn> { using Type = TSoundButton; };
template <> struct TPayloadOf<cmAbOff> { using Type = TSoundButton; };

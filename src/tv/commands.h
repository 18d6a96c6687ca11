// tv/commands.h: the framework's command numbers, and what those that carry something carry.
//
// The framework keeps 0..99 (its commands and broadcasts) and 1000..1099 (those of its
// standard dialogs, above 255 so that they are never disabled); the program numbers its own
// from 100, in one header per layer (bankwin/bank_commands.h, editor/editor_commands.h,
// app/app_commands.h).
#pragma once

#include <cstdint>

#include "tv/payload.h"

class TView;
class TScrollBar;
class TFileList;
struct TSearchRec;
struct TDirItem;

// Commands.
constexpr std::uint16_t cmValid = 0;
constexpr std::uint16_t cmQuit = 1;
constexpr std::uint16_t cmError = 2;
constexpr std::uint16_t cmMenu = 3;
constexpr std::uint16_t cmClose = 4;
constexpr std::uint16_t cmZoom = 5;
constexpr std::uint16_t cmResize = 6;
constexpr std::uint16_t cmNext = 7;
constexpr std::uint16_t cmPrev = 8;
constexpr std::uint16_t cmHelp = 9;
constexpr std::uint16_t cmOK = 10;
constexpr std::uint16_t cmCancel = 11;
constexpr std::uint16_t cmYes = 12;
constexpr std::uint16_t cmNo = 13;
constexpr std::uint16_t cmDefault = 14;   // broadcast: Enter in a dialog; the default button presses
constexpr std::uint16_t cmCut = 20;
constexpr std::uint16_t cmCopy = 21;
constexpr std::uint16_t cmPaste = 22;
constexpr std::uint16_t cmUndo = 23;
constexpr std::uint16_t cmClear = 24;
constexpr std::uint16_t cmTile = 25;
constexpr std::uint16_t cmCascade = 26;

// Broadcasts.
constexpr std::uint16_t cmReceivedFocus = 50;      // the view that got the focus
constexpr std::uint16_t cmReleasedFocus = 51;      // the view that lost it
constexpr std::uint16_t cmCommandSetChanged = 52;  // sent to the whole program from idle
constexpr std::uint16_t cmScrollBarChanged = 53;   // the scroll bar
constexpr std::uint16_t cmScrollBarClicked = 54;   // the scroll bar
constexpr std::uint16_t cmSelectWindowNum = 55;    // the window number (Alt+digit)
constexpr std::uint16_t cmListItemSelected = 56;   // the list viewer
constexpr std::uint16_t cmRecordHistory = 60;      // a button is about to press: histories record
constexpr std::uint16_t cmGrabDefault = 61;        // a button took the focus: the default steps back
constexpr std::uint16_t cmReleaseDefault = 62;     // ... and gave it up again

template <> struct TPayloadOf<cmReceivedFocus> { using Type = TView; };
template <> struct TPayloadOf<cmReleasedFocus> { using Type = TView; };
template <> struct TPayloadOf<cmScrollBarChanged> { using Type = TScrollBar; };
template <> struct TPayloadOf<cmScrollBarClicked> { using Type = TScrollBar; };
template <> struct TPayloadOf<cmSelectWindowNum> { using Type = std::uint16_t; };
template <> struct TPayloadOf<cmListItemSelected> { using Type = TView; };

// The file dialog (file_dialog.h).
constexpr std::uint16_t cmFileOpen = 1001;           // Open or OK: ends the dialog when Valid
constexpr std::uint16_t cmFileFocused = 1010;        // broadcast: the focused entry, or none
constexpr std::uint16_t cmFileDoubleClicked = 1011;  // broadcast: an entry was double-clicked

template <> struct TPayloadOf<cmFileFocused> { using Type = TSearchRec; };
template <> struct TPayloadOf<cmFileDoubleClicked> { using Type = TFileList; };

// The change-directory dialog (chdir_dialog.h).
constexpr std::uint16_t cmChangeDir = 1020;        // Chdir button
constexpr std::uint16_t cmRevert = 1021;           // Revert button
constexpr std::uint16_t cmDirFocused = 1022;       // broadcast: the focused entry of the tree
constexpr std::uint16_t cmDirSelected = 1023;      // broadcast: the entry chosen

template <> struct TPayloadOf<cmDirFocused> { using Type = TDirItem; };
template <> struct TPayloadOf<cmDirSelected> { using Type = TDirItem; };

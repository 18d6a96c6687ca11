// bankwin/bank_commands.h: the commands and broadcasts by which bank windows, their lists
// and the application talk to each other, and what those that carry something carry
// (tv/payload.h).
//
// The application object includes this header rather than numbering them again. Its own
// menu commands (Open, New, Save as ...) live with it; the two here that it also sends or
// receives are cmSaveBank and cmCopyTimbre.
#pragma once

#include <cstdint>
#include <string>

#include "tv/payload.h"

class TBankWindow;
struct TTimbreSearch;

// Commands (evCommand).
constexpr std::uint16_t cmSaveBank = 102;        // the bank window to save, or none for the current one
constexpr std::uint16_t cmEditTimbre = 110;      // Edit button → its bank window
constexpr std::uint16_t cmCopyTimbre = 111;      // Copy button → application
constexpr std::uint16_t cmBankClosing = 114;     // a bank window's destructor → application: the window
constexpr std::uint16_t cmListItemChosen = 116;  // queued by a timbre or bank list on a double-click
constexpr std::uint16_t cmExportWav = 119;       // WAV button → application: the focused timbre's note into a file
constexpr std::uint16_t cmSoloTimbre = 146;      // S in a bank window → application: the window, its focused timbre
constexpr std::uint16_t cmMuteTimbre = 147;      // M in a bank window → application: the same, muted in the song

// Broadcasts (evBroadcast).
constexpr std::uint16_t cmFindBank = 113;    // a file name; the window holding that file answers
constexpr std::uint16_t cmActiveBank = 115;  // every bank window answers, so Message returns the front-most
constexpr std::uint16_t cmFindTimbres = 118;  // a TTimbreSearch (find_line.h); every bank window but its sender adds its matches

template <> struct TPayloadOf<cmSaveBank> { using Type = TBankWindow; };
template <> struct TPayloadOf<cmBankClosing> { using Type = TBankWindow; };
template <> struct TPayloadOf<cmSoloTimbre> { using Type = TBankWindow; };
template <> struct TPayloadOf<cmMuteTimbre> { using Type = TBankWindow; };
template <> struct TPayloadOf<cmFindBank> { using Type = std::string; };
template <> struct TPayloadOf<cmFindTimbres> { using Type = TTimbreSearch; };

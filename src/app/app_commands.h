// app/app_commands.h: the program's menu commands, and the ones that need an open bank.
//
// The commands that bank windows also send or receive are in bankwin/bank_commands.h.
#pragma once

#include <cstdint>

#include "bankwin/bank_commands.h"
#include "tv/command_set.h"

constexpr std::uint16_t cmOpenBank = 100;
constexpr std::uint16_t cmNewBank = 101;
constexpr std::uint16_t cmSaveBankAs = 103;
constexpr std::uint16_t cmChDir = 104;
constexpr std::uint16_t cmAbout = 105;
constexpr std::uint16_t cmOptions = 106;
constexpr std::uint16_t cmSaveSetup = 107;
constexpr std::uint16_t cmWindowList = 108;   // Window > List..., Alt-0

// The Song menu (song_commands.h).
constexpr std::uint16_t cmSongOpen = 140;
constexpr std::uint16_t cmSongPlay = 141;         // Play/Pause, F9
constexpr std::uint16_t cmSongStop = 142;         // Ctrl-F9
constexpr std::uint16_t cmSongLoop = 143;
constexpr std::uint16_t cmSongPercussion = 144;

// The commands that need an open song: disabled until one opens.
inline const TCommandSet SongCommands{cmSongPlay, cmSongStop, cmSongLoop};

// The commands that need an open bank window: disabled while none is open.
inline const TCommandSet BankCommands{cmSaveBank, cmSaveBankAs};

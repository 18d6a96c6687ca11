// play/song_file.h: a song file of either format, told by its content.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "play/song.h"
#include "platform/os/expected.h"

// The largest file read as a song: far more than any real MIDI or MUS file.
inline constexpr std::size_t MaxSongFileSize = 16 << 20;

// The song in `bytes`: a MIDI file ("MThd") or a MUS file ("MUS" 0x1A). Refused, Code -1
// and the reason alone, when it is neither ("not a song: no MIDI or MUS signature") or
// when its format refuses it.
Expected<TSong> ParseSong(std::span<const std::uint8_t> bytes);

// Reads `path` (a regular file, at most MaxSongFileSize bytes) and parses it. The error's
// Code is the errno value when the system refused, -1 when the file is not a song; its
// Message is the reason alone ("No such file or directory", "MIDI type 2 ...").
Expected<TSong> ReadSong(const std::string& path);

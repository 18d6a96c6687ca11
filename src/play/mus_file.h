// play/mus_file.h: DMX's MUS songs (the music lumps of Doom-engine games), bytes to a song.
//
// The file: "MUS" 0x1A, the score's length and offset, the channel counts and the list of
// instruments it uses (16-bit little-endian words), then the score: events of one byte
// (bit 7: a delay follows; bits 6-4 the kind; bits 3-0 the channel) with their data, each
// delay a variable-length count of ticks at the fixed 140 Hz. The kinds: release note,
// play note (bit 7 of the note: a volume follows, else the channel's last one, 127 at
// first), pitch wheel (0-255, 128 the centre), system event (all sounds off, all notes off,
// mono, poly, reset all controllers), controller change (0 the instrument; 1-9 bank, wheel,
// volume, pan, expression, reverb, chorus, sustain pedal, soft pedal), measure end and
// score end. Each becomes the MIDI message with the same meaning; MUS channel 15, the
// percussion, becomes MIDI channel 10 (9 counted from 0) and channels 9-14 move up one.
//
// A score without its end ends with its last event. A file cut short, a score beyond the
// file, an event of an undefined kind or a delay longer than four bytes is refused with one
// line that says why and where.
#pragma once

#include <cstdint>
#include <span>

#include "play/song.h"
#include "platform/os/expected.h"

inline constexpr int MusTicksPerSecond = 140;

Expected<TSong> ParseMusFile(std::span<const std::uint8_t> bytes);

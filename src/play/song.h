// play/song.h: a song as the player sees it: channel messages at their clock times.
//
// The file formats (midi_file.h, mus_file.h) are read into this one form, with their
// timing already worked out: each event carries its time in microseconds from the song's
// start, from the tempo map to the tick (a MIDI file) or the fixed tick (MUS). Channel 9
// (MIDI's channel 10) is the percussion channel whatever the format: a MUS file's
// percussion channel is moved there. Only channel messages are kept; what the player has
// no use for (SysEx, meta events) is gone.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/midi/midi_parser.h"

enum class TSongFormat { Midi0, Midi1, Mus };

// "MIDI type 0", "MIDI type 1", "MUS".
std::string_view SongFormatName(TSongFormat format);

struct TSongEvent {
  std::int64_t TimeMicros = 0;   // from the song's start
  TMidiMessage Message;
  bool operator==(const TSongEvent&) const = default;
};

// MIDI's channel 10, numbered from 0 as the messages number it.
inline constexpr std::uint8_t PercussionChannel = 9;

struct TSong {
  TSongFormat Format = TSongFormat::Midi1;
  std::vector<TSongEvent> Events;   // in time order; events of one time in the file's order
  std::int64_t LengthMicros = 0;    // the end of the longest track (at least the last event)
  int Tracks = 0;                   // MIDI tracks read (1 for MUS)
};

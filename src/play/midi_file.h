// play/midi_file.h: Standard MIDI Files (type 0 and 1) as a pure function, bytes to a song.
//
// The file: a header chunk "MThd" (format, number of tracks, time division), then that
// many "MTrk" chunks of delta-timed events; chunks of other types are skipped, as the
// format asks. Within a track: running status for channel messages (also across a SysEx
// or meta event, which the format forbids but a careless writer does: nothing else could
// be meant), SysEx (F0, F7) and meta events (FF) skipped by their lengths, the tempo
// (meta 51) kept for the tempo map. A track may end without its end-of-track event
// (its chunk's end ends it), and tracks may be of any length.
//
// Timing: with ticks per quarter note, each event's time comes from every tempo change
// before it, in any track (500,000 us a quarter until the first), exact to the
// microsecond; with SMPTE division (frames per second and ticks per frame, 29 meaning
// 29.97 drop-frame), ticks are of fixed length and tempo events have no effect.
//
// A file that is not one (no "MThd"), type 2 (independent sequences, which no player of
// songs plays as one), a time division of 0 or a file cut short or malformed anywhere is
// refused with one line that says why and where ("track 2 ends inside an event at byte
// 812"). Every length and offset is checked before it is used; the work is bounded by the
// file's size.
#pragma once

#include <cstdint>
#include <span>

#include "play/song.h"
#include "platform/os/expected.h"

Expected<TSong> ParseMidiFile(std::span<const std::uint8_t> bytes);

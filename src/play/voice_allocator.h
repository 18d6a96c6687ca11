// play/voice_allocator.h: which of the chip's nine voices a song's new note takes.
//
// As a good OPL MIDI player does, in this order: a free voice (one that holds the note's
// timbre first, so that nothing need be loaded); else a released voice, the one that holds
// the timbre first, and the one released longest ago (its sound has had the longest to die
// away); else a sounding voice is taken from the lowest-priority notes, the oldest of them.
// Lowest priority is the second voice of a two-voice instrument (its first voice still
// sounds the note), then a note held only by the sustain pedal, then a note whose key is
// down. A voice that another player holds (the editor's notes, a key of the piano) is the
// last of its kind to be taken: its released voices after the song's own, its sounding
// ones after every note of the song, so that what the user plays is not cut and its next
// note finds its timbre still loaded. Pure: it reads a table of what each voice is doing,
// so the rules are tested as tables.
#pragma once

#include <cstdint>
#include <span>

#include "fm/fm_driver.h"

enum class TNotePriority : std::uint8_t { SecondVoice, Sustained, Held };

struct TVoiceCandidate {
  TFmDriver::TOwnerState State = TFmDriver::TOwnerState::Free;
  bool HoldsTimbre = false;       // its registers already hold the new note's timbre
  std::uint32_t Serial = 0;       // when its key last changed, in the driver's count
  TNotePriority Priority = TNotePriority::Held;   // of the note it sounds, while sounding
  bool Foreign = false;           // another player sounds it or released it last
};

// The voice to take, 0-8; every voice is a candidate, so one is always found.
int ChooseVoice(std::span<const TVoiceCandidate, 9> voices);

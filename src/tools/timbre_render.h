// tools/timbre_render.h: one timbre's note rendered offline, as the editor plays it.
//
// The engine of `timbrix render` and of the editor's Export WAV and oscilloscope, on the
// same path as the editor's Note and Chord buttons: an emulated Sound Blaster at 220h found
// by the FM unit's own detection, LoadTimbre, PlayNote or PlayChord, and the release after
// the hold time, with the chip rendered by the core it is given. An instrument of an OP2
// or WOPL file that is more than one voice at the key played sounds as its game plays it
// (play/instrument_player.h): both voices, note offsets, its fixed note. The clock is virtual, so
// the driver's pauses cost nothing and the render runs as fast as the core can. The sound
// starts at the note-on and runs until the tail after the release has passed; it is handed
// on block by block, so a render of any length needs no more memory than one block.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "bank/timbre.h"
#include "chip/opl2_core.h"
#include "platform/os/expected.h"
#include "platform/os/file_io.h"
#include "play/song_instruments.h"

// The rate of every render: a core made for it gives its samples at this rate.
inline constexpr int TimbreRenderRate = 48000;
// The editor's chord (a count, then the notes), which --chord plays.
inline constexpr std::array<std::uint8_t, 7> RenderChord = {6, 36, 48, 58, 62, 65, 69};

// What is played: one note (or the editor's chord) at a velocity, held, then released.
struct TNoteRender {
  int Note = 60;          // 0-127
  int Velocity = 100;     // 1-127
  bool Chord = false;
  int HoldMs = 1000;      // from the note-on to the release
  int TailMs = 1000;      // what sounds after the release
};

// Renders `instrument` (or `timbre`, one voice at the key played) on `core` (from its power-on state, Reset) at TimbreRenderRate, and
// hands the mono samples on in order, a block of a second at a time; the first failure of
// `block` ends the render and is returned.
using TRenderBlock = std::function<Expected<void>(std::span<const std::int16_t>)>;
Expected<void> RenderNote(const TSongInstrument& instrument, const TNoteRender& how, TOpl2Core& core,
                          const TRenderBlock& block);
Expected<void> RenderNote(const TTimbre& timbre, const TNoteRender& how, TOpl2Core& core, const TRenderBlock& block);

// The same into the WAV file `out` (16-bit mono at TimbreRenderRate), or onto the standard
// output for "-" (never a terminal), by the output-file rules (platform/os/file_io.h) that
// `rules` add to: a WAV file only replaces a WAV file. Nothing is left at `out` unless the
// whole render got there. With `batch` the file, complete, waits there to be put in place
// with the batch's others (TOutputBatch); without, it is in place on return.
Expected<void> RenderNoteToWav(const TSongInstrument& instrument, const TNoteRender& how, TOpl2Core& core,
                               const std::string& out, TOutputRules rules, TOutputBatch* batch = nullptr);

// `count` samples of `note` held down, from `fromMs` after its note-on, as RenderNote gives
// them: what the oscilloscope shows.
std::vector<std::int16_t> RenderHeldNote(const TSongInstrument& instrument, int note, int velocity, double fromMs,
                                         int count, TOpl2Core& core);
std::vector<std::int16_t> RenderHeldNote(const TTimbre& timbre, int note, int velocity, double fromMs, int count,
                                         TOpl2Core& core);

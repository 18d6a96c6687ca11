// tools/song_render.h: a whole song rendered offline through the song player.
//
// The same path as the program's: an emulated Sound Blaster at 220h found by the FM unit's
// own detection, the song player and its synth on the FM driver, the driver pausing on the
// card's own clock, and every register write stamped and placed at its sample by the
// renderer. The clock the card is given is virtual and moved on to each event's time, so
// the render runs as fast as the core can. Sound is handed on in blocks of BlockMicros and
// not kept, so a song of any length needs no more memory than a block.
//
// The first sample is the song's start. After the song's end every note is released and
// the render goes on until the sound has died away (the renderer's own test of silence), at
// most TailLimitMicros; a note that rings on beyond that (release rate 0) is cut, so the
// output always ends in silence.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "card/register_sink.h"
#include "chip/opl2_core.h"
#include "platform/os/expected.h"
#include "play/song.h"
#include "play/song_instruments.h"

inline constexpr std::int64_t SongBlockMicros = 1'000'000;
inline constexpr std::int64_t SongTailLimitMicros = 10'000'000;

struct TSongRenderHooks {
  // Each block of mono samples at the core's rate, in order; a failure ends the render.
  std::function<Expected<void>(std::span<const std::int16_t>)> Block;
  // How far into the song the render has come, in microseconds (optional).
  std::function<void(std::int64_t)> Progress;
  // Sees every register write as the card makes it, before the renderer (optional).
  TRegisterSink* Tap = nullptr;
};

struct TSongRenderStats {
  std::int64_t Samples = 0;       // handed on
  std::int64_t CoreSamples = 0;   // of all rendered, those the core was run for (not idle)
};

// `core` is reset to its power-on state first. The error is the first block's failure, or
// the emulated card not answering (a fault of ours).
Expected<TSongRenderStats> RenderSong(const TSong& song, const TInstrumentSource& instruments, TOpl2Core& core,
                          const TSongRenderHooks& hooks);

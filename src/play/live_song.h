// play/live_song.h: TLiveSong, a song played on the program's event loop through banks
// that change while it plays.
//
// The desktop's song: a MIDI or MUS file read whole (song_file.h), played by a TSongPlayer
// whose synth sounds it on the FM unit's driver beside whatever else the unit plays (the
// editor's notes, the piano, MIDI input). The song's voices are the driver's direct ones,
// which the unit's own operations leave alone (fm_driver.h), and the song takes the voices
// the user's notes hold only when it has no other (voice_allocator.h). It runs on the card's
// own clock (the driver's pause clock), so its register writes are stamped like every other
// and heard at their samples. The loop serves it through one timer, due when the next event
// is or when the position reaches its next whole second, whichever comes first, so that a
// view of the position can follow it. Each note asks the instrument source for its
// instrument; InstrumentChanged makes an edit heard at once on the notes that sound it.
// Nothing plays while the FM unit has found no card.
//
// Single-threaded: the event loop's.
#pragma once

#include <cstdint>
#include <string>

#include "fm/fm_unit.h"
#include "platform/os/expected.h"
#include "platform/os/timer_queue.h"
#include "play/song.h"
#include "play/song_instruments.h"
#include "play/song_player.h"
#include "play/song_synth.h"

class TLiveSong {
 public:
  // `instruments` is asked at every note, and must outlive the song. The timers run on the
  // clock that the card's own clock (the driver's pause clock) was given.
  TLiveSong(TFmUnit& fm, TTimerQueue& timers, const TInstrumentSource& instruments);
  // Stops the song (no note of it is left sounding) and kills its timer.
  ~TLiveSong();
  TLiveSong(const TLiveSong&) = delete;
  TLiveSong& operator=(const TLiveSong&) = delete;

  // The song
  // Reads `path` (song_file.h) and makes it the song, stopped at its start, the loop as it
  // was; the song before it stops. On failure nothing changes, and the error is ReadSong's.
  Expected<void> Open(const std::string& path);
  bool IsOpen() const { return Open_; }
  const std::string& Path() const { return Path_; }
  const TSong& Song() const { return Player_.Song(); }

  // Transport; nothing happens without a song. Play returns false when there is no song or
  // no card to play it on.
  bool Play();
  void Pause();   // every note released; the position stays
  void Stop();    // every note cut; back to the start
  void SetLoop(bool loop) { Player_.SetLoop(loop); }
  bool Loop() const { return Player_.Loop(); }
  TSongPlayer::TState State() const { return Player_.State(); }
  bool Playing() const { return State() == TSongPlayer::TState::Playing; }
  std::int64_t PositionMicros() const { return Player_.PositionMicros(); }
  std::int64_t LengthMicros() const { return Player_.LengthMicros(); }

  // Plays what is due and sets the timer for what comes next. The timer calls it; anyone
  // may, as often as they like. A view of the song (its position, what sounds) looks again
  // after the loop's turn, when the timer has run.
  void Service();

  // Live editing, solo, mute and what sounds, as the synth has them (song_synth.h).
  void InstrumentChanged(TInstrumentRef ref) { Synth_.InstrumentChanged(ref); }
  TSongSynth& Synth() { return Synth_; }
  const TSongSynth& Synth() const { return Synth_; }

 private:
  void Arm();
  void Disarm();

  TFmUnit& Fm_;
  TTimerQueue& Timers_;
  TSongSynth Synth_;
  TSongPlayer Player_;
  TTimerId Timer_ = 0;
  bool Open_ = false;
  std::string Path_;
};

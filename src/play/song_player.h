// play/song_player.h: a song played in time on the card's own clock.
//
// TSongPlayer hands a song's events to a TSongSynth when they fall due on the clock it is
// given, the clock the card stamps its register writes with: an event at song time t is
// played once the clock reaches the start time plus t, and its writes are stamped from
// then on, so the sound keeps the song's timing to the sample whatever the caller's pace.
// The caller calls Service whenever it may (the event loop, or a render that moves its
// clock to NextDueMicros each time); no event is played early, and one that is late is
// played at once, with every event after it still due at its own time (lateness never
// adds up). At its end the song releases every note and stops, or starts again with Loop;
// Stop and Pause leave no note sounding. Single-threaded, like the synth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/os/clock.h"
#include "play/song.h"
#include "play/song_synth.h"

class TSongPlayer {
 public:
  TSongPlayer(TSongSynth& synth, const TClock& clock) : Synth_(synth), Clock_(clock) {}

  // The song to play, from its start; whatever played before is stopped.
  void Load(TSong song);
  const TSong& Song() const { return Song_; }

  // Transport
  void Play();    // from where it stands: the start, or where Pause left it
  void Pause();   // releases every note; the position stays
  void Stop();    // cuts every note; back to the start, the channels reset
  void SetLoop(bool loop) { Loop_ = loop; }
  bool Loop() const { return Loop_; }
  enum class TState { Stopped, Playing, Paused };
  TState State() const { return State_; }
  // Whether the song last ran to its end (and stopped there) rather than being stopped.
  bool Ended() const { return Ended_; }

  // Plays every event due by the clock's time now; at the song's end, releases every note
  // and stops, or goes on from the start with Loop.
  void Service();
  // The clock time at which Service next has something to do; nothing unless playing.
  std::optional<std::int64_t> NextDueMicros() const;

  // Position in the song, 0 to its length.
  std::int64_t PositionMicros() const;
  std::int64_t LengthMicros() const { return Song_.LengthMicros; }
  // The clock time of the song's start while it plays (moved on at each loop).
  std::int64_t OriginMicros() const { return Origin_; }

 private:
  TSongSynth& Synth_;
  const TClock& Clock_;
  TSong Song_;
  std::size_t Next_ = 0;          // the next event to play
  std::int64_t Origin_ = 0;       // clock time of song time 0, while playing
  std::int64_t Position_ = 0;     // while paused or stopped
  TState State_ = TState::Stopped;
  bool Loop_ = false;
  bool Ended_ = false;
};

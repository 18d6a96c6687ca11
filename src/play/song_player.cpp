// play/song_player.cpp: the song's events on the clock.
#include "play/song_player.h"

#include <algorithm>

void TSongPlayer::Load(TSong song) {
  Stop();
  Song_ = std::move(song);
  Ended_ = false;
}

void TSongPlayer::Play() {
  if (State_ == TState::Playing) return;
  Origin_ = Clock_.NowMicros() - Position_;
  State_ = TState::Playing;
  Ended_ = false;
}

void TSongPlayer::Pause() {
  if (State_ != TState::Playing) return;
  Position_ = PositionMicros();
  State_ = TState::Paused;
  Synth_.ReleaseAll();
}

void TSongPlayer::Stop() {
  Synth_.CutAll();
  Synth_.ResetChannels();
  State_ = TState::Stopped;
  Position_ = 0;
  Next_ = 0;
}

void TSongPlayer::Service() {
  if (State_ != TState::Playing) return;
  while (true) {
    const std::int64_t now = Clock_.NowMicros();
    while (Next_ < Song_.Events.size() && Origin_ + Song_.Events[Next_].TimeMicros <= now)
      Synth_.Handle(Song_.Events[Next_++].Message);
    if (Next_ < Song_.Events.size() || now < Origin_ + Song_.LengthMicros) return;
    // The end: every note released, as the song's own note-offs would have.
    Synth_.ReleaseAll();
    Next_ = 0;
    if (!Loop_ || Song_.LengthMicros <= 0) {
      Synth_.ResetChannels();
      State_ = TState::Stopped;
      Position_ = 0;
      Ended_ = true;
      return;
    }
    // Again from the start, on the same grid: the loop takes no time of its own. Rounds
    // missed whole (the caller away for longer than the song) are not played.
    Synth_.ResetChannels();
    Origin_ += Song_.LengthMicros;
    if (now - Origin_ >= Song_.LengthMicros) Origin_ += (now - Origin_) / Song_.LengthMicros * Song_.LengthMicros;
  }
}

std::optional<std::int64_t> TSongPlayer::NextDueMicros() const {
  if (State_ != TState::Playing) return std::nullopt;
  if (Next_ < Song_.Events.size()) return Origin_ + Song_.Events[Next_].TimeMicros;
  return Origin_ + Song_.LengthMicros;
}

std::int64_t TSongPlayer::PositionMicros() const {
  if (State_ != TState::Playing) return Position_;
  return std::clamp<std::int64_t>(Clock_.NowMicros() - Origin_, 0, Song_.LengthMicros);
}

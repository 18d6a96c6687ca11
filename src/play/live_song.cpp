// play/live_song.cpp: the song on the loop's timer.
#include "play/live_song.h"

#include <algorithm>

#include "play/song_file.h"

namespace {

constexpr std::int64_t Second = 1'000'000;

}  // namespace

TLiveSong::TLiveSong(TFmUnit& fm, TTimerQueue& timers, const TInstrumentSource& instruments)
    : Fm_(fm), Timers_(timers), Synth_(fm.Driver(), instruments), Player_(Synth_, fm.Driver().PauseClock()) {}

TLiveSong::~TLiveSong() {
  Disarm();
  if (Open_) Player_.Stop();
}

Expected<void> TLiveSong::Open(const std::string& path) {
  Expected<TSong> song = ReadSong(path);
  if (!song) return MakeUnexpected(song.error());
  Disarm();
  // The song before stops on the card it sounded on; without a card none of it ever did,
  // and the stop writes nothing.
  Player_.Load(std::move(*song));
  Open_ = true;
  Path_ = path;
  return {};
}

bool TLiveSong::Play() {
  if (!Open_ || !Fm_.FmCardPresent()) return false;
  Player_.Play();
  Service();
  return true;
}

void TLiveSong::Pause() {
  if (!Open_) return;
  Disarm();
  Player_.Pause();
}

void TLiveSong::Stop() {
  if (!Open_) return;
  Disarm();
  Player_.Stop();
}

void TLiveSong::Service() {
  Disarm();
  if (!Open_) return;
  // The card went away (Options found none at another port): the song ends there.
  if (!Fm_.FmCardPresent()) {
    if (Playing()) Player_.Stop();
    return;
  }
  Player_.Service();
  Arm();
}

void TLiveSong::Disarm() {
  if (Timer_ != 0) Timers_.Kill(Timer_);
  Timer_ = 0;
}

void TLiveSong::Arm() {
  const std::optional<std::int64_t> due = Player_.NextDueMicros();
  if (!due) return;
  // The card's clock runs ahead of the loop's only by the writes it has not yet waited out,
  // and is never behind it: with nothing due on the card's clock now, the card's clock
  // reaches the time when the loop's does. A timer of whole milliseconds fires up to one
  // late, and the player catches up without the lateness adding up.
  const std::int64_t nextSecond = Player_.OriginMicros() + (Player_.PositionMicros() / Second + 1) * Second;
  const std::int64_t wait = std::max<std::int64_t>(0, std::min(*due, nextSecond) - Timers_.Clock().NowMicros());
  Timer_ = Timers_.Set(int(std::max<std::int64_t>(1, (wait + 999) / 1000)), [this] {
    Timer_ = 0;   // a one-shot timer is gone once it has fired
    Service();
  });
}

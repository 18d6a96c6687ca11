// tools/song_render.cpp: the player on an emulated card, rendered block by block.
#include "tools/song_render.h"

#include <algorithm>

#include "bank/timbre.h"
#include "card/emulated_card.h"
#include "fm/fm_unit.h"
#include "platform/os/clock.h"
#include "play/song_player.h"
#include "sound/offline_audio.h"

namespace {

constexpr std::int64_t TailStepMicros = 50'000;

// Every write to the tap, then to the renderer.
class TTeeSink final : public TRegisterSink {
 public:
  TTeeSink(TRegisterSink* tap, TRegisterSink& next) : Tap_(tap), Next_(next) {}
  void Write(const TRegisterWrite& w) override {
    if (Tap_ != nullptr) Tap_->Write(w);
    Next_.Write(w);
  }

 private:
  TRegisterSink* Tap_;
  TRegisterSink& Next_;
};

}  // namespace

Expected<TSongRenderStats> RenderSong(const TSong& song, const TInstrumentSource& instruments, TOpl2Core& core,
                          const TSongRenderHooks& hooks) {
  core.Reset();
  TManualClock clock;
  TOfflineAudio audio(core, 0);
  TTeeSink tee(hooks.Tap, audio);
  TEmulatedCard card(clock, tee);
  TClock& cardClock = card.Clock();
  TFmUnit unit(card, cardClock, DefaultTimbre.Bytes);
  if (!unit.InitFmCard(DefaultCardBase))
    return MakeUnexpected(-1, "the emulated card did not answer");   // a fault of ours, not the user's
  TSongSynth synth(unit.Driver(), instruments);
  TSongPlayer player(synth, cardClock);
  player.Load(song);
  player.Play();
  const std::int64_t origin = player.OriginMicros();
  const std::int64_t first = audio.Renderer().PositionOf(origin);

  // The given clock moves to `micros` (the card's may be ahead of it, never behind), and
  // everything before it is rendered and handed on: no write can come earlier from now on.
  std::int64_t rendered = origin;
  TSongRenderStats stats;
  auto renderTo = [&](std::int64_t micros) -> Expected<void> {
    clock.Advance(std::max<std::int64_t>(0, micros - clock.NowMicros()));
    audio.RenderUntil(micros);
    rendered = micros;
    const auto& samples = audio.Samples();
    const std::int64_t skip = std::clamp<std::int64_t>(first - audio.FirstSample(), 0, std::int64_t(samples.size()));
    auto r = hooks.Block(std::span(samples).subspan(std::size_t(skip)));
    stats.Samples += std::int64_t(samples.size()) - skip;
    audio.ClearSamples();
    return r;
  };

  while (auto next = player.NextDueMicros()) {
    while (*next - rendered >= SongBlockMicros) {
      if (auto r = renderTo(rendered + SongBlockMicros); !r) return MakeUnexpected(r.error());
      if (hooks.Progress) hooks.Progress(rendered - origin);
    }
    clock.Advance(std::max<std::int64_t>(0, *next - clock.NowMicros()));
    player.Service();
  }
  if (hooks.Progress) hooks.Progress(song.LengthMicros);

  // The notes ring out; one that would ring for ever is cut at the limit.
  const std::int64_t end = std::max(rendered, cardClock.NowMicros());
  bool cut = false;
  while (true) {
    if (auto r = renderTo(std::max(rendered, cardClock.NowMicros()) + TailStepMicros); !r)
      return MakeUnexpected(r.error());
    stats.CoreSamples = audio.Renderer().CoreSamples();
    if (audio.Renderer().Idle()) return stats;
    if (cut && rendered - end >= SongTailLimitMicros + SongBlockMicros) return stats;   // as quiet as it gets
    if (!cut && rendered - end >= SongTailLimitMicros) {
      synth.CutAll();
      cut = true;
    }
  }
}

// tools/timbre_render.cpp: a note through the FM unit, the emulated card and a core.
#include "tools/timbre_render.h"

#include <algorithm>
#include <cmath>

#include "card/emulated_card.h"
#include "fm/fm_unit.h"
#include "platform/audio/wav_file.h"
#include "platform/os/clock.h"
#include "play/instrument_player.h"
#include "sound/offline_audio.h"

namespace {

// A render hands its samples on in blocks of this much clock time.
constexpr std::int64_t BlockMicros = 1'000'000;

// The output of one render: the file `out`, or the standard output for "-".
Expected<std::unique_ptr<TWavWriter>> MakeWavOutput(const std::string& out, TOutputRules rules) {
  // Samples on a terminal would only garble it.
  rules.RefuseTerminals = true;
  if (out != "-") return TWavWriter::Create(out, TimbreRenderRate, 1, std::move(rules));
  auto file = TOutputFile::StandardOutput(rules);
  if (!file) return MakeUnexpected(file.error());
  return TWavWriter::Create(std::move(*file), TimbreRenderRate, 1);
}

}  // namespace

Expected<void> RenderNote(const TSongInstrument& instrument, const TNoteRender& how, TOpl2Core& core,
                          const TRenderBlock& block) {
  core.Reset();
  TManualClock clock;
  TOfflineAudio audio(core, 0);
  TEmulatedCard card(clock, audio);
  TFmUnit unit(card, clock, DefaultTimbre.Bytes);
  if (!unit.InitFmCard(DefaultCardBase))
    return MakeUnexpected(-1, "the emulated card did not answer");   // a fault of ours, not the user's

  // A timbre of one voice at the key played goes the editor's own way; an instrument of
  // more, as its game plays it.
  const bool plain = IsPlain(instrument);
  TInstrumentPlayer player(unit.Driver());
  const auto key = std::uint8_t(std::clamp(how.Note, 0, 127));
  const std::span<const std::uint8_t> notes =
      how.Chord ? std::span<const std::uint8_t>(RenderChord).subspan(1) : std::span<const std::uint8_t>(&key, 1);
  const auto sound = [&](std::uint8_t velocity) {
    if (plain && how.Chord) return unit.PlayChord(RenderChord, velocity);
    if (plain) return unit.PlayNote(key, velocity);
    for (const std::uint8_t note : notes) {
      if (velocity == 0) player.NoteOff(note);
      else player.NoteOn(instrument, note, velocity);
    }
  };
  if (plain) unit.LoadTimbre(instrument.Voices[0].Timbre.Bytes);
  const std::int64_t noteOn = clock.NowMicros();
  sound(std::uint8_t(std::clamp(how.Velocity, 1, 127)));
  clock.Advance(std::max<std::int64_t>(0, noteOn + how.HoldMs * 1000ll - clock.NowMicros()));
  sound(0);
  const std::int64_t end = clock.NowMicros() + how.TailMs * 1000ll;

  // Every write is queued by now; the renderer applies each at its sample as the blocks go.
  const std::int64_t first = std::max<std::int64_t>(0, audio.Renderer().PositionOf(noteOn));
  for (std::int64_t until = std::min(end, noteOn + BlockMicros);; until = std::min(end, until + BlockMicros)) {
    audio.RenderUntil(until);
    const auto& samples = audio.Samples();
    const std::int64_t skip = std::clamp<std::int64_t>(first - audio.FirstSample(), 0, std::int64_t(samples.size()));
    if (auto r = block(std::span(samples).subspan(std::size_t(skip))); !r) return r;
    audio.ClearSamples();
    if (until >= end) break;
  }
  return {};
}

Expected<void> RenderNote(const TTimbre& timbre, const TNoteRender& how, TOpl2Core& core, const TRenderBlock& block) {
  TSongInstrument instrument;
  instrument.Voices[0].Timbre = timbre;
  return RenderNote(instrument, how, core, block);
}

Expected<void> RenderNoteToWav(const TSongInstrument& instrument, const TNoteRender& how, TOpl2Core& core,
                               const std::string& out, TOutputRules rules, TOutputBatch* batch) {
  // Made first, so that an output that may not be written fails before any work; removed
  // unless everything succeeds.
  auto wav = MakeWavOutput(out, std::move(rules));
  if (!wav) return MakeUnexpected(wav.error());
  if (auto r = RenderNote(instrument, how, core, [&](std::span<const std::int16_t> samples) { return (*wav)->Append(samples); });
      !r)
    return r;
  return (*wav)->Commit(batch);
}

std::vector<std::int16_t> RenderHeldNote(const TTimbre& timbre, int note, int velocity, double fromMs, int count,
                                         TOpl2Core& core) {
  TSongInstrument instrument;
  instrument.Voices[0].Timbre = timbre;
  return RenderHeldNote(instrument, note, velocity, fromMs, count, core);
}

std::vector<std::int16_t> RenderHeldNote(const TSongInstrument& instrument, int note, int velocity, double fromMs,
                                         int count, TOpl2Core& core) {
  const std::int64_t from = std::llround(std::max(0.0, fromMs) * TimbreRenderRate / 1000);
  TNoteRender how;
  how.Note = note;
  how.Velocity = velocity;
  // Held past the last sample wanted, with a millisecond to spare; nothing after.
  how.HoldMs = int(std::ceil(double(from + count) * 1000 / TimbreRenderRate)) + 1;
  how.TailMs = 0;
  std::vector<std::int16_t> samples;
  std::int64_t at = 0;
  (void)RenderNote(instrument, how, core, [&](std::span<const std::int16_t> block) -> Expected<void> {
    for (const std::int16_t s : block) {
      if (at >= from && int(samples.size()) < count) samples.push_back(s);
      ++at;
    }
    return {};
  });
  samples.resize(std::size_t(std::max(0, count)), 0);
  return samples;
}

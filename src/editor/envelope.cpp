// editor/envelope.cpp: the rate tables and the envelope's course.
#include "editor/envelope.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "fm/fm_tables.h"

namespace {

// Attack times (0-100 %, ms) of effective rates 4-63, from the chip's rate table: rates
// 4-7 are 2826.24, 2252.80, 1884.16 and 1597.44 ms, each further 4 halves them, down to
// the table's own figures for the fastest rates; 60-63 are immediate.
constexpr std::array<double, 64> AttackTable = [] {
  std::array<double, 64> t{};
  constexpr double base[4] = {2826.24, 2252.80, 1884.16, 1597.44};
  for (int rate = 0; rate < 4; ++rate) t[std::size_t(rate)] = NeverMs;
  for (int rate = 4; rate < 48; ++rate) t[std::size_t(rate)] = base[rate % 4] / double(1 << (rate / 4 - 1));
  constexpr double fastest[12] = {1.40, 1.12, 0.92, 0.80, 0.70, 0.56, 0.46, 0.42, 0.38, 0.30, 0.24, 0.20};
  for (int rate = 48; rate < 60; ++rate) t[std::size_t(rate)] = fastest[rate - 48];
  for (int rate = 60; rate < 64; ++rate) t[std::size_t(rate)] = 0;
  return t;
}();

// Decay and release times (0 to -96 dB, ms): 39280.64, 31416.32, 26173.44 and 22446.08 ms
// for rates 4-7, halved for each further 4; rates 60-63 all take 2.40 ms.
constexpr std::array<double, 64> DecayTable = [] {
  std::array<double, 64> t{};
  constexpr double base[4] = {39280.64, 31416.32, 26173.44, 22446.08};
  for (int rate = 0; rate < 4; ++rate) t[std::size_t(rate)] = NeverMs;
  for (int rate = 4; rate < 60; ++rate) t[std::size_t(rate)] = base[rate % 4] / double(1 << (rate / 4 - 1));
  for (int rate = 60; rate < 64; ++rate) t[std::size_t(rate)] = 2.40;
  return t;
}();

// The attack's course: from -96 dB the attenuation shrinks by the same share each
// moment, down to 1 dB at the attack time, where it closes (as the rendered chip does).
const double AttackSpan = std::log(-EnvelopeFloorDb);

}  // namespace

double AttackTimeMs(int rate) { return AttackTable[std::size_t(std::clamp(rate, 0, 63))]; }
double DecayTimeMs(int rate) { return DecayTable[std::size_t(std::clamp(rate, 0, 63))]; }

int EffectiveRate(int rate, bool envelopeScale, int note) {
  if (rate <= 0) return 0;
  const std::uint8_t code = NoteCodeTable[std::size_t(std::clamp(note, 0, 127))];
  const int block = code >> 4;
  const int fnumber = FNumberTable[code & 0x0F];
  const int keyScale = block * 2 + ((fnumber >> 9) & 1);
  return std::min(63, rate * 4 + (envelopeScale ? keyScale : keyScale >> 2));
}

TEnvelopeShape EnvelopeOf(const TTimbre& timbre, TOperator op, int note) {
  TEnvelopeShape s;
  const bool envelopeScale = timbre.KeyScaleRate(op) != 0;
  const int sustain = timbre.SustainLevel(op);
  s.AttackRate = EffectiveRate(timbre.AttackRate(op), envelopeScale, note);
  s.DecayRate = EffectiveRate(timbre.DecayRate(op), envelopeScale, note);
  s.ReleaseRate = EffectiveRate(timbre.ReleaseRate(op), envelopeScale, note);
  s.AttackMs = AttackTimeMs(s.AttackRate);
  s.SustainDb = sustain >= 15 ? -93.0 : -3.0 * sustain;
  s.DecayMs = s.SustainDb == 0 ? 0 : DecayTimeMs(s.DecayRate) * -s.SustainDb / -EnvelopeFloorDb;
  s.ReleaseMs = DecayTimeMs(s.ReleaseRate) * (s.SustainDb - EnvelopeFloorDb) / -EnvelopeFloorDb;
  s.Sustains = timbre.SustainingEnvelope(op) != 0;
  return s;
}

double EnvelopeLevelDb(const TEnvelopeShape& s, double ms, double keyOffMs) {
  const auto decline = [](double fromDb, double rate, double forMs) {
    if (std::isinf(rate)) return fromDb;
    return std::max(EnvelopeFloorDb, fromDb - -EnvelopeFloorDb * forMs / rate);
  };
  // The course while the key is down, at time t.
  const auto held = [&](double t) {
    if (std::isinf(s.AttackMs)) return EnvelopeFloorDb;
    if (t < s.AttackMs) return EnvelopeFloorDb * std::exp(-AttackSpan * t / s.AttackMs);
    t -= s.AttackMs;
    const double decay = DecayTimeMs(s.DecayRate);
    if (t < s.DecayMs || std::isinf(decay)) return decline(0, decay, t);
    t -= s.DecayMs;
    if (s.Sustains) return s.SustainDb;
    return decline(s.SustainDb, DecayTimeMs(s.ReleaseRate), t);
  };
  if (ms < 0) return EnvelopeFloorDb;
  if (ms <= keyOffMs) return held(ms);
  const double atKeyOff = held(keyOffMs);
  return decline(atKeyOff, DecayTimeMs(s.ReleaseRate), ms - keyOffMs);
}

std::string FormatMs(double ms) {
  char text[32];
  if (ms < 10) std::snprintf(text, sizeof text, "%.1f ms", ms);
  else if (ms < 10000) std::snprintf(text, sizeof text, "%.0f ms", ms);
  else std::snprintf(text, sizeof text, "%.1f s", ms / 1000);
  return text;
}

std::string EnvelopeSummary(const TEnvelopeShape& s) {
  if (std::isinf(s.AttackMs)) return "attack never: silent";
  std::string text = "attack " + FormatMs(s.AttackMs);
  if (s.SustainDb == 0) text += ", no decay";
  else if (std::isinf(s.DecayMs)) text += ", no decay";
  else text += ", decay " + FormatMs(s.DecayMs) + " to " + std::to_string(int(s.SustainDb)) + " dB";
  text += std::isinf(s.ReleaseMs) ? ", no release" : ", release " + FormatMs(s.ReleaseMs);
  if (!s.Sustains) text += ", no hold";
  return text;
}

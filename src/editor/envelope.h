// editor/envelope.h: an operator's envelope, from the chip's documented envelope rates.
//
// The chip's rate tables give, for each effective rate 0-63 (4 x the 4-bit rate of the
// register, plus an offset from the note's key scale number), the time of an attack from
// silence to full level and the time of a decay over the whole 96 dB range; a decay or a
// release to a level in between takes its share of that time (the chip decays linearly in
// decibels). Rates 0-3 never move; attack rates 60-63 are immediate. The offset is the key
// scale number (twice the block, plus the F-number's top bit) with "Envelope Scale" on,
// else a quarter of it. The sustain level is 3 dB a step, the top step 93 dB.
//
// The attack is drawn as the chip makes it, exponential in its attenuation: from -96 dB,
// the attenuation shrinks by the same share every moment, to 1 dB at the attack time,
// where it closes. Without "Sustain Sound" the decay goes on past the sustain level at the release
// rate while the key is still down.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "bank/timbre.h"

constexpr double EnvelopeFloorDb = -96.0;
constexpr double NeverMs = std::numeric_limits<double>::infinity();

// The documented times (milliseconds) of an effective rate: attack 0-100 %, decay over
// 96 dB. NeverMs for rates 0-3.
double AttackTimeMs(int rate);
double DecayTimeMs(int rate);
// The effective rate of a 4-bit rate for `note` (as the driver plays it).
int EffectiveRate(int rate, bool envelopeScale, int note);

struct TEnvelopeShape {
  int AttackRate = 0, DecayRate = 0, ReleaseRate = 0;   // effective, 0-63
  double AttackMs = NeverMs;    // from silence to full level
  double SustainDb = 0;         // the sustain level, 0 to -93
  double DecayMs = 0;           // from full level to the sustain level
  double ReleaseMs = NeverMs;   // from the sustain level to silence
  bool Sustains = false;        // "Sustain Sound": holds the sustain level while the key is down
};

// Operator `op` of `timbre`, for `note` (as the driver plays it).
TEnvelopeShape EnvelopeOf(const TTimbre& timbre, TOperator op, int note = 60);
// The level in dB (0 full, EnvelopeFloorDb silence) `ms` after the key went down, the key
// going up at `keyOffMs`.
double EnvelopeLevelDb(const TEnvelopeShape& shape, double ms, double keyOffMs);
// "attack 5.9 ms, decay 120 ms to -9 dB, release 240 ms" (", no hold" without "Sustain
// Sound"); a rate that never moves says so.
std::string EnvelopeSummary(const TEnvelopeShape& shape);
// A time as the summaries and the axis write it: "5.9 ms" below 10 ms, "120 ms", "12.3 s".
std::string FormatMs(double ms);

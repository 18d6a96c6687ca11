// bank/adlib_params_internal.h: the 13 operator parameters of AdLib's own instrument files
// (the records of a BNK bank, an INS instrument), shared by their codecs.
//
// The parameters, one value each, in file order: key scale level, frequency multiplier,
// feedback, attack, sustain level, sustaining envelope, decay, release, total level,
// tremolo, vibrato, envelope scaling, and connection (1 FM, 0 additive: the opposite of
// the chip's bit). Feedback and connection are the voice's and are read from the
// modulator; the carrier's two have no place in a timbre.
#pragma once

#include <array>

#include "bank/timbre.h"

inline constexpr int AdLibParamCount = 13;
inline constexpr int AdLibFeedbackParam = 2, AdLibConnectionParam = 12;
using TAdLibParams = std::array<int, AdLibParamCount>;

// Puts `params` into `timbre` as operator `op`'s; false when a value did not fit its field
// (it is cut to the field's width).
bool ReadAdLibOperator(const TAdLibParams& params, TOperator op, TTimbre& timbre);
// Operator `op`'s parameters of `timbre`; the carrier's feedback and connection are 0.
TAdLibParams AdLibOperator(const TTimbre& timbre, TOperator op);

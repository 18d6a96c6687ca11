// bank/adlib_params.cpp: AdLib's 13 operator parameters and the timbre record.
#include "bank/adlib_params_internal.h"

#include <cstdint>

namespace {

// Every parameter's place in the timbre record: byte (as the modulator's; the carrier's is
// the next one), shift and width mask. Feedback and connection are the voice's.
struct TParamPlace {
  int Byte;
  int Shift;
  int Mask;
};
constexpr std::array<TParamPlace, AdLibParamCount> Places{{
    {TTimbre::ModScaleLevel, 6, 0x03},       // key scale level
    {TTimbre::ModChar, 0, 0x0F},             // multiplier
    {TTimbre::FeedbackConnection, 1, 0x07},  // feedback
    {TTimbre::ModAttackDecay, 4, 0x0F},      // attack
    {TTimbre::ModSustainRelease, 4, 0x0F},   // sustain level
    {TTimbre::ModChar, 5, 0x01},             // sustaining envelope
    {TTimbre::ModAttackDecay, 0, 0x0F},      // decay
    {TTimbre::ModSustainRelease, 0, 0x0F},   // release
    {TTimbre::ModScaleLevel, 0, 0x3F},       // total level
    {TTimbre::ModChar, 7, 0x01},             // tremolo
    {TTimbre::ModChar, 6, 0x01},             // vibrato
    {TTimbre::ModChar, 4, 0x01},             // envelope scaling
    {TTimbre::FeedbackConnection, 0, 0x01},  // connection
}};

bool IsVoiceParam(int p) { return p == AdLibFeedbackParam || p == AdLibConnectionParam; }

}  // namespace

bool ReadAdLibOperator(const TAdLibParams& params, TOperator op, TTimbre& t) {
  bool fits = true;
  for (int p = 0; p < AdLibParamCount; ++p) {
    if (IsVoiceParam(p) && op == TOperator::Carrier) continue;
    const int raw = params[std::size_t(p)];
    const TParamPlace& place = Places[std::size_t(p)];
    fits = fits && (raw & ~place.Mask) == 0;
    const int value = p == AdLibConnectionParam ? (raw == 0 ? 1 : 0) : raw;   // the file says "FM", the chip "additive"
    const int byte = place.Byte + (IsVoiceParam(p) ? 0 : int(op));
    t.Bytes[std::size_t(byte)] = std::uint8_t((t.Bytes[std::size_t(byte)] & ~(place.Mask << place.Shift)) |
                                              ((value & place.Mask) << place.Shift));
  }
  return fits;
}

TAdLibParams AdLibOperator(const TTimbre& t, TOperator op) {
  TAdLibParams params{};
  for (int p = 0; p < AdLibParamCount; ++p) {
    if (IsVoiceParam(p) && op == TOperator::Carrier) continue;
    const TParamPlace& place = Places[std::size_t(p)];
    const int byte = place.Byte + (IsVoiceParam(p) ? 0 : int(op));
    int value = (t.Bytes[std::size_t(byte)] >> place.Shift) & place.Mask;
    if (p == AdLibConnectionParam) value = value == 0 ? 1 : 0;
    params[std::size_t(p)] = value;
  }
  return params;
}

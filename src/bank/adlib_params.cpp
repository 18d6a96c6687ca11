// bank/adlib_params.cpp: AdLib's 13 operator parameters and the timbre record.
#include "bank/adlib_params_internal.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

// Every parameter's field in the timbre's table, by its editor's name: the operator's own,
// or the voice's (feedback and connection). The total level is the stored one, as AdLib
// keeps it, not the editor's OutLevel.
constexpr std::array<std::string_view, AdLibParamCount> ParamFields{
    "KSL", "FreqMult", "FB", "Attack", "Sustain", "Sustain Sound", "Decay", "Release", "OutLevel",
    "Tremolo", "Vibrato", "Envelope Scale", "connection"};

constexpr bool IsVoiceParam(int p) { return p == AdLibFeedbackParam || p == AdLibConnectionParam; }

// The rows of the parameters of each operator, found once, when the program is built.
using TParamRows = std::array<std::size_t, AdLibParamCount>;
constexpr std::array<TParamRows, 2> ParamRows = [] {
  std::array<TParamRows, 2> rows{};
  for (TOperator op : {TOperator::Modulator, TOperator::Carrier})
    for (int p = 0; p < AdLibParamCount; ++p) {
      const auto row = FindField(TTimbre::Fields, ParamFields[std::size_t(p)],
                                 IsVoiceParam(p) ? std::nullopt : std::optional(op));
      rows[std::size_t(op)][std::size_t(p)] = row.value();
    }
  return rows;
}();

const TField& ParamField(int p, TOperator op) { return TTimbre::Fields[ParamRows[std::size_t(op)][std::size_t(p)]]; }

}  // namespace

bool ReadAdLibOperator(const TAdLibParams& params, TOperator op, TTimbre& t) {
  bool fits = true;
  for (int p = 0; p < AdLibParamCount; ++p) {
    if (IsVoiceParam(p) && op == TOperator::Carrier) continue;
    const int raw = params[std::size_t(p)];
    const TField& field = ParamField(p, op);
    fits = fits && (std::uint32_t(raw) & ~field.Mask()) == 0;
    const int value = p == AdLibConnectionParam ? (raw == 0 ? 1 : 0) : raw;   // the file says "FM", the chip "additive"
    field.SetStored(t.Bytes, std::uint32_t(value));
  }
  return fits;
}

TAdLibParams AdLibOperator(const TTimbre& t, TOperator op) {
  TAdLibParams params{};
  for (int p = 0; p < AdLibParamCount; ++p) {
    if (IsVoiceParam(p) && op == TOperator::Carrier) continue;
    int value = int(ParamField(p, op).Stored(t.Bytes));
    if (p == AdLibConnectionParam) value = value == 0 ? 1 : 0;
    params[std::size_t(p)] = value;
  }
  return params;
}

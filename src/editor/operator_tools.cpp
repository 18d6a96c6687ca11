// editor/operator_tools.cpp: operators swapped and copied, row by row of the field table.
#include "editor/operator_tools.h"

#include <optional>

namespace {

// The row of the same field of the other operator, for each row of an operator's field.
constexpr std::array<std::optional<std::size_t>, std::size(TTimbre::Fields)> Partners = [] {
  std::array<std::optional<std::size_t>, std::size(TTimbre::Fields)> partners{};
  for (std::size_t i = 0; i < partners.size(); ++i) {
    const TField& f = TTimbre::Fields[i];
    if (!f.Operator) continue;
    const TOperator other = *f.Operator == TOperator::Carrier ? TOperator::Modulator : TOperator::Carrier;
    partners[i] = FindField(TTimbre::Fields, f.Name, other);
  }
  return partners;
}();

constexpr bool EveryOperatorFieldHasItsPartner() {
  for (std::size_t i = 0; i < Partners.size(); ++i)
    if (TTimbre::Fields[i].Operator.has_value() != Partners[i].has_value()) return false;
  return true;
}
static_assert(EveryOperatorFieldHasItsPartner(), "the two operators have the same fields");

}  // namespace

TTimbreValues SwapOperators(const TTimbreValues& values) {
  TTimbreValues swapped = values;
  for (std::size_t i = 0; i < Partners.size(); ++i)
    if (Partners[i]) swapped[i] = values[*Partners[i]];
  return swapped;
}

TTimbreValues CopyOperator(const TTimbreValues& values, TOperator from) {
  TTimbreValues copied = values;
  for (std::size_t i = 0; i < Partners.size(); ++i)
    if (Partners[i] && TTimbre::Fields[i].Operator != from) copied[i] = values[*Partners[i]];
  return copied;
}

TTimbreValues DefaultValues() { return UnpackTimbre(DefaultTimbre); }

// tools/tool_text.cpp: timbres as text for the command-line tools.
#include "tools/tool_text.h"

#include <cstdio>

#include "bank/timbre_fields.h"

namespace {

std::string Hex(std::uint8_t byte) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

std::string GroupOf(const TField& field) {
  if (!field.Operator) return "";
  return *field.Operator == TOperator::Carrier ? "carrier" : "modulator";
}

// A value as the editor shows it: a number, a box on or off, a radio cluster's item.
std::string ShownValue(const TField& field, int value) {
  switch (field.Show) {
    case TFieldShow::CheckBox: return value != 0 ? "on" : "off";
    case TFieldShow::Radio: return std::string(field.Items[std::size_t(value - field.Min)]);
    case TFieldShow::Number: break;
  }
  return std::to_string(value);
}

// What no field shows, byte by byte: the bits of each byte that no row covers.
struct THiddenBytes {
  const char* Group;
  const char* Label;
  int First, Count;
};
constexpr THiddenBytes Hidden[] = {
    {"carrier", "unused wave select bits", TTimbre::CarWaveSelect, 1},
    {"modulator", "unused wave select bits", TTimbre::ModWaveSelect, 1},
    {"", "unused feedback bits", TTimbre::FeedbackConnection, 1},
    {"", "reserved bytes", TTimbre::Reserved, TTimbre::ReservedCount},
};

}  // namespace

std::vector<TTimbreWord> TimbreWords(const TTimbre& timbre) {
  const TTimbreValues values = UnpackTimbre(timbre);
  std::vector<TTimbreWord> words;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const TField& field = TTimbre::Fields[i];
    words.push_back({GroupOf(field), std::string(field.Name), ShownValue(field, values[i])});
  }
  for (const THiddenBytes& hidden : Hidden) {
    std::string text;
    for (int i = hidden.First; i < hidden.First + hidden.Count; ++i) {
      const auto unshown = std::uint8_t(timbre.Bytes[std::size_t(i)] & ~CoveredBits(TTimbre::Fields, std::size_t(i)));
      text += (text.empty() ? "" : " ") + Hex(unshown);
    }
    words.push_back({hidden.Group, hidden.Label, text, true});
  }
  return words;
}

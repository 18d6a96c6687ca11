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

void AddOperator(std::vector<TTimbreWord>& words, const std::string& group, const TOperatorFields& f) {
  auto number = [&](const char* label, int value) { words.push_back({group, label, std::to_string(value)}); };
  auto box = [&](const char* label, bool on) { words.push_back({group, label, on ? "on" : "off"}); };
  number("Attack", f.Attack);
  number("Decay", f.Decay);
  number("Sustain", f.Sustain);
  number("Release", f.Release);
  box("Envelope Scale", f.EnvelopeScale);
  box("Sustain Sound", f.SustainSound);
  number("FreqMult", f.FreqMult);
  number("OutLevel", f.OutLevel);
  number("KSL", f.KSL);
  number("WaveForm", f.WaveForm);
  box("Vibrato", f.Vibrato);
  box("Tremolo", f.Tremolo);
}

}  // namespace

std::vector<TTimbreWord> TimbreWords(const TTimbre& timbre) {
  const TTimbreFields fields = UnpackTimbre(timbre);
  std::vector<TTimbreWord> words;
  AddOperator(words, "carrier", fields.Carrier);
  AddOperator(words, "modulator", fields.Modulator);
  words.push_back({"", "FB", std::to_string(fields.Feedback)});
  words.push_back({"", "connection", fields.Connection != 0 ? "AddSyn" : "FM"});
  const auto& b = timbre.Bytes;
  words.push_back({"carrier", "unused wave select bits", Hex(b[TTimbre::CarWaveSelect] & 0xFC), true});
  words.push_back({"modulator", "unused wave select bits", Hex(b[TTimbre::ModWaveSelect] & 0xFC), true});
  words.push_back({"", "unused feedback bits", Hex(b[TTimbre::FeedbackConnection] & 0xF0), true});
  std::string reserved;
  for (int i = TTimbre::Reserved; i < TTimbre::Reserved + TTimbre::ReservedCount; ++i)
    reserved += (reserved.empty() ? "" : " ") + Hex(b[std::size_t(i)]);
  words.push_back({"", "reserved bytes", reserved, true});
  return words;
}

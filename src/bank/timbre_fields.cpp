// bank/timbre_fields.cpp: the editor's values to and from the register images.
#include "bank/timbre_fields.h"

namespace {

TOperatorFields UnpackOperator(const TTimbre& t, TOperator op) {
  TOperatorFields f;
  f.Attack = std::uint16_t(t.AttackRate(op));
  f.Decay = std::uint16_t(t.DecayRate(op));
  f.Sustain = std::uint16_t(t.SustainLevel(op));
  f.Release = std::uint16_t(t.ReleaseRate(op));
  f.FreqMult = std::uint16_t(t.Multiplier(op));
  f.OutLevel = std::uint16_t(63 - t.TotalLevel(op));
  f.KSL = std::uint16_t(t.KeyScaleLevel(op));
  f.WaveForm = std::uint16_t(t.WaveSelect(op));
  f.EnvelopeScale = t.KeyScaleRate(op) != 0;
  f.SustainSound = t.SustainingEnvelope(op) != 0;
  f.Vibrato = t.Vibrato(op) != 0;
  f.Tremolo = t.Tremolo(op) != 0;
  return f;
}

void PackOperator(const TOperatorFields& f, TOperator op, TTimbre& t) {
  t.SetAttackRate(op, f.Attack);
  t.SetDecayRate(op, f.Decay);
  t.SetSustainLevel(op, f.Sustain);
  t.SetReleaseRate(op, f.Release);
  t.SetMultiplier(op, f.FreqMult);
  t.SetTotalLevel(op, 63 - (f.OutLevel & 0x3F));
  t.SetKeyScaleLevel(op, f.KSL);
  t.SetWaveSelect(op, f.WaveForm);
  t.SetKeyScaleRate(op, f.EnvelopeScale);
  t.SetSustainingEnvelope(op, f.SustainSound);
  t.SetVibrato(op, f.Vibrato);
  t.SetTremolo(op, f.Tremolo);
}

}  // namespace

std::uint16_t TOperatorFields::EnvelopeBoxes() const {
  return std::uint16_t((EnvelopeScale ? 1 : 0) | (SustainSound ? 2 : 0));
}

void TOperatorFields::SetEnvelopeBoxes(std::uint16_t boxes) {
  EnvelopeScale = (boxes & 1) != 0;
  SustainSound = (boxes & 2) != 0;
}

std::uint16_t TOperatorFields::ModulationBoxes() const {
  return std::uint16_t((Vibrato ? 1 : 0) | (Tremolo ? 2 : 0));
}

void TOperatorFields::SetModulationBoxes(std::uint16_t boxes) {
  Vibrato = (boxes & 1) != 0;
  Tremolo = (boxes & 2) != 0;
}

TTimbreFields UnpackTimbre(const TTimbre& timbre) {
  TTimbreFields fields;
  fields.Carrier = UnpackOperator(timbre, TOperator::Carrier);
  fields.Modulator = UnpackOperator(timbre, TOperator::Modulator);
  fields.Feedback = std::uint16_t(timbre.Feedback());
  fields.Connection = std::uint16_t(timbre.Connection());
  return fields;
}

TTimbre PackTimbre(const TTimbreFields& fields, const TTimbre& original) {
  TTimbre timbre = original;
  PackOperator(fields.Carrier, TOperator::Carrier, timbre);
  PackOperator(fields.Modulator, TOperator::Modulator, timbre);
  timbre.SetFeedback(fields.Feedback);
  timbre.SetConnection(fields.Connection);
  return timbre;
}

// bank/timbre_fields.h: a timbre as the Edit Timbre dialog shows it, one value per control.
//
// Unpacking reads the editor's values out of the 16 bytes; packing writes them back into
// the timbre they came from, so the five reserved bytes and the unused bits of the wave
// select and feedback bytes survive an accepted edit (other programs keep data there).
//
// The check boxes mean what their labels say: "Sustain Sound" is the chip's sustaining
// envelope bit (bit 5 of the characteristic byte), "Envelope Scale" its envelope scaling
// with pitch (bit 4).
#pragma once

#include <cstdint>

#include "bank/timbre.h"

struct TOperatorFields {
  std::uint16_t Attack = 0;     // 0-15
  std::uint16_t Decay = 0;      // 0-15
  std::uint16_t Sustain = 0;    // 0-15
  std::uint16_t Release = 0;    // 0-15
  std::uint16_t FreqMult = 0;   // 0-15
  std::uint16_t OutLevel = 0;   // 0-63, 63 - total level: 63 is the loudest
  std::uint16_t KSL = 0;        // 0-3
  std::uint16_t WaveForm = 0;   // 0-3
  bool EnvelopeScale = false;   // bit 4, KSR
  bool SustainSound = false;    // bit 5, EG type
  bool Vibrato = false;         // bit 6
  bool Tremolo = false;         // bit 7

  // The two check-box clusters as their data words: bit 0 is the first box.
  std::uint16_t EnvelopeBoxes() const;     // bit 0 "Envelope Scale", bit 1 "Sustain Sound"
  void SetEnvelopeBoxes(std::uint16_t boxes);
  std::uint16_t ModulationBoxes() const;   // bit 0 "Vibrato", bit 1 "Tremolo"
  void SetModulationBoxes(std::uint16_t boxes);

  bool operator==(const TOperatorFields&) const = default;
};

struct TTimbreFields {
  TOperatorFields Carrier;
  TOperatorFields Modulator;
  std::uint16_t Feedback = 0;     // 0-7
  std::uint16_t Connection = 0;   // 0 "FM", 1 "AddSyn"

  bool operator==(const TTimbreFields&) const = default;
};

TTimbreFields UnpackTimbre(const TTimbre& timbre);
// `original` with the shown fields replaced by `fields`; each value is cut to its field's
// width. Every other bit of `original` is kept.
TTimbre PackTimbre(const TTimbreFields& fields, const TTimbre& original);

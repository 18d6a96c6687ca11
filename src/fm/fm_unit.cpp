// fm/fm_unit.cpp: the FM unit's operations over the driver.
#include "fm/fm_unit.h"

#include <algorithm>

TFmUnit::TFmUnit(TPortBus& bus, TClock& clock, std::span<const std::uint8_t, 16> timbre) : Driver_(bus, clock) {
  std::copy(timbre.begin(), timbre.end(), Table_[0].begin());
}

bool TFmUnit::InitFmCard(std::uint16_t port) {
  // First, so that FmBasePort reports the port tried even when nothing answers there.
  BasePort_ = port;
  if (!(Driver_.DetectCard(port) & 2)) {
    Present_ = false;
    return false;
  }
  Driver_.FmDriverInit(port);
  Driver_.SetInstrumentTable(Table_);
  Driver_.ProgramChange(0, 0);
  Present_ = true;
  return true;
}

void TFmUnit::DoneFmCard() {
  if (Present_) Driver_.FmDriverReset();
}

void TFmUnit::PlayNote(std::uint8_t note, std::uint8_t velocity) {
  if (!Present_) return;
  if (velocity == 0) Driver_.NoteOff(0, note, 64);
  else Driver_.NoteOn(0, note, velocity);
}

void TFmUnit::PlayChord(std::span<const std::uint8_t> notes, std::uint8_t velocity) {
  if (!Present_ || notes.empty()) return;
  const std::size_t count = std::min<std::size_t>(notes[0], notes.size() - 1);
  for (std::size_t i = 1; i <= count; ++i) PlayNote(notes[i], velocity);
}

void TFmUnit::LoadTimbre(std::span<const std::uint8_t, 16> timbre) {
  if (!Present_) return;
  Driver_.AllNotesOff();
  std::copy(timbre.begin(), timbre.end(), Table_[0].begin());
  // The reset inside frees every voice, so the next note loads the new timbre.
  Driver_.SetInstrumentTable(Table_);
}

void TFmUnit::ChangeTimbre(std::span<const std::uint8_t, 16> timbre) {
  if (!Present_) return;
  std::copy(timbre.begin(), timbre.end(), Table_[0].begin());
  Driver_.InstrumentChanged(0);
}

void TFmUnit::SilenceFm() {
  if (!Present_) return;
  // Keying off alone leaves a timbre with release rate 0 sounding for ever; the driver
  // also gives every operator the fastest release and frees the voices, so that the next
  // note loads its timbre (and its own release rates) again.
  Driver_.SilenceVoices();
}

// fm/fm_unit.h: the program's one contact with the sound card.
//
// TFmUnit keeps the card's base port, whether an FM chip answered there, and the timbre
// that notes sound with (TimbreBuffer, the driver's one-entry instrument table: 16 bytes in
// timbre layout, bank/timbre.h). Every
// operation but InitFmCard, FmBasePort and FmCardPresent does nothing while no card is
// present, so callers never test first. Notes are played on channel 0 with instrument 0.
// Single-threaded, like the driver below it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "fm/fm_driver.h"

class TFmUnit {
 public:
  // `timbre`: what notes sound with until the first LoadTimbre (the program's default).
  TFmUnit(TPortBus& bus, TClock& clock, std::span<const std::uint8_t, 16> timbre);
  TFmUnit(const TFmUnit&) = delete;   // the driver points into TimbreBuffer
  TFmUnit& operator=(const TFmUnit&) = delete;

  // Card
  bool InitFmCard(std::uint16_t port);   // probes at `port`; true when the FM chip answered
  std::uint16_t FmBasePort() const { return BasePort_; }
  bool FmCardPresent() const { return Present_; }
  void DoneFmCard();                     // the exit action: resets the driver and chip

  // Sound. Velocity 0 releases. A chord is a length-prefixed list: a count byte, then that
  // many note numbers (a count beyond the list's end is cut to the list).
  void PlayNote(std::uint8_t note, std::uint8_t velocity);
  void PlayChord(std::span<const std::uint8_t> notes, std::uint8_t velocity);
  void LoadTimbre(std::span<const std::uint8_t, 16> timbre);
  // Notes sound with `timbre` from now on, and no note is cut: the voices that hold the
  // old timbre (held, or released and still ringing) change to the new one in place,
  // keeping their notes and velocities, with only the registers that differ written; free
  // voices load it with their next note. Nothing at all is written while nothing sounds.
  void ChangeTimbre(std::span<const std::uint8_t, 16> timbre);
  // Keys off every note and lets nothing ring on, even a timbre with release rate 0.
  void SilenceFm();

  // Inspection
  const std::array<std::uint8_t, 16>& TimbreBuffer() const { return Table_[0]; }
  TFmDriver& Driver() { return Driver_; }

 private:
  TFmDriver Driver_;
  std::uint16_t BasePort_ = DefaultCardBase;   // until the first InitFmCard
  bool Present_ = false;
  std::array<std::array<std::uint8_t, 16>, 1> Table_{};
};

// tests/fm/fm_test_support.h: the sound card and the FM unit as every test that sounds the
// card builds them (TFmRig), with every register write on the bus recorded as the driver
// made it.
#pragma once

#include <utility>
#include <vector>

#include "bank/timbre.h"
#include "card/emulated_card.h"
#include "fm/fm_unit.h"

using TRegs = std::vector<std::pair<int, int>>;

// The notes that sound now, lowest voice first.
inline std::vector<int> SoundingNotes(const TFmDriver& driver) {
  std::vector<int> notes;
  for (int v = 0; v < 9; ++v)
    if (driver.Voice(v).State == TFmDriver::TOwnerState::Sounding) notes.push_back(driver.Voice(v).Note);
  return notes;
}

class TRecordingBus final : public TPortBus {
 public:
  explicit TRecordingBus(TPortBus& inner) : Inner_(inner) {}
  void out8(std::uint16_t port, std::uint8_t value) override {
    if ((port & 0x0F) == 0x08) Address_ = value;
    else if ((port & 0x0F) == 0x09) Writes.push_back({Address_, value});
    Inner_.out8(port, value);
  }
  std::uint8_t in8(std::uint16_t port) override { return Inner_.in8(port); }
  TRegs Take() { return std::exchange(Writes, {}); }
  TRegs Writes;

 private:
  TPortBus& Inner_;
  int Address_ = 0;
};

// Which clock the unit's pauses run on: the one the rig was given (a manual clock moves on
// by each pause) or the card's own, which runs ahead of it as the program's does.
enum class TRigPauses { OnGivenClock, OnCardClock };

// An emulated card (a Sound Blaster at 220h unless told otherwise) on a clock, its chip's
// writes sent to a sink, the bus that records them in front of it, and the FM unit on that
// bus holding the program's default timbre, as the program's does until it loads another.
// Without a clock and a sink, the rig runs on a manual clock and a sink of its own.
class TFmRig {
  // First, so that they are there before the card that the default rig builds on them.
  TManualClock OwnClock_;
  TNullRegisterSink OwnSink_;

 public:
  TFmRig() : TFmRig(OwnClock_, OwnSink_) {}
  TFmRig(TClock& clock, TRegisterSink& sink, TRigPauses pauses = TRigPauses::OnGivenClock,
         TCardKind kind = TCardKind::SoundBlaster)
      : Clock(clock),
        Card(clock, sink, kind),
        Bus(Card),
        Unit(Bus, pauses == TRigPauses::OnCardClock ? Card.Clock() : clock, DefaultTimbre.Bytes) {}
  TFmRig(const TFmRig&) = delete;
  TFmRig& operator=(const TFmRig&) = delete;

  TClock& Clock;   // the clock the card was given
  TEmulatedCard Card;
  TRecordingBus Bus;
  TFmUnit Unit;
};

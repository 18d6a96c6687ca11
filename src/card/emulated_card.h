// card/emulated_card.h: a Sound Blaster or AdLib card of the era, as seen on the port bus.
//
// The card answers where the real one does: the OPL2's address/status and data ports at
// base + 8/9 and at the AdLib ports 0x388/0x389, and (Sound Blaster only) a stub of the
// digital sound processor at base + 6, 0x0A, 0x0C and 0x0E that answers reset and the
// identify exchange. Anything else reads 0xFF. The OPL2's timers and status register run
// on the card's own clock (Clock()), so a driver's timer test finds the card as it would a
// real one. Register writes that reach the sound generator go to a TRegisterSink, stamped
// with that clock's time; the card itself keeps the register file but makes no sound.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "card/port_bus.h"
#include "card/register_sink.h"
#include "platform/os/clock.h"

enum class TCardKind { SoundBlaster, AdLib };

class TEmulatedCard final : public TPortBus {
 public:
  // Ports
  static constexpr std::uint16_t AdLibAddressPort = 0x388;

  // A Sound Blaster answers at `base` (FM and sound processor) and at 0x388; an AdLib
  // answers at 0x388 only and ignores `base`.
  TEmulatedCard(TClock& clock, TRegisterSink& sink, TCardKind kind = TCardKind::SoundBlaster,
                std::uint16_t base = DefaultCardBase);

  // Port access (TPortBus)
  void out8(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t in8(std::uint16_t port) override;

  // The card's own clock, for the pauses of the driver that drives it. It tells the time of
  // the clock the card was given, except that a pause (SleepMicros) moves the card's time on
  // at once instead of waiting: an emulated chip needs no time between writes. Its writes
  // are stamped and its timers run on this clock, so every write keeps its place in time
  // and the driver's timer test still sees the timers run. It never runs more than
  // MaxLeadMicros ahead of the given clock, so that no burst of writes can put the sound
  // far behind the program: a pause beyond that sleeps (SleepAtLeastMicros, never a spin)
  // until the card is only MaxLeadMicros - CatchUpMicros ahead, so a long burst waits in a
  // few naps of at least CatchUpMicros rather than in a busy wait at every write, and its
  // writes keep their stamps, one pause apart. Same thread as the ports; any thread may
  // read the time.
  TClock& Clock() { return Clock_; }
  static constexpr std::int64_t MaxLeadMicros = 50'000;
  static constexpr std::int64_t CatchUpMicros = 10'000;

  // Inspection, for tests
  std::uint8_t Register(std::uint8_t reg) const { return Registers_[reg]; }

 private:
  bool IsFmPort(std::uint16_t port, int offset) const;
  bool IsDspPort(std::uint16_t port, int offset) const;

  void WriteRegister(std::uint8_t reg, std::uint8_t value);
  void WriteTimerControl(std::uint8_t value, std::int64_t now);
  void SendToChip(std::uint8_t reg, std::uint8_t value);
  std::uint8_t Status();
  void AdvanceTimers(std::int64_t now);

  void WriteDspReset(std::uint8_t value);
  void WriteDspCommand(std::uint8_t value);
  void QueueDspByte(std::uint8_t value);

  class TCardClock final : public TClock {
   public:
    explicit TCardClock(TClock& given) : Given_(given) {}
    std::int64_t NowMicros() const override;
    void SleepMicros(std::int64_t micros) override;

   private:
    TClock& Given_;
    std::atomic<std::int64_t> Ahead_{0};   // the card's time where it has run ahead
  };

  struct TTimer {
    bool Running = false;
    std::int64_t StepMicros = 80;     // 80 us for timer 1, 320 us for timer 2
    std::int64_t PeriodMicros = 0;    // latched from the preset when the timer starts
    std::int64_t NextOverflow = 0;    // clock time of the next overflow
  };

  TCardClock Clock_;
  TRegisterSink& Sink_;
  TCardKind Kind_;
  std::uint16_t Base_;

  std::uint8_t Address_ = 0;                  // register selected at the address port
  std::array<std::uint8_t, 256> Registers_{}; // the values as written
  std::array<TTimer, 2> Timers_{};
  std::uint8_t TimerFlags_ = 0;               // status bits 6 (timer 1) and 5 (timer 2)

  // Sound processor stub
  std::uint8_t DspResetLatch_ = 0;
  std::array<std::uint8_t, 4> DspOutput_{};  // bytes waiting at the read-data port
  int DspOutputCount_ = 0;
  std::uint8_t DspLastRead_ = 0xFF;
  int DspPendingCommand_ = -1;                // a command waiting for its argument byte
};

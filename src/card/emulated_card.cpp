// card/emulated_card.cpp: port decoding, the OPL2 timers and status, waveform-select
// enable, and the sound processor stub.
#include "card/emulated_card.h"

#include <algorithm>

namespace {

// OPL2 register numbers handled by the card itself rather than the sound generator.
constexpr std::uint8_t RegTest = 0x01;       // bit 5: waveform select enable
constexpr std::uint8_t RegTimer1 = 0x02;     // preset, counts up in 80 us steps
constexpr std::uint8_t RegTimer2 = 0x03;     // preset, counts up in 320 us steps
constexpr std::uint8_t RegTimerCtl = 0x04;   // 7 IRQ reset, 6 mask T1, 5 mask T2, 1 start T2, 0 start T1

constexpr std::uint8_t StatusIrq = 0x80;
constexpr std::uint8_t StatusTimer1 = 0x40;
constexpr std::uint8_t StatusTimer2 = 0x20;
constexpr std::uint8_t WaveSelectEnable = 0x20;

// The operator registers of 0xE0-0xF5 that exist: 0xE0-0xE5, 0xE8-0xED, 0xF0-0xF5.
bool IsWaveSelect(std::uint8_t reg) { return reg >= 0xE0 && reg <= 0xF5 && (reg & 7) < 6; }

// Sound processor (DSP) port offsets and its answers.
constexpr int DspReset = 0x6;
constexpr int DspReadData = 0xA;
constexpr int DspWrite = 0xC;
constexpr int DspReadStatus = 0xE;
constexpr std::uint8_t DspReady = 0xAA;             // what a reset DSP offers first
constexpr std::uint8_t DspCmdIdentify = 0xE0;       // answers the complement of its argument
constexpr std::uint8_t DspCmdVersion = 0xE1;        // answers major, minor
constexpr std::uint8_t DspVersionMajor = 2, DspVersionMinor = 1;

}  // namespace

TEmulatedCard::TEmulatedCard(TClock& clock, TRegisterSink& sink, TCardKind kind,
                             std::uint16_t base)
    : Clock_(clock), Sink_(sink), Kind_(kind), Base_(base) {
  Timers_[0].StepMicros = 80;
  Timers_[1].StepMicros = 320;
}

bool TEmulatedCard::IsFmPort(std::uint16_t port, int offset) const {
  if (port == AdLibAddressPort + offset) return true;
  return Kind_ == TCardKind::SoundBlaster && port == Base_ + 8 + offset;
}

bool TEmulatedCard::IsDspPort(std::uint16_t port, int offset) const {
  return Kind_ == TCardKind::SoundBlaster && port == Base_ + offset;
}

std::int64_t TEmulatedCard::TCardClock::NowMicros() const {
  return std::max(Given_.NowMicros(), Ahead_.load(std::memory_order_relaxed));
}

void TEmulatedCard::TCardClock::SleepMicros(std::int64_t micros) {
  if (micros <= 0) return;
  const std::int64_t now = Given_.NowMicros();
  const std::int64_t until = std::max(now, Ahead_.load(std::memory_order_relaxed)) + micros;
  Ahead_.store(until, std::memory_order_relaxed);
  if (until - now > MaxLeadMicros) Given_.SleepAtLeastMicros(until - now - (MaxLeadMicros - CatchUpMicros));
}

void TEmulatedCard::out8(std::uint16_t port, std::uint8_t value) {
  if (IsFmPort(port, 0)) {
    Address_ = value;
  } else if (IsFmPort(port, 1)) {
    WriteRegister(Address_, value);
  } else if (IsDspPort(port, DspReset)) {
    WriteDspReset(value);
  } else if (IsDspPort(port, DspWrite)) {
    WriteDspCommand(value);
  }
}

std::uint8_t TEmulatedCard::in8(std::uint16_t port) {
  if (IsFmPort(port, 0)) return Status();
  if (IsDspPort(port, DspReadStatus)) return DspOutputCount_ > 0 ? 0xFF : 0x7F;
  if (IsDspPort(port, DspWrite)) return 0x7F;   // bit 7 clear: ready for a command
  if (IsDspPort(port, DspReadData)) {
    if (DspOutputCount_ > 0) {
      DspLastRead_ = DspOutput_[0];
      std::copy(DspOutput_.begin() + 1, DspOutput_.end(), DspOutput_.begin());
      --DspOutputCount_;
    }
    return DspLastRead_;
  }
  return 0xFF;
}

void TEmulatedCard::WriteRegister(std::uint8_t reg, std::uint8_t value) {
  const std::int64_t now = Clock_.NowMicros();
  const std::uint8_t old = Registers_[reg];
  Registers_[reg] = value;
  switch (reg) {
    case RegTimer1:
    case RegTimer2:
      AdvanceTimers(now);
      return;
    case RegTimerCtl:
      Registers_[reg] = old;   // a control strobe, not a stored value
      WriteTimerControl(value, now);
      return;
    case RegTest:
      SendToChip(RegTest, WaveSelectEnable);
      if ((old ^ value) & WaveSelectEnable) {
        // The chip shows the stored waveforms only while the enable bit is set: replay
        // them (or the sine) now that it changed.
        for (int r = 0xE0; r <= 0xF5; ++r)
          if (IsWaveSelect(std::uint8_t(r))) SendToChip(std::uint8_t(r), Registers_[r]);
      }
      return;
    default:
      SendToChip(reg, value);
  }
}

void TEmulatedCard::SendToChip(std::uint8_t reg, std::uint8_t value) {
  // OPL2 ignores wave select until bit 5 of register 01 is set; the cores do not all model
  // that, so the card sends the sine (0) while it is clear and tells every core to honour
  // what it receives.
  if (IsWaveSelect(reg) && !(Registers_[RegTest] & WaveSelectEnable)) value = 0;
  Sink_.Write(TRegisterWrite{Clock_.NowMicros(), reg, value});
}

void TEmulatedCard::AdvanceTimers(std::int64_t now) {
  const std::uint8_t ctl = Registers_[RegTimerCtl];
  for (int i = 0; i < 2; ++i) {
    TTimer& t = Timers_[i];
    if (!t.Running || now < t.NextOverflow) continue;
    const std::uint8_t mask = i == 0 ? 0x40 : 0x20;
    if (!(ctl & mask)) TimerFlags_ |= i == 0 ? StatusTimer1 : StatusTimer2;
    // The counter reloads from the preset at each overflow.
    t.PeriodMicros = (256 - Registers_[RegTimer1 + i]) * t.StepMicros;
    const std::int64_t missed = (now - t.NextOverflow) / t.PeriodMicros;
    t.NextOverflow += (missed + 1) * t.PeriodMicros;
  }
}

void TEmulatedCard::WriteTimerControl(std::uint8_t value, std::int64_t now) {
  AdvanceTimers(now);
  if (value & 0x80) {   // IRQ reset: clears the flags, the other bits are ignored
    TimerFlags_ = 0;
    return;
  }
  // The masks live in the stored control value; AdvanceTimers reads them there.
  Registers_[RegTimerCtl] = value & 0x60;
  for (int i = 0; i < 2; ++i) {
    TTimer& t = Timers_[i];
    const bool start = value & (1 << i);
    if (start && !t.Running) {
      t.Running = true;
      t.PeriodMicros = (256 - Registers_[RegTimer1 + i]) * t.StepMicros;
      t.NextOverflow = now + t.PeriodMicros;
    } else if (!start) {
      t.Running = false;
    }
  }
}

std::uint8_t TEmulatedCard::Status() {
  AdvanceTimers(Clock_.NowMicros());
  // Bits 4-0 read as 0 on an OPL2 (an OPL3 would differ in bits 2-1).
  const std::uint8_t flags = TimerFlags_;
  return std::uint8_t(flags | (flags ? StatusIrq : 0));
}

void TEmulatedCard::QueueDspByte(std::uint8_t value) {
  if (DspOutputCount_ < int(DspOutput_.size())) DspOutput_[DspOutputCount_++] = value;
}

void TEmulatedCard::WriteDspReset(std::uint8_t value) {
  // A reset is a 1 followed by a 0; the DSP then offers 0xAA at the read-data port.
  if (DspResetLatch_ == 1 && value == 0) {
    DspOutputCount_ = 0;
    DspPendingCommand_ = -1;
    QueueDspByte(DspReady);
  }
  DspResetLatch_ = value & 1;
}

void TEmulatedCard::WriteDspCommand(std::uint8_t value) {
  if (DspPendingCommand_ == DspCmdIdentify) {
    DspPendingCommand_ = -1;
    QueueDspByte(std::uint8_t(~value));
    return;
  }
  if (value == DspCmdIdentify) {
    DspPendingCommand_ = value;
  } else if (value == DspCmdVersion) {
    QueueDspByte(DspVersionMajor);
    QueueDspByte(DspVersionMinor);
  }
  // Other commands (playback, speaker) have no effect on this card.
}

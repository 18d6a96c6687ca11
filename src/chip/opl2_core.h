// chip/opl2_core.h: OPL2 sound generation behind one small interface.
//
// A core is a register-level model of the YM3812 that turns register writes into samples.
// It is deterministic and never reads a clock: the caller decides at which sample a write
// lands. The timers, the status register and the waveform-select enable of register 0x01
// are the card's business (card/), not the core's. Cores come from Debian's libadplug and
// are used through its headers.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/expected.h"

class TOpl2Core {
 public:
  virtual ~TOpl2Core() = default;

  // Lifecycle: back to the power-on state (every register 0, silence).
  virtual void Reset() = 0;

  // Register access. Registers 0x02-0x04 (timers) are accepted and have no effect on the
  // sound; register 0x01 must have bit 5 set for the waveform bits to be heard.
  virtual void Write(std::uint8_t reg, std::uint8_t value) = 0;

  // Output: fills every sample of `out` with mono 16-bit samples at SampleRate(), mixed
  // with headroom (nine voices at full level do not clip where the core lets us).
  virtual void Generate(std::span<std::int16_t> out) = 0;

  virtual int SampleRate() const = 0;
  virtual std::string_view Name() const = 0;
};

// The names accepted by MakeOpl2Core, default first.
std::vector<std::string> Opl2CoreNames();

// A core by name ("nuked", "mame", "woody") at `sampleRate` samples per second
// (8000..192000). An unknown name or rate gives an error that names the problem.
Expected<std::unique_ptr<TOpl2Core>> MakeOpl2Core(std::string_view name, int sampleRate);

// The OPL2's own sample rate on these cards: 3.579545 MHz / 72.
inline constexpr int Opl2NativeRate = 49716;

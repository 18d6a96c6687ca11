// card/port_bus.h: the PC's I/O ports as the FM driver sees them.
//
// The driver reaches the sound card only through a TPortBus, so the same driver code runs
// against the emulated card, real ports, or a recording bus in tests.
#pragma once

#include <cstdint>

// The base port of a Sound Blaster as it leaves the factory (220h): where the emulated card
// sits unless told otherwise, and the FM unit's base port before it first looks for a card.
inline constexpr std::uint16_t DefaultCardBase = 0x220;

class TPortBus {
 public:
  virtual ~TPortBus() = default;
  // Writes one byte to an I/O port. Writes to ports where nothing listens are lost, as on
  // the ISA bus. Called from the program's one thread.
  virtual void out8(std::uint16_t port, std::uint8_t value) = 0;
  // Reads one byte from an I/O port; 0xFF where nothing answers (the bus floats high).
  virtual std::uint8_t in8(std::uint16_t port) = 0;
};

// A bus with no card on it: every read floats high, every write is lost.
class TEmptyBus final : public TPortBus {
 public:
  void out8(std::uint16_t, std::uint8_t) override {}
  std::uint8_t in8(std::uint16_t) override { return 0xFF; }
};

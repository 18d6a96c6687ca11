// card/register_sink.h: where the emulated card sends what reaches the OPL2's sound
// generator: every register write, stamped with the clock time at which it happened.
#pragma once

#include <cstdint>

struct TRegisterWrite {
  std::int64_t TimeMicros = 0;   // TClock time of the write
  std::uint8_t Reg = 0;
  std::uint8_t Value = 0;
  bool operator==(const TRegisterWrite&) const = default;
};

class TRegisterSink {
 public:
  virtual ~TRegisterSink() = default;
  // Takes one write, in the order the card made them. Never drops a write. Called from the
  // thread that drives the card (the program's one thread).
  virtual void Write(const TRegisterWrite& write) = 0;
};

// A sink that keeps nothing, for a card without sound output.
class TNullRegisterSink final : public TRegisterSink {
 public:
  void Write(const TRegisterWrite&) override {}
};

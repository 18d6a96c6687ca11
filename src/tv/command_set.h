// tv/command_set.h: the set of enabled commands.
//
// Commands 0..255 can be disabled; greater numbers are always enabled (so a program keeps
// commands that must never be greyed above 255).
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>

class TCommandSet {
 public:
  TCommandSet() = default;
  TCommandSet(std::initializer_list<std::uint16_t> commands) {
    for (auto c : commands) EnableCmd(c);
  }

  bool Has(std::uint16_t command) const { return command > 255 || Bits_.test(command); }
  bool Contains(std::uint16_t command) const { return command <= 255 && Bits_.test(command); }
  void EnableCmd(std::uint16_t command) { if (command <= 255) Bits_.set(command); }
  void DisableCmd(std::uint16_t command) { if (command <= 255) Bits_.reset(command); }
  void EnableCmd(const TCommandSet& s) { Bits_ |= s.Bits_; }
  void DisableCmd(const TCommandSet& s) { Bits_ &= ~s.Bits_; }
  bool IsEmpty() const { return Bits_.none(); }
  static TCommandSet All() { TCommandSet s; s.Bits_.set(); return s; }

  TCommandSet& operator+=(std::uint16_t c) { EnableCmd(c); return *this; }
  TCommandSet& operator-=(std::uint16_t c) { DisableCmd(c); return *this; }
  TCommandSet& operator+=(const TCommandSet& s) { EnableCmd(s); return *this; }
  TCommandSet& operator-=(const TCommandSet& s) { DisableCmd(s); return *this; }
  bool operator==(const TCommandSet&) const = default;

 private:
  std::bitset<256> Bits_;
};

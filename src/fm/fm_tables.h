// fm/fm_tables.h: the FM driver's constant tables.
#pragma once

#include <array>
#include <cstdint>

// Operator register offsets of the nine voices: voice v's modulator is at m(v), its
// carrier at m(v) + 3.
inline constexpr std::array<std::uint8_t, 9> OperatorOffset = {0x00, 0x01, 0x02, 0x08, 0x09,
                                                               0x0A, 0x10, 0x11, 0x12};

// The driver's own instrument, register images in timbre byte order 0-10: a soft organ-like
// sound that every voice holds after a reset.
inline constexpr std::array<std::uint8_t, 11> NeutralInstrument = {
    0x01, 0x11, 0x4F, 0x00, 0xF1, 0xF2, 0x53, 0x74, 0x00, 0x00, 0x08};

// F-numbers of C .. B in block 4, reckoned for a 50 kHz chip (A = 577). On the real chip,
// which runs at 49.716 kHz, every note is about 10 cents flat.
inline constexpr std::array<std::uint16_t, 12> FNumberTable = {343, 363, 385, 408, 432, 458,
                                                               485, 514, 544, 577, 611, 647};

// Note number -> block (high nibble) and semitone (low nibble). Notes 0-23 share block 0,
// 24-107 run block 0-7 by octave, 108-119 repeat block 7, and 120-127 are all block 7, B.
inline constexpr std::array<std::uint8_t, 128> NoteCodeTable = [] {
  std::array<std::uint8_t, 128> table{};
  for (int n = 0; n < 128; ++n) {
    int block, semitone;
    if (n < 24) {
      block = 0, semitone = n % 12;
    } else if (n < 108) {
      block = n / 12 - 1, semitone = n % 12;
    } else if (n < 120) {
      block = 7, semitone = n - 108;
    } else {
      block = 7, semitone = 11;
    }
    table[n] = std::uint8_t(block << 4 | semitone);
  }
  return table;
}();

// The driver's velocity rule: a voice's carrier level (63 - total level) scaled by the
// velocity, 1 giving 129/256 of it and 127 giving 255/256.
constexpr std::uint8_t VelocityScaledLevel(std::uint8_t level, std::uint8_t velocity) {
  return std::uint8_t((unsigned(level) * unsigned(velocity | 0x80)) / 256);
}

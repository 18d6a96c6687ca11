// play/voice_sound.cpp: block, F-number and levels of a song's voice.
#include "play/voice_sound.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "fm/fm_tables.h"

namespace {

constexpr int MaxFNumber = 1023;
// One past the largest level field, 63, so a zero volume or expression drives any level to the cap
// in Attenuated.
constexpr int Silent = 64;

// `level` counts up with loudness while the register field counts down, hence the 63 - ...; the
// KSL bits pass through untouched.
std::uint8_t Attenuated(std::uint8_t ksl, std::uint8_t level, std::uint8_t velocity, int steps) {
  const int tl = 63 - VelocityScaledLevel(level, velocity) + steps;
  return std::uint8_t(ksl | std::min(tl, 63));
}

}  // namespace

TFmDriver::TVoiceTone VoiceTone(int note, int cents) {
  // Clamping the sum first keeps the split below non-negative: note 69 with -50 cents is 6850, so
  // semitone 68 plus 50 cents, block 4.
  const int total = std::clamp(note * 100 + cents, 0, 127 * 100);
  const int semitones = total / 100, fraction = total % 100;
  int block = semitones / 12 - 1;
  double f = FNumberTable[std::size_t(semitones % 12)];
  if (fraction != 0) f *= std::exp2(fraction / 1200.0);
  if (block < 0) {
    f /= 2;
    block = 0;
  } else if (block > 7) {
    // Note 108 reckons to block 8, so its F-number doubles in block 7; note 120 would need four
    // times and hits the cap.
    f *= double(1 << (block - 7));
    block = 7;
  }
  const int fnumber = std::min(int(std::lround(f)), MaxFNumber);
  // The key-on bit, 0x20, stays clear here.
  return {std::uint8_t(fnumber & 0xFF), std::uint8_t(block << 2 | fnumber >> 8)};
}

std::uint8_t VolumeAttenuation(std::uint8_t value) {
  static const std::array<std::uint8_t, 128> table = [] {
    std::array<std::uint8_t, 128> t{};
    // Zero is set apart because its logarithm is infinite; 100 gives 6 steps, 64 gives 16, and 1
    // would give 112, cut to 64.
    t[0] = Silent;
    for (int v = 1; v < 128; ++v)
      t[std::size_t(v)] = std::uint8_t(std::min<long>(Silent, std::lround(-40.0 * std::log10(v / 127.0) / 0.75)));
    return t;
  }();
  return table[value & 0x7F];
}

TFmDriver::TVoiceLevels VoiceLevels(const TTimbre& timbre, std::uint8_t velocity,
                                    std::uint8_t volume, std::uint8_t expression) {
  // Adding steps multiplies the two gains: volume 100 with expression 64 is 6 + 16 = 22.
  const int steps = VolumeAttenuation(volume) + VolumeAttenuation(expression);
  const std::uint8_t mod = timbre.Bytes[2], car = timbre.Bytes[3];
  TFmDriver::TVoiceLevels levels;
  levels.Carrier = Attenuated(car & 0xC0, std::uint8_t(63 - (car & 0x3F)), velocity, steps);
  const bool additive = timbre.Bytes[10] & 1;
  levels.Modulator = additive ? Attenuated(mod & 0xC0, std::uint8_t(63 - (mod & 0x3F)), velocity, steps) : mod;
  return levels;
}

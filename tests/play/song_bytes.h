// tests/play/song_bytes.h: small MIDI and MUS files built in the tests, byte by byte.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

using TBytes = std::vector<std::uint8_t>;

inline TBytes Cat(std::initializer_list<TBytes> parts) {
  TBytes all;
  for (const TBytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

inline TBytes Big(std::uint32_t v, int count) {
  TBytes b;
  for (int i = count - 1; i >= 0; --i) b.push_back(std::uint8_t(v >> (8 * i)));
  return b;
}

// A variable-length number as MIDI writes it.
inline TBytes Vlq(std::uint32_t v) {
  TBytes b{std::uint8_t(v & 0x7F)};
  while (v >>= 7) b.insert(b.begin(), std::uint8_t(0x80 | (v & 0x7F)));
  return b;
}

inline TBytes Chunk(const char* type, const TBytes& data) {
  TBytes b(type, type + 4);
  return Cat({b, Big(std::uint32_t(data.size()), 4), data});
}

inline TBytes Track(const TBytes& events) { return Chunk("MTrk", events); }
inline const TBytes EndOfTrack = {0x00, 0xFF, 0x2F, 0x00};

inline TBytes Header(int format, int tracks, int division) {
  return Chunk("MThd", Cat({Big(std::uint32_t(format), 2), Big(std::uint32_t(tracks), 2),
                            Big(std::uint32_t(division), 2)}));
}

inline TBytes Smf(int format, int division, std::initializer_list<TBytes> tracks) {
  TBytes file = Header(format, int(tracks.size()), division);
  for (const TBytes& t : tracks) file = Cat({file, Track(t)});
  return file;
}

// Delta, then a tempo meta event.
inline TBytes Tempo(std::uint32_t delta, std::uint32_t microsPerQuarter) {
  return Cat({Vlq(delta), {0xFF, 0x51, 0x03}, Big(microsPerQuarter, 3)});
}

// A MUS file: the header with its score length and start, no instruments, then the score.
inline TBytes Mus(const TBytes& score) {
  TBytes b = {'M', 'U', 'S', 0x1A};
  auto u16 = [&](int v) { b.push_back(std::uint8_t(v)); b.push_back(std::uint8_t(v >> 8)); };
  u16(int(score.size()));
  u16(16);
  u16(1), u16(0), u16(0), u16(0);
  return Cat({b, score});
}

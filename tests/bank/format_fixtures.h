// tests/bank/format_fixtures.h: small instrument files written here from the formats'
// public descriptions (AdLib's BNK and INS, the Audio Interface Library's Global Timbre
// Library), for the tests of their readers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bank/adlib_params_internal.h"
#include "bank/codec.h"
#include "bank/timbre.h"
#include "platform/os/os_test_support.h"

namespace testing_support {

// A BNK bank as AdLib's description lays it out: header, name list sorted by name, data in
// index order, with `used` in the "used" byte of every name entry.
inline Bytes BnkFixture(int count, std::uint8_t used) {
  Bytes file(28 + std::size_t(count) * 42, 0);
  file[0] = 1;
  std::memcpy(&file[2], "ADLIB-", 6);
  WriteU16(file, 8, std::uint16_t(count));
  WriteU16(file, 10, std::uint16_t(count));
  WriteU32(file, 12, 28);
  WriteU32(file, 16, 28 + std::uint32_t(count) * 12);
  for (int n = 0; n < count; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "INST%03d", n);   // already in name order
    const std::size_t entry = 28 + 12 * std::size_t(n);
    WriteU16(file, entry, std::uint16_t(n));
    file[entry + 2] = used;
    std::memcpy(&file[entry + 3], name, 7);
    const std::size_t record = 28 + std::size_t(count) * 12 + 30 * std::size_t(n);
    file[record + 2 + 3] = std::uint8_t(n % 16);        // modulator attack
    file[record + 2 + 8] = std::uint8_t(n % 64);        // modulator total level
    file[record + 2 + 12] = 1;                          // FM
    file[record + 15 + 7] = std::uint8_t(15 - n % 16);  // carrier release
  }
  return file;
}

// An AdLib INS instrument of `size` bytes (80, or 54 for the first files, which have no wave
// selects): the 13 parameters of each operator as 16-bit numbers, then the wave selects.
inline Bytes InsFixture(const TTimbre& timbre, std::size_t size = 80) {
  Bytes ins(size, 0);
  const TAdLibParams mod = AdLibOperator(timbre, TOperator::Modulator);
  const TAdLibParams car = AdLibOperator(timbre, TOperator::Carrier);
  for (int p = 0; p < AdLibParamCount; ++p) {
    WriteU16(ins, 2 + 2 * std::size_t(p), std::uint16_t(mod[std::size_t(p)]));
    WriteU16(ins, 28 + 2 * std::size_t(p), std::uint16_t(car[std::size_t(p)]));
  }
  if (size == 80) {
    WriteU16(ins, 54, timbre.Bytes[8]);
    WriteU16(ins, 56, timbre.Bytes[9]);
  }
  return ins;
}

// The registers of a timbre in GTL's order, one pair.
inline Bytes GtlPair(const TTimbre& t) {
  const auto& b = t.Bytes;
  return {b[0], b[2], b[4], b[6], b[8], b[10], b[1], b[3], b[5], b[7], b[9]};
}

// A Global Timbre Library as the Audio Interface Library's description lays it out.
struct TGtlTimbre { std::uint8_t Program, Bank; std::uint8_t Transpose; std::vector<TTimbre> Pairs; };
inline Bytes GtlFixture(const std::vector<TGtlTimbre>& timbres) {
  Bytes file(timbres.size() * 6 + 2, 0);
  file[timbres.size() * 6] = 0xFF;
  file[timbres.size() * 6 + 1] = 0xFF;
  for (std::size_t k = 0; k < timbres.size(); ++k) {
    file[6 * k] = timbres[k].Program;
    file[6 * k + 1] = timbres[k].Bank;
    WriteU32(file, 6 * k + 2, std::uint32_t(file.size()));
    const std::size_t at = file.size();
    file.resize(at + 3);
    WriteU16(file, at, timbres[k].Pairs.size() == 2 ? 25 : 14);
    file[at + 2] = timbres[k].Transpose;
    for (const TTimbre& pair : timbres[k].Pairs) {
      const Bytes bytes = GtlPair(pair);
      file.insert(file.end(), bytes.begin(), bytes.end());
    }
  }
  return file;
}

}  // namespace testing_support

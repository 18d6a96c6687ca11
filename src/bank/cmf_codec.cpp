// bank/cmf_codec.cpp: the instruments of a Creative Music File (CMF) to a TOplBank.
#include <algorithm>
#include <string>

#include "bank/game_codecs.h"

namespace {

constexpr std::size_t MinorAt = 4, MajorAt = 5, InstrumentsOffsetAt = 6, CountAt = 0x24;
constexpr std::size_t HeaderSize10 = 0x25, HeaderSize11 = 0x28, InstrumentSize = 16;

}  // namespace

Expected<TDecodedOplBank> DecodeCmf(std::span<const std::uint8_t> bytes) {
  if (auto ok = CheckSignatureAndSize(bytes, 0, CmfSignature, HeaderSize10, HeaderSize11, "header bytes"); !ok)
    return MakeUnexpected(ok.error());
  const int major = bytes[MajorAt], minor = bytes[MinorAt];
  if (major != 1 || minor > 1)
    return MakeUnexpected(-1, "version " + std::to_string(major) + "." + std::to_string(minor) +
                                  " (this program reads 1.0 and 1.1)");
  const std::size_t headerSize = minor == 0 ? HeaderSize10 : HeaderSize11;
  if (bytes.size() < headerSize)
    return MakeUnexpected(-1, "too short: " + std::to_string(bytes.size()) + " of " + std::to_string(headerSize) + " header bytes");
  const std::size_t count = minor == 0 ? bytes[CountAt] : ReadU16(bytes, CountAt);
  const std::size_t at = ReadU16(bytes, InstrumentsOffsetAt);
  if (count == 0) return MakeUnexpected(-1, "no instruments in the file");
  if (at < headerSize || at + count * InstrumentSize > bytes.size())
    return MakeUnexpected(-1, std::to_string(count) + " instruments past the end (offset " + std::to_string(at) +
                                  ", file " + std::to_string(bytes.size()) + " bytes)");
  TDecodedOplBank decoded;
  TOplSet set;
  for (std::size_t n = 0; n < count; ++n) {
    TOplInstrument instrument;
    std::copy_n(bytes.begin() + std::ptrdiff_t(at + n * InstrumentSize), InstrumentSize,
                instrument.Voices[0].Timbre.Bytes.begin());
    set.Instruments.push_back(instrument);
  }
  decoded.Bank.Sets.push_back(std::move(set));
  decoded.Losses.push_back({"the song itself is not read, only its instruments", "", {}});
  return decoded;
}

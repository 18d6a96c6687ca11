// bank/tmb_codec.cpp: Apogee's TMB timbre files to a TOplBank.
#include <algorithm>
#include <string>

#include "bank/game_codecs.h"

namespace {

constexpr std::size_t RecordSize = 13, TransposeAt = 11, VelocityAt = 12;
constexpr int SetSize = 128;

}  // namespace

bool LooksLikeTmb(std::span<const std::uint8_t> bytes) { return bytes.size() == TmbFileSize; }

Expected<TDecodedOplBank> DecodeTmb(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != TmbFileSize) {
    return MakeUnexpected(-1, std::string(bytes.size() < TmbFileSize ? "too short: " : "too long: ") +
                                  std::to_string(bytes.size()) + " of " + std::to_string(TmbFileSize) + " bytes");
  }
  TDecodedOplBank decoded;
  for (const bool percussion : {false, true}) {
    TOplSet set;
    set.Percussion = percussion;
    for (int n = 0; n < SetSize; ++n) {
      const auto record = bytes.subspan((std::size_t(percussion ? SetSize : 0) + std::size_t(n)) * RecordSize, RecordSize);
      TOplInstrument instrument;
      std::copy_n(record.begin(), TTimbre::Reserved, instrument.Voices[0].Timbre.Bytes.begin());
      if (percussion) {
        instrument.FixedNote = record[TransposeAt];
        instrument.FixedPitch = record[TransposeAt] != 0;
      } else {
        instrument.Voices[0].NoteOffset = std::int8_t(record[TransposeAt]);
      }
      instrument.VelocityOffset = std::int8_t(record[VelocityAt]);
      // A record of zeros is a place that holds no instrument.
      instrument.Blank = std::all_of(record.begin(), record.end(), [](std::uint8_t b) { return b == 0; });
      set.Instruments.push_back(instrument);
    }
    decoded.Bank.Sets.push_back(std::move(set));
  }
  return decoded;
}

// bank/gtl_codec.cpp: the Audio Interface Library's Global Timbre Library (.AD, .OPL) to
// a TOplBank.
#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "bank/game_codecs.h"

namespace {

constexpr std::size_t EntrySize = 6, EndMarker = 0xFF;
constexpr std::size_t TwoOperatorLength = 14, FourOperatorLength = 25;
constexpr std::size_t TransposeAt = 2, PairAt = 3, PairSize = 11;
constexpr int PercussionBank = 127, SetSize = 128;

// The registers of one pair in file order, as bytes of the timbre record.
constexpr std::array<int, PairSize> PairBytes{
    TTimbre::ModChar, TTimbre::ModScaleLevel, TTimbre::ModAttackDecay, TTimbre::ModSustainRelease,
    TTimbre::ModWaveSelect, TTimbre::FeedbackConnection, TTimbre::CarChar, TTimbre::CarScaleLevel,
    TTimbre::CarAttackDecay, TTimbre::CarSustainRelease, TTimbre::CarWaveSelect};

struct TEntry {
  int Program, Bank;
  std::uint32_t Offset;
};

struct TList {
  std::vector<TEntry> Entries;
  std::size_t End = 0;   // where the timbres may begin
};

// The list of timbres, refused with the reason when it does not end inside the file or
// names a program above 127.
Expected<TList> ReadList(std::span<const std::uint8_t> bytes) {
  TList list;
  for (std::size_t at = 0;; at += EntrySize) {
    if (at + 2 > bytes.size())
      return MakeUnexpected(-1, "the list of timbres has no end (file " + std::to_string(bytes.size()) + " bytes)");
    if (bytes[at] == EndMarker) {
      list.End = at + 2;
      break;
    }
    if (at + EntrySize > bytes.size())
      return MakeUnexpected(-1, "the list of timbres is cut short (file " + std::to_string(bytes.size()) + " bytes)");
    if (bytes[at] >= 0x80)
      return MakeUnexpected(-1, "entry " + std::to_string(at / EntrySize) + " names program " +
                                    std::to_string(bytes[at]) + " (0-127 expected)");
    list.Entries.push_back({bytes[at], bytes[at + 1], ReadU32(bytes, at + 2)});
  }
  if (list.Entries.empty()) return MakeUnexpected(-1, "no timbres in the list");
  return list;
}

std::string Timbre(const TEntry& e) {
  return "the timbre of bank " + std::to_string(e.Bank) + " program " + std::to_string(e.Program);
}

}  // namespace

bool LooksLikeGtl(std::span<const std::uint8_t> bytes) {
  const auto list = ReadList(bytes);
  return list && std::all_of(list->Entries.begin(), list->Entries.end(), [&](const TEntry& e) {
           return e.Offset >= list->End && e.Offset < bytes.size();
         });
}

Expected<TDecodedOplBank> DecodeGtl(std::span<const std::uint8_t> bytes) {
  auto list = ReadList(bytes);
  if (!list) return MakeUnexpected(list.error());
  const std::vector<TEntry>& entries = list->Entries;
  for (const TEntry& e : entries) {
    if (e.Offset < list->End || std::uint64_t(e.Offset) + 2 > bytes.size())
      return MakeUnexpected(-1, Timbre(e) + " lies outside the file (offset " + std::to_string(e.Offset) +
                                    ", file " + std::to_string(bytes.size()) + " bytes)");
    const std::size_t length = ReadU16(bytes, e.Offset);
    if (length != TwoOperatorLength && length != FourOperatorLength)
      return MakeUnexpected(-1, Timbre(e) + " is " + std::to_string(length) + " bytes long (14 or 25 expected)");
    if (std::uint64_t(e.Offset) + length > bytes.size())
      return MakeUnexpected(-1, Timbre(e) + " past the end (offset " + std::to_string(e.Offset) + ", file " +
                                    std::to_string(bytes.size()) + " bytes)");
  }

  TDecodedOplBank decoded;
  std::map<int, TOplSet> sets;   // by bank: the melodic ones in order, then bank 127
  std::vector<int> repeated;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const TEntry& e = entries[k];
    TOplSet& set = sets[e.Bank];
    if (set.Instruments.empty()) {
      set.Percussion = e.Bank == PercussionBank;
      set.Msb = set.Percussion ? 0 : std::uint8_t(e.Bank);
      set.Instruments.assign(SetSize, TOplInstrument::MakeBlank());
    }
    TOplInstrument& instrument = set.Instruments[std::size_t(e.Program)];
    if (!instrument.Blank) {
      repeated.push_back(int(k));
      continue;
    }
    const auto timbre = bytes.subspan(e.Offset, ReadU16(bytes, e.Offset));
    instrument = TOplInstrument{};
    instrument.FourOperator = timbre.size() == FourOperatorLength;
    for (std::size_t v = 0; v < (instrument.FourOperator ? 2u : 1u); ++v)
      for (std::size_t b = 0; b < PairSize; ++b)
        instrument.Voices[v].Timbre.Bytes[std::size_t(PairBytes[b])] = timbre[PairAt + v * PairSize + b];
    const std::uint8_t transpose = timbre[TransposeAt];
    if (set.Percussion) {
      instrument.FixedNote = transpose;
      instrument.FixedPitch = transpose != 0;
    } else {
      instrument.Voices[0].NoteOffset = instrument.Voices[1].NoteOffset = std::int8_t(transpose);
    }
  }
  for (auto& [bank, set] : sets) decoded.Bank.Sets.push_back(std::move(set));
  AddLoss(decoded.Losses, "entries for a bank and program already read dropped", "entry", repeated);
  return decoded;
}

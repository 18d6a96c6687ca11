// bank/wopl_codec.cpp: WOPL bytes to a TOplBank and back.
#include "bank/wopl_codec.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

// Turns the bytes of a WOPL file into a bank in memory and back. Both directions derive the same
// layout from the version and the number of sets, then walk the instruments with one running
// offset. ReadInstrument and WriteInstrument each handle a single record through the offsets and
// operator tables below, so a change to one needs its mirror in the other. DecodeWopl checks the
// full size once, before it reads a set; EncodeWopl allocates the full size once, fills it in and
// gathers what the format cannot hold as losses.
constexpr std::size_t VersionAt = 11, MelodicCountAt = 13, PercussionCountAt = 15, FlagsAt = 17,
                      VolumeModelAt = 18;
constexpr std::size_t MetaSize = 34, MetaLsb = 32, MetaMsb = 33;
constexpr std::size_t InstrumentSize = 62, DelaysSize = 4;
constexpr int SetSize = 128;
// Offsets from the start of one record. The two delays lie past the 62 bytes of an older record,
// so they may be touched only from version 3.
constexpr std::size_t NoteOffset1 = 32, NoteOffset2 = 34, VelocityAt = 36, DetuneAt = 37, KeyAt = 38,
                      InstrumentFlags = 39, FeedbackAt = 40, OperatorsAt = 42, DelayOnAt = 62, DelayOffAt = 64;
constexpr std::uint8_t FourOperatorFlag = 0x01, DoubleVoiceFlag = 0x02, BlankFlag = 0x04;
constexpr std::uint8_t KnownFlags = FourOperatorFlag | DoubleVoiceFlag | BlankFlag;

// The operators in file order: each pair's carrier first.
struct TOperatorPlace {
  std::size_t Voice;
  // Added as a number to the modulator's byte index, so this relies on the modulator being 0 and
  // the carrier 1.
  TOperator Op;
};
constexpr std::array<TOperatorPlace, 4> Operators{{
    {0, TOperator::Carrier}, {0, TOperator::Modulator}, {1, TOperator::Carrier}, {1, TOperator::Modulator}}};
// The five register bytes of an operator, as the modulator's bytes of the timbre record
// (the carrier's are the next ones).
constexpr std::array<int, 5> OperatorBytes{TTimbre::ModChar, TTimbre::ModScaleLevel, TTimbre::ModAttackDecay,
                                           TTimbre::ModSustainRelease, TTimbre::ModWaveSelect};

std::size_t InstrumentBytes(std::uint16_t version) { return InstrumentSize + (version >= 3 ? DelaysSize : 0); }

// `r` must hold InstrumentBytes(version) bytes; nothing is checked here, as DecodeWopl has already
// measured the whole file.
TOplInstrument ReadInstrument(std::span<const std::uint8_t> r, bool percussion, std::uint16_t version) {
  TOplInstrument instrument;
  std::copy_n(r.begin(), OplNameSize, instrument.NameBytes.begin());
  // The cast restores the sign: bytes FF F4 read as 65524 and become -12.
  instrument.Voices[0].NoteOffset = std::int16_t(ReadU16BE(r, NoteOffset1));
  instrument.Voices[1].NoteOffset = std::int16_t(ReadU16BE(r, NoteOffset2));
  instrument.VelocityOffset = std::int8_t(r[VelocityAt]);
  instrument.SecondVoiceDetune = std::int8_t(r[DetuneAt]);
  instrument.FixedNote = r[KeyAt];
  // FixedNote keeps the key byte for either kind, but only a drum with a key other than 0 gets a
  // fixed pitch.
  instrument.FixedPitch = percussion && r[KeyAt] != 0;
  const std::uint8_t flags = r[InstrumentFlags];
  instrument.FourOperator = (flags & FourOperatorFlag) != 0;
  instrument.DoubleVoice = (flags & DoubleVoiceFlag) != 0;
  instrument.Blank = (flags & BlankFlag) != 0;
  // Bits without a field of their own are carried along for writing back: flags 0x19 set
  // FourOperator and leave 0x18 here.
  instrument.WoplFlagsRest = std::uint8_t(flags & ~KnownFlags);
  for (std::size_t v = 0; v < 2; ++v)
    instrument.Voices[v].Timbre.Bytes[TTimbre::FeedbackConnection] = r[FeedbackAt + v];
  // For k = 2 and b = 1, byte 42 + 10 + 1 = 53 of the record goes to the second voice's carrier,
  // as its scale and level byte.
  for (std::size_t k = 0; k < Operators.size(); ++k) {
    TTimbre& t = instrument.Voices[Operators[k].Voice].Timbre;
    for (std::size_t b = 0; b < OperatorBytes.size(); ++b)
      t.Bytes[std::size_t(OperatorBytes[b] + int(Operators[k].Op))] = r[OperatorsAt + 5 * k + b];
  }
  if (version >= 3) {
    instrument.WoplDelayOn = ReadU16BE(r, DelayOnAt);
    instrument.WoplDelayOff = ReadU16BE(r, DelayOffAt);
  }
  return instrument;
}

// Mirror of ReadInstrument. A drum without a fixed pitch gets key 0 whatever its FixedNote holds;
// EncodeWopl reports that loss, not this function.
void WriteInstrument(const TOplInstrument& instrument, bool percussion, std::uint16_t version,
                     std::span<std::uint8_t> r) {
  std::copy_n(instrument.NameBytes.begin(), OplNameSize, r.begin());
  WriteU16BE(r, NoteOffset1, std::uint16_t(instrument.Voices[0].NoteOffset));
  WriteU16BE(r, NoteOffset2, std::uint16_t(instrument.Voices[1].NoteOffset));
  r[VelocityAt] = std::uint8_t(instrument.VelocityOffset);
  r[DetuneAt] = std::uint8_t(instrument.SecondVoiceDetune);
  // A drum plays its key whenever it is not 0; a melodic instrument never does.
  r[KeyAt] = percussion && !instrument.FixedPitch ? 0 : instrument.FixedNote;
  r[InstrumentFlags] = std::uint8_t((instrument.FourOperator ? FourOperatorFlag : 0) |
                                    (instrument.DoubleVoice ? DoubleVoiceFlag : 0) |
                                    (instrument.Blank ? BlankFlag : 0) | instrument.WoplFlagsRest);
  for (std::size_t v = 0; v < 2; ++v)
    r[FeedbackAt + v] = instrument.Voices[v].Timbre.Bytes[TTimbre::FeedbackConnection];
  for (std::size_t k = 0; k < Operators.size(); ++k) {
    const TTimbre& t = instrument.Voices[Operators[k].Voice].Timbre;
    for (std::size_t b = 0; b < OperatorBytes.size(); ++b)
      r[OperatorsAt + 5 * k + b] = t.Bytes[std::size_t(OperatorBytes[b] + int(Operators[k].Op))];
  }
  if (version >= 3) {
    WriteU16BE(r, DelayOnAt, instrument.WoplDelayOn);
    WriteU16BE(r, DelayOffAt, instrument.WoplDelayOff);
  }
}

}  // namespace

Expected<TDecodedOplBank> DecodeWopl(std::span<const std::uint8_t> bytes) {
  // Must come first: the fixed offsets read below lie within the header that this check
  // guarantees.
  if (auto ok = CheckSignatureAndSize(bytes, 0, WoplSignature, WoplHeaderSize, WoplHeaderSize, "header bytes"); !ok)
    return MakeUnexpected(ok.error());
  const std::uint16_t version = ReadU16(bytes, VersionAt);
  if (version < 1 || version > 3)
    return MakeUnexpected(-1, "version " + std::to_string(version) + " (this program reads versions 1 to 3)");
  // Held as std::size_t, so that two counts of up to 65535 add up without wrapping at 16 bits.
  const std::size_t melodic = ReadU16BE(bytes, MelodicCountAt), percussion = ReadU16BE(bytes, PercussionCountAt);
  if (melodic + percussion == 0) return MakeUnexpected(-1, "no banks (0 melodic, 0 percussion)");
  const std::size_t sets = melodic + percussion;
  const std::size_t metaSize = version >= 2 ? sets * MetaSize : 0;
  // One melodic and one percussion bank in version 3 need 19 + 2 * 34 + 2 * 128 * 66 = 16983
  // bytes.
  const std::size_t size = WoplHeaderSize + metaSize + sets * SetSize * InstrumentBytes(version);
  // Every subspan below relies on this test. Only a shorter file is refused; bytes past `size` are
  // not read.
  if (bytes.size() < size) {
    return MakeUnexpected(-1, "too short: " + std::to_string(bytes.size()) + " of " + std::to_string(size) +
                                  " bytes for " + std::to_string(melodic) + " melodic and " +
                                  std::to_string(percussion) + " percussion banks");
  }
  TDecodedOplBank decoded;
  TOplBank& bank = decoded.Bank;
  bank.WoplVersion = version;
  bank.WoplFlags = bytes[FlagsAt];
  bank.WoplVolumeModel = bytes[VolumeModelAt];
  // Runs on through all sets without a reset, as their instruments follow each other without gaps.
  std::size_t at = WoplHeaderSize + metaSize;
  for (std::size_t s = 0; s < sets; ++s) {
    TOplSet set;
    // The file does not mark a set's kind; its position after the melodic ones decides.
    set.Percussion = s >= melodic;
    if (version >= 2) {
      const auto meta = bytes.subspan(WoplHeaderSize + s * MetaSize, MetaSize);
      std::copy_n(meta.begin(), OplNameSize, set.NameBytes.begin());
      set.Lsb = meta[MetaLsb];
      set.Msb = meta[MetaMsb];
    }
    for (int n = 0; n < SetSize; ++n, at += InstrumentBytes(version))
      set.Instruments.push_back(ReadInstrument(bytes.subspan(at, InstrumentBytes(version)), set.Percussion, version));
    bank.Sets.push_back(std::move(set));
  }
  return decoded;
}

TEncodedBank EncodeWopl(const TOplBank& bank) {
  TEncodedBank file;
  // A version out of range goes to the nearest end: 0 is written as 1, and 7 as 3.
  const std::uint16_t version = std::clamp<std::uint16_t>(bank.WoplVersion, 1, 3);
  // The melodic sets, then the percussion ones; a kind the bank lacks gets one blank set.
  std::vector<const TOplSet*> order;
  // Locals of the whole function, because `order` may hold pointers to them until the last set is
  // written.
  const TOplSet blankMelodic, blankPercussion{.Percussion = true};
  for (const TOp2Set kind : {TOp2Set::Melodic, TOp2Set::Percussion}) {
    // If the size is unchanged after the loop, the bank had no set of this kind.
    const std::size_t before = order.size();
    for (const TOplSet& set : bank.Sets)
      if (set.Percussion == (kind == TOp2Set::Percussion)) order.push_back(&set);
    if (order.size() == before) order.push_back(kind == TOp2Set::Melodic ? &blankMelodic : &blankPercussion);
  }
  // Counted from `order`, not from the bank, so that an added blank set is included.
  const std::size_t melodic = std::size_t(std::count_if(order.begin(), order.end(), [](const TOplSet* s) { return !s->Percussion; }));
  const std::size_t metaSize = version >= 2 ? order.size() * MetaSize : 0;
  file.Bytes.assign(WoplHeaderSize + metaSize + order.size() * SetSize * InstrumentBytes(version), 0);
  std::span<std::uint8_t> out(file.Bytes);
  std::copy(WoplSignature.begin(), WoplSignature.end(), out.begin());
  WriteU16(out, VersionAt, version);
  WriteU16BE(out, MelodicCountAt, std::uint16_t(melodic));
  WriteU16BE(out, PercussionCountAt, std::uint16_t(order.size() - melodic));
  out[FlagsAt] = bank.WoplFlags;
  out[VolumeModelAt] = bank.WoplVolumeModel;

  TPlacedInstruments placed;
  std::vector<int> fixedNotes;
  int outside = 0, names = 0;
  const TOplInstrument blank = TOplInstrument::MakeBlank();
  std::size_t at = WoplHeaderSize + metaSize;
  for (std::size_t s = 0; s < order.size(); ++s) {
    const TOplSet& set = *order[s];
    if (version >= 2) {
      const auto meta = out.subspan(WoplHeaderSize + s * MetaSize, MetaSize);
      std::copy_n(set.NameBytes.begin(), OplNameSize, meta.begin());
      meta[MetaLsb] = set.Lsb;
      meta[MetaMsb] = set.Msb;
    } else if (!set.Name().empty() || set.Lsb != 0 || set.Msb != 0) {
      // Counts sets, not fields: one with both a name and a bank number adds 1.
      ++names;
    }
    for (std::size_t k = 0; k < set.Instruments.size(); ++k) {
      const int number = set.First + int(k);
      // A set with First = 120 and ten instruments reaches number 129, so 128 and 129 are counted
      // unless blank.
      outside += !set.Instruments[k].Blank && (number < 0 || number >= SetSize);
    }
    for (int n = 0; n < SetSize; ++n, at += InstrumentBytes(version)) {
      // With First = 35, place 35 takes the set's instrument 0, while places 0 to 34 give a
      // negative index and are written blank.
      const int index = n - set.First;
      const bool inSet = index >= 0 && index < int(set.Instruments.size());
      const TOplInstrument& instrument = inSet ? set.Instruments[std::size_t(index)] : blank;
      if (!instrument.Blank) {
        // Numbers run over the instruments that are not blank, across all sets, and `fixedNotes`
        // uses the same numbering.
        const int number = int(placed.size());
        placed.emplace_back(number, &instrument);
        // A melodic instrument has no fixed note; a drum's key 0 means the key struck.
        const bool kept = set.Percussion ? instrument.FixedPitch == (instrument.FixedNote != 0) : !instrument.FixedPitch;
        // A drum with FixedNote 60 but no fixed pitch lands here, since its key is written as 0;
        // so does one with a fixed pitch at note 0, which would read back as not fixed.
        if (!kept) fixedNotes.push_back(number);
      }
      WriteInstrument(instrument, set.Percussion, version, out.subspan(at, InstrumentBytes(version)));
    }
  }
  AddFieldLosses(file.Losses, placed,
                 ofLongNames | ofSecondVoice | ofFourOperator | ofDetune | ofFixedNote | ofNoteOffset |
                     ofVelocity | ofWoplExtras);
  AddLoss(file.Losses, "fixed notes dropped", "instrument", fixedNotes);
  if (outside > 0)
    file.Losses.push_back({"instruments outside programs and keys 0-127 dropped (" + std::to_string(outside) + ")", "", {}});
  if (names > 0)
    file.Losses.push_back({"bank names dropped (version 1 has none)", "", {}});
  return file;
}

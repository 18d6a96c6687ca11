// bank/op2_codec.cpp: OP2 bytes to a TOplBank and back.
#include "bank/op2_codec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t InstrumentSize = 36, VoiceSize = 16, NameSize = 32;
constexpr int InstrumentCount = Op2MelodicCount + Op2PercussionCount;
constexpr std::size_t InstrumentsAt = Op2Signature.size();
constexpr std::size_t NamesAt = InstrumentsAt + InstrumentCount * InstrumentSize;
constexpr std::uint16_t FixedPitchFlag = 0x01, DoubleVoiceFlag = 0x04;
constexpr int NeutralFineTune = 128;
constexpr std::size_t FlagsAt = 0, FineTuneAt = 2, FixedNoteAt = 3, VoicesAt = 4;

// The place in a voice of each byte of the timbre record's first eleven.
struct TVoiceField {
  std::size_t Voice;   // offset in the voice
  int Timbre;          // byte of the timbre record
};
constexpr std::array<TVoiceField, 9> WholeBytes{{
    {0, TTimbre::ModChar}, {1, TTimbre::ModAttackDecay}, {2, TTimbre::ModSustainRelease},
    {3, TTimbre::ModWaveSelect}, {6, TTimbre::FeedbackConnection}, {7, TTimbre::CarChar},
    {8, TTimbre::CarAttackDecay}, {9, TTimbre::CarSustainRelease}, {10, TTimbre::CarWaveSelect},
}};
// Key scale (bits 7-6) and level (bits 5-0) come in a byte each; the order of these four
// is that of TOplVoice::Op2StrayBits.
struct TSplitByte {
  std::size_t Voice;
  int Timbre;
  std::uint8_t Field;   // the bits of the byte that the timbre record holds
};
constexpr std::array<TSplitByte, 4> SplitBytes{{
    {4, TTimbre::ModScaleLevel, 0xC0}, {5, TTimbre::ModScaleLevel, 0x3F},
    {11, TTimbre::CarScaleLevel, 0xC0}, {12, TTimbre::CarScaleLevel, 0x3F},
}};
constexpr std::size_t UnusedAt = 13, NoteOffsetAt = 14;

TOplVoice ReadVoice(std::span<const std::uint8_t> v) {
  TOplVoice voice;
  for (const TVoiceField& f : WholeBytes) voice.Timbre.Bytes[std::size_t(f.Timbre)] = v[f.Voice];
  for (std::size_t k = 0; k < SplitBytes.size(); ++k) {
    const TSplitByte& s = SplitBytes[k];
    voice.Timbre.Bytes[std::size_t(s.Timbre)] |= std::uint8_t(v[s.Voice] & s.Field);
    voice.Op2StrayBits[k] = std::uint8_t(v[s.Voice] & ~s.Field);
  }
  voice.Op2Unused = v[UnusedAt];
  voice.NoteOffset = std::int16_t(ReadU16(v, NoteOffsetAt));
  return voice;
}

void WriteVoice(const TOplVoice& voice, std::span<std::uint8_t> v) {
  for (const TVoiceField& f : WholeBytes) v[f.Voice] = voice.Timbre.Bytes[std::size_t(f.Timbre)];
  for (std::size_t k = 0; k < SplitBytes.size(); ++k) {
    const TSplitByte& s = SplitBytes[k];
    v[s.Voice] = std::uint8_t((voice.Timbre.Bytes[std::size_t(s.Timbre)] & s.Field) |
                              (voice.Op2StrayBits[k] & ~s.Field));
  }
  v[UnusedAt] = voice.Op2Unused;
  WriteU16(v, NoteOffsetAt, std::uint16_t(voice.NoteOffset));
}

TOplInstrument ReadInstrument(std::span<const std::uint8_t> record, std::span<const std::uint8_t> name) {
  TOplInstrument instrument;
  const std::uint16_t flags = ReadU16(record, FlagsAt);
  instrument.FixedPitch = (flags & FixedPitchFlag) != 0;
  instrument.DoubleVoice = (flags & DoubleVoiceFlag) != 0;
  instrument.Op2FlagsRest = std::uint16_t(flags & ~(FixedPitchFlag | DoubleVoiceFlag));
  instrument.SecondVoiceDetune = std::int8_t(int(record[FineTuneAt]) - NeutralFineTune);
  instrument.FixedNote = record[FixedNoteAt];
  for (std::size_t v = 0; v < 2; ++v)
    instrument.Voices[v] = ReadVoice(record.subspan(VoicesAt + v * VoiceSize, VoiceSize));
  std::memcpy(instrument.NameBytes.data(), name.data(), NameSize);
  return instrument;
}

void WriteInstrument(const TOplInstrument& instrument, std::span<std::uint8_t> record,
                     std::span<std::uint8_t> name) {
  const std::uint16_t flags = std::uint16_t((instrument.FixedPitch ? FixedPitchFlag : 0) |
                                            (instrument.DoubleVoice && !instrument.FourOperator ? DoubleVoiceFlag : 0) |
                                            instrument.Op2FlagsRest);
  WriteU16(record, FlagsAt, flags);
  record[FineTuneAt] = std::uint8_t(instrument.SecondVoiceDetune + NeutralFineTune);
  record[FixedNoteAt] = instrument.FixedNote;
  for (std::size_t v = 0; v < 2; ++v)
    WriteVoice(instrument.Voices[v], record.subspan(VoicesAt + v * VoiceSize, VoiceSize));
  std::memcpy(name.data(), instrument.NameBytes.data(), NameSize);
}

}  // namespace

Expected<TDecodedOplBank> DecodeOp2(std::span<const std::uint8_t> bytes) {
  if (auto ok = CheckSignatureAndSize(bytes, 0, Op2Signature, Op2FileSize, Op2FileSize); !ok)
    return MakeUnexpected(ok.error());
  TDecodedOplBank decoded;
  TOplSet melodic, drums;
  drums.Percussion = true;
  drums.First = ImageFirstKey;
  for (int i = 0; i < InstrumentCount; ++i) {
    TOplInstrument instrument =
        ReadInstrument(bytes.subspan(InstrumentsAt + std::size_t(i) * InstrumentSize, InstrumentSize),
                       bytes.subspan(NamesAt + std::size_t(i) * NameSize, NameSize));
    (i < Op2MelodicCount ? melodic : drums).Instruments.push_back(instrument);
  }
  decoded.Bank.Sets.push_back(std::move(melodic));
  decoded.Bank.Sets.push_back(std::move(drums));
  return decoded;
}

TEncodedBank EncodeOp2(const TOplBank& bank) {
  TEncodedBank file;
  file.Bytes.assign(Op2FileSize, 0);
  std::span<std::uint8_t> out(file.Bytes);
  std::copy(Op2Signature.begin(), Op2Signature.end(), out.begin());
  const TOplSet* melodic = bank.Find(TOp2Set::Melodic);
  const TOplSet* drums = bank.Find(TOp2Set::Percussion);
  const TOplInstrument none = TOplInstrument::New();
  TPlacedInstruments placed;
  for (int i = 0; i < InstrumentCount; ++i) {
    const bool isMelodic = i < Op2MelodicCount;
    const TOplSet* set = isMelodic ? melodic : drums;
    const int number = isMelodic ? i : ImageFirstKey + (i - Op2MelodicCount);
    const TOplInstrument* instrument = set != nullptr ? set->At(number) : nullptr;
    if (instrument != nullptr) placed.emplace_back(i, instrument);
    WriteInstrument(instrument != nullptr ? *instrument : none,
                    out.subspan(InstrumentsAt + std::size_t(i) * InstrumentSize, InstrumentSize),
                    out.subspan(NamesAt + std::size_t(i) * NameSize, NameSize));
  }
  AddFieldLosses(file.Losses, placed,
                 ofLongNames | ofSecondVoice | ofDetune | ofFixedNote | ofNoteOffset | ofOp2Extras);
  // The sets, or their parts, that have no place in the file.
  auto outside = [](const TOplSet* set, int first, int count) {
    int n = 0;
    if (set == nullptr) return n;
    for (std::size_t k = 0; k < set->Instruments.size(); ++k) {
      const int at = set->First + int(k);
      n += !set->Instruments[k].Blank && (at < first || at >= first + count);
    }
    return n;
  };
  if (const int n = outside(melodic, 0, Op2MelodicCount); n > 0)
    file.Losses.push_back({"instruments beyond the first 128 dropped (" + std::to_string(n) + ")", "", {}});
  if (const int n = outside(drums, ImageFirstKey, ImageKeyCount); n > 0)
    file.Losses.push_back({"percussion outside keys 35-81 dropped (" + std::to_string(n) + ")", "", {}});
  for (const TOp2Set kind : {TOp2Set::Melodic, TOp2Set::Percussion}) {
    if (const int others = bank.Count(kind) - 1; others > 0)
      file.Losses.push_back({"the other " + std::to_string(others) + (kind == TOp2Set::Melodic ? " melodic" : " percussion") +
                                 (others == 1 ? " set is" : " sets are") + " not converted",
                             "", {}});
  }
  return file;
}

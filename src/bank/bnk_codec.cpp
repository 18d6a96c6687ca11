// bank/bnk_codec.cpp: AdLib BNK bytes to a TOplBank and back.
#include "bank/bnk_codec.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "bank/adlib_params_internal.h"

namespace {

constexpr std::size_t SignatureAt = BnkSignatureAt, UsedAt = 8, EntriesAt = 10, NamesOffsetAt = 12,
                      DataOffsetAt = 16;
constexpr std::size_t EntryUsed = 2, EntryName = 3, EntryNameSize = 9;
constexpr std::size_t RecordMode = 0, RecordVoice = 1, ModulatorAt = 2, CarrierAt = 15, ModWaveAt = 28,
                      CarWaveAt = 29;

TAdLibParams ParamsAt(std::span<const std::uint8_t> record, std::size_t at) {
  TAdLibParams params{};
  for (int p = 0; p < AdLibParamCount; ++p) params[std::size_t(p)] = record[at + std::size_t(p)];
  return params;
}

void PutParams(const TAdLibParams& params, std::span<std::uint8_t> record, std::size_t at) {
  for (int p = 0; p < AdLibParamCount; ++p) record[at + std::size_t(p)] = std::uint8_t(params[std::size_t(p)]);
}

std::string Position(std::uint64_t offset, std::size_t size) {
  return "offset " + std::to_string(offset) + ", file " + std::to_string(size) + " bytes";
}

}  // namespace

Expected<TDecodedOplBank> DecodeBnk(std::span<const std::uint8_t> bytes) {
  if (auto ok = CheckSignatureAndSize(bytes, SignatureAt, BnkSignature, BnkHeaderSize, BnkHeaderSize,
                                     "header bytes");
      !ok) {
    return MakeUnexpected(ok.error());
  }
  const std::size_t used = ReadU16(bytes, UsedAt), entries = ReadU16(bytes, EntriesAt);
  const std::uint64_t namesAt = ReadU32(bytes, NamesOffsetAt), dataAt = ReadU32(bytes, DataOffsetAt);
  if (used > entries) {
    return MakeUnexpected(-1, "more names in use than in the list (" + std::to_string(used) +
                                  " of " + std::to_string(entries) + ")");
  }
  const std::uint64_t namesEnd = namesAt + entries * BnkNameEntrySize;
  if (namesAt < BnkHeaderSize || namesEnd > bytes.size()) {
    return MakeUnexpected(-1, "name list of " + std::to_string(entries) + " entries past the end (" +
                                  Position(namesAt, bytes.size()) + ")");
  }
  // Every entry whose record is in the file, with the offset of its data, in the order
  // of the data; the others are skipped.
  std::vector<std::pair<std::uint64_t, std::size_t>> order;
  std::vector<int> skipped;
  std::string firstSkipped;
  for (std::size_t i = 0; i < entries; ++i) {
    const auto entry = bytes.subspan(std::size_t(namesAt) + i * BnkNameEntrySize, BnkNameEntrySize);
    const std::uint16_t index = ReadU16(entry, 0);
    const std::uint64_t at = dataAt + std::uint64_t(index) * BnkRecordSize;
    if (dataAt < BnkHeaderSize || at + BnkRecordSize > bytes.size()) {
      if (skipped.empty())
        firstSkipped = "instrument " + std::to_string(index) + " past the end (" + Position(at, bytes.size()) + ")";
      skipped.push_back(int(i));
      continue;
    }
    order.emplace_back(at, i);
  }
  if (order.empty() && !skipped.empty()) return MakeUnexpected(-1, firstSkipped);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  TDecodedOplBank decoded;
  decoded.Bank.BnkMajor = bytes[0];
  decoded.Bank.BnkMinor = bytes[1];
  decoded.Bank.BnkUsedCount = std::uint16_t(used);
  TOplSet set;
  std::vector<int> cut;
  for (const auto& [at, i] : order) {
    const auto record = bytes.subspan(std::size_t(at), BnkRecordSize);
    const auto entry = bytes.subspan(std::size_t(namesAt) + i * BnkNameEntrySize, BnkNameEntrySize);
    TOplInstrument instrument;
    TTimbre& t = instrument.Voices[0].Timbre;
    const TAdLibParams modulator = ParamsAt(record, ModulatorAt), carrier = ParamsAt(record, CarrierAt);
    bool fits = ReadAdLibOperator(modulator, TOperator::Modulator, t);
    fits = ReadAdLibOperator(carrier, TOperator::Carrier, t) && fits;
    t.Bytes[TTimbre::ModWaveSelect] = record[ModWaveAt];
    t.Bytes[TTimbre::CarWaveSelect] = record[CarWaveAt];
    instrument.BnkCarrierRest = {std::uint8_t(carrier[AdLibFeedbackParam]), std::uint8_t(carrier[AdLibConnectionParam])};
    instrument.BnkMode = record[RecordMode];
    instrument.BnkVoice = record[RecordVoice];
    instrument.BnkUsed = entry[EntryUsed];
    std::copy_n(entry.begin() + EntryName, EntryNameSize, instrument.NameBytes.begin());
    if (!fits) cut.push_back(int(set.Instruments.size()));
    set.Instruments.push_back(instrument);
  }
  decoded.Bank.Sets.push_back(std::move(set));
  AddLoss(decoded.Losses, "values too large for their fields cut", "instrument", cut);
  if (!skipped.empty()) {
    decoded.Losses.push_back({"name entries skipped: their instrument lies past the end of the file", "entry",
                              skipped, true});
  }
  return decoded;
}

TEncodedBank EncodeBnk(const TOplBank& bank) {
  TEncodedBank file;
  const TOplSet* set = bank.Find(TOp2Set::Melodic);
  const TOplSet empty;
  const TOplSet& source = set != nullptr ? *set : empty;
  const TOplInstrument none = TOplInstrument::New();
  const std::size_t count = source.Instruments.size();
  const std::size_t namesAt = BnkHeaderSize, dataAt = namesAt + count * BnkNameEntrySize;
  file.Bytes.assign(dataAt + count * BnkRecordSize, 0);
  std::span<std::uint8_t> out(file.Bytes);
  out[0] = bank.BnkMajor;
  out[1] = bank.BnkMinor;
  std::copy(BnkSignature.begin(), BnkSignature.end(), out.begin() + SignatureAt);
  WriteU16(out, EntriesAt, std::uint16_t(count));
  WriteU32(out, NamesOffsetAt, std::uint32_t(namesAt));
  WriteU32(out, DataOffsetAt, std::uint32_t(dataAt));

  std::vector<std::pair<std::string, std::size_t>> names;
  std::vector<int> unusedBits;
  TPlacedInstruments placed;
  std::size_t inUse = 0;
  for (std::size_t n = 0; n < count; ++n) {
    const TOplInstrument& instrument = source.Instruments[n].Blank ? none : source.Instruments[n];
    if (!source.Instruments[n].Blank) placed.emplace_back(int(n), &instrument);
    std::string name = instrument.Name();
    if (name.size() > BankNameSize - 1) name.resize(BankNameSize - 1);
    names.emplace_back(std::move(name), n);
    inUse += instrument.BnkUsed != 0;

    const TTimbre& t = instrument.Voices[0].Timbre;
    const auto record = out.subspan(dataAt + n * BnkRecordSize, BnkRecordSize);
    record[RecordMode] = instrument.BnkMode;
    record[RecordVoice] = instrument.BnkVoice;
    PutParams(AdLibOperator(t, TOperator::Modulator), record, ModulatorAt);
    TAdLibParams carrier = AdLibOperator(t, TOperator::Carrier);
    carrier[AdLibFeedbackParam] = instrument.BnkCarrierRest[0];
    carrier[AdLibConnectionParam] = instrument.BnkCarrierRest[1];
    PutParams(carrier, record, CarrierAt);
    record[ModWaveAt] = t.Bytes[TTimbre::ModWaveSelect];
    record[CarWaveAt] = t.Bytes[TTimbre::CarWaveSelect];
    if ((t.Bytes[TTimbre::FeedbackConnection] & 0xF0) != 0) unusedBits.push_back(int(n));
  }
  const bool keptCount = bank.BnkUsedCount && *bank.BnkUsedCount <= count;
  WriteU16(out, UsedAt, std::uint16_t(keptCount ? *bank.BnkUsedCount : inUse));
  std::stable_sort(names.begin(), names.end());
  for (std::size_t e = 0; e < names.size(); ++e) {
    const std::size_t n = names[e].second;
    const TOplInstrument& instrument = source.Instruments[n].Blank ? none : source.Instruments[n];
    const auto entry = out.subspan(namesAt + e * BnkNameEntrySize, BnkNameEntrySize);
    WriteU16(entry, 0, std::uint16_t(n));
    entry[EntryUsed] = instrument.BnkUsed;
    // A name that fits goes as its bytes are, so that a bank read comes back as it was.
    if (instrument.Name().size() < BankNameSize)
      std::copy_n(instrument.NameBytes.begin(), EntryNameSize, entry.begin() + EntryName);
    else
      std::copy(names[e].first.begin(), names[e].first.end(), entry.begin() + EntryName);
  }
  AddFieldLosses(file.Losses, placed, ofBnkExtras);
  AddLoss(file.Losses, "unused bits 7-4 of the feedback byte dropped", "timbre", unusedBits);
  if (bank.Count(TOp2Set::Percussion) > 0 || bank.Count(TOp2Set::Melodic) > 1) {
    int others = 0;
    for (const TOplSet& s : bank.Sets)
      if (&s != set) others += int(std::count_if(s.Instruments.begin(), s.Instruments.end(), [](const TOplInstrument& i) { return !i.Blank; }));
    file.Losses.push_back({"the other sets are not converted (" + std::to_string(others) + " instruments)", "", {}});
  }
  return file;
}

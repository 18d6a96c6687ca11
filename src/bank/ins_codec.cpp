// bank/ins_codec.cpp: AdLib's single instruments (INS files) to a TOplBank.
#include <algorithm>
#include <string>

#include "bank/adlib_params_internal.h"
#include "bank/game_codecs.h"

namespace {

constexpr std::size_t ModeAt = 0, VoiceAt = 1, ModulatorAt = 2, CarrierAt = 28, WavesAt = 54, TailAt = 58;

// The 16-bit numbers of the file whose high byte must be 0: the parameters, and the wave
// selects where the file has them. The index of the first that is not, or -1.
int FirstWideNumber(std::span<const std::uint8_t> bytes) {
  const std::size_t end = bytes.size() >= TailAt ? TailAt : WavesAt;
  for (std::size_t at = ModulatorAt; at < end; at += 2)
    if (bytes[at + 1] != 0) return int((at - ModulatorAt) / 2);
  return -1;
}

TAdLibParams ParamsAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  TAdLibParams params{};
  for (int p = 0; p < AdLibParamCount; ++p) params[std::size_t(p)] = ReadU16(bytes, at + 2 * std::size_t(p));
  return params;
}

}  // namespace

bool LooksLikeIns(std::span<const std::uint8_t> bytes) {
  return (bytes.size() == InsFileSize || bytes.size() == InsShortFileSize) && bytes[ModeAt] <= 1 &&
         FirstWideNumber(bytes) < 0;
}

Expected<TDecodedOplBank> DecodeIns(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != InsFileSize && bytes.size() != InsShortFileSize)
    return MakeUnexpected(-1, std::to_string(bytes.size()) + " bytes (an INS instrument has 54 or 80)");
  if (bytes[ModeAt] > 1) return MakeUnexpected(-1, "mode " + std::to_string(bytes[ModeAt]) + " (0 melodic or 1 percussive expected)");
  if (const int wide = FirstWideNumber(bytes); wide >= 0) {
    const char* what = wide < AdLibParamCount ? "modulator parameter " : wide < 2 * AdLibParamCount ? "carrier parameter " : "wave select ";
    return MakeUnexpected(-1, std::string(what) + std::to_string(wide % AdLibParamCount) + " is wider than a byte");
  }
  TDecodedOplBank decoded;
  TOplInstrument instrument;
  TTimbre& t = instrument.Voices[0].Timbre;
  const TAdLibParams carrier = ParamsAt(bytes, CarrierAt);
  bool fits = ReadAdLibOperator(ParamsAt(bytes, ModulatorAt), TOperator::Modulator, t);
  fits = ReadAdLibOperator(carrier, TOperator::Carrier, t) && fits;
  if (bytes.size() >= TailAt) {
    t.Bytes[TTimbre::ModWaveSelect] = bytes[WavesAt];
    t.Bytes[TTimbre::CarWaveSelect] = bytes[WavesAt + 2];
  }
  instrument.BnkMode = bytes[ModeAt];
  instrument.BnkVoice = bytes[VoiceAt];
  instrument.BnkCarrierRest = {std::uint8_t(carrier[AdLibFeedbackParam]), std::uint8_t(carrier[AdLibConnectionParam])};
  TOplSet set;
  set.Instruments.push_back(instrument);
  decoded.Bank.Sets.push_back(std::move(set));
  if (!fits) AddLoss(decoded.Losses, "values too large for their fields cut", "instrument", {0});
  if (bytes.size() > TailAt && std::any_of(bytes.begin() + TailAt, bytes.end(), [](std::uint8_t b) { return b != 0; }))
    decoded.Losses.push_back({"the last 22 bytes, of no known meaning, dropped", "", {}});
  return decoded;
}

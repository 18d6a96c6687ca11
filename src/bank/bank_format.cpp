// bank/bank_format.cpp: the table of formats.
#include "bank/bank_format.h"

#include <algorithm>
#include <array>

#include "bank/bnk_codec.h"
#include "bank/ibk_codec.h"
#include "bank/op2_codec.h"
#include "bank/sbi_codec.h"
#include "platform/os/file_io.h"

namespace {

struct TFormatEntry {
  TBankFormat Format;
  std::string_view Name;
  std::string_view Extension;   // lower case, with the dot
  std::size_t SignatureAt;
  std::string_view Signature;
};

constexpr std::array<TFormatEntry, 4> Formats{{
    {TBankFormat::Ibk, "IBK", ".ibk", 0, std::string_view("IBK\x1A", 4)},
    {TBankFormat::Sbi, "SBI", ".sbi", 0, SbiSignature},
    {TBankFormat::Op2, "OP2", ".op2", 0, Op2Signature},
    {TBankFormat::Bnk, "BNK", ".bnk", BnkSignatureAt, BnkSignature},
}};

const TFormatEntry& Entry(TBankFormat format) {
  return *std::find_if(Formats.begin(), Formats.end(),
                       [format](const TFormatEntry& e) { return e.Format == format; });
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 0x20) : c; }

}  // namespace

std::string_view BankFormatName(TBankFormat format) { return Entry(format).Name; }

std::optional<TBankFormat> DetectBankFormat(std::span<const std::uint8_t> bytes) {
  for (const TFormatEntry& e : Formats) {
    if (HasSignature(bytes, e.SignatureAt, e.Signature)) return e.Format;
  }
  return std::nullopt;
}

std::optional<TBankFormat> BankFormatOfName(std::string_view path) {
  for (const TFormatEntry& e : Formats) {
    if (path.size() > e.Extension.size() &&
        std::equal(e.Extension.begin(), e.Extension.end(), path.end() - std::ptrdiff_t(e.Extension.size()),
                   [](char x, char c) { return x == Lower(c); })) {
      return e.Format;
    }
  }
  return std::nullopt;
}

std::string BankFilesWildcard() {
  std::string wildcard;
  for (const TFormatEntry& e : Formats) {
    if (!wildcard.empty()) wildcard += ';';
    wildcard += '*';
    for (char c : e.Extension) wildcard += c >= 'a' && c <= 'z' ? char(c - 0x20) : c;
  }
  return wildcard;
}

Expected<TDecodedBank> DecodeBank(std::span<const std::uint8_t> bytes, TOp2Set set) {
  const std::optional<TBankFormat> format = DetectBankFormat(bytes);
  if (!format) {
    if (bytes.empty()) return MakeUnexpected(-1, "empty file");
    return MakeUnexpected(-1, "not a bank (no IBK, SBI, OP2 or BNK signature)");
  }
  switch (*format) {
    case TBankFormat::Ibk: {
      auto image = DecodeIbk(bytes);
      if (!image) return MakeUnexpected(image.error());
      return TDecodedBank{*image, {}};
    }
    case TBankFormat::Sbi:
      return DecodeSbi(bytes);
    case TBankFormat::Op2:
      return DecodeOp2(bytes, set);
    case TBankFormat::Bnk:
      return DecodeBnk(bytes);
  }
  return MakeUnexpected(-1, "unknown format");
}

Expected<TEncodedBank> EncodeBank(TBankFormat format, const TBankImage& image,
                                  const TEncodeOptions& options) {
  switch (format) {
    case TBankFormat::Ibk:
      return TEncodedBank{EncodeIbk(image), {}};
    case TBankFormat::Sbi:
      if (options.Timbre < 0 || options.Timbre >= BankTimbreCount)
        return MakeUnexpected(-1, "an SBI file holds one timbre: say which with --timbre N");
      return EncodeSbi(image, options.Timbre);
    case TBankFormat::Op2:
      return EncodeOp2(image, options.Percussion);
    case TBankFormat::Bnk:
      return EncodeBnk(image);
  }
  return MakeUnexpected(-1, "unknown format");
}

Expected<TDecodedBank> ReadAnyBank(const std::string& path, TOp2Set set, TBankFormat* format) {
  const TFileContents contents = ReadFileBytes(path, MaxBankFileSize);
  if (contents.Error != 0) {
    return MakeUnexpected(contents.Error > 0 ? contents.Error : -1, FileErrorText(contents.Error));
  }
  if (format != nullptr) *format = DetectBankFormat(contents.Bytes).value_or(TBankFormat::Ibk);
  return DecodeBank(contents.Bytes, set);
}

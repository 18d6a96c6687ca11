// bank/bank_format.cpp: the table of formats.
#include "bank/bank_format.h"

#include <algorithm>
#include <array>
#include <vector>

#include "bank/bnk_codec.h"
#include "bank/game_codecs.h"
#include "bank/ibk_codec.h"
#include "bank/op2_codec.h"
#include "bank/sbi_codec.h"
#include "bank/wopl_codec.h"
#include "platform/os/file_io.h"

namespace {

Expected<TDecodedBank> DecodeIbkImage(std::span<const std::uint8_t> bytes) {
  auto image = DecodeIbk(bytes);
  if (!image) return MakeUnexpected(image.error());
  return TDecodedBank{*image, {}};
}

struct TFormatEntry {
  TBankFormat Format;
  std::string_view Name;
  std::string_view Article;
  std::array<std::string_view, 2> Extensions;   // lower case, with the dot
  std::size_t SignatureAt;
  std::string_view Signature;                   // empty: told by its layout
  bool (*Layout)(std::span<const std::uint8_t>);
  Expected<TDecodedOplBank> (*Decode)(std::span<const std::uint8_t>);
  Expected<TDecodedBank> (*DecodeImage)(std::span<const std::uint8_t>);   // for the formats that are an image
  bool Writable;
  bool InPlace;    // edited as the file is
  unsigned Kept;   // TOplField bits its codec keeps
};

constexpr unsigned Op2Kept = ofLongNames | ofSecondVoice | ofDetune | ofFixedNote | ofNoteOffset | ofOp2Extras;
constexpr unsigned WoplKept = ofLongNames | ofSecondVoice | ofFourOperator | ofDetune | ofFixedNote | ofNoteOffset |
                              ofVelocity | ofWoplExtras;
constexpr unsigned BnkKept = ofBnkExtras;

// In the order a file is tried: every signature first, then the layouts, the laxest last.
const std::array<TFormatEntry, 9> Formats{{
    {TBankFormat::Ibk, "IBK", "an", {".ibk"}, 0, std::string_view("IBK\x1A", 4), nullptr, nullptr, DecodeIbkImage, true, false, ofReserved},
    {TBankFormat::Sbi, "SBI", "an", {".sbi"}, 0, SbiSignature, nullptr, nullptr, DecodeSbi, true, false, 0},
    {TBankFormat::Op2, "OP2", "an", {".op2"}, 0, Op2Signature, nullptr, DecodeOp2, nullptr, true, true, Op2Kept},
    {TBankFormat::Bnk, "BNK", "a", {".bnk"}, BnkSignatureAt, BnkSignature, nullptr, DecodeBnk, nullptr, true, false, BnkKept},
    {TBankFormat::Wopl, "WOPL", "a", {".wopl"}, 0, WoplSignature, nullptr, DecodeWopl, nullptr, true, true, WoplKept},
    {TBankFormat::Cmf, "CMF", "a", {".cmf"}, 0, CmfSignature, nullptr, DecodeCmf, nullptr, false, false, 0},
    {TBankFormat::Gtl, "GTL", "a", {".ad", ".opl"}, 0, {}, LooksLikeGtl, DecodeGtl, nullptr, false, false, 0},
    {TBankFormat::Ins, "INS", "an", {".ins"}, 0, {}, LooksLikeIns, DecodeIns, nullptr, false, false, 0},
    {TBankFormat::Tmb, "TMB", "a", {".tmb"}, 0, {}, LooksLikeTmb, DecodeTmb, nullptr, false, false, 0},
}};

const TFormatEntry& Entry(TBankFormat format) {
  return *std::find_if(Formats.begin(), Formats.end(),
                       [format](const TFormatEntry& e) { return e.Format == format; });
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 0x20) : c; }

bool EndsWith(std::string_view path, std::string_view extension) {
  return !extension.empty() && path.size() > extension.size() &&
         std::equal(extension.begin(), extension.end(), path.end() - std::ptrdiff_t(extension.size()),
                    [](char x, char c) { return x == Lower(c); });
}

// "not a bank (no IBK, SBI, OP2, BNK, WOPL or CMF signature, nor a GTL, INS or TMB layout)"
std::string UnknownFormat() {
  std::vector<std::string_view> signed_, laid;
  for (const TFormatEntry& e : Formats) (e.Signature.empty() ? laid : signed_).push_back(e.Name);
  auto list = [](const std::vector<std::string_view>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
      text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + std::string(names[i]);
    return text;
  };
  return "not a bank (no " + list(signed_) + " signature, nor a " + list(laid) + " layout)";
}

}  // namespace

std::string_view BankFormatName(TBankFormat format) { return Entry(format).Name; }
std::string_view BankFormatArticle(TBankFormat format) { return Entry(format).Article; }
bool IsWritableFormat(TBankFormat format) { return Entry(format).Writable; }
bool EditsInPlace(TBankFormat format) { return Entry(format).InPlace; }
unsigned FieldsKeptBy(TBankFormat format) { return Entry(format).Kept; }

std::string WritableExtensions() {
  std::vector<std::string_view> extensions;
  for (const TFormatEntry& e : Formats)
    if (e.Writable) extensions.push_back(e.Extensions[0]);
  std::string text;
  for (std::size_t i = 0; i < extensions.size(); ++i)
    text += (i == 0 ? "" : i + 1 == extensions.size() ? " or " : ", ") + std::string(extensions[i]);
  return text;
}

std::optional<TBankFormat> DetectBankFormat(std::span<const std::uint8_t> bytes) {
  for (const TFormatEntry& e : Formats) {
    if (e.Signature.empty() ? e.Layout(bytes) : HasSignature(bytes, e.SignatureAt, e.Signature)) return e.Format;
  }
  return std::nullopt;
}

std::optional<TBankFormat> BankFormatOfName(std::string_view path) {
  for (const TFormatEntry& e : Formats)
    for (std::string_view extension : e.Extensions)
      if (EndsWith(path, extension)) return e.Format;
  return std::nullopt;
}

std::string BankFilesWildcard() {
  std::string wildcard;
  for (const TFormatEntry& e : Formats) {
    for (std::string_view extension : e.Extensions) {
      if (extension.empty()) continue;
      if (!wildcard.empty()) wildcard += ';';
      wildcard += '*';
      for (char c : extension) wildcard += c >= 'a' && c <= 'z' ? char(c - 0x20) : c;
    }
  }
  return wildcard;
}

Expected<TDecodedFile> DecodeBankFile(std::span<const std::uint8_t> bytes, std::optional<TBankFormat> named) {
  std::optional<TBankFormat> format = DetectBankFormat(bytes);
  if (!format && named && Entry(*named).Signature.empty()) format = named;
  if (!format) {
    if (bytes.empty()) return MakeUnexpected(-1, "empty file");
    return MakeUnexpected(-1, UnknownFormat());
  }
  const TFormatEntry& entry = Entry(*format);
  if (entry.DecodeImage != nullptr) {
    auto image = entry.DecodeImage(bytes);
    if (!image) return MakeUnexpected(image.error());
    return TDecodedFile{OplBankOfImage(image->Image), image->Losses, *format, image->Image};
  }
  auto decoded = entry.Decode(bytes);
  if (!decoded) return MakeUnexpected(decoded.error());
  return TDecodedFile{std::move(decoded->Bank), std::move(decoded->Losses), *format, std::nullopt};
}

Expected<TEncodedBank> EncodeBankFile(TBankFormat format, const TOplBank& bank, int timbre) {
  switch (format) {
    case TBankFormat::Ibk:
    case TBankFormat::Sbi: {
      if (format == TBankFormat::Sbi && (timbre < 0 || timbre >= BankTimbreCount))
        return MakeUnexpected(-1, "an SBI file holds one timbre: say which with --timbre N");
      TDecodedBank image = ImageOfSet(bank);
      if (format == TBankFormat::Ibk) return TEncodedBank{EncodeIbk(image.Image), std::move(image.Losses)};
      TEncodedBank file = EncodeSbi(image.Image, timbre);
      file.Losses.insert(file.Losses.begin(), image.Losses.begin(), image.Losses.end());
      return file;
    }
    case TBankFormat::Op2:
      return EncodeOp2(bank);
    case TBankFormat::Bnk:
      return EncodeBnk(bank);
    case TBankFormat::Wopl:
      return EncodeWopl(bank);
    default:
      return MakeUnexpected(-1, std::string(BankFormatName(format)) + " files are read, not written");
  }
}

TDecodedBank ImageOfFile(const TDecodedFile& file, TOp2Set set) {
  if (file.Image) return TDecodedBank{*file.Image, file.Losses};
  TDecodedBank image = ImageOfSet(file.Bank, file.Bank.Find(set) != nullptr ? set : TOp2Set::Melodic);
  image.Losses.insert(image.Losses.end(), file.Losses.begin(), file.Losses.end());
  return image;
}

Expected<TDecodedBank> DecodeBank(std::span<const std::uint8_t> bytes, TOp2Set set) {
  auto file = DecodeBankFile(bytes);
  if (!file) return MakeUnexpected(file.error());
  return ImageOfFile(*file, set);
}

Expected<TEncodedBank> EncodeBank(TBankFormat format, const TBankImage& image, const TEncodeOptions& options) {
  if (format == TBankFormat::Ibk) return TEncodedBank{EncodeIbk(image), {}};
  if (format == TBankFormat::Sbi) {
    if (options.Timbre < 0 || options.Timbre >= BankTimbreCount)
      return MakeUnexpected(-1, "an SBI file holds one timbre: say which with --timbre N");
    return EncodeSbi(image, options.Timbre);
  }
  return EncodeBankFile(format, OplBankOfImage(image, options.Percussion), options.Timbre);
}

Expected<TDecodedFile> DecodeBankFileContents(const TFileContents& contents, const std::string& path) {
  if (contents.Error != 0) {
    return MakeUnexpected(contents.Error > 0 ? contents.Error : -1, FileErrorText(contents.Error));
  }
  return DecodeBankFile(contents.Bytes, BankFormatOfName(path));
}

Expected<TDecodedFile> ReadBankFile(const std::string& path) {
  return DecodeBankFileContents(ReadFileBytes(path, MaxBankFileSize), path);
}

Expected<TDecodedBank> ReadAnyBank(const std::string& path, TOp2Set set, TBankFormat* format) {
  auto file = ReadBankFile(path);
  if (!file) return MakeUnexpected(file.error());
  if (format != nullptr) *format = file->Format;
  return ImageOfFile(*file, set);
}

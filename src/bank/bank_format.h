// bank/bank_format.h: the instrument formats side by side, chosen by content or by name.
//
// IBK is the program's own format. SBI (one instrument), OP2, AdLib's BNK and WOPL are
// read and written by their codecs (sbi_codec.h, op2_codec.h, bnk_codec.h,
// wopl_codec.h); TMB, the Global Timbre Library (GTL: .ad, .opl), AdLib's INS and CMF are
// read (game_codecs.h). A file's format is told by its content, never by its name: a
// signature first, then the layout of the formats that have none; an output's format by
// its extension (any case). Reading a file goes through platform/os and never changes it.
//
// Two views of a file: the whole of it as a TOplBank (DecodeBankFile, EncodeBankFile),
// and one of its sets as a bank image (DecodeBank, EncodeBank), which is what an IBK
// window, dump and diff show.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bank/codec.h"
#include "bank/opl_bank.h"
#include "platform/os/expected.h"
#include "platform/os/file_io.h"

enum class TBankFormat { Ibk, Sbi, Op2, Bnk, Wopl, Tmb, Gtl, Ins, Cmf };

// "IBK", "SBI", "OP2", "BNK", "WOPL", "TMB", "GTL", "INS", "CMF".
std::string_view BankFormatName(TBankFormat format);
// "a" or "an", as the name is said: "an OP2 file", "a WOPL file".
std::string_view BankFormatArticle(TBankFormat format);
// True for the formats the program writes.
bool IsWritableFormat(TBankFormat format);
// True for the formats whose files the editor edits as they are, every instrument whole
// (OP2, WOPL), rather than as the image of one set.
bool EditsInPlace(TBankFormat format);
// What a file of `format` holds of an instrument beyond its first voice's registers and an
// 8-character name (TOplField bits), as its codec keeps them.
unsigned FieldsKeptBy(TBankFormat format);
// The extensions of the formats the program writes, for a message: ".ibk, .sbi, .op2,
// .bnk or .wopl".
std::string WritableExtensions();
// The format whose signature or layout `bytes` have.
std::optional<TBankFormat> DetectBankFormat(std::span<const std::uint8_t> bytes);
// The format named by the extension of `path`.
std::optional<TBankFormat> BankFormatOfName(std::string_view path);
// A file dialog's wildcard for the files of every format, each of its extensions:
// "*.IBK;*.SBI;*.OP2;*.BNK;*.WOPL;*.CMF;*.AD;*.OPL;*.INS;*.TMB", IBK first (the extension
// a name typed without one gets).
std::string BankFilesWildcard();

struct TDecodedFile {
  TOplBank Bank;
  TLosses Losses;
  TBankFormat Format = TBankFormat::Ibk;
  std::optional<TBankImage> Image;   // the image itself, for the formats that are one (IBK, SBI)
};
// The whole of `bytes`, whatever their format. Refused with Code -1 and the reason alone
// when the bytes are of no known format ("not a bank (no IBK, SBI, ... signature, nor a
// GTL, INS or TMB layout)") or not a valid file of theirs. `named`, the format
// the file's name says, only explains a refusal: bytes of no known format whose name says
// a format without a signature are refused with that format's reason ("too short: 3000 of
// 3328 bytes").
Expected<TDecodedFile> DecodeBankFile(std::span<const std::uint8_t> bytes,
                                      std::optional<TBankFormat> named = std::nullopt);
// `bank` as a file of `format`: an IBK or SBI file holds the image of its first melodic
// set (an SBI its slot `timbre`, which must be given). Refused (Code -1) for a format the
// program does not write and for an SBI without a timbre.
Expected<TEncodedBank> EncodeBankFile(TBankFormat format, const TOplBank& bank, int timbre = -1);

// The image of set `set` of `file`: the image itself for IBK and SBI, else ImageOfSet (a
// file without a percussion set gives its melodic set either way); with what the image
// and then the reader lost.
TDecodedBank ImageOfFile(const TDecodedFile& file, TOp2Set set = TOp2Set::Melodic);
// The image of set `set` of the file in `bytes`, as ImageOfFile makes it.
Expected<TDecodedBank> DecodeBank(std::span<const std::uint8_t> bytes, TOp2Set set = TOp2Set::Melodic);

struct TEncodeOptions {
  int Timbre = -1;                          // the one timbre of an SBI file (required there)
  const TBankImage* Percussion = nullptr;   // the percussion of an OP2 or WOPL file: keys 35-81 in slots 0-46
};
// `image` as a file of `format`.
Expected<TEncodedBank> EncodeBank(TBankFormat format, const TBankImage& image,
                                  const TEncodeOptions& options = {});

// The largest file that is read as a bank: more than any format needs for 128 timbres.
inline constexpr std::size_t MaxBankFileSize = 4 << 20;

// What ReadFileBytes gave for `path`, decoded as DecodeBankFile decodes it (the format the
// name says explaining a refusal). The error's Code is the errno value when the system
// refused, -1 when the file is not a bank or no regular file; its Message is the reason
// alone ("No such file or directory", "Not a regular file", "too short: 10 of 3204 bytes").
Expected<TDecodedFile> DecodeBankFileContents(const TFileContents& contents, const std::string& path);
// Reads `path` (at most MaxBankFileSize bytes) and decodes it, as DecodeBankFileContents.
// This is how every bank file is read: the program's banks (TBank::Open) and the tools'.
Expected<TDecodedFile> ReadBankFile(const std::string& path);
// The image of set `set` of the file at `path`, as DecodeBank gives it. `format`, when
// given, receives the format found.
Expected<TDecodedBank> ReadAnyBank(const std::string& path, TOp2Set set = TOp2Set::Melodic,
                                   TBankFormat* format = nullptr);

// bank/bank_format.h: the instrument formats side by side, chosen by content or by name.
//
// IBK is the program's own format; SBI (one instrument), OP2 and AdLib's BNK are read into a
// bank image and written from one by their codecs (sbi_codec.h, op2_codec.h, bnk_codec.h).
// A file's format is told by its signature, never by its name; an output's format by its
// extension (.ibk .sbi .op2 .bnk, any case). Reading a file goes through platform/os and
// never changes it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bank/codec.h"
#include "bank/op2_codec.h"
#include "platform/os/expected.h"

enum class TBankFormat { Ibk, Sbi, Op2, Bnk };

// "IBK", "SBI", "OP2", "BNK".
std::string_view BankFormatName(TBankFormat format);
// The format whose signature `bytes` begin with.
std::optional<TBankFormat> DetectBankFormat(std::span<const std::uint8_t> bytes);
// The format named by the extension of `path`.
std::optional<TBankFormat> BankFormatOfName(std::string_view path);
// A file dialog's wildcard for the files of every format: "*.IBK;*.SBI;*.OP2;*.BNK", IBK
// first (the extension a name typed without one gets).
std::string BankFilesWildcard();

// The bank in `bytes`, whatever its format; an OP2 file gives its `set`. Refused with Code
// -1 and the reason alone when the bytes are of no known format or not a valid file of
// theirs ("not a bank (no IBK, SBI, OP2 or BNK signature)", "too short: 100 of 3204 bytes").
Expected<TDecodedBank> DecodeBank(std::span<const std::uint8_t> bytes, TOp2Set set = TOp2Set::Melodic);

struct TEncodeOptions {
  int Timbre = -1;                          // the one timbre of an SBI file (required there)
  const TBankImage* Percussion = nullptr;   // the percussion set of an OP2 file
};
// `image` as a file of `format`. Refused (Code -1) only for an SBI without a timbre.
Expected<TEncodedBank> EncodeBank(TBankFormat format, const TBankImage& image,
                                  const TEncodeOptions& options = {});

// The largest file that is read as a bank: more than any format needs for 128 timbres.
inline constexpr std::size_t MaxBankFileSize = 4 << 20;

// Reads `path` (at most MaxBankFileSize bytes) and decodes it. The error's Code is the
// errno value when the system refused, -1 when the file is not a bank; its Message is the
// reason alone. `format`, when given, receives the format found.
Expected<TDecodedBank> ReadAnyBank(const std::string& path, TOp2Set set = TOp2Set::Melodic,
                                   TBankFormat* format = nullptr);

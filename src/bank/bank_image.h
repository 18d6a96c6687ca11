// bank/bank_image.h: the IBK file as a byte-for-byte image, and one slot of it.
//
// An IBK file is 3204 bytes: "IBK" and 0x1A, 128 timbres of 16 bytes, 128 names of 9 bytes
// (up to 8 characters and a zero). The image is a plain value: the codecs make and read
// it (codec.h), a bank owns one (bank.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bank/timbre.h"

inline constexpr int BankTimbreCount = 128;
inline constexpr std::size_t BankNameSize = 9;   // 8 characters and the zero
inline constexpr std::array<std::uint8_t, 4> BankSignature{0x49, 0x42, 0x4B, 0x1A};

// The file, byte for byte.
struct TBankImage {
  std::array<std::uint8_t, 4> Signature{};
  std::array<TTimbre, BankTimbreCount> Timbres{};           // timbre n at offset 4 + 16n
  std::array<std::array<char, BankNameSize>, BankTimbreCount> Names{};   // at 2052 + 9n

  // A bank with the signature, every timbre DefaultTimbre and every name empty.
  static TBankImage New();

  // Name n as text: the characters before the zero, all nine when the entry has none.
  std::string Name(int n) const;
  // Name n := `name`, cut to 8 characters; the rest of the entry is zeroed.
  void SetName(int n, std::string_view name);

  std::span<const std::uint8_t> Bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(this), sizeof(TBankImage)};
  }
  bool operator==(const TBankImage&) const = default;
};
static_assert(sizeof(TBankImage) == 3204);
inline constexpr std::size_t BankImageSize = sizeof(TBankImage);

// What one slot holds: its 16 bytes and its 9 name bytes as the file has them.
struct TBankSlot {
  TTimbre Timbre{};
  std::array<char, BankNameSize> Name{};
  bool operator==(const TBankSlot&) const = default;
};

// bank/codec.h: what every instrument format's codec gives back, and the small byte helpers
// they share.
//
// A codec is a pair of pure functions between the bytes of one file and a bank image; no
// file is touched. A decoder checks every size and offset before it reads and refuses a
// file that is not of its format with one reason (Code -1, the reason alone: "too short:
// 100 of 11908 bytes"). Both directions report what the other format could not hold, one
// kind of loss, with the slots that lost it; the conversion still succeeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bank/bank_image.h"
#include "platform/os/expected.h"

// One kind of loss: what was lost and in which slots of the image (none for a loss of the
// whole file, such as a set that was not converted).
struct TLoss {
  std::string What;               // "names cut to 8 characters"
  std::string Noun;               // what the slots hold: "instrument", "timbre"
  std::vector<int> Slots;
  // The file held it and the reader could not read it (an entry that points past the
  // data), as against what the target cannot hold: no conversion with such a loss is a
  // success.
  bool Unread = false;
  bool operator==(const TLoss&) const = default;
};
using TLosses = std::vector<TLoss>;

struct TDecodedBank {
  TBankImage Image;
  TLosses Losses;
};

struct TEncodedBank {
  std::vector<std::uint8_t> Bytes;
  TLosses Losses;
};

// Adds the loss `what` of `slots` to `losses` when there is any.
void AddLoss(TLosses& losses, std::string_view what, std::string_view noun, std::vector<int> slots);
// True when any of `losses` is of data that could not be read.
bool HasUnread(const TLosses& losses);
// The losses as lines, one a kind: "names cut to 8 characters (37 instruments)". With
// `slot`, only what slot lost.
std::vector<std::string> LossLines(const TLosses& losses, int slot = -1);

// True when `bytes` carry `signature` at `at`.
bool HasSignature(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view signature);
// Refuses `bytes` that do not carry `signature` at `at` ("wrong signature") or that are
// shorter than `minimum` ("too short: 100 of `size` bytes"; `size` is what a full file has).
Expected<void> CheckSignatureAndSize(std::span<const std::uint8_t> bytes, std::size_t at,
                                     std::string_view signature, std::size_t minimum,
                                     std::size_t size, std::string_view unit = "bytes");

// The text of a fixed-size name field: the bytes before its first zero, all of them when
// it has none.
std::string FieldText(std::span<const std::uint8_t> field);
// True when the five reserved bytes of `timbre` are not all zero.
bool HasReservedBytes(const TTimbre& timbre);

// Little-endian numbers; the caller has checked that the bytes are there.
inline std::uint16_t ReadU16(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint16_t(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t ReadU32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) |
         (std::uint32_t(b[at + 2]) << 16) | (std::uint32_t(b[at + 3]) << 24);
}
inline void WriteU16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
  b[at] = std::uint8_t(v);
  b[at + 1] = std::uint8_t(v >> 8);
}
inline void WriteU32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}
// Big-endian, as WOPL stores its counts and offsets.
inline std::uint16_t ReadU16BE(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint16_t((b[at] << 8) | b[at + 1]);
}
inline void WriteU16BE(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
  b[at] = std::uint8_t(v >> 8);
  b[at + 1] = std::uint8_t(v);
}

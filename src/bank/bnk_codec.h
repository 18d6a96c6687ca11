// bank/bnk_codec.h: AdLib's instrument banks (BNK files, "ADLIB-") as pure functions.
//
// The file: a 28-byte header (version, "ADLIB-", the number of name entries in use and in
// the file, the offsets of the name list and of the data, all little-endian), the name
// list (12 bytes an entry: the instrument's index in the data, a "used" byte, a 9-byte
// zero-terminated name), and the data (30 bytes an instrument: melodic/percussive mode,
// the percussive voice, 13 parameters of the modulator and 13 of the carrier one per byte
// (adlib_params_internal.h), then the two wave selects).
//
// Every name entry whose index points at a data record is read, whatever its "used" byte
// says (banks from some programs carry 0 there for every instrument), and the byte is
// kept. An entry whose record lies past the end of the file is skipped and said to be; a
// file none of whose entries can be read is refused. As a TOplBank: one melodic set of
// the instruments in the order of their data, with names up to 8 characters. A bank is
// written with the name list sorted by name (readers search it) and the data in set
// order, so that reading it back gives every instrument where it was.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "bank/codec.h"
#include "bank/opl_bank.h"
#include "platform/os/expected.h"

inline constexpr std::size_t BnkHeaderSize = 28;
inline constexpr std::string_view BnkSignature = "ADLIB-";
inline constexpr std::size_t BnkSignatureAt = 2;
inline constexpr std::size_t BnkNameEntrySize = 12;
inline constexpr std::size_t BnkRecordSize = 30;
inline constexpr std::size_t BnkFileSize =
    BnkHeaderSize + BankTimbreCount * (BnkNameEntrySize + BnkRecordSize);

Expected<TDecodedOplBank> DecodeBnk(std::span<const std::uint8_t> bytes);

// The first melodic set of `bank` as a BNK file, each instrument with the "used" byte it
// was read with (1 for one from another format). The reserved bytes of a timbre and the
// unused bits 7-4 of its feedback byte have no place and are reported as lost.
TEncodedBank EncodeBnk(const TOplBank& bank);

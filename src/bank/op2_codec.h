// bank/op2_codec.h: the 175-instrument OP2 banks of DOS games' sound libraries ("#OPL_II#",
// the GENMIDI lump of Doom-engine games) as pure functions.
//
// The file: "#OPL_II#", 175 instruments of 36 bytes, 175 names of 32 bytes (11908 bytes).
// An instrument is a 16-bit flags word (bit 0 fixed pitch, bit 2 double voice), a fine
// tune for the second voice (128 is neutral), the fixed note, and two voices of 16 bytes,
// each in register order: modulator characteristic, attack/decay, sustain/release, wave
// select, key scale (bits 7-6), level (bits 5-0), feedback/connection, the same six for
// the carrier, an unused byte and a signed 16-bit note offset. Instruments 0-127 are the
// melodic set, 128-174 the percussion of keys 35-81.
//
// As a TOplBank: a melodic set of 128 and a percussion set of keys 35-81, every byte of
// the file kept, so that an OP2 read and written back is the same file.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "bank/codec.h"
#include "bank/opl_bank.h"
#include "platform/os/expected.h"

inline constexpr std::size_t Op2FileSize = 8 + 175 * 36 + 175 * 32;
inline constexpr int Op2MelodicCount = 128;
inline constexpr int Op2PercussionCount = 47;
inline constexpr std::string_view Op2Signature = "#OPL_II#";

Expected<TDecodedOplBank> DecodeOp2(std::span<const std::uint8_t> bytes);

// The OP2 file of the first melodic set of `bank` (programs 0-127) and of keys 35-81 of
// its first percussion set; a place that the bank does not fill holds a default
// instrument without a name. What OP2 cannot hold is reported as lost.
TEncodedBank EncodeOp2(const TOplBank& bank);

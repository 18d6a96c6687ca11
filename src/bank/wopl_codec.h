// bank/wopl_codec.h: the banks of the ADLMIDI library's engines ("WOPL3-BANK", versions 1
// to 3) as pure functions.
//
// The file: "WOPL3-BANK" and a zero, the version (16 bits, little-endian), the numbers of
// melodic and of percussion banks (16 bits each, big-endian, as every wider number after
// them), global flags (deep tremolo, deep vibrato) and a volume model; from version 2 the
// banks' names (32 bytes), MIDI bank LSB and MSB; then 128 instruments a bank, the melodic
// banks first. An instrument is 62 bytes (66 from version 3): a 32-byte name, a note
// offset for each voice, a velocity offset, the second voice's detune, the key a drum
// plays, flags (four-operator, double voice, blank, a rhythm-mode drum type), the
// feedback/connection byte of each pair, four operators of five register bytes (first
// carrier, first modulator, second carrier, second modulator), and from version 3 the
// milliseconds the note sounds while held and after its release.
//
// As a TOplBank every byte is kept, so a WOPL read and written back is the same file. A
// drum's key plays as its fixed note; 0 means "the key struck".
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "bank/codec.h"
#include "bank/opl_bank.h"
#include "platform/os/expected.h"

inline constexpr std::string_view WoplSignature("WOPL3-BANK\0", 11);
inline constexpr std::size_t WoplHeaderSize = 19;

Expected<TDecodedOplBank> DecodeWopl(std::span<const std::uint8_t> bytes);

// Every set of `bank` as a WOPL bank of 128 places (at least one melodic and one
// percussion bank), in the version the bank was read with (3 for one of another format).
TEncodedBank EncodeWopl(const TOplBank& bank);

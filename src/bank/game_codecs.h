// bank/game_codecs.h: the instrument sets of other DOS music drivers, read as pure
// functions: Apogee's TMB, the Audio Interface Library's Global Timbre Library (.AD,
// .OPL), AdLib's single instrument (.INS) and the instruments of a Creative Music File
// (.CMF). Each decoder checks every size and offset before it reads, refuses a file that
// is not of its format with one reason, and reports what it could not keep.
//
// TMB: no header, 256 records of 13 bytes: the eleven register bytes in the timbre
// record's order, a signed transposition (a melodic instrument's note offset, a drum's
// key) and a signed velocity offset. The first 128 are melodic, the others the drums of
// keys 0-127. Told by its size alone (3328 bytes), after every other format.
//
// GTL: a list of 6-byte entries (program, bank, 32-bit offset of the timbre), ended by a
// program of 0xFF; each timbre is a 16-bit length (itself included), a transposition (a
// drum's key in bank 127, the percussion bank) and the registers in the order modulator
// characteristic, level, attack/decay, sustain/release, wave select, feedback/connection,
// then the carrier's five; a length of 25 adds a second pair in the same order (an OPL3
// four-operator timbre). Told by a list that ends inside the file and whose entries all
// point at timbres of either length.
//
// INS: a mode byte (0 melodic, 1 percussive) and the percussive voice, the 13 parameters
// of the modulator and of the carrier as 16-bit numbers, then (in all but the first
// 54-byte files) the two wave selects as 16-bit numbers and 22 bytes of no known meaning,
// 80 bytes in all. Told by its size and by every parameter's high byte being 0.
//
// CMF: "CTMF", a version (1.0 or 1.1), the offsets of the instruments and of the music,
// timing, the offsets of three texts, the channels in use, the number of instruments (a
// byte in 1.0, 16 bits in 1.1); each instrument is the 16 bytes of a timbre record. The
// song itself is not an instrument set and is not read.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "bank/codec.h"
#include "bank/opl_bank.h"
#include "platform/os/expected.h"

inline constexpr std::size_t TmbFileSize = 256 * 13;
inline constexpr std::string_view CmfSignature = "CTMF";
inline constexpr std::size_t InsFileSize = 80, InsShortFileSize = 54;

Expected<TDecodedOplBank> DecodeTmb(std::span<const std::uint8_t> bytes);
Expected<TDecodedOplBank> DecodeGtl(std::span<const std::uint8_t> bytes);
Expected<TDecodedOplBank> DecodeIns(std::span<const std::uint8_t> bytes);
Expected<TDecodedOplBank> DecodeCmf(std::span<const std::uint8_t> bytes);

// Whether `bytes` have the layout of the formats that carry no signature.
bool LooksLikeTmb(std::span<const std::uint8_t> bytes);
bool LooksLikeGtl(std::span<const std::uint8_t> bytes);
bool LooksLikeIns(std::span<const std::uint8_t> bytes);

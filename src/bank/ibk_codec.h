// bank/ibk_codec.h: the IBK format as pure functions between bytes and a bank image.
//
// No file is touched here: TBank reads and writes the files, the codec only checks and
// converts bytes. Other instrument formats stand beside it with the same shape.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "bank/bank_image.h"
#include "platform/os/expected.h"

// The image in the first 3204 bytes of `bytes`; what follows is not the codec's business.
// Refused with Code -1 and the reason alone ("too short: 100 of 3204 bytes", "wrong
// signature") when the bytes are not a bank.
Expected<TBankImage> DecodeIbk(std::span<const std::uint8_t> bytes);

// The 3204 bytes of the file.
std::vector<std::uint8_t> EncodeIbk(const TBankImage& image);

// Mutated and truncated files of every format, deterministically: each is either refused
// with a reason or read into a bank that writes and reads back as itself, as an image and
// as a whole file. Every file lies
// in a heap buffer of its own size, so under AddressSanitizer a read past its end fails.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "bank/bank_format.h"
#include "bank/bnk_codec.h"
#include "bank/ibk_codec.h"
#include "bank/op2_codec.h"
#include "bank/sbi_codec.h"
#include "bank/wopl_codec.h"
#include "bank/format_fixtures.h"
#include "bank/game_codecs.h"
#include "platform/os/os_test_support.h"

namespace {

using testing_support::Bytes;
using testing_support::ReadAll;

Bytes Mutate(Bytes bytes, std::mt19937& rng) {
  switch (rng() % 6) {
    case 0:   // truncated anywhere
      bytes.resize(rng() % (bytes.size() + 1));
      break;
    case 1:   // random bytes changed
      for (int k = int(rng() % 8) + 1; k > 0; --k) bytes[rng() % bytes.size()] = std::uint8_t(rng());
      break;
    case 2:   // the header's counts and offsets (BNK) set to anything, small or huge
      for (int k = int(rng() % 3) + 1; k > 0; --k) {
        const std::size_t at = 8 + 2 * (rng() % 6);
        const std::uint16_t v = rng() % 2 ? std::uint16_t(rng()) : std::uint16_t(rng() % 200);
        if (at + 1 < bytes.size()) WriteU16(bytes, at, v);
      }
      break;
    case 3:   // a tail of garbage
      for (int k = int(rng() % 300); k > 0; --k) bytes.push_back(std::uint8_t(rng()));
      break;
    case 4:   // names without their zero
      for (std::size_t i = 0; i + 40 < bytes.size() && i < 2000; i += 7) bytes[bytes.size() - 1 - i] = 'Z';
      break;
    default:   // the signature and random bytes of a random size
      bytes.resize(rng() % 8000);
      for (std::size_t i = 8; i < bytes.size(); ++i) bytes[i] = std::uint8_t(rng());
      break;
  }
  return bytes;
}

void Fuzz(const Bytes& seed, TBankFormat format, unsigned seedValue) {
  std::mt19937 rng(seedValue);
  int read = 0;
  for (int round = 0; round < 3000; ++round) {
    const Bytes content = Mutate(seed, rng);
    auto buffer = std::make_unique<std::uint8_t[]>(content.size());
    std::copy(content.begin(), content.end(), buffer.get());
    const std::span<const std::uint8_t> file(buffer.get(), content.size());
    const TOp2Set set = round % 2 ? TOp2Set::Percussion : TOp2Set::Melodic;
    auto bank = DecodeBank(file, set);
    if (!bank) {
      ASSERT_EQ(bank.error().Code, -1) << "round " << round;
      ASSERT_FALSE(bank.error().Message.empty()) << "round " << round;
      continue;
    }
    ++read;
    for (int n = 0; n < BankTimbreCount; ++n) ASSERT_LE(bank->Image.Name(n).size(), 9u);
    // What was read is a bank the format writes and reads back as itself.
    if (format == TBankFormat::Ibk) continue;
    auto written = EncodeBank(format, bank->Image, {.Timbre = 0, .Percussion = &bank->Image});
    ASSERT_TRUE(written);
    auto again = DecodeBank(written->Bytes, set);
    ASSERT_TRUE(again) << "round " << round << ": " << again.error().Message;
    if (format == TBankFormat::Sbi) {
      ASSERT_EQ(again->Image.Timbres[0], bank->Image.Timbres[0]) << "round " << round;
      ASSERT_EQ(again->Image.Name(0), bank->Image.Name(0).substr(0, 8)) << "round " << round;
    } else {
      for (int n = 0; n < BankTimbreCount; ++n) {
        ASSERT_EQ(again->Image.Timbres[std::size_t(n)], bank->Image.Timbres[std::size_t(n)])
            << "round " << round << " slot " << n;
        ASSERT_EQ(again->Image.Name(n), bank->Image.Name(n).substr(0, 8));
      }
    }
  }
  EXPECT_GT(read, 100);   // the loop reached the readers' insides, not only their checks
}

const std::string BanksDir = TIMBRIX_BANKS_DIR;

TBankImage Melodic() { return *DecodeIbk(ReadAll(BanksDir + "/freedoom-melodic.ibk")); }

TEST(FormatFuzz, Sbi) { Fuzz(EncodeSbi(Melodic(), 5).Bytes, TBankFormat::Sbi, 11); }
TEST(FormatFuzz, Op2) { Fuzz(ReadAll(BanksDir + "/freedoom-genmidi.op2"), TBankFormat::Op2, 12); }
TEST(FormatFuzz, Bnk) { Fuzz(EncodeBnk(OplBankOfImage(Melodic())).Bytes, TBankFormat::Bnk, 13); }
TEST(FormatFuzz, Ibk) { Fuzz(ReadAll(BanksDir + "/freedoom-melodic.ibk"), TBankFormat::Ibk, 14); }

// Every reader, at the level of the whole file: mutated files are refused with a reason
// or read into a bank whose WOPL form reads back as itself; a file of a format that keeps
// every byte (OP2, WOPL) is written back as the bytes it was read from.
void FuzzWholeFiles(const Bytes& seed, TBankFormat format, unsigned seedValue) {
  std::mt19937 rng(seedValue);
  int read = 0;
  for (int round = 0; round < 2000; ++round) {
    const Bytes content = round == 0 ? seed : Mutate(seed, rng);
    auto buffer = std::make_unique<std::uint8_t[]>(content.size());
    std::copy(content.begin(), content.end(), buffer.get());
    const std::span<const std::uint8_t> file(buffer.get(), content.size());
    auto decoded = DecodeBankFile(file, format);
    if (!decoded) {
      ASSERT_EQ(decoded.error().Code, -1) << "round " << round;
      ASSERT_FALSE(decoded.error().Message.empty()) << "round " << round;
      ASSERT_EQ(decoded.error().Message.find('\n'), std::string::npos);
      continue;
    }
    ++read;
    for (const TOp2Set set : {TOp2Set::Melodic, TOp2Set::Percussion}) {
      const TBankImage image = ImageOfFile(*decoded, set).Image;
      for (int n = 0; n < BankTimbreCount; ++n) ASSERT_LE(image.Name(n).size(), 9u);
    }
    const TEncodedBank wopl = EncodeWopl(decoded->Bank);
    auto again = DecodeWopl(wopl.Bytes);
    ASSERT_TRUE(again) << "round " << round << ": " << again.error().Message;
    ASSERT_EQ(EncodeWopl(again->Bank).Bytes, wopl.Bytes) << "round " << round;
    if (decoded->Format == TBankFormat::Op2 || decoded->Format == TBankFormat::Wopl) {
      const Bytes back = (decoded->Format == TBankFormat::Op2 ? EncodeOp2(decoded->Bank) : wopl).Bytes;
      ASSERT_LE(back.size(), content.size());
      ASSERT_TRUE(std::equal(back.begin(), back.end(), content.begin())) << "round " << round;
    }
  }
  EXPECT_GT(read, 100);
}

const TTimbre Piano{{0x21, 0x31, 0x4F, 0x10, 0xF2, 0xE3, 0x54, 0x65, 0x01, 0x02, 0x0B}};

TEST(FormatFuzz, WholeOp2) { FuzzWholeFiles(ReadAll(BanksDir + "/freedoom-genmidi.op2"), TBankFormat::Op2, 21); }
TEST(FormatFuzz, WholeWopl) {
  auto op2 = DecodeBankFile(ReadAll(BanksDir + "/freedoom-genmidi.op2"));
  ASSERT_TRUE(op2);
  FuzzWholeFiles(EncodeWopl(op2->Bank).Bytes, TBankFormat::Wopl, 22);
}
TEST(FormatFuzz, WholeBnk) { FuzzWholeFiles(testing_support::BnkFixture(20, 0), TBankFormat::Bnk, 23); }
TEST(FormatFuzz, Tmb) {
  Bytes tmb(TmbFileSize, 0);
  for (std::size_t i = 0; i < tmb.size(); ++i) tmb[i] = std::uint8_t(i * 7);
  FuzzWholeFiles(tmb, TBankFormat::Tmb, 24);
}
TEST(FormatFuzz, Gtl) {
  const TTimbre organ{{0x22, 0x32, 0x8A, 0x0C, 0xA1, 0xB2, 0x76, 0x87, 0x03, 0x00, 0x3C}};
  FuzzWholeFiles(testing_support::GtlFixture({{0, 0, 0xF4, {Piano}}, {6, 0, 0, {Piano, organ}},
                                              {2, 1, 0, {organ}}, {36, 127, 40, {organ}}}),
                 TBankFormat::Gtl, 25);
}
TEST(FormatFuzz, Ins) {
  Bytes ins(InsFileSize, 0);
  for (std::size_t at = 2; at < 58; at += 2) ins[at] = std::uint8_t(at % 4);
  FuzzWholeFiles(ins, TBankFormat::Ins, 26);
}
TEST(FormatFuzz, Cmf) {
  Bytes cmf(0x28 + 3 * 16 + 10, 0);
  std::memcpy(cmf.data(), "CTMF", 4);
  cmf[4] = 1;
  cmf[5] = 1;
  WriteU16(cmf, 6, 0x28);
  WriteU16(cmf, 0x24, 3);
  std::copy(Piano.Bytes.begin(), Piano.Bytes.end(), cmf.begin() + 0x28);
  FuzzWholeFiles(cmf, TBankFormat::Cmf, 27);
}

}  // namespace

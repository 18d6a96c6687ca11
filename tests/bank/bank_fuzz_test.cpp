// Mutated and truncated banks, deterministically: every file either loads exactly its first
// 3204 bytes or is refused, and names are never read beyond their 9-byte entries (under
// AddressSanitizer each entry is checked in a buffer of its own size).
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "bank/bank.h"
#include "platform/os/os_test_support.h"
#include "util/text.h"

namespace {

using testing_support::Bytes;
using testing_support::ReadAll;
using testing_support::TTempDir;
using testing_support::WriteAll;

Bytes Mutate(Bytes bytes, std::mt19937& rng) {
  switch (rng() % 6) {
    case 0:   // truncated anywhere, often near the full size
      bytes.resize(rng() % 2 ? rng() % (bytes.size() + 1) : BankImageSize - 1 - rng() % 3);
      break;
    case 1:   // random bytes changed, the signature included
      for (int k = int(rng() % 8) + 1; k > 0; --k) bytes[rng() % bytes.size()] = std::uint8_t(rng());
      break;
    case 2:   // names without their zero
      for (int k = int(rng() % 20) + 1; k > 0; --k) {
        const std::size_t at = 2052 + 9 * (rng() % 128);
        for (std::size_t i = 0; i < 9; ++i) bytes[at + i] = std::uint8_t(1 + rng() % 255);
      }
      break;
    case 3:   // a tail of garbage
      for (int k = int(rng() % 300); k > 0; --k) bytes.push_back(std::uint8_t(rng()));
      break;
    case 4:   // the last name filled to the end of the file
      std::memset(bytes.data() + bytes.size() - 9, 'Z', 9);
      break;
    default:
      bytes.assign(rng() % 4000, std::uint8_t(rng()));
      break;
  }
  return bytes;
}

TEST(BankFuzz, MutatedFilesLoadExactlyOrAreRefused) {
  const Bytes seed = ReadAll(std::string(TIMBRIX_BANKS_DIR) + "/freedoom-melodic.ibk");
  ASSERT_EQ(seed.size(), BankImageSize);
  TTempDir dir;
  const std::string path = dir.File("fuzz.ibk");
  std::mt19937 rng(20240601);
  for (int round = 0; round < 1500; ++round) {
    const Bytes content = Mutate(seed, rng);
    WriteAll(path, content);
    const bool isBank = content.size() >= BankImageSize &&
                        std::equal(BankSignature.begin(), BankSignature.end(), content.begin());
    // The file's bytes are read onto the heap: a read past their end is caught.
    auto bank = TBank::Open(path);
    // What is no IBK bank is refused, or read as another format into a new bank.
    ASSERT_EQ(bank && bank->Origin().Format == TBankFormat::Ibk, isBank) << "round " << round;
    if (!isBank) continue;
    ASSERT_EQ(0, std::memcmp(bank->Image().Bytes().data(), content.data(), BankImageSize));
    for (int n = 0; n < BankTimbreCount; ++n) {
      const std::vector<char> entry(bank->Image().Names[n].begin(), bank->Image().Names[n].end());
      const std::string name = CopyFromZ(entry);
      ASSERT_EQ(name, std::string(entry.data(), strnlen(entry.data(), entry.size())));
      ASSERT_EQ(bank->Image().Name(n), name);
    }
    if (round % 10 == 0) {   // and saving it gives back the very same file
      const Expected<void> saved = bank->Save();
      ASSERT_TRUE(saved) << saved.error().Message;
      ASSERT_EQ(ReadAll(path), content);
    }
  }
}

}  // namespace

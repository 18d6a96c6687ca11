// Mutated and truncated songs of both formats, deterministically: each is either refused
// with a reason or read into events in time order within the song's length. Every file
// lies in a heap buffer of its own size, so under AddressSanitizer a read past its end
// fails, and a parse that hangs times the test out.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "platform/os/file_io.h"
#include "play/song_file.h"
#include "song_bytes.h"

namespace {

TBytes Mutate(TBytes bytes, std::mt19937& rng) {
  switch (rng() % 6) {
    case 0:   // truncated anywhere
      bytes.resize(rng() % (bytes.size() + 1));
      break;
    case 1:   // a few bytes changed anywhere
      for (int k = int(rng() % 8) + 1; k > 0; --k) bytes[rng() % bytes.size()] = std::uint8_t(rng());
      break;
    case 2:   // a length or count in a header set to anything, small or huge
      for (int k = int(rng() % 3) + 1; k > 0; --k) {
        const std::size_t at = 4 + rng() % 24;
        if (at < bytes.size()) bytes[at] = rng() % 2 ? std::uint8_t(rng()) : std::uint8_t(0xFF);
      }
      break;
    case 3:   // a tail of garbage
      for (int k = int(rng() % 300); k > 0; --k) bytes.push_back(std::uint8_t(rng()));
      break;
    case 4:   // status bytes where data belongs, and the reverse
      for (int k = int(rng() % 6) + 1; k > 0; --k) bytes[rng() % bytes.size()] ^= 0x80;
      break;
    default:   // the signature, then random bytes of a random size
      bytes.resize(4 + rng() % 4000);
      for (std::size_t i = 4; i < bytes.size(); ++i) bytes[i] = std::uint8_t(rng());
      break;
  }
  return bytes;
}

void Fuzz(const TBytes& seed, unsigned seedValue) {
  std::mt19937 rng(seedValue);
  int read = 0;
  for (int round = 0; round < 3000; ++round) {
    const TBytes content = Mutate(seed, rng);
    auto buffer = std::make_unique<std::uint8_t[]>(content.size());
    std::copy(content.begin(), content.end(), buffer.get());
    auto song = ParseSong(std::span<const std::uint8_t>(buffer.get(), content.size()));
    if (!song) {
      EXPECT_FALSE(song.error().Message.empty()) << "round " << round;
      EXPECT_EQ(song.error().Message.find('\n'), std::string::npos) << "round " << round;
      continue;
    }
    ++read;
    std::int64_t last = 0;
    for (const TSongEvent& e : song->Events) {
      ASSERT_GE(e.TimeMicros, last) << "round " << round;
      ASSERT_GE(e.Message.Status, 0x80) << "round " << round;
      ASSERT_LE(e.Message.Status, 0xEF) << "round " << round;
      last = e.TimeMicros;
    }
    EXPECT_LE(last, song->LengthMicros) << "round " << round;
  }
  // The mutations leave many files readable, so both paths are walked.
  EXPECT_GT(read, 100);
}

TEST(SongFuzz, MidiFilesAreReadOrRefusedNeverOverrun) {
  const TFileContents real = ReadFileBytes(std::string(TIMBRIX_BANKS_DIR) + "/d_introa.mid");
  ASSERT_EQ(real.Error, 0);
  Fuzz(real.Bytes, 24);
}

TEST(SongFuzz, MusFilesAreReadOrRefusedNeverOverrun) {
  TBytes score;
  for (int i = 0; i < 40; ++i) {
    const std::uint8_t channel = std::uint8_t(i % 3 == 0 ? 15 : i % 10);
    const TBytes events = {std::uint8_t(0x90 | channel), std::uint8_t(0x80 | (40 + i)), 100, 0x81, 0x05,
                           std::uint8_t(0x80 | channel), std::uint8_t(40 + i), 0x0A,
                           std::uint8_t(0xC0 | channel), 3, 90, 0x01,
                           std::uint8_t(0xA0 | channel), std::uint8_t(i * 6), 0x02};
    score = Cat({score, events});
  }
  score.push_back(0x60);
  Fuzz(Mus(score), 140);
}

}  // namespace

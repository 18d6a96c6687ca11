// platform/audio/wav_file.cpp: RIFF/WAVE writing as an output file, and reading.
#include "platform/audio/wav_file.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

static_assert(std::endian::native == std::endian::little, "WAV samples are written as stored");

namespace {

constexpr std::size_t HeaderSize = 44;
// The data and RIFF sizes of a stream whose length is not known.
constexpr std::uint32_t UnknownLength = 0xFFFFFFFFu;

void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v), p[1] = std::uint8_t(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
std::uint32_t Get16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
std::uint32_t Get32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}

std::array<std::uint8_t, HeaderSize> MakeHeader(int rate, int channels, std::uint32_t dataBytes) {
  std::array<std::uint8_t, HeaderSize> h{};
  std::memcpy(&h[0], "RIFF", 4);
  Put32(&h[4], dataBytes == UnknownLength ? UnknownLength : 36 + dataBytes);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  Put32(&h[16], 16);
  Put16(&h[20], 1);   // PCM
  Put16(&h[22], std::uint32_t(channels));
  Put32(&h[24], std::uint32_t(rate));
  Put32(&h[28], std::uint32_t(rate * channels * 2));
  Put16(&h[32], std::uint32_t(channels * 2));
  Put16(&h[34], 16);
  std::memcpy(&h[36], "data", 4);
  Put32(&h[40], dataBytes);
  return h;
}

}  // namespace

TWavWriter::TWavWriter(std::unique_ptr<TOutputFile> file, int rate, int channels)
    : File_(std::move(file)), Path_(File_->Path()), Rate_(rate), Channels_(channels) {}

bool IsWavStart(std::span<const std::uint8_t> start) {
  return start.size() >= 12 && std::memcmp(start.data(), "RIFF", 4) == 0 &&
         std::memcmp(start.data() + 8, "WAVE", 4) == 0;
}

Expected<std::unique_ptr<TWavWriter>> TWavWriter::Create(const std::string& path, int sampleRate,
                                                         int channels, TOutputRules rules) {
  if (path.empty()) return MakeUnexpected(-1, "Cannot write WAV file: no file name");
  rules.KindName = "a WAV file";
  rules.IsOfKind = IsWavStart;
  auto file = TOutputFile::Create(path, std::move(rules));
  if (!file) return MakeUnexpected(file.error());
  return Create(std::move(*file), sampleRate, channels);
}

Expected<std::unique_ptr<TWavWriter>> TWavWriter::Create(std::unique_ptr<TOutputFile> file, int sampleRate,
                                                         int channels) {
  std::unique_ptr<TWavWriter> w(new TWavWriter(std::move(file), sampleRate, channels));
  // Until Commit fills it in, the length is unknown: a stream that stops early (a pipe
  // that cannot be rewound) still reads to its end.
  const auto header = MakeHeader(sampleRate, channels, UnknownLength);
  if (const int code = w->File_->Write(header)) return MakeUnexpected(w->File_->ErrorFor(code));
  return w;
}

Expected<void> TWavWriter::Append(std::span<const std::int16_t> samples) {
  if (Committed_) return MakeUnexpected(-1, "Cannot write " + Path_ + ": already finished");
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(samples.data()),
                                            samples.size_bytes());
  if (const int code = File_->Write(bytes)) return MakeUnexpected(File_->ErrorFor(code));
  Samples_ += std::int64_t(samples.size());
  return {};
}

Expected<void> TWavWriter::Commit(TOutputBatch* batch) {
  if (Committed_) return {};
  const std::int64_t bytes = Samples_ * 2;
  if (bytes > 0xFFFFFFFFll - 36)
    return MakeUnexpected(-1, "Cannot write " + File_->Path() + ": too long for a WAV file");
  const auto header = MakeHeader(Rate_, Channels_, std::uint32_t(bytes));
  // A pipe keeps the header that went first; anywhere else it gets the length.
  if (const int code = File_->WriteAt(0, header); code != 0 && !(code == ESPIPE && File_->InPlace()))
    return MakeUnexpected(File_->ErrorFor(code));
  if (batch != nullptr) {
    batch->Add(std::move(File_));
  } else if (auto r = File_->Commit(); !r) {
    return r;
  }
  Committed_ = true;
  return {};
}

Expected<TWavData> ReadWav(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return MakeUnexpected(MakeSystemError(errno, "Cannot open " + path));
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  const auto bad = [&] { return MakeUnexpected(-1, path + " is not a 16-bit PCM WAV file"); };
  if (bytes.size() < 12 || std::memcmp(&bytes[0], "RIFF", 4) || std::memcmp(&bytes[8], "WAVE", 4))
    return bad();
  TWavData wav;
  bool haveFormat = false;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint32_t size = Get32(&bytes[at + 4]);
    const std::size_t body = at + 8;
    if (!std::memcmp(&bytes[at], "fmt ", 4) && body + 16 <= bytes.size()) {
      if (Get16(&bytes[body]) != 1 || Get16(&bytes[body + 14]) != 16) return bad();
      wav.Channels = int(Get16(&bytes[body + 2]));
      wav.SampleRate = int(Get32(&bytes[body + 4]));
      haveFormat = true;
    } else if (!std::memcmp(&bytes[at], "data", 4)) {
      if (!haveFormat) return bad();
      // A stream closed without its final header (size 0 or all ones) runs to the end.
      std::size_t len = bytes.size() - body;
      if (size != 0 && size != 0xFFFFFFFFu && size < len) len = size;
      wav.Samples.resize(len / 2);
      std::memcpy(wav.Samples.data(), &bytes[body], wav.Samples.size() * 2);
      return wav;
    }
    at = body + size + (size & 1);
  }
  return bad();
}

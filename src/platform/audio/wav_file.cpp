// platform/audio/wav_file.cpp: RIFF/WAVE writing through a temporary file, and reading.
#include "platform/audio/wav_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

static_assert(std::endian::native == std::endian::little, "WAV samples are written as stored");

namespace {

constexpr std::size_t HeaderSize = 44;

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
  Put32(&h[4], 36 + dataBytes);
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

TWavWriter::TWavWriter(std::string path, std::string tempPath, int fd, int rate, int channels)
    : Path_(std::move(path)), TempPath_(std::move(tempPath)), Fd_(fd), Rate_(rate),
      Channels_(channels) {}

Expected<std::unique_ptr<TWavWriter>> TWavWriter::Create(const std::string& path, int sampleRate,
                                                         int channels) {
  if (path.empty()) return MakeUnexpected(-1, "Cannot write WAV file: no file name");
  // The rename at the end needs only the directory's permission: an existing file that
  // may not be written is refused here, as a write in place would refuse it.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
    return MakeUnexpected(MakeSystemError(errno, "Cannot write " + path));
  std::string temp = path + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return MakeUnexpected(MakeSystemError(errno, "Cannot write " + path));
  // mkstemp makes the file private; a WAV is an ordinary document.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  std::unique_ptr<TWavWriter> w(
      new TWavWriter(path, std::string(name.data()), fd, sampleRate, channels));
  const auto header = MakeHeader(sampleRate, channels, 0);
  if (auto r = w->WriteAll(header.data(), header.size()); !r)
    return MakeUnexpected(r.error());
  return w;
}

TWavWriter::~TWavWriter() {
  if (Fd_ >= 0) close(Fd_);
  if (!Committed_) unlink(TempPath_.c_str());
}

Expected<void> TWavWriter::WriteAll(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = write(Fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return MakeUnexpected(MakeSystemError(errno, "Cannot write " + Path_));
    }
    p += n;
    size -= std::size_t(n);
  }
  return {};
}

Expected<void> TWavWriter::Append(std::span<const std::int16_t> samples) {
  if (Committed_) return MakeUnexpected(-1, "Cannot write " + Path_ + ": already finished");
  if (auto r = WriteAll(samples.data(), samples.size_bytes()); !r) return r;
  Samples_ += std::int64_t(samples.size());
  return {};
}

Expected<void> TWavWriter::Commit() {
  if (Committed_) return {};
  const std::int64_t bytes = Samples_ * 2;
  if (bytes > 0xFFFFFFFFll - 36) return MakeUnexpected(-1, "Cannot write " + Path_ + ": too long");
  const auto header = MakeHeader(Rate_, Channels_, std::uint32_t(bytes));
  if (lseek(Fd_, 0, SEEK_SET) < 0)
    return MakeUnexpected(MakeSystemError(errno, "Cannot write " + Path_));
  if (auto r = WriteAll(header.data(), header.size()); !r) return r;
  if (fsync(Fd_) != 0) return MakeUnexpected(MakeSystemError(errno, "Cannot write " + Path_));
  const int fd = Fd_;
  Fd_ = -1;
  if (close(fd) != 0) return MakeUnexpected(MakeSystemError(errno, "Cannot write " + Path_));
  if (rename(TempPath_.c_str(), Path_.c_str()) != 0)
    return MakeUnexpected(MakeSystemError(errno, "Cannot write " + Path_));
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

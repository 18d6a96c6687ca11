// e2e/support/output_files.h: what the program wrote, read back whole: a file's bytes, and
// the samples of a 16-bit mono WAV file as the program's writer makes it (a 44-byte header).
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testing_support {

// The file's bytes; nothing for a file that cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The samples after the header; none for a file shorter than one or not a RIFF file.
inline std::vector<std::int16_t> WavSamples(const std::filesystem::path& path) {
  const std::string bytes = ReadFile(path);
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return {};
  std::vector<std::int16_t> samples((bytes.size() - 44) / 2);
  std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

}  // namespace testing_support

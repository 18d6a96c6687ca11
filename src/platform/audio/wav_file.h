// platform/audio/wav_file.h: writes 16-bit PCM WAV files safely.
//
// The samples go to a temporary file next to the target; Commit fills in the header and
// renames it over the target. A writer destroyed without a successful Commit removes its
// temporary file, so a failed write never leaves a partial WAV behind. An existing file
// that may not be written is refused at Create.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/os/expected.h"

class TWavWriter {
 public:
  static Expected<std::unique_ptr<TWavWriter>> Create(const std::string& path, int sampleRate,
                                                      int channels);
  ~TWavWriter();
  TWavWriter(const TWavWriter&) = delete;
  TWavWriter& operator=(const TWavWriter&) = delete;

  // Interleaved samples; the count must be a multiple of the channel count.
  Expected<void> Append(std::span<const std::int16_t> samples);
  Expected<void> Commit();

 private:
  TWavWriter(std::string path, std::string tempPath, int fd, int rate, int channels);
  Expected<void> WriteAll(const void* data, std::size_t size);

  std::string Path_, TempPath_;
  int Fd_;
  int Rate_, Channels_;
  std::int64_t Samples_ = 0;
  bool Committed_ = false;
};

// The samples of a 16-bit PCM WAV file, for tests and benchmarks.
struct TWavData {
  int SampleRate = 0;
  int Channels = 0;
  std::vector<std::int16_t> Samples;   // interleaved
};
Expected<TWavData> ReadWav(const std::string& path);

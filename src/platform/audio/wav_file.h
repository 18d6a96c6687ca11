// platform/audio/wav_file.h: writes 16-bit PCM WAV files safely.
//
// The file is an output file by the rules of platform/os/file_io.h: a regular file is
// written to a temporary file beside it and renamed over it by Commit, which also fills in
// the header; a device or a pipe is written in place, as it goes, and its header gives the
// length as unknown where it cannot be filled in afterwards. An existing file that is not
// a WAV file is never replaced, nor is one that the rules' Keep names. A writer destroyed
// without a successful Commit removes its temporary file, so a failed write never leaves a
// partial WAV behind, and the old file stays as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/os/expected.h"
#include "platform/os/file_io.h"

class TWavWriter {
 public:
  // `rules` give the files to keep; the writer adds that only a WAV file may be replaced.
  static Expected<std::unique_ptr<TWavWriter>> Create(const std::string& path, int sampleRate,
                                                      int channels, TOutputRules rules = {});
  // Into an output made already (the standard output, say).
  static Expected<std::unique_ptr<TWavWriter>> Create(std::unique_ptr<TOutputFile> file, int sampleRate,
                                                      int channels);
  TWavWriter(const TWavWriter&) = delete;
  TWavWriter& operator=(const TWavWriter&) = delete;

  // Interleaved samples; the count must be a multiple of the channel count.
  Expected<void> Append(std::span<const std::int16_t> samples);
  // Completes the header and puts the file in place (TOutputFile::Commit); with `batch`,
  // completes the header and leaves the file to the batch, which puts it in place with the
  // others (the writer is done with it either way).
  Expected<void> Commit(TOutputBatch* batch = nullptr);

 private:
  TWavWriter(std::unique_ptr<TOutputFile> file, int rate, int channels);

  std::unique_ptr<TOutputFile> File_;   // until Commit hands it on
  std::string Path_;
  int Rate_, Channels_;
  std::int64_t Samples_ = 0;
  bool Committed_ = false;
};

// True when `start`, a file's first bytes, begins as a WAV file does ("RIFF", size, "WAVE").
bool IsWavStart(std::span<const std::uint8_t> start);

// The samples of a 16-bit PCM WAV file, for tests and benchmarks.
struct TWavData {
  int SampleRate = 0;
  int Channels = 0;
  std::vector<std::int16_t> Samples;   // interleaved
};
Expected<TWavData> ReadWav(const std::string& path);

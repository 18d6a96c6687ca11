// tools/progress_line.h: how far a long run of a command-line tool has come, on one line.
//
// A render of a song or of a batch of timbres may take seconds. When stderr is a terminal
// and the run has lasted more than a moment (MomentMicros), a one-line bar shows the work
// done of the whole and the time elapsed, redrawn in place at most ten times a second and
// wiped when the run ends, so that what is printed after it starts on a clean line. When
// stderr is not a terminal (a pipe, a file, a test), nothing is written at all.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/os/clock.h"

class TProgressLine {
 public:
  static constexpr std::int64_t MomentMicros = 500'000;
  enum class TUnit { Seconds, Timbres };

  // `total` of `unit` make the whole run.
  TProgressLine(double total, TUnit unit, std::FILE* out = stderr, TClock& clock = SystemClock());
  ~TProgressLine() { Finish(); }
  TProgressLine(const TProgressLine&) = delete;
  TProgressLine& operator=(const TProgressLine&) = delete;

  void Update(double done);
  // Wipes the line, if one was shown. Later Updates show nothing.
  void Finish();

  // The line for `done` of `total` after `elapsedMicros`, as shown (without the return
  // that puts it in place): "[#######-------------]  12.0 s of 41.5 s, 0.9 s elapsed".
  static std::string Text(double done, double total, TUnit unit, std::int64_t elapsedMicros);

 private:
  double Total_;
  TUnit Unit_;
  std::FILE* Out_;
  TClock& Clock_;
  bool Terminal_;
  bool Shown_ = false, Finished_ = false;
  std::int64_t Start_, LastDraw_ = 0;
};

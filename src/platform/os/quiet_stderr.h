// platform/os/quiet_stderr.h: fd 2 pointed at /dev/null for a while, for the libraries that
// write their complaints straight to it (ALSA's plugins, JACK, RtMidi) while the screen is
// the program's.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

// fd 2 goes to /dev/null for the object's lifetime (for the whole process: any thread's
// writes to it are dropped meanwhile).
class TQuietStderr {
 public:
  TQuietStderr() {
    std::fflush(stderr);
    Saved_ = dup(2);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, 2);
      close(null);
    }
  }
  ~TQuietStderr() {
    if (Saved_ < 0) return;
    dup2(Saved_, 2);
    close(Saved_);
  }
  TQuietStderr(const TQuietStderr&) = delete;
  TQuietStderr& operator=(const TQuietStderr&) = delete;

 private:
  int Saved_ = -1;
};

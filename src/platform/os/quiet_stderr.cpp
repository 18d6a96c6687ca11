// platform/os/quiet_stderr.cpp: one count of holders for the process.
//
// The state needs no destructor: a holder on a thread that outlives main may still let go.
#include "platform/os/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace {

struct TQuietState {
  std::mutex Mutex;
  int Holders = 0;
  int Saved = -1;        // fd 2 as it was, while quiet
  bool Spoken = false;   // Speak gave fd 2 back for good
};

TQuietState& State() {
  static TQuietState state;
  return state;
}

}  // namespace

TQuietStderr::TQuietStderr() {
  TQuietState& s = State();
  std::lock_guard lock(s.Mutex);
  if (s.Holders++ > 0 || s.Spoken) return;
  std::fflush(stderr);
  s.Saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, 2);
    close(null);
  }
}

TQuietStderr::~TQuietStderr() {
  TQuietState& s = State();
  std::lock_guard lock(s.Mutex);
  if (--s.Holders > 0 || s.Saved < 0) return;
  dup2(s.Saved, 2);
  close(s.Saved);
  s.Saved = -1;
}

void TQuietStderr::Speak() {
  TQuietState& s = State();
  std::lock_guard lock(s.Mutex);
  s.Spoken = true;
  if (s.Saved < 0) return;
  dup2(s.Saved, 2);
  close(s.Saved);
  s.Saved = -1;
}

// platform/os/quiet_stderr.h: fd 2 pointed at /dev/null for a while, for the libraries that
// write their complaints straight to it (ALSA's plugins, JACK, RtMidi, the JACK library's
// metadata store) while the screen is the program's.
#pragma once

// fd 2 goes to /dev/null while any such object lives, in any thread (for the whole process:
// every thread's writes to it are dropped meanwhile), and comes back when the last one goes.
// The objects of several threads may overlap in any order. One held by a call that never
// comes back (bounded_call.h) keeps fd 2 quiet for the rest of the run, but for Speak.
class TQuietStderr {
 public:
  TQuietStderr();
  ~TQuietStderr();
  TQuietStderr(const TQuietStderr&) = delete;
  TQuietStderr& operator=(const TQuietStderr&) = delete;

  // fd 2 as it was, now and for good, whoever still holds it quiet: for the program's last
  // words on stderr, once the screen is the shell's again.
  static void Speak();
};

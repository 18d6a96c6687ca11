// platform/terminal/key_releases.h: key releases, asked of the terminal for whoever wants them.
//
// Several parts of a program may want to hear keys go up (each keyboard piano while it is
// on); the terminal is asked while at least one does. Reported says whether releases come:
// only a terminal that can report them sends them, and only while asked.
#pragma once

#include "platform/terminal/terminal.h"

class TKeyReleases {
 public:
  explicit TKeyReleases(TTerminal& terminal) : Terminal_(terminal) {}
  ~TKeyReleases();   // stops asking, if it still does
  TKeyReleases(const TKeyReleases&) = delete;
  TKeyReleases& operator=(const TKeyReleases&) = delete;

  // Each Want(true) is undone by one Want(false); more Want(false) than Want(true) do nothing.
  void Want(bool want);
  bool Reported() const { return Terminal_.KeyReleasesReported(); }

 private:
  TTerminal& Terminal_;
  int Wanted_ = 0;
};

// platform/terminal/key_releases.cpp
#include "platform/terminal/key_releases.h"

#include <algorithm>

// Turns a count of requests into single on and off calls to the terminal.
TKeyReleases::~TKeyReleases() {
  if (Wanted_ > 0) Terminal_.ReportKeyReleases(false);
}

void TKeyReleases::Want(bool want) {
  const int before = Wanted_;
  Wanted_ = std::max(0, Wanted_ + (want ? 1 : -1));
  // Going from 1 to 2 sends nothing; 1 to 0 sends false.
  if ((before > 0) != (Wanted_ > 0)) Terminal_.ReportKeyReleases(Wanted_ > 0);
}

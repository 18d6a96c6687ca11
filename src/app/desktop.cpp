// app/desktop.cpp: runs the editor on the terminal.
#include <cstdio>

#include "app/tools.h"

int RunDesktop(const TOptions&) {
  std::fputs("timbrix: the desktop is not built yet\n", stderr);
  return 1;
}

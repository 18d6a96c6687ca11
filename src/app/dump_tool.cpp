// app/dump_tool.cpp: timbrix dump.
#include <cstdio>

#include "app/tools.h"

int RunDumpTool(const std::vector<std::string>&) {
  std::fputs("timbrix: dump is not built yet\n", stderr);
  return 1;
}

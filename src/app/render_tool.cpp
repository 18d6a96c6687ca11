// app/render_tool.cpp: timbrix render.
#include <cstdio>

#include "app/tools.h"

int RunRenderTool(const std::vector<std::string>&, const TOptions&) {
  std::fputs("timbrix: render is not built yet\n", stderr);
  return 1;
}

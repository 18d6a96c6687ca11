// app/timbrix_main.cpp: dispatch from the command line to the desktop or a tool.
#include "app/timbrix_main.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/desktop.h"
#include "tools/command_line.h"
#include "tools/tool_output.h"
#include "tools/tools.h"

int TimbrixMain(int argc, char** argv) {
  // A write past the file size limit (ulimit -f) fails with EFBIG and is reported like any
  // other failed write, instead of ending the program with the work in it.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  auto line = ParseCommandLine(args);
  if (!line) return CommandLineError("timbrix", line.error().Message);
  switch (line->Action) {
    case TAction::Help:
      std::fputs(UsageText().c_str(), stdout);
      return FinishStandardOutput() ? ExitDone : ExitFailed;
    case TAction::Version:
      std::fputs(VersionText().c_str(), stdout);
      return FinishStandardOutput() ? ExitDone : ExitFailed;
    case TAction::Dump:
      return RunDumpTool(line->ToolArgs);
    case TAction::Convert:
      return RunConvertTool(line->ToolArgs);
    case TAction::Diff:
      return RunDiffTool(line->ToolArgs);
    case TAction::Render:
      return RunRenderTool(line->ToolArgs, line->Options);
    case TAction::Run:
      break;
  }
  return RunDesktop(line->Options);
}

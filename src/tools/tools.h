// tools/tools.h: the command-line tools that run without the desktop. The shared options
// (--audio, --card, --core) may stand among a tool's arguments too. A command line that a
// tool cannot run gives exit status 2 and one line on stderr (tool_output.h).
#pragma once

#include <string>
#include <vector>

#include "tools/command_line.h"

// timbrix dump [--fields] [--set=drums] FILE...: every timbre of each bank as text; 0 when
// every file was a bank, 1 when one was not.
int RunDumpTool(const std::vector<std::string>& args);

// timbrix convert IN OUT [--timbre N] [--set=drums] [--drums-from=FILE]: a bank or an
// instrument into another format; 0 on success, 1 when a file cannot be read or written.
int RunConvertTool(const std::vector<std::string>& args);

// timbrix diff [--set=drums] A B: the fields that differ, slot by slot; 0 when the banks are
// equal, 1 when they differ, 2 on an error.
int RunDiffTool(const std::vector<std::string>& args);

// timbrix render BANK --timbre N ... -o OUT.wav: what a timbre sounds like, as a WAV (-o -:
// on the standard output); --timbre A-B or a list with -o OUT-%03d.wav: several, one file
// each, in one run. 0 on success, 1 when a file cannot be read or written.
// --song FILE.mid BANK: a whole song (song_render_tool.h).
int RunRenderTool(const std::vector<std::string>& args, const TOptions& options);

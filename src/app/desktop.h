// app/desktop.h: the editor itself, on the terminal, as the command line asks for it.
#pragma once

#include "tools/command_line.h"

// Runs the desktop until the user quits; returns the exit code (0, or 1 when a WAV output
// failed). A signal that ended the run is raised again before it returns.
int RunDesktop(const TOptions& options);

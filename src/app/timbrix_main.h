// app/timbrix_main.h: the program as main() runs it.
#pragma once

// Parses the command line and runs the desktop or the tool it names; returns the exit code
// (0 success, 1 a failed tool, 2 a bad command line).
int TimbrixMain(int argc, char** argv);

// tools/tool_output.h: what the command-line tools write, made safe for a terminal.
//
// Texts that come from outside (paths, bank names, arguments) are shown with escapes
// (\x1B) for the bytes that a terminal would act on, never raw, so a file name or a bank
// cannot send terminal sequences. A tool's standard output is checked when it ends: a write
// that failed (a full disk, a closed pipe) is a failure of the tool, never a silent success.
// Every message is one line on stderr that begins with who says it ("timbrix render: ").
#pragma once

#include <string>
#include <string_view>

#include "platform/os/expected.h"

// Control bytes (below 0x20, and 0x7F) as \xNN; every other byte as it is, so paths keep
// their non-ASCII letters. For paths and for whole messages that may hold them.
std::string ShownText(const std::string& text);

// Bank data: everything but printable ASCII as \xNN (the double quote too, so a quoted
// name cannot end early), and the backslash as \\.
std::string ShownName(const std::string& name);

// Exit statuses of the tools: done; the tool failed (a file it could not read or write);
// the command line was not one it can run.
inline constexpr int ExitDone = 0, ExitFailed = 1, ExitBadCommandLine = 2;

// "`who`: `message`" on stderr, escaped: a note (what a conversion lost), or a failure, for
// which ToolFailure gives ExitFailed.
void ToolMessage(std::string_view who, const std::string& message);
int ToolFailure(std::string_view who, const std::string& message);
// A command line that cannot run: "`who`: `problem`; see timbrix --help" on stderr,
// escaped, and no more (the whole usage would bury the problem); gives ExitBadCommandLine.
int CommandLineError(std::string_view who, const std::string& problem);

// "PATH: reason" for a file that could not be read as a bank, in the words the editor
// shows under "Couldn't open File": the system's reason as the system gives it ("No such
// file or directory"), else the format's ("too short: 12 of 3204 bytes", "not a bank (no
// IBK, SBI, ... signature, nor a GTL, INS or TMB layout)").
std::string UnreadableBankText(const std::string& path, const TError& error);

// Flushes stdout. True when everything written to it got there; otherwise says why on
// stderr ("timbrix: cannot write to standard output: No space left on device").
bool FinishStandardOutput();

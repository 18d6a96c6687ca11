// tools/command_line.h: the program's command line.
//
//   timbrix [--audio=auto|jack|alsa|none|wav:FILE] [--card=sb|adlib|none|ports] [--core=NAME]
//           [--latency=MS] [--midi=auto|none|alsa:CLIENT:PORT|jack:PORT|PATH] [FILE...]
//   timbrix dump [--fields] [--set=drums] FILE...
//   timbrix convert IN OUT [--timbre N] [--set=drums] [--drums-from=FILE]
//   timbrix diff [--set=drums] A B
//   timbrix render BANK --timbre N [--set=drums] [...] -o OUT.wav|-
//   timbrix render --song FILE.mid BANK [--drums FILE] -o OUT.wav
//   timbrix --help | --version
//
// --audio, --card, --core, --latency and --midi are the shared options: taken anywhere on the
// line, also among a tool's own arguments (the tool's parser hands them to ParseSharedOption). "--"
// ends the options; what follows are file names. Parsing only: nothing here opens a file
// or a device.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bank/op2_codec.h"
#include "platform/os/expected.h"

// Auto: JACK where a server answers, else the ALSA device (through PortAudio).
enum class TAudioChoice { Auto, Jack, Alsa, None, Wav };
enum class TCardChoice { SoundBlaster, AdLib, None, Ports };

struct TOptions {
  TAudioChoice Audio = TAudioChoice::Auto;
  std::string WavPath;                      // with TAudioChoice::Wav
  TCardChoice Card = TCardChoice::SoundBlaster;
  std::string Core = "nuked";               // OPL2 emulator core
  int LatencyMs = 0;                        // the sound device's buffer; 0: the smallest it holds
  std::string Midi = "auto";                // MIDI input: "auto", "none", "alsa:C:P", "jack:P" or a path
  std::vector<std::string> Files;           // banks to open at start
};

enum class TAction { Run, Help, Version, Dump, Render, Convert, Diff };

struct TCommandLine {
  TAction Action = TAction::Run;
  TOptions Options;
  std::vector<std::string> ToolArgs;   // the arguments after the tool's name
};

// An unknown or malformed option gives an error whose message is one line that names the
// problem ("unknown option '--frob'"). --help or --version among a tool's arguments (before
// "--") asks for the help or the version instead of the tool.
Expected<TCommandLine> ParseCommandLine(const std::vector<std::string>& args);

// Whether `arg` is one of the shared options (--audio=..., --card=..., --core=...,
// --latency=..., or one of them without its value, which ParseSharedOption refuses).
bool IsSharedOption(const std::string& arg);
// Sets the shared option `arg` in `options`; a bad value gives a one-line error that
// lists the good ones.
Expected<void> ParseSharedOption(const std::string& arg, TOptions& options);

// --set=melodic and --set=drums, the set of an OP2 bank that a tool reads; anything else
// that begins with --set gives a one-line error that lists the good values.
bool IsSetOption(const std::string& arg);
Expected<TOp2Set> ParseSetOption(const std::string& arg);

// The arguments of a tool that reads banks (dump, diff): its files in the order given,
// --set=, and the shared options, which mean nothing to it but are taken anywhere; "--"
// ends the options, and "-" is a file. `own` takes the tool's own flags (true when it took
// `arg`). The first problem is one line that names it ("unknown option '--frob'").
struct TBankToolArgs {
  std::vector<std::string> Files;
  TOp2Set Set = TOp2Set::Melodic;
  TOptions Options;
};
Expected<TBankToolArgs> ParseBankToolArgs(const std::vector<std::string>& args,
                                          const std::function<bool(const std::string&)>& own = {});

std::string UsageText();
std::string VersionText();

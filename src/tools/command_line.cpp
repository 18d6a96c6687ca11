// tools/command_line.cpp: parsing of the program's options.
#include "tools/command_line.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "chip/opl2_core.h"

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// "a, b or c"; with a `separator`, "a|b|c".
std::string Alternatives(const std::vector<std::string>& values, const char* separator = nullptr) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i)
    text += (i == 0 ? "" : separator ? separator : i + 1 == values.size() ? " or " : ", ") + values[i];
  return text;
}

// "text" padded with blanks to `width` columns, or with one blank when it is longer.
std::string Column(const std::string& text, std::size_t width) {
  return text + std::string(text.size() < width ? width - text.size() : 1, ' ');
}

constexpr std::string_view SharedNames[] = {"--audio", "--card", "--core", "--latency", "--midi"};

// The device buffer a user may ask for, in milliseconds.
constexpr int MinLatencyMs = 1, MaxLatencyMs = 1000;

}  // namespace

bool IsSharedOption(const std::string& arg) {
  for (std::string_view name : SharedNames)
    if (StartsWith(arg, name) && (arg.size() == name.size() || arg[name.size()] == '='))
      return true;
  return false;
}

Expected<void> ParseSharedOption(const std::string& arg, TOptions& options) {
  const std::string_view a = arg;
  const auto equals = a.find('=');
  if (equals == std::string_view::npos)
    return MakeUnexpected(-1, arg + " needs a value (" + arg + "=...)");
  const std::string_view name = a.substr(0, equals), v = a.substr(equals + 1);
  const auto bad = [&](const std::string& good) {
    return MakeUnexpected(-1, "bad value for " + std::string(name) + ": '" + std::string(v) +
                                  "' (" + good + ")");
  };
  if (name == "--audio") {
    if (v == "auto") {
      options.Audio = TAudioChoice::Auto;
    } else if (v == "jack") {
      options.Audio = TAudioChoice::Jack;
    } else if (v == "alsa") {
      options.Audio = TAudioChoice::Alsa;
    } else if (v == "none") {
      options.Audio = TAudioChoice::None;
    } else if (StartsWith(v, "wav:") && v.size() > 4) {
      options.Audio = TAudioChoice::Wav;
      options.WavPath = std::string(v.substr(4));
    } else {
      return bad("auto, jack, alsa, none or wav:FILE");
    }
    return {};
  }
  if (name == "--midi") {
    const char* good = "auto, none, alsa:CLIENT:PORT, jack:PORT or a device or named pipe";
    if (v.empty()) return bad(good);
    // alsa: names a sequencer port as aconnect -l shows it, client and port, by name or number.
    if (StartsWith(v, "alsa:")) {
      const std::string_view port = v.substr(5);
      const auto colon = port.rfind(':');
      if (colon == std::string_view::npos || colon == 0 || colon + 1 == port.size()) return bad(good);
    }
    if (StartsWith(v, "jack:") && v.size() == 5) return bad(good);
    options.Midi = std::string(v);
    return {};
  }
  if (name == "--card") {
    if (v == "sb") options.Card = TCardChoice::SoundBlaster;
    else if (v == "adlib") options.Card = TCardChoice::AdLib;
    else if (v == "none") options.Card = TCardChoice::None;
    else if (v == "ports") options.Card = TCardChoice::Ports;
    else return bad("sb, adlib, none or ports");
    return {};
  }
  if (name == "--latency") {
    int ms = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), ms);
    if (v.empty() || ec != std::errc() || end != v.data() + v.size() || ms < MinLatencyMs ||
        ms > MaxLatencyMs)
      return bad("milliseconds, " + std::to_string(MinLatencyMs) + " to " + std::to_string(MaxLatencyMs));
    options.LatencyMs = ms;
    return {};
  }
  const auto cores = Opl2CoreNames();
  if (std::find(cores.begin(), cores.end(), v) == cores.end()) return bad(Alternatives(cores));
  options.Core = std::string(v);
  return {};
}

namespace {

// The tools that run without the desktop, by name.
std::optional<TAction> ToolAction(std::string_view word) {
  if (word == "dump") return TAction::Dump;
  if (word == "render") return TAction::Render;
  if (word == "convert") return TAction::Convert;
  if (word == "diff") return TAction::Diff;
  return std::nullopt;
}

}  // namespace

bool IsSetOption(const std::string& arg) { return StartsWith(arg, "--set=") || arg == "--set"; }

Expected<TOp2Set> ParseSetOption(const std::string& arg) {
  if (arg == "--set=melodic") return TOp2Set::Melodic;
  if (arg == "--set=drums") return TOp2Set::Percussion;
  if (arg == "--set") return MakeUnexpected(-1, "--set needs a value (--set=melodic or --set=drums)");
  return MakeUnexpected(-1, "bad value for --set: '" + arg.substr(6) + "' (melodic or drums)");
}

Expected<TCommandLine> ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine line;
  std::size_t i = 0;
  bool onlyFiles = false;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
      const std::optional<TAction> tool = ToolAction(arg);
      if (line.Options.Files.empty() && !onlyFiles && tool) {
        line.Action = *tool;
        line.ToolArgs.assign(args.begin() + std::ptrdiff_t(i) + 1, args.end());
        // "timbrix render --help" asks for the help, as it would before the tool's name.
        for (const std::string& toolArg : line.ToolArgs) {
          if (toolArg == "--") break;
          if (toolArg == "--help" || toolArg == "-h") line.Action = TAction::Help;
          else if ((toolArg == "--version" || toolArg == "-V") && line.Action != TAction::Help)
            line.Action = TAction::Version;
        }
        return line;
      }
      line.Options.Files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyFiles = true;
    } else if (arg == "--help" || arg == "-h") {
      line.Action = TAction::Help;
    } else if (arg == "--version" || arg == "-V") {
      line.Action = TAction::Version;
    } else if (!IsSharedOption(arg)) {
      return MakeUnexpected(-1, "unknown option '" + arg + "'");
    } else if (auto parsed = ParseSharedOption(arg, line.Options); !parsed) {
      return MakeUnexpected(parsed.error());
    }
  }
  return line;
}

std::string UsageText() {
  std::string cores;
  for (const std::string& name : Opl2CoreNames()) {
    std::string what = name == "nuked" ? "Nuked OPL3 in OPL2 mode, exact to the chip"
                       : name == "mame" ? "MAME's fmopl, a YM3812"
                       : name == "woody" ? "the OPLChipClass emulator"
                                         : "";
    if (name == TOptions().Core) what += " (the default)";
    cores += "      " + Column(name, 12) + what + "\n";
  }
  return "Usage: timbrix [OPTION]... [FILE]...\n"
         "       timbrix dump [--fields] [--set=drums] FILE...\n"
         "       timbrix convert IN OUT [--timbre N] [--set=drums] [--drums-from=FILE]\n"
         "       timbrix diff [--set=drums] A B\n"
         "       timbrix render BANK --timbre N [--set=drums] [--note N] [--velocity N]\n"
         "                      [--chord] [--hold MS] [--tail MS] -o OUT.wav\n"
         "       timbrix render --song FILE.mid BANK [--drums FILE] -o OUT.wav\n"
         "\n"
         "A text-mode editor of FM instrument banks (IBK files) for the OPL2 chip,\n"
         "with sound from an emulated Sound Blaster or AdLib card. The editor and its\n"
         "commands read SBI instruments, OP2 banks (#OPL_II#), AdLib BNK banks and WOPL\n"
         "banks too, and the instruments of TMB, GTL (.ad, .opl), INS and CMF files;\n"
         "OP2 and WOPL banks are edited as they are, every instrument whole.\n"
         "\n"
         "Options, anywhere on the line (also after dump or render):\n"
         "  --audio=auto|jack|alsa|none|wav:FILE  where the editor's sound goes:\n"
         "      auto        through JACK where a JACK server runs, else the ALSA sound\n"
         "                  device; no sound when there is neither (the default)\n"
         "      jack        a JACK server's playback ports, as the client \"Timbrix\"\n"
         "      alsa        the ALSA sound device\n"
         "      none        no sound\n"
         "      wav:FILE    into the WAV file FILE, while the program runs\n"
         "  --card=sb|adlib|none|ports  the card the editor drives:\n"
         "      sb          an emulated Sound Blaster at 220h, also at 388h (the default)\n"
         "      adlib       an emulated AdLib, at 388h only\n"
         "      none        no card: edit, copy and save without sound\n"
         "      ports       a real card through the PC's I/O ports (Linux on x86, as root)\n" +
         Column("  --core=" + Alternatives(Opl2CoreNames(), "|"), 30) +
         "the OPL2 emulator that makes the sound:\n" +
         cores +
         "  --latency=MS                the ALSA sound device's buffer, 1 to 1000 ms (default:\n"
         "                              the smallest this machine holds, from 2 x 64 frames,\n"
         "                              raised after an underrun and remembered); through\n"
         "                              JACK the server's period sets it\n"
         "  --midi=SOURCE               MIDI input for the editor's notes:\n"
         "      auto        an input port \"Timbrix\" for other programs (the ALSA sequencer,\n"
         "                  else a JACK server), joined to the first hardware keyboard;\n"
         "                  else the first ALSA raw MIDI device (the default)\n"
         "      alsa:CLIENT:PORT  that ALSA sequencer port (as aconnect -l names it)\n"
         "      jack:PORT   that JACK MIDI port (as jack_lsp names it)\n"
         "      none        no MIDI input\n"
         "      PATH        a raw MIDI device or a named pipe (read again after each writer)\n"
         "  -h, --help                  show this help and exit\n"
         "  -V, --version               show the version and exit\n"
         "  --                          the rest are files, even those beginning with -\n"
         "\n"
         "Commands:\n"
         "  dump      list the timbres of each bank with their bytes, or with --fields\n"
         "            in the editor's words (for git diff: see man timbrix)\n"
         "  convert   a bank or an instrument into another format (IBK, SBI, OP2, BNK,\n"
         "            WOPL; TMB, GTL, INS and CMF are read too; IN is told by its\n"
         "            content, OUT by its extension)\n"
         "  diff      the fields that differ between two banks, slot by slot\n"
         "  render    write what a timbre sounds like to a WAV file, through the emulated\n"
         "            Sound Blaster and --core (--audio and --card are for the editor):\n"
         "      --timbre N       the timbre, 0 to 127; or several, as 0-127 or 1,5,9-12,\n"
         "                       each into its own file, in one run (an SBI or INS file\n"
         "                       needs none: it holds one instrument)\n"
         "      --set=drums      the percussion of an OP2 or WOPL bank, keys 35-81 as\n"
         "                       timbres 0-46, instead of its melodic set\n"
         "      --note N         the note, 0 to 127 (default 60, middle C)\n"
         "      --velocity N     1 to 127 (default 100; 64 with --chord)\n"
         "      --chord          the editor's six-note chord instead of one note\n"
         "      --hold MS        from the note-on to the release, 0 to 600000 (default 1000)\n"
         "      --tail MS        what sounds after the release, 0 to 600000 (default 1000)\n"
         "      -o, --output OUT.wav  the WAV file to write, or - for the standard output;\n"
         "                       %d in it (or %03d, zeros to three digits) stands for the\n"
         "                       timbre's number, as it must with several timbres:\n"
         "                       -o OUT-%03d.wav\n"
         "      --song FILE      instead of a timbre, a whole song (a MIDI file, type 0 or\n"
         "                       1, or a MUS file) through BANK's instruments: a program\n"
         "                       change picks BANK's slot, MIDI channel 10 the percussion\n"
         "                       of an OP2 or WOPL BANK or of --drums\n"
         "      --drums FILE     the percussion: a drum bank whose slots 0-46 are the keys\n"
         "                       35-81, or an OP2 or WOPL bank's percussion set\n"
         "  On a terminal, a render that takes more than a moment shows its progress.\n"
         "\n"
         "Exit status: 0 done, 1 a command failed (a file it could not read or write),\n"
         "2 a bad command line; diff exits 0 when the banks are equal, 1 when they differ.\n";
}

std::string VersionText() { return "timbrix 1.0\n"; }

Expected<TBankToolArgs> ParseBankToolArgs(const std::vector<std::string>& args,
                                          const std::function<bool(const std::string&)>& own) {
  TBankToolArgs parsed;
  bool onlyFiles = false;
  for (const std::string& arg : args) {
    if (onlyFiles || arg.size() < 2 || arg[0] != '-') {
      parsed.Files.push_back(arg);
    } else if (arg == "--") {
      onlyFiles = true;
    } else if (own && own(arg)) {
      continue;
    } else if (IsSetOption(arg)) {
      auto set = ParseSetOption(arg);
      if (!set) return MakeUnexpected(set.error());
      parsed.Set = *set;
    } else if (!IsSharedOption(arg)) {
      return MakeUnexpected(-1, "unknown option '" + arg + "'");
    } else if (auto shared = ParseSharedOption(arg, parsed.Options); !shared) {
      return MakeUnexpected(shared.error());
    }
  }
  return parsed;
}

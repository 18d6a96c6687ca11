// tools/render_tool.cpp: timbrix render, what a timbre sounds like, as a WAV file.
//
// The note is rendered by the engine that the editor's Export WAV uses too
// (tools/timbre_render.h): the path of the editor's Note and Chord buttons, with the chip
// rendered by the chosen core, block by block into the WAV file. Several
// timbres (--timbre 0-127, or a list) render in one run, each into its own file, named by
// the number in OUT (-o OUT-%03d.wav). The output follows the output-file rules
// (platform/os/file_io.h). A run's files are put in place together, as a TOutputBatch:
// written all (each on its way to the disk while the next renders), flushed all, then
// named all, and each directory flushed once, before the run reports anything; -o - writes
// the WAV to the standard output (never to a terminal). The bank is read in any format the
// editor opens (a bank of several sets gives its first melodic set, or with --set=drums its
// percussion, keys 35-81 as timbres 0-46; a four-operator instrument its first pair; an SBI
// or INS file is its one instrument, timbre 0). An instrument of an OP2 or WOPL file sounds
// whole, as the game plays it (play/instrument_player.h): both voices of a double one, its
// note offsets and fine tune, a drum's fixed note whatever --note says. Every failure gives
// one line on stderr and exit status 1 (2 for a command line that cannot run), and leaves no output file behind; a
// batch stops at its first failure, and the files written before it are put in place.
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "tools/progress_line.h"
#include "tools/song_render_tool.h"
#include "tools/timbre_render.h"
#include "tools/tool_output.h"
#include "tools/tools.h"
#include "bank/bank.h"
#include "bank/bank_format.h"
#include "bank/timbre.h"
#include "chip/opl2_core.h"
#include "play/song_instruments.h"

namespace {

struct TRenderArgs {
  std::string Bank, Output;
  std::vector<int> Timbres;   // in the order given, each once; none given: empty
  TOp2Set Set = TOp2Set::Melodic;
  int Note = TNoteRender{}.Note;
  std::optional<int> Velocity;
  bool Chord = false;
  int HoldMs = TNoteRender{}.HoldMs, TailMs = TNoteRender{}.TailMs;
};

std::optional<int> ParseInt(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// "5", "0-127", "1,5,9-12": the timbres in the order given, each once; nothing when the
// text is not such a list of numbers from 0 to 127 (a range runs upwards).
std::optional<std::vector<int>> ParseTimbres(std::string_view text) {
  std::vector<int> timbres;
  std::array<bool, 128> seen{};
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const std::size_t dash = item.find('-');
    const auto first = ParseInt(item.substr(0, dash));
    const auto last = dash == std::string_view::npos ? first : ParseInt(item.substr(dash + 1));
    if (!first || !last || *first < 0 || *last > 127 || *first > *last) return std::nullopt;
    for (int t = *first; t <= *last; ++t)
      if (!std::exchange(seen[std::size_t(t)], true)) timbres.push_back(t);
    if (comma == std::string_view::npos) return timbres;
    text.remove_prefix(comma + 1);
  }
}

// The output name for timbre n: OUT with its one %d (or %3d, %03d) replaced by the number,
// and %% by %. Nothing when OUT has no number in it; an error when it has a % that means
// nothing, or more than one number. A name without a number is taken as it is.
struct TOutputPattern {
  std::string Before, After;   // around the number
  int Width = 0;
  bool Zeros = false;
  std::string Name(int n) const {
    std::string digits = std::to_string(n);
    if (int(digits.size()) < Width) digits.insert(0, std::size_t(Width) - digits.size(), Zeros ? '0' : ' ');
    return Before + digits + After;
  }
};

Expected<std::optional<TOutputPattern>> ParseOutputPattern(const std::string& out) {
  TOutputPattern p;
  std::string literal;
  bool number = false, strayPercent = false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '%') {
      literal += out[i];
      continue;
    }
    std::size_t j = i + 1;
    if (j < out.size() && out[j] == '%') {
      literal += '%';
      i = j;
      continue;
    }
    const bool zeros = j < out.size() && out[j] == '0';
    if (zeros) ++j;
    int width = 0;
    while (j < out.size() && out[j] >= '0' && out[j] <= '9' && width < 100) width = width * 10 + (out[j++] - '0');
    if (j >= out.size() || out[j] != 'd' || width > 9) {
      strayPercent = true;
      literal += out[i];
      continue;
    }
    if (number) return MakeUnexpected(-1, "-o may hold the timbre's number (%d) only once, not in '" + out + "'");
    number = true;
    p.Before = std::exchange(literal, {});
    p.Width = width;
    p.Zeros = zeros;
    i = j;
  }
  if (!number) return std::optional<TOutputPattern>();   // a plain name, % and all
  if (strayPercent)
    return MakeUnexpected(-1, "-o has a % that is not %d, %03d or %% in '" + out + "'");
  p.After = literal;
  return std::optional<TOutputPattern>(std::move(p));
}

// The render's own arguments, and the shared options (--core above all) among them. A
// value follows its option as the next word or after "=" (--timbre 5, --timbre=5).
Expected<TRenderArgs> ParseRenderArgs(const std::vector<std::string>& args, TOptions& options) {
  TRenderArgs r;
  bool onlyBank = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (onlyBank || word.size() < 2 || word[0] != '-') {
      if (!r.Bank.empty()) return MakeUnexpected(-1, "only one bank at a time ('" + word + "')");
      r.Bank = word;
      continue;
    }
    if (word == "--") {
      onlyBank = true;
      continue;
    }
    if (word == "--chord") {
      r.Chord = true;
      continue;
    }
    if (IsSetOption(word)) {
      auto set = ParseSetOption(word);
      if (!set) return MakeUnexpected(set.error());
      r.Set = *set;
      continue;
    }
    if (IsSharedOption(word)) {
      if (auto ok = ParseSharedOption(word, options); !ok) return MakeUnexpected(ok.error());
      continue;
    }
    const std::size_t equals = word.starts_with("--") ? word.find('=') : std::string::npos;
    const std::string name = word.substr(0, equals);
    constexpr std::string_view Valued[] = {"--timbre", "--note", "--velocity", "--hold", "--tail", "-o", "--output"};
    if (std::find(std::begin(Valued), std::end(Valued), name) == std::end(Valued))
      return MakeUnexpected(-1, "unknown option '" + word + "'");
    const bool isOutput = name == "-o" || name == "--output";
    if (equals == std::string::npos && i + 1 >= args.size())
      return MakeUnexpected(-1, name + (isOutput ? " needs a file name" : " needs a number"));
    const std::string value = equals == std::string::npos ? args[++i] : word.substr(equals + 1);
    const auto number = [&](int low, int high, auto&& store) -> Expected<void> {
      const auto v = ParseInt(value);
      if (!v || *v < low || *v > high)
        return MakeUnexpected(-1, name + " must be a number from " + std::to_string(low) + " to " +
                                      std::to_string(high) + ", not '" + value + "'");
      store(*v);
      return {};
    };
    Expected<void> ok;
    if (isOutput) {
      if (value.empty()) return MakeUnexpected(-1, name + " needs a file name");
      r.Output = value;
    } else if (name == "--timbre") {
      const auto timbres = ParseTimbres(value);
      if (!timbres)
        return MakeUnexpected(-1, "--timbre must be a number from 0 to 127, not '" + value +
                                      "' (or a range such as 0-127, or a list such as 1,5,9-12)");
      r.Timbres = *timbres;
    } else if (name == "--note") {
      ok = number(0, 127, [&](int v) { r.Note = v; });
    } else if (name == "--velocity") {
      ok = number(1, 127, [&](int v) { r.Velocity = v; });
    } else if (name == "--hold") {
      ok = number(0, 600000, [&](int v) { r.HoldMs = v; });
    } else {
      ok = number(0, 600000, [&](int v) { r.TailMs = v; });
    }
    if (!ok) return MakeUnexpected(ok.error());
  }
  if (r.Bank.empty()) return MakeUnexpected(-1, "no bank given");
  if (r.Output.empty()) return MakeUnexpected(-1, "no output file given (-o OUT.wav, or -o - for standard output)");
  return r;
}

constexpr std::string_view Who = "timbrix render";

int Fail(const std::string& message) { return ToolFailure(Who, message); }
int BadLine(const std::string& problem) { return CommandLineError(Who, problem); }

}  // namespace

int RunRenderTool(const std::vector<std::string>& argList, const TOptions& given) {
  if (IsSongRender(argList)) return RunSongRenderTool(argList, given);
  TOptions options = given;
  auto args = ParseRenderArgs(argList, options);
  if (!args) return BadLine(args.error().Message);
  auto pattern = ParseOutputPattern(args->Output);
  if (!pattern) return BadLine(pattern.error().Message);
  if (!*pattern && args->Timbres.size() > 1)
    return BadLine("several timbres need the number in the output name, as in -o OUT-%03d.wav");
  auto file = ReadBankFile(args->Bank);
  if (!file) return Fail(UnreadableBankText(args->Bank, file.error()));
  const TBankFormat format = file->Format;
  // The set as dump and the editor show it: a file without percussion gives its melodic set.
  const TOp2Set kind = file->Bank.Find(args->Set) != nullptr ? args->Set : TOp2Set::Melodic;
  const TDecodedBank image = ImageOfFile(*file, kind);
  const TOplSet* set = file->Image ? nullptr : file->Bank.Find(kind);
  // An SBI or INS file holds one instrument, timbre 0 of the bank it is read into: it needs
  // no --timbre, and has no other.
  if (format == TBankFormat::Sbi || format == TBankFormat::Ins) {
    if (args->Timbres.empty()) args->Timbres = {0};
    if (args->Timbres != std::vector<int>{0})
      return BadLine(args->Bank + " is " + std::string(BankFormatArticle(format)) + " " +
                     std::string(BankFormatName(format)) + " file, one instrument: --timbre 0, or no --timbre");
  }
  if (args->Timbres.empty()) return BadLine("no timbre given (--timbre N, 0 to 127)");
  // One core for every timbre, each render from its power-on state.
  auto core = MakeOpl2Core(options.Core, TimbreRenderRate);
  if (!core) return Fail(core.error().Message);

  // The bank itself, by any path, is never replaced, nor is a file that is not a WAV
  // file; a device is written in place. The bank is looked for once for the whole run.
  TOutputRules rules;
  rules.Keep = {args->Bank};
  rules.KeepReason = "it is the bank itself";
  rules.FindKeep();

  TNoteRender how;
  how.Note = args->Note;
  how.Velocity = args->Velocity.value_or(args->Chord ? 64 : 100);
  how.Chord = args->Chord;
  how.HoldMs = args->HoldMs;
  how.TailMs = args->TailMs;

  TOutputBatch batch;
  const std::size_t count = args->Timbres.size();
  // The first failure, told once the files written before it are in place.
  const auto failed = [&](std::size_t at, const std::string& why) {
    std::string message = why;
    if (count > 1)
      message += " (timbre " + std::to_string(args->Timbres[at]) + "; " + std::to_string(batch.Placed()) + " of " +
                 std::to_string(count) + " files written)";
    return Fail(message);
  };
  TProgressLine progress(double(count), TProgressLine::TUnit::Timbres);
  for (std::size_t i = 0; i < count; ++i) {
    const int t = args->Timbres[i];
    const std::string out = *pattern ? (*pattern)->Name(t) : args->Output;
    // The instrument whole where the file keeps more than an image does; else the image's
    // timbre (the default in a place the set leaves empty).
    std::optional<TSongInstrument> instrument;
    const bool drums = kind == TOp2Set::Percussion;
    if (set != nullptr && (!drums || t < ImageKeyCount))
      if (const TOplInstrument* whole = set->At((drums ? ImageFirstKey : 0) + t))
        instrument = SongInstrumentOf(*whole);
    if (!instrument) instrument = SongInstrumentOf(InstrumentOfSlot({image.Image.Timbres[std::size_t(t)], {}}));
    auto r = RenderNoteToWav(*instrument, how, **core, out, rules, &batch);
    // Each file waiting in the batch holds its descriptors: where they run out, the files
    // so far go in place first.
    if (!r && (r.error().Code == EMFILE || r.error().Code == ENFILE) && batch.Pending() > 0) {
      if (auto placed = batch.Commit(); !placed) {
        progress.Finish();
        return failed(batch.Placed(), placed.error().Message);
      }
      r = RenderNoteToWav(*instrument, how, **core, out, rules, &batch);
    }
    if (!r) {
      progress.Finish();
      // The files before it go in place, and should one of them fail, that is the first.
      if (auto placed = batch.Commit(); !placed) return failed(batch.Placed(), placed.error().Message);
      return failed(i, r.error().Message);
    }
    progress.Update(double(i + 1));
  }
  auto placed = batch.Commit();
  progress.Finish();
  if (!placed) return failed(batch.Placed(), placed.error().Message);
  return ExitDone;
}

// tools/song_render_tool.cpp: the command line of a song's render, and its files.
//
// The song, the bank and the drum bank are read whole and checked before anything is
// rendered; their instruments play whole, as the games play them (second voices, note
// offsets, fixed notes: play/song_instruments.h); the WAV (16-bit mono, 48 kHz) follows the output-file rules and never replaces
// one of them. Progress is shown on a terminal (progress_line.h). Every failure is one
// line on stderr and exit status 1 (2 for a bad command line), and leaves no output file behind.
#include "tools/song_render_tool.h"

#include <cstdio>
#include <optional>

#include "tools/progress_line.h"
#include "tools/song_render.h"
#include "tools/tool_output.h"
#include "bank/bank_format.h"
#include "platform/audio/wav_file.h"
#include "play/song_file.h"

namespace {

constexpr int RenderRate = 48000;

struct TSongArgs {
  std::string Song, Bank, Drums, Output;
};

constexpr std::string_view Who = "timbrix render";

int Fail(const std::string& message) { return ToolFailure(Who, message); }
int BadLine(const std::string& problem) { return CommandLineError(Who, problem); }

Expected<TSongArgs> ParseSongArgs(const std::vector<std::string>& args, TOptions& options) {
  TSongArgs r;
  bool onlyFiles = false;
  auto value = [&](std::size_t& i, const char* what) -> Expected<std::string> {
    if (i + 1 >= args.size() || args[i + 1].empty()) return MakeUnexpected(-1, args[i] + " needs " + what);
    return args[++i];
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (onlyFiles || a.empty() || a[0] != '-') {
      if (!r.Bank.empty()) return MakeUnexpected(-1, "only one bank at a time ('" + a + "')");
      r.Bank = a;
      continue;
    }
    std::string* target = nullptr;
    const char* what = "a file name";
    if (a == "--") onlyFiles = true;
    else if (a == "--song") target = &r.Song, what = "a song file (.mid or .mus)";
    else if (a == "--drums") target = &r.Drums, what = "a drum bank";
    else if (a == "-o" || a == "--output") target = &r.Output;
    else if (IsSharedOption(a)) {
      if (auto ok = ParseSharedOption(a, options); !ok) return MakeUnexpected(ok.error());
    } else if (a == "--timbre" || a == "--note" || a == "--velocity" || a == "--chord" || a == "--hold" ||
               a == "--tail") {
      return MakeUnexpected(-1, a + " is for a timbre's render, not a song's");
    } else {
      return MakeUnexpected(-1, "unknown option '" + a + "'");
    }
    if (target == nullptr) continue;
    auto v = value(i, what);
    if (!v) return MakeUnexpected(v.error());
    *target = *v;
  }
  if (r.Song.empty()) return MakeUnexpected(-1, "no song given (--song FILE)");
  if (r.Bank.empty()) return MakeUnexpected(-1, "no bank given");
  if (r.Output.empty()) return MakeUnexpected(-1, "no output file given (-o OUT.wav)");
  return r;
}

// "x.mid: MIDI type 2 ... is not played", "x.mid: No such file or directory": the song's
// reason in the words the banks' are given in.
std::string SongFailure(const std::string& path, const TError& e) { return path + ": " + e.Message; }

}  // namespace

bool IsSongRender(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--") return false;
    if (a == "--song") return true;
  }
  return false;
}

int RunSongRenderTool(const std::vector<std::string>& argList, const TOptions& given) {
  TOptions options = given;
  auto args = ParseSongArgs(argList, options);
  if (!args) return BadLine(args.error().Message);

  auto song = ReadSong(args->Song);
  if (!song) return Fail(SongFailure(args->Song, song.error()));
  auto bank = ReadBankFile(args->Bank);
  if (!bank) return Fail(UnreadableBankText(args->Bank, bank.error()));
  // Every instrument whole, as its game plays it: the first melodic set of the bank.
  const TOplSet* melodic = bank->Bank.Find(TOp2Set::Melodic);
  // The percussion: the drum bank given (its percussion set, or slots 0-46 of a bank
  // without one), else the bank's own percussion set where it has one (OP2, WOPL).
  std::optional<TDecodedFile> drumFile;
  std::optional<TOplSet> drumImage;
  const TOplSet* drums = nullptr;
  if (!args->Drums.empty()) {
    auto d = ReadBankFile(args->Drums);
    if (!d) return Fail(UnreadableBankText(args->Drums, d.error()));
    drumFile = std::move(*d);
    drums = drumFile->Bank.Find(TOp2Set::Percussion);
    if (drums == nullptr) drums = &drumImage.emplace(PercussionOfImage(ImageOfFile(*drumFile).Image));
  } else {
    drums = bank->Bank.Find(TOp2Set::Percussion);
  }
  auto core = MakeOpl2Core(options.Core, RenderRate);
  if (!core) return Fail(core.error().Message);

  TOutputRules rules;
  rules.Keep = {args->Song, args->Bank};
  if (!args->Drums.empty()) rules.Keep.push_back(args->Drums);
  rules.KeepReason = "it is one of the render's inputs";
  auto wav = TWavWriter::Create(args->Output, RenderRate, 1, std::move(rules));
  if (!wav) return Fail(wav.error().Message);

  if (drums == nullptr) {
    for (const TSongEvent& e : song->Events) {
      if (e.Message.Channel() != PercussionChannel || !e.Message.NoteOn()) continue;
      ToolMessage(Who, "the song's percussion is not played: no drum bank (--drums FILE)");
      break;
    }
  }

  TOplSetInstruments instruments(melodic, drums);
  TProgressLine progress(double(song->LengthMicros) / 1e6, TProgressLine::TUnit::Seconds);
  TSongRenderHooks hooks;
  hooks.Block = [&](std::span<const std::int16_t> samples) { return (*wav)->Append(samples); };
  hooks.Progress = [&](std::int64_t micros) { progress.Update(double(micros) / 1e6); };
  auto rendered = RenderSong(*song, instruments, **core, hooks);
  progress.Finish();
  if (!rendered) return Fail(rendered.error().Message);
  if (auto r = (*wav)->Commit(); !r) return Fail(r.error().Message);
  return ExitDone;
}

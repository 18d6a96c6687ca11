// tools/convert_tool.cpp: timbrix convert, a bank or an instrument from one format to another.
//
//   timbrix convert IN OUT [--timbre N] [--set=drums] [--drums-from=FILE]
//
// IN's format is told by its content, OUT's by its extension (.ibk .sbi .op2 .bnk .wopl,
// any case). Between OP2, WOPL and BNK the whole file goes across: every set, both voices,
// note offsets, fixed notes, as far as OUT's format holds them; IBK and SBI get a bank image
// (the first melodic set). An SBI holds one timbre: --timbre N picks it, and an SBI output
// without it is refused. An SBI input gives a bank whose timbre 0 is the instrument.
// --set=drums reads the percussion set of an input that has one, as a bank image (keys 35-81
// in slots 0-46); --drums-from gives an OP2 or WOPL output its percussion: that file's
// percussion set, or slots 0-46 of a bank without one. What the conversion loses is said on
// stderr, one line a kind, and the conversion still succeeds, unless part of IN could not
// be read (a BNK name entry that points past the data): OUT is written without it and the
// exit status is 1. OUT is written atomically, as the editor saves; it is never IN itself,
// by whatever path. Every error is one line on stderr, with OUT untouched: exit status 2
// for a command line that cannot run, 1 for a file that cannot be read or written.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "tools/tool_output.h"
#include "tools/tool_text.h"
#include "tools/tools.h"
#include "bank/bank_format.h"
#include "platform/os/directory.h"
#include "platform/os/file_io.h"

namespace {

struct TConvertArgs {
  std::string In, Out, DrumsFrom;
  int Timbre = -1;
  TOp2Set Set = TOp2Set::Melodic;
};

Expected<int> ParseTimbre(std::string_view text) {
  int value = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0 || value > 127)
    return MakeUnexpected(-1, "--timbre must be a number from 0 to 127, not '" + std::string(text) + "'");
  return value;
}

Expected<TConvertArgs> ParseConvertArgs(const std::vector<std::string>& args) {
  TConvertArgs r;
  TOptions options;   // the shared options are taken here too, and mean nothing to a conversion
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--timbre" || a.starts_with("--timbre=")) {
      if (a == "--timbre" && i + 1 >= args.size()) return MakeUnexpected(-1, "--timbre needs a number");
      auto n = ParseTimbre(a == "--timbre" ? std::string_view(args[++i]) : std::string_view(a).substr(9));
      if (!n) return MakeUnexpected(n.error());
      r.Timbre = *n;
    } else if (IsSetOption(a)) {
      auto set = ParseSetOption(a);
      if (!set) return MakeUnexpected(set.error());
      r.Set = *set;
    } else if (a == "--drums-from" || a.starts_with("--drums-from=")) {
      if (a == "--drums-from" && i + 1 >= args.size()) return MakeUnexpected(-1, "--drums-from needs a file");
      r.DrumsFrom = a == "--drums-from" ? args[++i] : a.substr(13);
      if (r.DrumsFrom.empty()) return MakeUnexpected(-1, "--drums-from needs a file");
    } else if (a == "--") {
      files.insert(files.end(), args.begin() + std::ptrdiff_t(i) + 1, args.end());
      break;
    } else if (IsSharedOption(a)) {
      if (auto parsed = ParseSharedOption(a, options); !parsed) return MakeUnexpected(parsed.error());
    } else if (a.size() > 1 && a[0] == '-') {
      return MakeUnexpected(-1, "unknown option '" + a + "'");
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) return MakeUnexpected(-1, "needs IN and OUT, the bank and the file to write");
  r.In = files[0];
  r.Out = files[1];
  return r;
}

constexpr std::string_view Who = "timbrix convert";

int Fail(const std::string& message) { return ToolFailure(Who, message); }
int BadLine(const std::string& problem) { return CommandLineError(Who, problem); }

// The percussion that --drums-from gives: the file's own percussion set, or keys 35-81
// made from slots 0-46 of a bank that has none.
TOplSet DrumsOf(const TDecodedFile& file) {
  if (const TOplSet* set = file.Bank.Find(TOp2Set::Percussion)) return *set;
  return PercussionOfImage(ImageOfFile(file).Image);
}

void SayLosses(const TLosses& losses, int slot = -1, const std::string& prefix = "") {
  for (const std::string& line : LossLines(losses, slot)) ToolMessage(Who, prefix + line);
}

}  // namespace

int RunConvertTool(const std::vector<std::string>& argList) {
  auto args = ParseConvertArgs(argList);
  if (!args) return BadLine(args.error().Message);
  // What OUT's name and the options ask for must make sense before any file is read.
  const std::optional<TBankFormat> outFormat = BankFormatOfName(args->Out);
  if (!outFormat)
    return BadLine(args->Out + ": the name does not say the format (" + WritableExtensions() + ")");
  if (!IsWritableFormat(*outFormat))
    return BadLine(args->Out + ": " + std::string(BankFormatName(*outFormat)) +
                   " files are read, not written (write " + WritableExtensions() + ")");
  if (*outFormat == TBankFormat::Sbi && args->Timbre < 0)
    return BadLine("an SBI file holds one timbre: say which with --timbre N");
  if (*outFormat != TBankFormat::Sbi && args->Timbre >= 0)
    return BadLine("--timbre takes one timbre into an SBI file; " + args->Out + " is a bank");
  const bool drumsOut = *outFormat == TBankFormat::Op2 || *outFormat == TBankFormat::Wopl;
  if (!drumsOut && !args->DrumsFrom.empty())
    return BadLine("--drums-from gives an OP2 or WOPL file its percussion; " + args->Out + " is not one");
  if (IsSameFile(args->In, args->Out))
    return Fail(args->Out + " is the bank being converted; write to a file of its own");

  auto in = ReadBankFile(args->In);
  if (!in) return Fail(UnreadableBankText(args->In, in.error()));
  if (args->Set == TOp2Set::Percussion && in->Bank.Find(TOp2Set::Percussion) == nullptr)
    return Fail("--set=drums reads a bank's percussion set; " + args->In + " is " +
                std::string(BankFormatName(in->Format)) + ", which has none");
  std::optional<TDecodedFile> drums;
  if (!args->DrumsFrom.empty()) {
    auto read = ReadBankFile(args->DrumsFrom);
    if (!read) return Fail(UnreadableBankText(args->DrumsFrom, read.error()));
    drums = std::move(*read);
  }

  // A bank image for the formats that are one, and for the drums taken as a bank of their
  // own; the whole file, every set and voice of it, for the others.
  const bool asImage = !IsWritableFormat(*outFormat) || *outFormat == TBankFormat::Ibk ||
                       *outFormat == TBankFormat::Sbi || args->Set == TOp2Set::Percussion;
  TLosses readLosses;
  Expected<TEncodedBank> out = MakeUnexpected(-1, "");
  if (asImage) {
    const TDecodedBank image = ImageOfFile(*in, args->Set);
    readLosses = image.Losses;
    TBankImage drumsImage;
    TEncodeOptions options;
    options.Timbre = args->Timbre;
    if (drums) {
      drumsImage = ImageOfFile(*drums, TOp2Set::Percussion).Image;
      options.Percussion = &drumsImage;
    }
    out = EncodeBank(*outFormat, image.Image, options);
  } else {
    readLosses = in->Losses;
    TOplBank bank = in->Bank;
    if (drums) {
      std::erase_if(bank.Sets, [](const TOplSet& set) { return set.Percussion; });
      bank.Sets.push_back(DrumsOf(*drums));
    }
    out = EncodeBankFile(*outFormat, bank);
  }
  if (!out) return Fail(out.error().Message);
  // OUT follows the output rules: through links, in place on a device or a pipe, never
  // over the banks read here, nor over an existing file that is not a bank.
  TOutputRules rules;
  rules.Keep = {args->In};
  if (!args->DrumsFrom.empty()) rules.Keep.push_back(args->DrumsFrom);
  rules.KeepReason = "it is a bank being converted";
  rules.KindName = "an instrument bank";
  rules.IsOfKind = [](std::span<const std::uint8_t> start) { return DetectBankFormat(start).has_value(); };
  auto file = TOutputFile::Create(args->Out, std::move(rules));
  if (!file) return Fail(file.error().Message);
  if (const int code = (*file)->Write(out->Bytes))
    return Fail((*file)->ErrorFor(code).Message);
  if (auto committed = (*file)->Commit(); !committed) return Fail(committed.error().Message);

  // An SBI output holds one timbre: only what that one lost is said.
  SayLosses(readLosses, *outFormat == TBankFormat::Sbi ? args->Timbre : -1);
  if (drums) SayLosses(drums->Losses, -1, args->DrumsFrom + ": ");
  SayLosses(out->Losses);
  // What could not be read is missing from OUT: that is no success.
  if (HasUnread(readLosses) || (drums && HasUnread(drums->Losses)))
    return Fail(args->Out + " lacks what could not be read");
  return ExitDone;
}

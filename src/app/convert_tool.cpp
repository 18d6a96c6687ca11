// app/convert_tool.cpp: timbrix convert, a bank or an instrument from one format to another.
//
//   timbrix convert IN OUT [--timbre N] [--set=drums] [--drums-from=FILE]
//
// IN's format is told by its content, OUT's by its extension (.ibk .sbi .op2 .bnk, any case).
// An SBI holds one timbre: --timbre N picks it, and an SBI output without it is refused. An
// SBI input gives a bank whose timbre 0 is the instrument. --set=drums reads the percussion
// set of an OP2 input; --drums-from gives an OP2 output its percussion set (slots 0-46 of
// any bank). What the conversion loses is said on stderr, one line a kind, and the
// conversion still succeeds. OUT is written atomically, as the editor saves; it is never IN
// itself, by whatever path. Every error is one line on stderr, with OUT untouched: exit
// status 2 for a command line that cannot run, 1 for a file that cannot be read or written.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "app/tool_output.h"
#include "app/tool_text.h"
#include "app/tools.h"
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

}  // namespace

int RunConvertTool(const std::vector<std::string>& argList) {
  auto args = ParseConvertArgs(argList);
  if (!args) return BadLine(args.error().Message);
  // What OUT's name and the options ask for must make sense before any file is read.
  const std::optional<TBankFormat> outFormat = BankFormatOfName(args->Out);
  if (!outFormat)
    return BadLine(args->Out + ": the name does not say the format (.ibk, .sbi, .op2 or .bnk)");
  if (*outFormat == TBankFormat::Sbi && args->Timbre < 0)
    return BadLine("an SBI file holds one timbre: say which with --timbre N");
  if (*outFormat != TBankFormat::Sbi && args->Timbre >= 0)
    return BadLine("--timbre takes one timbre into an SBI file; " + args->Out + " is a bank");
  if (*outFormat != TBankFormat::Op2 && !args->DrumsFrom.empty())
    return BadLine("--drums-from gives an OP2 file its percussion; " + args->Out + " is not one");
  if (IsSameFile(args->In, args->Out))
    return Fail(args->Out + " is the bank being converted; write to a file of its own");

  TBankFormat inFormat = TBankFormat::Ibk;
  auto in = ReadAnyBank(args->In, args->Set, &inFormat);
  if (!in) return Fail(UnreadableBankText(args->In, in.error()));
  if (args->Set == TOp2Set::Percussion && inFormat != TBankFormat::Op2)
    return Fail("--set=drums reads an OP2 bank's percussion; " + args->In + " is " +
                std::string(BankFormatName(inFormat)));
  std::optional<TDecodedBank> drums;
  if (!args->DrumsFrom.empty()) {
    auto read = ReadAnyBank(args->DrumsFrom, TOp2Set::Percussion);
    if (!read) return Fail(UnreadableBankText(args->DrumsFrom, read.error()));
    drums = std::move(*read);
  }

  TEncodeOptions options;
  options.Timbre = args->Timbre;
  options.Percussion = drums ? &drums->Image : nullptr;
  auto out = EncodeBank(*outFormat, in->Image, options);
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
  const int slot = *outFormat == TBankFormat::Sbi ? args->Timbre : -1;
  for (const std::string& line : LossLines(in->Losses, slot)) ToolMessage(Who, line);
  if (drums) {
    for (const std::string& line : LossLines(drums->Losses)) ToolMessage(Who, args->DrumsFrom + ": " + line);
  }
  for (const std::string& line : LossLines(out->Losses)) ToolMessage(Who, line);
  return ExitDone;
}

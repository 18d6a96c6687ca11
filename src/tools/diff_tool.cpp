// tools/diff_tool.cpp: timbrix diff, what differs between two banks, slot by slot.
//
//   timbrix diff [--set=drums] A B
//
// Both banks in any format the program reads (a bank of several sets gives its first
// melodic set, or with --set=drums its percussion; a four-operator instrument its first
// pair, said on stderr). For each slot that differs: its number and both names, then
// one line a field that differs, in the Edit Timbre dialog's words and values ("carrier
// Attack 12 -> 15", "connection FM -> AddSyn", "name Acoustic -> Piano 1"); last, how many
// slots differ. The output is plain text in a fixed order. Exit status as diff(1): 0 when
// the banks are equal, 1 when they differ, 2 on an error (one line on stderr). Part of a
// bank that could not be read (a BNK entry that points past its data) is an error too:
// each such loss is said on stderr as dump says it, the slots that were read are still
// compared, and the status is 2, never "equal" over data that was not compared.
#include <cstdio>
#include <string>
#include <string_view>

#include "tools/tool_output.h"
#include "tools/tool_text.h"
#include "tools/tools.h"
#include "bank/bank_format.h"
#include "bank/codec.h"

namespace {

constexpr std::string_view Who = "timbrix diff";

// diff's own status for a trouble, as diff(1)'s: 2, whether the command line or a file.
constexpr int ExitTrouble = 2;
static_assert(ExitTrouble == ExitBadCommandLine);

// The lines for one slot, empty when it is the same in both banks.
std::string SlotDifferences(const TBankImage& a, const TBankImage& b, int n) {
  std::string lines;
  const std::string nameA = a.Name(n), nameB = b.Name(n);
  if (nameA == nameB && a.Timbres[std::size_t(n)] == b.Timbres[std::size_t(n)]) return lines;
  if (nameA != nameB) lines += "  name " + ShownName(nameA) + " -> " + ShownName(nameB) + "\n";
  const auto wordsA = TimbreWords(a.Timbres[std::size_t(n)]);
  const auto wordsB = TimbreWords(b.Timbres[std::size_t(n)]);
  for (std::size_t i = 0; i < wordsA.size(); ++i) {
    const TTimbreWord& x = wordsA[i];
    if (x.Value == wordsB[i].Value) continue;
    lines += "  " + (x.Group.empty() ? "" : x.Group + " ") + x.Label + " " + x.Value + " -> " +
             wordsB[i].Value + "\n";
  }
  if (lines.empty()) return lines;
  return "slot " + std::to_string(n) + " \"" + ShownName(nameA) + "\" \"" + ShownName(nameB) + "\"\n" + lines;
}

}  // namespace

int RunDiffTool(const std::vector<std::string>& args) {
  // The shared options are taken here too (and mean nothing to a diff); "--" ends them.
  std::vector<std::string> files;
  TOp2Set set = TOp2Set::Melodic;
  TOptions options;
  bool onlyFiles = false;
  for (const std::string& arg : args) {
    if (onlyFiles || arg.size() < 2 || arg[0] != '-') {
      files.push_back(arg);
    } else if (arg == "--") {
      onlyFiles = true;
    } else if (IsSetOption(arg)) {
      auto parsed = ParseSetOption(arg);
      if (!parsed) return CommandLineError(Who, parsed.error().Message);
      set = *parsed;
    } else if (!IsSharedOption(arg)) {
      return CommandLineError(Who, "unknown option '" + arg + "'");
    } else if (auto parsed = ParseSharedOption(arg, options); !parsed) {
      return CommandLineError(Who, parsed.error().Message);
    }
  }
  if (files.size() != 2) return CommandLineError(Who, "needs two banks, A and B");
  TBankImage images[2];
  bool unread = false;
  for (int i = 0; i < 2; ++i) {
    auto file = ReadBankFile(files[std::size_t(i)]);
    if (!file) {
      ToolMessage(Who, UnreadableBankText(files[std::size_t(i)], file.error()));
      return ExitTrouble;
    }
    const TOp2Set kind = file->Bank.Find(set) != nullptr ? set : TOp2Set::Melodic;
    images[i] = ImageOfFile(*file, kind).Image;
    // The image holds a four-operator instrument's first pair: what is compared is said.
    if (const auto four = FourOperatorSlots(file->Bank, kind); !four.empty()) {
      ToolMessage(Who, files[std::size_t(i)] + ": " + std::to_string(four.size()) + " four-operator instrument" +
                           (four.size() == 1 ? "" : "s") + " compared by " + (four.size() == 1 ? "its" : "their") +
                           " first pair");
    }
    for (const TLoss& loss : file->Losses) {
      if (!loss.Unread) continue;
      unread = true;
      for (const std::string& line : LossLines({loss})) ToolMessage(Who, files[std::size_t(i)] + ": " + line);
    }
  }
  int differing = 0;
  for (int n = 0; n < BankTimbreCount; ++n) {
    const std::string lines = SlotDifferences(images[0], images[1], n);
    if (lines.empty()) continue;
    ++differing;
    std::fputs(lines.c_str(), stdout);
  }
  if (differing > 0) std::printf("%d of %d slots differ\n", differing, BankTimbreCount);
  if (!FinishStandardOutput() || unread) return ExitTrouble;
  return differing > 0 ? 1 : 0;
}

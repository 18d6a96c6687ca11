// app/dump_tool.cpp: timbrix dump, every timbre of each bank as a line of text.
//
// Each line is the timbre's number and name as the bank window lists them ("%3d %-8s"),
// then its 16 bytes in hexadecimal; with --fields, its fields in the Edit Timbre dialog's
// words and values instead, one stable line a timbre, for reading bank changes in a diff.
// Every format is read (a bank of several sets gives its first melodic set, or with
// --set=drums its percussion, keys 35-81 in slots 0-46); a four-operator instrument shows its
// first pair and says so. Names are shown safely (tool_output.h). A file that is not a bank,
// or part of one that could not be read, is reported on stderr, and the other files are
// still dumped.
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/tool_output.h"
#include "app/tool_text.h"
#include "app/tools.h"
#include "bank/bank_format.h"

namespace {

void DumpBytes(const TTimbre& timbre) {
  for (std::uint8_t byte : timbre.Bytes) std::printf(" %02X", byte);
}

// "carrier Attack 10 Decay 1 ... Tremolo off; modulator ...; FB 5 connection FM", and the
// hidden fields only where they are not zero.
void DumpFields(const TTimbre& timbre) {
  std::string line, group = "-";
  for (const TTimbreWord& word : TimbreWords(timbre)) {
    if (word.Hidden && word.Value.find_first_not_of("0 ") == std::string::npos) continue;
    if (word.Group != group) {
      if (group != "-") line += ";";
      if (!word.Group.empty()) line += " " + word.Group;
      group = word.Group;
    }
    line += " " + word.Label + " " + word.Value;
  }
  std::fputs(line.c_str(), stdout);
}

// A four-operator instrument shows its first pair, and says so at the end of its line.
void DumpImage(const TBankImage& image, bool fields, const std::vector<int>& fourOperator) {
  for (int n = 0; n < BankTimbreCount; ++n) {
    std::printf("%3d %-8s", n, ShownName(image.Name(n)).c_str());
    if (fields) DumpFields(image.Timbres[std::size_t(n)]);
    else DumpBytes(image.Timbres[std::size_t(n)]);
    if (std::find(fourOperator.begin(), fourOperator.end(), n) != fourOperator.end())
      std::fputs(" (four-operator: first pair)", stdout);
    std::putchar('\n');
  }
}

}  // namespace

int RunDumpTool(const std::vector<std::string>& args) {
  // The shared options are taken here too (and mean nothing to a dump); "--" ends them.
  std::vector<std::string> files;
  TOptions options;
  bool fields = false;
  TOp2Set set = TOp2Set::Melodic;
  bool onlyFiles = false;
  for (const std::string& arg : args) {
    if (!onlyFiles && arg == "--") {
      onlyFiles = true;
    } else if (!onlyFiles && arg == "--fields") {
      fields = true;
    } else if (!onlyFiles && arg == "--set=drums") {
      set = TOp2Set::Percussion;
    } else if (!onlyFiles && arg == "--set=melodic") {
      set = TOp2Set::Melodic;
    } else if (!onlyFiles && IsSharedOption(arg)) {
      if (auto parsed = ParseSharedOption(arg, options); !parsed) {
        std::fprintf(stderr, "timbrix: %s\nUsage: timbrix dump [--fields] [--set=drums] FILE...\n",
                     ShownText(parsed.error().Message).c_str());
        return 2;
      }
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::fputs("timbrix: dump needs at least one bank\n"
               "Usage: timbrix dump [--fields] [--set=drums] FILE...\n",
               stderr);
    return 2;
  }
  int result = 0;
  bool first = true;
  for (const std::string& path : files) {
    auto file = ReadBankFile(path);
    if (!file) {
      std::fprintf(stderr, "timbrix: %s: not a bank (%s)\n", ShownText(path).c_str(),
                   ShownText(ReasonText(file.error().Message)).c_str());
      result = 1;
      continue;
    }
    // With several banks each one is headed by its file name, as head(1) does.
    if (files.size() > 1) std::printf("%s==> %s <==\n", first ? "" : "\n", ShownText(path).c_str());
    first = false;
    const TOp2Set kind = file->Bank.Find(set) != nullptr ? set : TOp2Set::Melodic;
    DumpImage(ImageOfFile(*file, kind).Image, fields, FourOperatorSlots(file->Bank, kind));
    // What the file held and could not be read is missing from the dump: said, and no success.
    for (const TLoss& loss : file->Losses) {
      if (!loss.Unread) continue;
      for (const std::string& line : LossLines({loss}))
        std::fprintf(stderr, "timbrix: %s: %s\n", ShownText(path).c_str(), line.c_str());
      result = 1;
    }
  }
  if (!FinishStandardOutput()) return 1;
  return result;
}

// tools/dump_tool.cpp: timbrix dump, every timbre of each bank as a line of text.
//
// Each line is the timbre's number and name as the bank window lists them ("%3d %-8s"),
// then its 16 bytes in hexadecimal; with --fields, its fields in the Edit Timbre dialog's
// words and values instead, one stable line a timbre, for reading bank changes in a diff.
// Every format is read (a bank of several sets gives its first melodic set, or with
// --set=drums its percussion, keys 35-81 in slots 0-46; a file of one instrument, SBI or
// INS, that instrument alone); a four-operator instrument shows its first pair and says
// so. The names of a file that keeps longer ones than IBK's 8 characters (OP2, WOPL) are
// shown whole, and what such a file holds of an instrument beyond its first voice follows
// on its line after " |", where it holds anything: the first voice's note offset, the
// fixed note of a fixed-pitch instrument, "double" for one whose second voice sounds, and
// the second voice (its bytes or fields, note offset and fine tune) where it is not all
// zeros, so that a diff of two dumps shows every change a game hears. Names are shown safely (tool_output.h). A file that is not a bank, or part of one
// that could not be read, is reported on stderr, and the other files are still dumped.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "tools/tool_output.h"
#include "tools/tool_text.h"
#include "tools/tools.h"
#include "bank/bank_format.h"

namespace {

void DumpBytes(const TTimbre& timbre) {
  for (std::uint8_t byte : timbre.Bytes) std::printf(" %02X", byte);
}

// "carrier Attack 10 Decay 1 ... Tremolo off; modulator ...; FB 5 connection FM", and the
// hidden fields only where they are not zero; each word after a blank.
std::string FieldsText(const TTimbre& timbre) {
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
  return line;
}

void DumpFields(const TTimbre& timbre) { std::fputs(FieldsText(timbre).c_str(), stdout); }

// What `instrument` holds beyond its first voice, as the line's tail (empty: nothing).
std::string Extras(const TOplInstrument& instrument, unsigned kept, bool fields) {
  std::string tail;
  const auto add = [&](const std::string& text) { tail += (tail.empty() ? " " : ", ") + text; };
  if ((kept & ofNoteOffset) && instrument.Voices[0].NoteOffset != 0)
    add("offset " + std::to_string(instrument.Voices[0].NoteOffset));
  if ((kept & ofFixedNote) && instrument.FixedPitch) add("fixed note " + std::to_string(instrument.FixedNote));
  if ((kept & ofSecondVoice) && instrument.DoubleVoice) add("double");
  const TOplVoice& second = instrument.Voices[1];
  const bool secondHolds = std::any_of(second.Timbre.Bytes.begin(), second.Timbre.Bytes.end(),
                                       [](std::uint8_t b) { return b != 0; }) ||
                           second.NoteOffset != 0 || instrument.SecondVoiceDetune != 0;
  if ((kept & ofSecondVoice) && secondHolds) {
    std::string voice = "voice 2";
    if (fields) {
      voice += FieldsText(second.Timbre);
    } else {
      char hex[4];
      for (std::uint8_t byte : second.Timbre.Bytes) {
        std::snprintf(hex, sizeof hex, " %02X", byte);
        voice += hex;
      }
    }
    add(voice);
    if (second.NoteOffset != 0) add("voice 2 offset " + std::to_string(second.NoteOffset));
    if ((kept & ofDetune) && instrument.SecondVoiceDetune != 0)
      add("voice 2 fine tune " + std::to_string(instrument.SecondVoiceDetune));
  }
  return tail.empty() ? tail : " |" + tail;
}

// A file of one instrument gives its line alone (`count` 1), not the 127 empty slots of
// the bank it is read into. A four-operator instrument shows its first pair, and says so at
// the end of its line.
// `names` are the slots' names whole where the file has longer ones than the image (empty:
// the image's); the bytes then follow the longest, so that the columns stay.
// `extras` are the lines' tails (Extras), where the file has them.
void DumpImage(const TBankImage& image, int count, bool fields, const std::vector<int>& fourOperator,
               const std::vector<std::string>& names, const std::vector<std::string>& extras) {
  int width = 8;
  for (const std::string& name : names) width = std::max(width, int(ShownName(name).size()));
  for (int n = 0; n < count; ++n) {
    const std::string name = std::size_t(n) < names.size() ? names[std::size_t(n)] : image.Name(n);
    std::printf("%3d %-*s", n, width, ShownName(name).c_str());
    if (fields) DumpFields(image.Timbres[std::size_t(n)]);
    else DumpBytes(image.Timbres[std::size_t(n)]);
    if (std::size_t(n) < extras.size()) std::fputs(extras[std::size_t(n)].c_str(), stdout);
    if (std::find(fourOperator.begin(), fourOperator.end(), n) != fourOperator.end())
      std::fputs(" (four-operator: first pair)", stdout);
    std::putchar('\n');
  }
}

}  // namespace

int RunDumpTool(const std::vector<std::string>& args) {
  // The shared options are taken here too (and mean nothing to a dump); "--" ends them.
  constexpr std::string_view Who = "timbrix dump";
  bool fields = false;
  const auto parsed = ParseBankToolArgs(args, [&fields](const std::string& arg) {
    if (arg != "--fields") return false;
    fields = true;
    return true;
  });
  if (!parsed) return CommandLineError(Who, parsed.error().Message);
  const std::vector<std::string>& files = parsed->Files;
  const TOp2Set set = parsed->Set;
  if (files.empty()) return CommandLineError(Who, "no file given");
  int result = ExitDone;
  bool first = true;
  for (const std::string& path : files) {
    auto file = ReadBankFile(path);
    if (!file) {
      result = ToolFailure(Who, UnreadableBankText(path, file.error()));
      continue;
    }
    // With several banks each one is headed by its file name, as head(1) does.
    if (files.size() > 1) std::printf("%s==> %s <==\n", first ? "" : "\n", ShownText(path).c_str());
    first = false;
    const TOp2Set kind = file->Bank.Find(set) != nullptr ? set : TOp2Set::Melodic;
    const bool oneInstrument = file->Format == TBankFormat::Sbi || file->Format == TBankFormat::Ins;
    // The names whole, where the file keeps more of them than the image does.
    // and what it keeps of each instrument beyond the first voice.
    std::vector<std::string> names, extras;
    const unsigned kept = FieldsKeptBy(file->Format);
    if (const TOplSet* shown = file->Bank.Find(kind); shown != nullptr && (kept & ofLongNames)) {
      const int firstKey = kind == TOp2Set::Percussion ? ImageFirstKey : 0;
      const int count = kind == TOp2Set::Percussion ? ImageKeyCount : BankTimbreCount;
      for (int n = 0; n < count; ++n) {
        const TOplInstrument* instrument = shown->At(firstKey + n);
        names.push_back(instrument != nullptr ? instrument->Name() : std::string());
        extras.push_back(instrument != nullptr && !instrument->Blank ? Extras(*instrument, kept, fields) : std::string());
      }
    }
    DumpImage(ImageOfFile(*file, kind).Image, oneInstrument ? 1 : BankTimbreCount, fields,
              FourOperatorSlots(file->Bank, kind), names, extras);
    // What the file held and could not be read is missing from the dump: said, and no success.
    for (const TLoss& loss : file->Losses) {
      if (!loss.Unread) continue;
      for (const std::string& line : LossLines({loss})) result = ToolFailure(Who, path + ": " + line);
    }
  }
  if (!FinishStandardOutput()) return ExitFailed;
  return result;
}

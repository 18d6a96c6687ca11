// tools/diff_tool.cpp: timbrix diff, what differs between two banks, slot by slot.
//
//   timbrix diff [--set=drums] A B
//
// Both banks in any format the program reads (a bank of several sets gives its first
// melodic set, or with --set=drums its percussion; a four-operator instrument its first
// pair, said on stderr). For each slot that differs: its number and both names, then
// one line a field that differs, in the Edit Timbre dialog's words and values ("carrier
// Attack 12 -> 15", "connection FM -> AddSyn", "name Acoustic -> Piano 1"); where both files
// keep instruments whole (OP2, WOPL), the names whole and what a game hears beyond the first
// voice too ("fixed note 21 -> 22", "voice 2 modulator OutLevel 42 -> 43"); last, how many
// slots differ. The output is plain text in a fixed order. Exit status as diff(1): 0 when
// the banks are equal, 1 when they differ, 2 on an error (one line on stderr). Part of a
// bank that could not be read (a BNK entry that points past its data) is an error too:
// each such loss is said on stderr as dump says it, the slots that were read are still
// compared, and the status is 2, never "equal" over data that was not compared.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The lines of the fields that differ between `a` and `b`, each word after `lead`.
std::string WordDifferences(const TTimbre& a, const TTimbre& b, const std::string& lead) {
  std::string lines;
  const auto wordsA = TimbreWords(a);
  const auto wordsB = TimbreWords(b);
  for (std::size_t i = 0; i < wordsA.size(); ++i) {
    const TTimbreWord& x = wordsA[i];
    if (x.Value == wordsB[i].Value) continue;
    lines += "  " + lead + (x.Group.empty() ? "" : x.Group + " ") + x.Label + " " + x.Value + " -> " +
             wordsB[i].Value + "\n";
  }
  return lines;
}

std::string OnOff(bool on) { return on ? "on" : "off"; }

// What differs beyond the first voice between two instruments of files that keep it (OP2,
// WOPL): the ones a game hears.
std::string InstrumentDifferences(const TOplInstrument& a, const TOplInstrument& b) {
  std::string lines;
  const auto differ = [&](const std::string& what, const std::string& x, const std::string& y) {
    if (x != y) lines += "  " + what + " " + x + " -> " + y + "\n";
  };
  differ("offset", std::to_string(a.Voices[0].NoteOffset), std::to_string(b.Voices[0].NoteOffset));
  differ("fixed pitch", OnOff(a.FixedPitch), OnOff(b.FixedPitch));
  differ("fixed note", std::to_string(a.FixedNote), std::to_string(b.FixedNote));
  differ("double voice", OnOff(a.DoubleVoice), OnOff(b.DoubleVoice));
  lines += WordDifferences(a.Voices[1].Timbre, b.Voices[1].Timbre, "voice 2 ");
  differ("voice 2 offset", std::to_string(a.Voices[1].NoteOffset), std::to_string(b.Voices[1].NoteOffset));
  differ("voice 2 fine tune", std::to_string(a.SecondVoiceDetune), std::to_string(b.SecondVoiceDetune));
  return lines;
}

// One side of the comparison: the image, and each slot's instrument whole where the file
// keeps more than the image does (nullptr elsewhere).
struct TSide {
  TBankImage Image;
  std::vector<std::optional<TOplInstrument>> Whole;
  const TOplInstrument* At(int n) const {
    return std::size_t(n) < Whole.size() && Whole[std::size_t(n)] ? &*Whole[std::size_t(n)] : nullptr;
  }
};

// The lines for one slot, empty when it is the same in both banks. Where both files keep
// instruments whole, their names are compared whole and what the image does not hold too.
std::string SlotDifferences(const TSide& a, const TSide& b, int n) {
  const TOplInstrument *wholeA = a.At(n), *wholeB = b.At(n);
  const bool whole = wholeA != nullptr && wholeB != nullptr;
  const std::string nameA = whole ? wholeA->Name() : a.Image.Name(n), nameB = whole ? wholeB->Name() : b.Image.Name(n);
  std::string lines;
  if (nameA != nameB) lines += "  name " + ShownName(nameA) + " -> " + ShownName(nameB) + "\n";
  lines += WordDifferences(a.Image.Timbres[std::size_t(n)], b.Image.Timbres[std::size_t(n)], "");
  if (whole) lines += InstrumentDifferences(*wholeA, *wholeB);
  if (lines.empty()) return lines;
  return "slot " + std::to_string(n) + " \"" + ShownName(nameA) + "\" \"" + ShownName(nameB) + "\"\n" + lines;
}

}  // namespace

int RunDiffTool(const std::vector<std::string>& args) {
  // The shared options are taken here too (and mean nothing to a diff); "--" ends them.
  const auto parsed = ParseBankToolArgs(args);
  if (!parsed) return CommandLineError(Who, parsed.error().Message);
  const std::vector<std::string>& files = parsed->Files;
  const TOp2Set set = parsed->Set;
  if (files.size() != 2) return CommandLineError(Who, "needs two banks, A and B");
  TSide sides[2];
  bool unread = false;
  for (int i = 0; i < 2; ++i) {
    auto file = ReadBankFile(files[std::size_t(i)]);
    if (!file) {
      ToolMessage(Who, UnreadableBankText(files[std::size_t(i)], file.error()));
      return ExitTrouble;
    }
    const TOp2Set kind = file->Bank.Find(set) != nullptr ? set : TOp2Set::Melodic;
    TSide& side = sides[i];
    side.Image = ImageOfFile(*file, kind).Image;
    if (const TOplSet* shown = file->Bank.Find(kind); shown != nullptr && (FieldsKeptBy(file->Format) & ofLongNames)) {
      const bool drums = kind == TOp2Set::Percussion;
      for (int n = 0; n < (drums ? ImageKeyCount : BankTimbreCount); ++n) {
        const TOplInstrument* instrument = shown->At((drums ? ImageFirstKey : 0) + n);
        side.Whole.push_back(instrument != nullptr && !instrument->Blank ? std::optional(*instrument) : std::nullopt);
      }
    }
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
    const std::string lines = SlotDifferences(sides[0], sides[1], n);
    if (lines.empty()) continue;
    ++differing;
    std::fputs(lines.c_str(), stdout);
  }
  if (differing > 0) std::printf("%d of %d slots differ\n", differing, BankTimbreCount);
  if (!FinishStandardOutput() || unread) return ExitTrouble;
  return differing > 0 ? 1 : 0;
}

// bankwin/timbre_lines.h: what a bank window's list shows in a window of any size, and how
// a change of a slot is said in words.
//
// In a window of its first size (46 by 12) the list is two columns of eight "%3d %-8s"
// lines (FormatTimbreItem). A larger window shows more: as many columns as its rows need for
// all 128 timbres (or, where they do not fit, as many as do), the names whole, and where
// those columns are wide enough each line also has the timbre's key fields, the values of
// `dump --fields` under a heading of the editor's words above each column:
//
//     "  # Name     Con Wave A  D  S  R"
//     "  4 Electric FM  1 0 15  4  2  5"
//
// the connection (FM or Add, AddSyn; 4op for a four-operator instrument, whose first pair
// the fields are), the carrier's and the modulator's waveform, and the carrier's attack,
// decay, sustain and release.
//
// A bank of OP2 or WOPL instruments numbers its slots as its file lays them out: programs
// 0-127 ("%3d"), drums by their key ("k35"), and in a second or later bank of a WOPL file
// the bank's number first ("1: 42", "1:k35"); every number of a list is right-aligned to its
// widest.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bank/bank.h"
#include "tv/objects.h"

enum class TTimbreLineKind {
  Classic,   // "%3d %-8s", the window of the first size
  Names,     // the number and the name whole
  Fields,    // and the key fields
};

struct TTimbreListLayout {
  int Columns = 2;
  TTimbreLineKind Kind = TTimbreLineKind::Classic;
  int NameWidth = 8;   // the names' field: the longest name, at least 8
  bool operator==(const TTimbreListLayout&) const = default;
};

// What a line shows of the song that plays the window's bank, in the blank between its
// number and its name: the timbre muted, sounding now (♪), or the one soloed; nothing else
// of the line moves.
// One of each per slot of the window's bank (none: no marks).
struct TSongMarks {
  explicit TSongMarks(int slots = 0)
      : Sounding(std::size_t(slots)), Muted(std::size_t(slots)), Solo(std::size_t(slots)) {}
  std::vector<bool> Sounding, Muted, Solo;
  bool operator==(const TSongMarks&) const = default;
};
inline constexpr char MutedMark = 'M', SoundingMark = '\x0D', SoloMark = 'S';
inline constexpr std::size_t MarkColumn = 3;   // after "%3d", an IBK bank's numbers
// The mark of slot `n`, or 0 for none.
char SongMark(const TSongMarks& marks, int n);

// The size of the list in a bank window of the first size.
inline constexpr TPoint ClassicListSize{29, 8};
// The width of the key fields' text.
inline constexpr int KeyFieldsWidth = 19;

// The width of an IBK bank's numbers, "%3d".
inline constexpr int ClassicNumberWidth = 3;

// How a list of `listSize` cells shows a bank of `slots` slots whose longest name has
// `longestName` characters and whose numbers are `numberWidth` wide. The list of the first
// size keeps its two classic columns.
TTimbreListLayout LayoutTimbreList(TPoint listSize, int longestName, int slots = BankTimbreCount,
                                   int numberWidth = ClassicNumberWidth);
// The line of timbre `number` (or of the slot numbered `number`, already as wide as the
// list's numbers), named `name`, as `layout` shows it (Classic: the name's first 8
// characters, as FormatTimbreItem gives them).
std::string TimbreLine(int number, std::string_view name, const TTimbre& timbre, const TTimbreListLayout& layout);
std::string TimbreLine(std::string_view number, std::string_view name, const TTimbre& timbre,
                       const TTimbreListLayout& layout);
// The key fields of `timbre`: "FM  1 0 15  4  2  5", KeyFieldsWidth long; with
// `fourOperator`, "4op" in place of the connection.
std::string TimbreKeyFields(const TTimbre& timbre, bool fourOperator = false);
// The heading of a column of Fields lines: "  # Name     Con Wave A  D  S  R".
std::string TimbreListHeading(const TTimbreListLayout& layout, int numberWidth = ClassicNumberWidth);

// The number of the slot at `place` as a list shows it, and the width of the widest
// number of `bank`'s slots.
std::string SlotNumber(const TSlotPlace& place);
int SlotNumberWidth(const TBank& bank);
// "timbre 5" in an IBK bank; "instrument 5", "instrument k35" in a bank of instruments.
std::string SlotWords(const TBank& bank, int slot);

// What changed from `before` to `after` of the slot `what` ("timbre 5"), for a message:
// "Attack of timbre 5" (a carrier field by its name, a modulator field as "modulator
// Attack", a second voice's as "voice 2 Attack"), "name of timbre 5", "fixed note of
// instrument k35", "Attack and Decay of timbre 5", "7 fields of timbre 5"; "timbre 5" when
// nothing did.
std::string DescribeSlotChange(const std::string& what, const TOplInstrument& before, const TOplInstrument& after);

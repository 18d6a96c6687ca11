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
// the connection (FM or Add, AddSyn), the carrier's and the modulator's waveform, and the
// carrier's attack, decay, sustain and release.
#pragma once

#include <bitset>
#include <string>
#include <string_view>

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
struct TSongMarks {
  std::bitset<BankTimbreCount> Sounding, Muted, Solo;
  bool operator==(const TSongMarks&) const = default;
};
inline constexpr char MutedMark = 'M', SoundingMark = '\x0D', SoloMark = 'S';
inline constexpr std::size_t MarkColumn = 3;   // after "%3d"
// The mark of slot `n`, or 0 for none.
char SongMark(const TSongMarks& marks, int n);

// The size of the list in a bank window of the first size.
inline constexpr TPoint ClassicListSize{29, 8};
// The width of the key fields' text.
inline constexpr int KeyFieldsWidth = 19;

// How a list of `listSize` cells shows a bank whose longest name has `longestName`
// characters. The list of the first size keeps its two classic columns.
TTimbreListLayout LayoutTimbreList(TPoint listSize, int longestName);
// The line of timbre `number`, named `name`, as `layout` shows it (Classic: the 9-byte
// entry's first 8 characters, as FormatTimbreItem gives it).
std::string TimbreLine(int number, std::string_view name, const TTimbre& timbre, const TTimbreListLayout& layout);
// The key fields of `timbre`: "FM  1 0 15  4  2  5", KeyFieldsWidth long.
std::string TimbreKeyFields(const TTimbre& timbre);
// The heading of a column of Fields lines: "  # Name     Con Wave A  D  S  R".
std::string TimbreListHeading(const TTimbreListLayout& layout);

// What changed from `before` to `after` of slot `slot`, for a message: "Attack of timbre
// 5" (a carrier field by its name, a modulator field as "modulator Attack"), "name of timbre
// 5", "Attack and Decay of timbre 5", "7 fields of timbre 5"; "timbre 5" when nothing did.
std::string DescribeSlotChange(int slot, const TBankSlot& before, const TBankSlot& after);

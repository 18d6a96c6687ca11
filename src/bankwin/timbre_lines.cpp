// bankwin/timbre_lines.cpp: the list's lines at every window size, and changes in words.
#include "bankwin/timbre_lines.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bank/instrument_fields.h"
#include "bank/timbre_fields.h"
#include "tv/format_str.h"
#include "tv/list_viewer.h"
#include "util/text.h"

namespace {

// Turns bank slots into the text of a timbre list. LayoutTimbreList picks the columns and the kind
// of line for a list size, and TimbreLine and TimbreListHeading then format to that layout. The
// number width given to the layout must therefore match the number strings given to the lines;
// SlotNumber makes those strings for instrument banks and SlotNumberWidth measures the widest.
// DescribeSlotChange stands apart: it compares two states of an instrument and puts the difference
// into a phrase.
constexpr int ClassicNameWidth = 8;
constexpr int FieldsGap = 1;

// The number, a blank, the name.
int NamesLineWidth(int nameWidth, int numberWidth) { return numberWidth + 1 + nameWidth; }
// KeyFieldsWidth has to agree with the text TimbreKeyFields prints, or the room check in
// LayoutTimbreList is off.
int FieldsLineWidth(int nameWidth, int numberWidth) {
  return NamesLineWidth(nameWidth, numberWidth) + FieldsGap + KeyFieldsWidth;
}

}  // namespace

// One character can show one state only, so the order of the tests is the priority: muted,
// sounding, solo. The range check uses Sounding alone, so Muted and Solo must be at least as long.
// Zero means no mark.
char SongMark(const TSongMarks& marks, int n) {
  if (n < 0 || std::size_t(n) >= marks.Sounding.size()) return 0;
  const std::size_t i = std::size_t(n);
  if (marks.Muted[i]) return MutedMark;   // it never sounds
  if (marks.Sounding[i]) return SoundingMark;
  if (marks.Solo[i]) return SoloMark;
  return 0;
}

TTimbreListLayout LayoutTimbreList(TPoint listSize, int longestName, int slots, int numberWidth) {
  // This exact size gets the default layout, however long the names are.
  if (listSize == ClassicListSize) return {};
  const int nameWidth = std::max(ClassicNameWidth, longestName);
  const int rows = std::max(1, listSize.Y);
  const int width = listSize.X;
  // Division rounded up: 128 slots in 20 rows need (128 + 19) / 20 = 7 columns. An empty bank
  // still gets one.
  const int allShown = std::max(1, (slots + rows - 1) / rows);
  const int room = TListViewer::TextRoom(width, allShown);
  if (room >= FieldsLineWidth(nameWidth, numberWidth)) return {allShown, TTimbreLineKind::Fields, nameWidth};
  if (room >= NamesLineWidth(nameWidth, numberWidth)) return {allShown, TTimbreLineKind::Names, nameWidth};
  // Not all of them fit: as many columns as hold a line of a classic name's width (a
  // longer name is cut by its column).
  int columns = allShown;
  // Fewer columns leave more room for each. The loop stops at one column even if a line doesn't
  // fit there either.
  while (columns > 1 && TListViewer::TextRoom(width, columns) < NamesLineWidth(ClassicNameWidth, numberWidth))
    --columns;
  return {columns, TTimbreLineKind::Names, nameWidth};
}

std::string TimbreLine(int number, std::string_view name, const TTimbre& timbre, const TTimbreListLayout& layout) {
  // Pads the number to three places, 7 becoming "  7", so that names start in the same column.
  return TimbreLine(FormatStr("%3d", {long(number)}), name, timbre, layout);
}

// Classic lines are padded or cut to exactly 8 name characters, while Names lines keep the whole
// name and no padding. Fields lines are resized to a fixed width before the fields: with a 3-wide
// number and a NameWidth of 10 that is 14, and after the gap the fields start at offset 15, as in
// TimbreListHeading. A name longer than NameWidth would be cut there.
std::string TimbreLine(std::string_view number, std::string_view name, const TTimbre& timbre,
                       const TTimbreListLayout& layout) {
  std::string line = std::string(number) + " ";
  if (layout.Kind == TTimbreLineKind::Classic) {
    std::string cut(name.substr(0, ClassicNameWidth));
    cut.resize(ClassicNameWidth, ' ');
    return line + cut;
  }
  line += name;
  if (layout.Kind == TTimbreLineKind::Names) return line;
  line.resize(std::size_t(NamesLineWidth(layout.NameWidth, int(number.size()))), ' ');
  return line + std::string(FieldsGap, ' ') + TimbreKeyFields(timbre);
}

// Fields are looked up by name, so renaming one in TTimbre::Fields makes value() fail at run time,
// not at compile time. With fourOperator set, "4op" replaces the connection setting.
std::string TimbreKeyFields(const TTimbre& timbre, bool fourOperator) {
  const TTimbreValues f = UnpackTimbre(timbre);
  const auto car = [&](std::string_view name) { return f[FindField(TTimbre::Fields, name, TOperator::Carrier).value()]; };
  const auto mod = [&](std::string_view name) { return f[FindField(TTimbre::Fields, name, TOperator::Modulator).value()]; };
  char text[64];
  const char* connection = fourOperator ? "4op" : f[TTimbre::Field("connection")] != 0 ? "Add" : "FM";
  std::snprintf(text, sizeof text, "%-3s %d %d %2d %2d %2d %2d", connection,
                car("WaveForm"), mod("WaveForm"), car("Attack"), car("Decay"), car("Sustain"), car("Release"));
  return text;
}

std::string TimbreListHeading(const TTimbreListLayout& layout, int numberWidth) {
  // Puts "#" over the number's last digit: a width of 3 gives two blanks first. The max keeps a
  // width of 0 from going negative before the cast to size_t.
  std::string heading(std::size_t(std::max(1, numberWidth) - 1), ' ');
  heading += "# Name";
  heading.resize(std::size_t(NamesLineWidth(layout.NameWidth, numberWidth) + FieldsGap), ' ');
  return heading + "Con Wave A  D  S  R";
}

// Percussion in bank 0 reads "k36" and a melodic 5 reads "  5"; a bank above 0 goes in front, as
// in "2:k36".
std::string SlotNumber(const TSlotPlace& place) {
  std::string number = place.Percussion ? "k" + std::to_string(place.Number) : FormatStr("%3d", {long(place.Number)});
  if (place.Bank > 0) number = std::to_string(place.Bank) + ":" + number;
  return number;
}

int SlotNumberWidth(const TBank& bank) {
  if (!bank.HoldsInstruments()) return ClassicNumberWidth;
  int width = ClassicNumberWidth;
  // Every slot is measured, since a bank prefix can make any of them wider than the classic
  // number.
  for (int n = 0; n < bank.SlotCount(); ++n) width = std::max(width, int(SlotNumber(bank.Place(n)).size()));
  return width;
}

std::string SlotWords(const TBank& bank, int slot) {
  if (!bank.HoldsInstruments()) return "timbre " + std::to_string(slot);
  std::string number = SlotNumber(bank.Place(slot));
  // The padding serves columns; in a sentence it would leave extra blanks after "instrument".
  number.erase(0, number.find_first_not_of(' '));
  return "instrument " + number;
}

namespace {

// The fields of `a` and `b` that differ, in the editor's order, each named by `prefix` and
// its name (a carrier's by its label alone, a modulator's as "modulator Attack").
template <class Record>
void AddChangedFields(std::vector<std::string>& changed, const Record& a, const Record& b, const std::string& prefix) {
  // The unpacked values stand in the order of Record::Fields, so one index serves the values and
  // the field's name.
  const auto x = UnpackFields(a), y = UnpackFields(b);
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i] == y[i]) continue;
    const TField& field = Record::Fields[i];
    changed.push_back(prefix + (field.Operator == TOperator::Modulator ? "modulator " : "") + std::string(field.Name));
  }
}

std::string LowerWords(std::string text) {
  for (char& c : text) c = c >= 'A' && c <= 'Z' ? char(c + 0x20) : c;
  return text;
}

}  // namespace

// Up to two differences are named, more are only counted: "Attack and name of timbre 5", but "3
// fields of timbre 5". The order of the comparisons decides which is named first. Equal
// instruments give `what` alone.
std::string DescribeSlotChange(const std::string& what, const TOplInstrument& before, const TOplInstrument& after) {
  std::vector<std::string> changed;
  AddChangedFields(changed, before.Voices[0].Timbre, after.Voices[0].Timbre, "");
  if (before.Name() != after.Name()) changed.push_back("name");
  AddChangedFields(changed, before.Voices[1].Timbre, after.Voices[1].Timbre, "voice 2 ");
  // The instrument's own fields in words: "fixed note", "double voice".
  std::vector<std::string> extras;
  AddChangedFields(extras, TInstrumentExtras::Of(before), TInstrumentExtras::Of(after), "");
  for (std::string& extra : extras) changed.push_back(LowerWords(extra));
  // Bits the editor does not show (reserved bytes, unused bits) and name bytes after the zero.
  if (changed.empty() && before != after) changed.push_back("hidden bytes");
  const std::string& timbre = what;
  switch (changed.size()) {
    case 0:
      return timbre;
    case 1:
      return changed[0] + " of " + timbre;
    case 2:
      return changed[0] + " and " + changed[1] + " of " + timbre;
    default:
      return std::to_string(changed.size()) + " fields of " + timbre;
  }
}

// bankwin/timbre_lines.cpp: the list's lines at every window size, and changes in words.
#include "bankwin/timbre_lines.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bank/timbre_fields.h"
#include "tv/format_str.h"
#include "tv/list_viewer.h"
#include "util/text.h"

namespace {

constexpr int ClassicNameWidth = 8;
constexpr int NumberWidth = 4;   // "%3d "
constexpr int FieldsGap = 1;

int NamesLineWidth(int nameWidth) { return NumberWidth + nameWidth; }
int FieldsLineWidth(int nameWidth) { return NamesLineWidth(nameWidth) + FieldsGap + KeyFieldsWidth; }

}  // namespace

char SongMark(const TSongMarks& marks, int n) {
  if (n < 0 || n >= BankTimbreCount) return 0;
  const std::size_t i = std::size_t(n);
  if (marks.Muted[i]) return MutedMark;   // it never sounds
  if (marks.Sounding[i]) return SoundingMark;
  if (marks.Solo[i]) return SoloMark;
  return 0;
}

TTimbreListLayout LayoutTimbreList(TPoint listSize, int longestName) {
  if (listSize == ClassicListSize) return {};
  const int nameWidth = std::max(ClassicNameWidth, longestName);
  const int rows = std::max(1, listSize.Y);
  const int width = listSize.X;
  const int allShown = (BankTimbreCount + rows - 1) / rows;
  const int room = TListViewer::TextRoom(width, allShown);
  if (room >= FieldsLineWidth(nameWidth)) return {allShown, TTimbreLineKind::Fields, nameWidth};
  if (room >= NamesLineWidth(nameWidth)) return {allShown, TTimbreLineKind::Names, nameWidth};
  // Not all of them fit: as many columns as hold a line of a classic name's width (a
  // longer name is cut by its column).
  int columns = allShown;
  while (columns > 1 && TListViewer::TextRoom(width, columns) < NamesLineWidth(ClassicNameWidth)) --columns;
  return {columns, TTimbreLineKind::Names, nameWidth};
}

std::string TimbreLine(int number, std::string_view name, const TTimbre& timbre, const TTimbreListLayout& layout) {
  if (layout.Kind == TTimbreLineKind::Classic) {
    std::string cut(name.substr(0, ClassicNameWidth));
    return FormatStr("%3d %-8s", {long(number), std::move(cut)});
  }
  std::string line = FormatStr("%3d ", {long(number)}) + std::string(name);
  if (layout.Kind == TTimbreLineKind::Names) return line;
  line.resize(std::size_t(NamesLineWidth(layout.NameWidth)), ' ');
  return line + std::string(FieldsGap, ' ') + TimbreKeyFields(timbre);
}

std::string TimbreKeyFields(const TTimbre& timbre) {
  const TTimbreValues f = UnpackTimbre(timbre);
  const auto car = [&](std::string_view name) { return f[FindField(TTimbre::Fields, name, TOperator::Carrier).value()]; };
  const auto mod = [&](std::string_view name) { return f[FindField(TTimbre::Fields, name, TOperator::Modulator).value()]; };
  char text[64];
  std::snprintf(text, sizeof text, "%-3s %d %d %2d %2d %2d %2d", f[TTimbre::Field("connection")] != 0 ? "Add" : "FM",
                car("WaveForm"), mod("WaveForm"), car("Attack"), car("Decay"), car("Sustain"), car("Release"));
  return text;
}

std::string TimbreListHeading(const TTimbreListLayout& layout) {
  std::string heading = "  # Name";
  heading.resize(std::size_t(NamesLineWidth(layout.NameWidth) + FieldsGap), ' ');
  return heading + "Con Wave A  D  S  R";
}

std::string DescribeSlotChange(int slot, const TBankSlot& before, const TBankSlot& after) {
  const TTimbreValues a = UnpackTimbre(before.Timbre);
  const TTimbreValues b = UnpackTimbre(after.Timbre);
  // In the editor's order; a carrier's field by its label, a modulator's as "modulator
  // Attack".
  std::vector<std::string> changed;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    const TField& field = TTimbre::Fields[i];
    changed.push_back((field.Operator == TOperator::Modulator ? "modulator " : "") + std::string(field.Name));
  }
  if (CopyFromZ(before.Name) != CopyFromZ(after.Name)) changed.push_back("name");
  // Bits the editor does not show (reserved bytes, unused bits) and name bytes after the zero.
  if (changed.empty() && before != after) changed.push_back("hidden bytes");
  const std::string timbre = "timbre " + std::to_string(slot);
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

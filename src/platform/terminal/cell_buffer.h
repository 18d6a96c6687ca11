// platform/terminal/cell_buffer.h: the screen as the program sees it.
//
// A grid of text-mode cells, each a code-page-437 byte and a PC colour attribute
// (background in the high nibble, foreground in the low; PC colour order, blue = 1,
// red = 4). The framework draws into one; the terminal writer turns the changes into
// bytes; tests read it back as text. Writes outside the grid are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TCell {
  std::uint8_t Glyph = ' ';   // code page 437
  std::uint8_t Attr = 0x07;   // bg << 4 | fg, PC colour order
  // 0: the cell shows Glyph. Otherwise one of the few glyphs code page 437 lacks, which
  // the cell shows instead (see ExtraGlyph below).
  std::uint8_t Extra = 0;
  bool operator==(const TCell&) const = default;
};

// The glyphs beyond code page 437: the lower blocks of one to seven eighths of a cell
// (U+2581 to U+2587), for drawing levels; the full block is CP437's 0xDB.
constexpr std::uint8_t ExtraLowerEighths = 1;   // + n - 1 for n eighths
constexpr TCell LowerEighths(int eighths, std::uint8_t attr) {
  if (eighths <= 0) return TCell{' ', attr};
  if (eighths >= 8) return TCell{0xDB, attr};
  return TCell{' ', attr, std::uint8_t(ExtraLowerEighths + eighths - 1)};
}
// And the braille patterns (U+2800 to U+28FF), for drawing curves two dots wide and four
// high a cell: the Glyph byte holds the dots, bit n for dot n + 1 of the braille cell
// (dots 1-3 down the left column, 4-6 down the right, 7 and 8 below them, left and right).
constexpr std::uint8_t ExtraBraille = 8;
// No dots at all is a blank, which every font shows as one.
constexpr TCell BrailleCell(std::uint8_t dots, std::uint8_t attr) {
  return dots == 0 ? TCell{' ', attr} : TCell{dots, attr, ExtraBraille};
}
// The dot bit of braille cell column `column` (0 left, 1 right) and row `row` (0 top to 3).
constexpr std::uint8_t BrailleDot(int column, int row) {
  constexpr std::uint8_t left[4] = {0x01, 0x02, 0x04, 0x40}, right[4] = {0x08, 0x10, 0x20, 0x80};
  return (column == 0 ? left : right)[row & 3];
}

class TCellBuffer {
 public:
  TCellBuffer() = default;
  TCellBuffer(int width, int height, TCell fill = {});

  int Width() const { return Width_; }
  int Height() const { return Height_; }
  void Resize(int width, int height, TCell fill = {});
  void Fill(TCell cell);

  // Clipped access: Put outside the grid does nothing, At outside returns a blank cell.
  void Put(int x, int y, TCell cell);
  TCell At(int x, int y) const;
  const std::vector<TCell>& Cells() const { return Cells_; }

  // Row y as UTF-8 text, glyphs through the CP437 table (for tests and diagnostics).
  std::string RowText(int y) const;
  // All rows, each ended by '\n'.
  std::string Text() const;

  bool operator==(const TCellBuffer&) const = default;

 private:
  int Width_ = 0;
  int Height_ = 0;
  std::vector<TCell> Cells_;
};

// UTF-8 form of one CP437 glyph (0x00..0xFF), control codes included: 0x01 is a smiley,
// 0x1E an up triangle. Never a control character.
const char* Cp437ToUtf8(std::uint8_t glyph);
// UTF-8 form of what the cell shows: its CP437 glyph or its extra glyph.
const char* CellToUtf8(const TCell& cell);
// The CP437 byte for a Unicode code point, or -1 when it has none (used by tests and paste).
int UnicodeToCp437(char32_t codePoint);

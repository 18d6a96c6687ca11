// tv/draw_buffer.h: one line of cells that a view fills before writing it to the screen.
//
// Strings are code-page-437 bytes. In MoveCStr a pair of '~' marks the hot letter (or
// letters): "~E~dit" shows E in the hot colour and "dit" in the normal one. Writes past
// the buffer's end are dropped.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/terminal/cell_buffer.h"
#include "tv/colors.h"

constexpr int MaxViewWidth = 256;

class TDrawBuffer {
 public:
  TDrawBuffer() = default;

  // count copies of glyph c from indent. c == 0 keeps the glyphs, attr == 0 keeps the colours.
  void MoveChar(int indent, char c, TColorAttr attr, int count);
  // The string's bytes from indent; attr == 0 keeps the colours. Returns the cells written.
  int MoveStr(int indent, std::string_view str, TColorAttr attr);
  // Like MoveStr, with '~' switching between normal and hot. Returns the cells written.
  int MoveCStr(int indent, std::string_view str, TColorAttr normal, TColorAttr hot);
  // count cells from src.
  void MoveBuf(int indent, const TCell* src, int count);
  void PutChar(int indent, char c);
  void PutAttribute(int indent, TColorAttr attr);

  const TCell* Data() const { return Cells_.data(); }
  const TCell& operator[](int i) const { return Cells_[i]; }

 private:
  std::array<TCell, MaxViewWidth> Cells_{};
};

// Length of a '~'-marked string as shown (the tildes do not count).
int CStrLen(std::string_view str);
// The hot letter of a '~'-marked string, upper-cased; 0 when it has none.
char HotKey(std::string_view str);

// tv/objects.h: points, rectangles and the root of heap-allocated data objects.
//
// Coordinates are character cells. A rectangle runs from A (inclusive) to B (exclusive),
// so (0,0)-(80,25) covers the whole 80x25 screen; an empty rectangle has B.X <= A.X or
// B.Y <= A.Y.
#pragma once

#include <algorithm>

struct TPoint {
  int X = 0;
  int Y = 0;
  constexpr TPoint() = default;
  constexpr TPoint(int x, int y) : X(x), Y(y) {}
  constexpr TPoint operator+(TPoint o) const { return {X + o.X, Y + o.Y}; }
  constexpr TPoint operator-(TPoint o) const { return {X - o.X, Y - o.Y}; }
  constexpr TPoint& operator+=(TPoint o) { X += o.X; Y += o.Y; return *this; }
  constexpr TPoint& operator-=(TPoint o) { X -= o.X; Y -= o.Y; return *this; }
  constexpr bool operator==(const TPoint&) const = default;
};

struct TRect {
  TPoint A;
  TPoint B;
  constexpr TRect() = default;
  constexpr TRect(int ax, int ay, int bx, int by) : A(ax, ay), B(bx, by) {}
  constexpr TRect(TPoint a, TPoint b) : A(a), B(b) {}

  // Shifts both corners.
  constexpr TRect& Move(int dx, int dy) { A.X += dx; A.Y += dy; B.X += dx; B.Y += dy; return *this; }
  // Widens by dx on the left and right, dy at the top and bottom (negative shrinks).
  constexpr TRect& Grow(int dx, int dy) { A.X -= dx; A.Y -= dy; B.X += dx; B.Y += dy; return *this; }
  // Keeps the common part with r (empty when they do not meet).
  constexpr TRect& Intersect(const TRect& r) {
    A.X = std::max(A.X, r.A.X); A.Y = std::max(A.Y, r.A.Y);
    B.X = std::min(B.X, r.B.X); B.Y = std::min(B.Y, r.B.Y);
    return *this;
  }
  // The smallest rectangle that holds both.
  constexpr TRect& Union(const TRect& r) {
    A.X = std::min(A.X, r.A.X); A.Y = std::min(A.Y, r.A.Y);
    B.X = std::max(B.X, r.B.X); B.Y = std::max(B.Y, r.B.Y);
    return *this;
  }
  constexpr bool Contains(TPoint p) const { return p.X >= A.X && p.X < B.X && p.Y >= A.Y && p.Y < B.Y; }
  constexpr bool Empty() const { return A.X >= B.X || A.Y >= B.Y; }
  constexpr int Width() const { return B.X - A.X; }
  constexpr int Height() const { return B.Y - A.Y; }
  constexpr bool operator==(const TRect&) const = default;
};

// Root of the data objects that collections own (banks, list items, open-bank entries):
// destroyed through the virtual destructor.
class TObject {
 public:
  virtual ~TObject() = default;
};

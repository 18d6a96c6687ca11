// editor/test_note.cpp: note names, the chord moved, the note shown.
#include "editor/test_note.h"

#include <algorithm>
#include <array>

#include "tv/draw_buffer.h"

// Names notes by splitting the number into a pitch class and an octave, shifts count-prefixed
// chords by semitones, and paints the current note's name at the right end of a one-row view that
// redraws only when the note changes.
std::string NoteName(int note) {
  static constexpr std::array<const char*, 12> Names = {"C", "C#", "D", "D#", "E", "F",
                                                        "F#", "G", "G#", "A", "A#", "B"};
  note = note < 0 ? 0 : note > 127 ? 127 : note;
  return std::string(Names[std::size_t(note % 12)]) + std::to_string(note / 12 - 1);
}

std::vector<std::uint8_t> TransposedChord(std::span<const std::uint8_t> chord, int semitones) {
  std::vector<std::uint8_t> moved = {0};
  // The count byte is capped by the notes present, so {3, 60, 64} reads two; an empty span gives
  // {0}.
  const std::size_t count = chord.empty() ? 0 : std::min<std::size_t>(chord[0], chord.size() - 1);
  for (std::size_t i = 1; i <= count; ++i) {
    const int note = chord[i] + semitones;
    if (note < 0 || note > 127) continue;
    moved.push_back(std::uint8_t(note));
    // Counting only kept notes keeps the prefix true: {2, 60, 126} moved by 5 gives {1, 65}.
    ++moved[0];
  }
  return moved;
}

TTestNoteView::TTestNoteView(const TRect& bounds, std::uint8_t note) : TView(bounds), Note_(note) {}

void TTestNoteView::SetNote(std::uint8_t note) {
  if (note == Note_) return;
  Note_ = note;
  DrawView();
}

void TTestNoteView::Draw() {
  const TColorAttr color = GetColor(TColorRole::StaticText);
  TDrawBuffer b;
  // Blanking the row first keeps a shorter name from leaving part of a longer one.
  b.MoveChar(0, ' ', color, Size.X);
  const std::string name = NoteName(Note_);
  // Right against the velocity's label that follows it.
  b.MoveStr(std::max(0, Size.X - int(name.size())), name, color);
  WriteLine(0, 0, Size.X, 1, b);
}

// editor/test_note.h: the note that the EDIT TIMBRE dialog's Note, Chord and A/B sound.
//
// It is middle C (60) when the dialog opens, and after that the last note played on the
// keyboard piano or through MIDI while the dialog is open, so that the timbre is tried at
// the pitch the designer cares about; Chord plays the dialog's chord moved by as much as
// the note is from 60. TTestNoteView shows the note's name ("C4", "F#2") on the dialog's
// row of the test note, beside the velocities of Note and Chord.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tv/view.h"

// Middle C, where the test note starts.
inline constexpr std::uint8_t TestNoteStart = 60;

// A note's name as the piano's indicator counts octaves: 60 is "C4", 0 "C-1", 127 "G9".
std::string NoteName(int note);
// `chord` (a count, then the notes) moved by `semitones`; a note that the move takes
// beyond 0-127 is left out.
std::vector<std::uint8_t> TransposedChord(std::span<const std::uint8_t> chord, int semitones);

class TTestNoteView : public TView {
 public:
  TTestNoteView(const TRect& bounds, std::uint8_t note);
  void SetNote(std::uint8_t note);
  std::uint8_t Note() const { return Note_; }
  void Draw() override;

 private:
  std::uint8_t Note_;
};

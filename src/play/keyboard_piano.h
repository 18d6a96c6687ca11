// play/keyboard_piano.h: TKeyboardPiano, the computer keyboard as a piano.
//
// F8 turns it on and off, in a bank window (it plays the focused timbre) and in the EDIT
// TIMBRE dialog (the timbre as edited). While it is on, the two tracker rows play notes
// (PianoKeys, the one place they are listed): Z to ; from C of the current octave, Q to P
// an octave higher; "-" and "+" (or "=") shift the octave between 0 and 7; Esc turns it
// off. Every other key is left to the window. The octave starts at 4, where Z is note 60
// (middle C, as the driver counts notes). A key sounds while it is held where the terminal
// reports releases (asked for through the audition while the piano is on), else for
// TAudition::TapMs, prolonged while the terminal repeats it. Up to nine notes sound at once,
// the chip's voices. The window shows Indicator() on its frame while the piano is on; it
// hands the piano its keys as TPianoKeyEvents.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "bank/timbre.h"
#include "platform/terminal/key_codes.h"
#include "play/audition.h"

// The piano's keys and what they do, for the window's key help.
constexpr std::uint16_t kbPianoToggle = kbF8;
struct TPianoKey {
  char Key;       // the unshifted character
  int Semitone;   // above C of the current octave
};
inline constexpr std::array<TPianoKey, 33> PianoKeys = {{
    {'z', 0},  {'s', 1},  {'x', 2},  {'d', 3},  {'c', 4},  {'v', 5},  {'g', 6},  {'b', 7},  {'h', 8},
    {'n', 9},  {'j', 10}, {'m', 11}, {',', 12}, {'l', 13}, {'.', 14}, {';', 15},
    {'q', 12}, {'2', 13}, {'w', 14}, {'3', 15}, {'e', 16}, {'r', 17}, {'5', 18}, {'t', 19}, {'6', 20},
    {'y', 21}, {'7', 22}, {'u', 23}, {'i', 24}, {'9', 25}, {'o', 26}, {'0', 27}, {'p', 28},
}};
constexpr char PianoOctaveDown = '-', PianoOctaveUp = '+', PianoOctaveUpUnshifted = '=';
constexpr int PianoFirstOctave = 4, PianoLowestOctave = 0, PianoHighestOctave = 7;
constexpr std::uint8_t PianoVelocity = 100;

// A key as the piano takes it: pressed (or repeated by the terminal) or released, with its
// PC key code, its character and the shift state (platform/terminal/key_codes.h).
struct TPianoKeyEvent {
  bool Released = false;
  std::uint16_t KeyCode = kbNoKey;
  std::uint8_t CharCode = 0;
  std::uint16_t ShiftState = 0;
};

class TKeyboardPiano {
 public:
  // `sound` gives what the keys play at the moment they are pressed (a timbre, or a whole
  // instrument); `changed` is told when the indicator changes (on, off, another octave).
  TKeyboardPiano(TAudition& audition, std::function<TSound()> sound, std::function<void()> changed);
  ~TKeyboardPiano();   // off: its notes released, key releases no longer asked for

  // Takes what is the piano's: F8 always; while on, its note keys (pressed and released),
  // the octave keys and Esc. True when taken (the caller clears the event).
  bool HandleKey(const TPianoKeyEvent& key);
  void SetOn(bool on);
  bool On() const { return On_; }
  int Octave() const { return Octave_; }
  // The note a key plays in the current octave; -1 for a key that is not the piano's.
  int NoteOf(char key) const;
  // "Piano C4  F8 off  -/+ octave".
  std::string Indicator() const;

 private:
  TAudition& Audition_;
  std::function<TSound()> Sound_;
  std::function<void()> Changed_;
  bool On_ = false;
  int Octave_ = PianoFirstOctave;
  std::map<char, std::uint8_t> Held_;   // key -> the note its press sounded
};

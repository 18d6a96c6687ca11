// play/keyboard_piano.cpp: keys to notes.
#include "play/keyboard_piano.h"

#include <cctype>

namespace {

// The unshifted character of a key: letters in lower case, "+" as itself.
char KeyChar(const TPianoKeyEvent& key) {
  // 0 means no piano character: HandleKey leaves such a press to the window, so Ctrl and Alt
  // combinations strike no note.
  if (key.ShiftState & (kbAltShift | kbCtrlShift)) return 0;
  const auto c = char(key.CharCode);
  if (c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
  return c;
}

}  // namespace

TKeyboardPiano::TKeyboardPiano(TAudition& audition, std::function<TSound()> sound,
                               std::function<void()> changed)
    : Audition_(audition), Sound_(std::move(sound)), Changed_(std::move(changed)) {}

TKeyboardPiano::~TKeyboardPiano() {
  // Cleared before SetOn, so that switching off here releases the notes without calling back into
  // an owner that may itself be going away.
  Changed_ = nullptr;
  SetOn(false);
}

// With the octave at 4, z gives 12 * 5 + 0 = 60; p at octave 7 gives 12 * 8 + 28 = 124, the
// highest note the keys reach.
int TKeyboardPiano::NoteOf(char key) const {
  for (const TPianoKey& k : PianoKeys)
    if (k.Key == key) return 12 * (Octave_ + 1) + k.Semitone;
  return -1;
}

std::string TKeyboardPiano::Indicator() const {
  return "Piano C" + std::to_string(Octave_) + "  F8 off  -/+ octave";
}

void TKeyboardPiano::SetOn(bool on) {
  if (on == On_) return;
  On_ = on;
  if (!on) {
    for (const auto& [key, note] : Held_) Audition_.KeyReleased(note);
    Held_.clear();
  }
  Audition_.WantKeyReleases(on);
  if (Changed_) Changed_();
}

bool TKeyboardPiano::HandleKey(const TPianoKeyEvent& key) {
  if (!key.Released && key.KeyCode == kbPianoToggle) {
    SetOn(!On_);
    return true;
  }
  if (!On_) return false;
  // The note comes from Held_, not NoteOf: z struck at octave 4 still releases 60 after a shift to
  // octave 5, where NoteOf would say 72.
  if (key.Released) {
    const auto held = Held_.find(KeyChar(key));
    if (held == Held_.end()) return false;
    Audition_.KeyReleased(held->second);
    Held_.erase(held);
    return true;
  }
  if (key.KeyCode == kbEsc) {
    SetOn(false);
    return true;
  }
  const char c = KeyChar(key);
  if (c == 0) return false;
  if (c == PianoOctaveDown || c == PianoOctaveUp || c == PianoOctaveUpUnshifted) {
    // At either end of the range the octave stays and Changed_ is not called, but the key still
    // counts as taken.
    const int octave = Octave_ + (c == PianoOctaveDown ? -1 : 1);
    if (octave >= PianoLowestOctave && octave <= PianoHighestOctave) {
      Octave_ = octave;
      if (Changed_) Changed_();
    }
    return true;
  }
  const int note = NoteOf(c);
  if (note < 0 || note > 127) return false;
  // A repeat of a held key finds its note already sounding and changes nothing.
  if (const auto held = Held_.find(c); held != Held_.end() && held->second != note) Audition_.KeyReleased(held->second);
  Held_[c] = std::uint8_t(note);
  Audition_.KeyPressed(Sound_(), std::uint8_t(note), PianoVelocity);
  return true;
}

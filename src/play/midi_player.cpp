// play/midi_player.cpp
#include "play/midi_player.h"

// Turns incoming messages into note calls on the shared audition, whichever channel they come
// from. Two bitsets carry state between messages: keys physically down, and notes let go under the
// pedal, which stay on until the pedal rises or an all-off message ends everything.
void TMidiPlayer::Release(std::uint8_t note) {
  Down_[note] = false;
  if (Pedal_) {
    Sustained_[note] = true;
    return;
  }
  Audition_.NoteOff(note);
}

void TMidiPlayer::Handle(const TMidiMessage& m) {
  const std::uint8_t note = m.Data1 & 0x7F;
  if (m.NoteOn()) {
    // With no timbre the note leaves no mark, so Down_ holds just keys that were started.
    std::optional<TSound> timbre = Audition_.EditedTimbre();
    if (!timbre && Hooks_.FrontTimbre) timbre = Hooks_.FrontTimbre();
    if (!timbre) return;
    Down_[note] = true;
    Sustained_[note] = false;
    Audition_.NoteOn(*timbre, note, m.Data2 & 0x7F);
  } else if (m.NoteOff()) {
    if (Down_[note] || Audition_.Sounding(note)) Release(note);
  } else if (m.Kind() == MidiControlChange && m.Data1 == MidiSustainPedal) {
    Pedal_ = m.Data2 >= 64;
    if (Pedal_) return;
    for (int n = 0; n < 128; ++n)
      if (Sustained_[std::size_t(n)] && !Down_[std::size_t(n)]) Audition_.NoteOff(std::uint8_t(n));
    Sustained_.reset();
  } else if (m.Kind() == MidiControlChange && (m.Data1 == MidiAllNotesOff || m.Data1 == MidiAllSoundOff)) {
    Down_.reset();
    Sustained_.reset();
    Audition_.AllNotesOff();
  } else if (m.Kind() == MidiProgramChange) {
    if (!Audition_.Editing() && Hooks_.FocusTimbre) Hooks_.FocusTimbre(m.Data1 & 0x7F);
  }
}

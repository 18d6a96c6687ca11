// play/audition.h: TAudition, how every part of the program makes a timbre heard.
//
// The bank window (Space), the keyboard piano, the EDIT TIMBRE dialog (the timbre it edits
// and its Note and Chord buttons) and MIDI input all sound notes through the one audition
// object of the program, so that one object knows what sounds. It gives the chip a timbre
// only when a note is to sound with it (loading it when the chip holds another, which cuts
// what sounds; nothing at all while no note sounds), keeps each note on one voice (a note
// struck again is released first), and owns the timers of what sounds for a set time: a
// key on a terminal that does not report releases sounds for TapMs, prolonged while the
// terminal repeats it, and a chord struck from the keyboard (Note and Chord) sounds for
// TapMs, struck again by each repeat.
//
// What it needs of the event loop comes in a TAuditionLoop: the loop's timers, and the key
// releases asked of the terminal. While the EDIT TIMBRE dialog is open it tells the
// audition how to get the timbre under edit (EditedTimbre), so that MIDI plays that.
// Single-threaded: the event loop's.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "bank/timbre.h"
#include "fm/fm_unit.h"
#include "platform/os/timer_queue.h"
#include "platform/terminal/key_releases.h"

// What the audition needs of the loop that runs it. Without timers what sounds for a set
// time sounds until something else ends it; without key releases every key taps.
struct TAuditionLoop {
  TTimerQueue* Timers = nullptr;
  TKeyReleases* KeyReleases = nullptr;
};

class TAudition {
 public:
  static constexpr int TapMs = 300;
  // What Space plays in a bank window, as the dialog's Note button does.
  static constexpr std::uint8_t AuditionNote = 60, AuditionVelocity = 100;

  explicit TAudition(TFmUnit& fm, TAuditionLoop loop = {}) : Fm_(fm), Loop_(loop) {}
  ~TAudition();   // cancels its timers; tells nobody
  TAudition(const TAudition&) = delete;
  TAudition& operator=(const TAudition&) = delete;

  // The loop it runs on from now on, for an audition made before its loop was known; set
  // before anything sounds for a set time.
  void SetLoop(TAuditionLoop loop) { Loop_ = loop; }
  bool HasLoop() const { return Loop_.Timers != nullptr; }

  // The timbre, whether a note sounds or not. LoadTimbre: the chip sounds `timbre` from now
  // on, loaded (every note cut) when it holds another. ChangeTimbre: the same in place, so
  // that what sounds or still rings takes the change uncut (TFmUnit::ChangeTimbre).
  void LoadTimbre(const TTimbre& timbre);
  void ChangeTimbre(const TTimbre& timbre);
  // Told of every ChangeTimbre, with the timbre as it now is, whatever the chip sounds: a
  // song that plays the timbre under edit follows it so (nullptr: nobody).
  std::function<void(const TTimbre&)> TimbreChanged;

  // Sounds `note` with `timbre` until NoteOff.
  void NoteOn(const TTimbre& timbre, std::uint8_t note, std::uint8_t velocity);
  void NoteOff(std::uint8_t note);
  // Sounds `note` for TapMs; another Tap of the same note with the same timbre while it
  // sounds prolongs it instead of striking it again.
  void Tap(const TTimbre& timbre, std::uint8_t note, std::uint8_t velocity);
  // A key that plays `note`: held until KeyReleased where the terminal reports releases,
  // else a Tap. A press of a key already held (the terminal repeating it) changes nothing.
  void KeyPressed(const TTimbre& timbre, std::uint8_t note, std::uint8_t velocity);
  void KeyReleased(std::uint8_t note);

  // Chords, as TFmUnit::PlayChord takes them: a count, then the notes. ChordOn strikes every
  // note anew and holds them until ChordOff. ChordTap holds them for TapMs, then releases
  // them and tells `ended` (from the timer); a ChordOff of the same chord before that ends
  // it at once, and `ended` is not told, while AllNotesOff and Silence tell it. Each note is
  // still one voice of its own: a note struck by another part is the tap's from then on.
  void ChordOn(const TTimbre& timbre, std::span<const std::uint8_t> chord, std::uint8_t velocity);
  void ChordTap(const TTimbre& timbre, std::span<const std::uint8_t> chord, std::uint8_t velocity,
                std::function<void()> ended);
  void ChordOff(std::span<const std::uint8_t> chord);

  // Releases every note it sounds and cancels its timers; the chord taps it ends are told.
  void AllNotesOff();
  // The same, and nothing rings on either, whatever the timbre's release (TFmUnit::SilenceFm).
  void Silence();

  bool Sounding(std::uint8_t note) const { return Notes_[note & 0x7F].On; }

  // Key releases from the terminal, for the keyboard piano: asked for while it is on (each
  // Want(true) undone by one Want(false)); whether they come.
  void WantKeyReleases(bool want);
  bool KeyReleasesReported() const;

  // The timbre under edit, while the EDIT TIMBRE dialog says so (nullptr: none).
  void SetEditedTimbre(std::function<TTimbre()> timbre) { Edited_ = std::move(timbre); }
  std::optional<TTimbre> EditedTimbre() const;
  bool Editing() const { return bool(Edited_); }

  TFmUnit& Fm() { return Fm_; }

 private:
  struct TNote {
    bool On = false;
    bool Held = false;   // by a key whose release will come
    TTimerId Timer = 0;
  };
  struct TChordTap {
    std::vector<std::uint8_t> Notes;
    TTimerId Timer = 0;
    std::function<void()> Ended;
  };
  void Strike(const TTimbre& timbre, std::uint8_t note, std::uint8_t velocity);
  void KillTimer(TTimerId& timer);
  void ForgetNotes();
  // Ends every chord tap, telling each (after all are gone, so that what they are told may
  // sound anew).
  void EndChordTaps();

  TFmUnit& Fm_;
  TAuditionLoop Loop_;
  std::array<TNote, 128> Notes_{};
  std::vector<TChordTap> ChordTaps_;
  std::function<TTimbre()> Edited_;
};

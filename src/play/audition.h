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
#include <utility>
#include <vector>

#include "bank/timbre.h"
#include "fm/fm_unit.h"
#include "platform/os/timer_queue.h"
#include "platform/terminal/key_releases.h"
#include "play/instrument_player.h"
#include "play/song_instruments.h"

// What the audition sounds: a timbre, as the FM unit plays it (every part of the program
// passes one where it has one), or an instrument of an OP2 or WOPL file as its game plays
// it, both voices, note offsets and fixed note (song_instruments.h), which the audition
// sounds through its instrument player (instrument_player.h). An instrument of one voice at
// the key played is a timbre.
class TSound {
 public:
  TSound(const TTimbre& timbre);   // every timbre is a sound
  explicit TSound(const TSongInstrument& instrument);
  // Whether it is more than one voice at the key played.
  bool Whole() const { return Whole_; }
  const TTimbre& Timbre() const { return Instrument_.Voices[0].Timbre; }   // the first voice
  const TSongInstrument& Instrument() const { return Instrument_; }
  bool operator==(const TSound&) const = default;

 private:
  TSongInstrument Instrument_;
  bool Whole_ = false;
};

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

  explicit TAudition(TFmUnit& fm, TAuditionLoop loop = {}) : Fm_(fm), Loop_(loop), Player_(fm.Driver()) {}
  ~TAudition();   // cancels its timers; tells nobody
  TAudition(const TAudition&) = delete;
  TAudition& operator=(const TAudition&) = delete;

  // The loop it runs on from now on, for an audition made before its loop was known; set
  // before anything sounds for a set time.
  void SetLoop(TAuditionLoop loop) { Loop_ = loop; }
  bool HasLoop() const { return Loop_.Timers != nullptr; }

  // The timbre, whether a note sounds or not. LoadTimbre: the chip sounds `timbre` from now
  // on, loaded (every note cut) when it holds another. ChangeTimbre: the same in place, so
  // that what sounds or still rings takes the change uncut (TFmUnit::ChangeTimbre). A whole
  // instrument is loaded with each note; both take one in place for the notes that sound it.
  void LoadTimbre(const TSound& sound);
  void ChangeTimbre(const TSound& sound);
  // Told of every ChangeTimbre, with the sound as it now is, whatever the chip sounds: a
  // song that plays the timbre under edit follows it so (nullptr: nobody).
  std::function<void(const TSound&)> TimbreChanged;

  // Sounds `note` with `sound` until NoteOff: a whole instrument at its offsets or its fixed
  // note, on as many voices as it has, all known by `note`.
  void NoteOn(const TSound& sound, std::uint8_t note, std::uint8_t velocity);
  void NoteOff(std::uint8_t note);
  // Sounds `note` for TapMs; another Tap of the same note with the same timbre while it
  // sounds prolongs it instead of striking it again.
  void Tap(const TSound& sound, std::uint8_t note, std::uint8_t velocity);
  // A key that plays `note`: held until KeyReleased where the terminal reports releases,
  // else a Tap. A press of a key already held (the terminal repeating it) changes nothing.
  void KeyPressed(const TSound& sound, std::uint8_t note, std::uint8_t velocity);
  void KeyReleased(std::uint8_t note);

  // Chords, as TFmUnit::PlayChord takes them: a count, then the notes. ChordOn strikes every
  // note anew and holds them until ChordOff. ChordTap holds them for TapMs, then releases
  // them and tells `ended` (from the timer); a ChordOff of the same chord before that ends
  // it at once, and `ended` is not told, while AllNotesOff and Silence tell it. Each note is
  // still one voice of its own: a note struck by another part is the tap's from then on.
  void ChordOn(const TSound& sound, std::span<const std::uint8_t> chord, std::uint8_t velocity);
  void ChordTap(const TSound& sound, std::span<const std::uint8_t> chord, std::uint8_t velocity,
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

  // Told of each note that a key (KeyPressed: the keyboard piano) or MIDI (NoteOn) strikes,
  // with its velocity, while set (nullptr: nobody); the EDIT TIMBRE dialog's test note
  // follows them. Note and Chord, which sound chords, are not told. Gives back whom it
  // replaces, for a dialog over another to put back when it closes.
  using TNotePlayed = std::function<void(std::uint8_t note, std::uint8_t velocity)>;
  TNotePlayed SetNotePlayed(TNotePlayed told) { return std::exchange(NotePlayed_, std::move(told)); }

  // The timbre under edit, while the EDIT TIMBRE dialog says so (nullptr: none); the
  // instrument it is a voice of, where it is one. Gives back what it replaces, for a dialog
  // over another to put back when it closes.
  std::function<TSound()> SetEditedTimbre(std::function<TSound()> timbre) { return std::exchange(Edited_, std::move(timbre)); }
  std::optional<TSound> EditedTimbre() const;
  bool Editing() const { return bool(Edited_); }

  TFmUnit& Fm() { return Fm_; }

 private:
  struct TNote {
    bool On = false;
    bool Held = false;    // by a key whose release will come
    bool Whole = false;   // a whole instrument's, on the instrument player
    TTimerId Timer = 0;
  };
  struct TChordTap {
    std::vector<std::uint8_t> Notes;
    TTimerId Timer = 0;
    std::function<void()> Ended;
  };
  void Strike(const TSound& sound, std::uint8_t note, std::uint8_t velocity);
  // Whether the notes of `sound` would sound as `note` sounds now (a repeat, a tap again).
  bool Holds(const TSound& sound, std::uint8_t note) const;
  void KillTimer(TTimerId& timer);
  void ForgetNotes();
  // Ends every chord tap, telling each (after all are gone, so that what they are told may
  // sound anew).
  void EndChordTaps();

  TFmUnit& Fm_;
  TAuditionLoop Loop_;
  std::array<TNote, 128> Notes_{};
  std::vector<TChordTap> ChordTaps_;
  std::function<TSound()> Edited_;
  TInstrumentPlayer Player_;
  TNotePlayed NotePlayed_;
};

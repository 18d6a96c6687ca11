// editor/timbre_dialog.h: TTimbreDialog, the EDIT TIMBRE dialog.
//
// Edits one timbre, its 16 bytes and its name, on copies, while the user hears it. Every
// change of a control reaches the chip at once (arrows, "+", "-", Page Up/Down, a click on
// a box or a radio button; typed digits when the field is left), and the Note and Chord
// buttons sound the timbre as it stands, typed digits included. Each time, the dialog
// reads all its controls and packs them; only when the packed bytes differ from the ones
// the chip sounds does it tell the chip, and then in place (TFmUnit::ChangeTimbre): a note
// that sounds or still rings takes the change without being cut, and only the registers
// that differ are written.
//
// Packing changes only the bits the controls show: the reserved bytes and the unused bits
// of the wave-select and feedback bytes stay as they came, so OK without a change gives
// back all 16 bytes as they were. A number field whose text OK would refuse (empty, not a
// number, out of range) packs the value it last held that OK would take, so a typed
// "OutLevel 99" never spills into the key scale level.
//
// The owner runs it with ExecView and, unless the result is cmCancel, takes the timbre
// and the name back with GetResult; the dialog never writes into a bank. However it
// closes, it stops the sound it started; the bank window silences the card afterwards.
// Everything it sounds goes through the audition (play/audition.h): the timbre as edited,
// Note and Chord (a tap of them from the keyboard timed there), the piano.
//
// Beyond the buttons: F8 turns the keyboard piano on (play/keyboard_piano.h), which
// plays the timbre as edited, with its indicator on the dialog's bottom edge; Esc turns it
// off before a second Esc cancels the dialog. While the dialog runs it tells the audition
// how to get the timbre under edit, so that MIDI plays it, and shows the envelopes of its
// operators below itself (editor/envelope_view.h), following every change.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "bank/timbre.h"
#include "editor/controls.h"
#include "editor/editor_commands.h"
#include "fm/fm_unit.h"
#include "play/audition.h"
#include "play/keyboard_piano.h"
#include "tv/dialog.h"
#include "tv/input_line.h"

class TSoundButton;
class TEnvelopeView;

// What Note and Chord play: note numbers as the FM unit counts them (60 is middle C), each
// a chord as the audition takes it: a count, then the notes.
constexpr std::uint8_t NoteNote = 60, NoteVelocity = 100;
constexpr std::array<std::uint8_t, 2> NoteChord = {1, NoteNote};
constexpr std::array<std::uint8_t, 7> ChordNotes = {6, 36, 48, 58, 62, 65, 69};
constexpr std::uint8_t ChordVelocity = 64;

// The history list of the name line.
constexpr std::uint8_t TimbreNameHistory = 1;
constexpr int TimbreNameLength = 8;

// The dialog's data, as the framework's group transfer moves it: one record per
// data-carrying control, in insertion order, packed. Numbers are the editor's values
// (OutLevel is 63 - total level). A cluster's bit 0 is its first item: "Envelope Scale"
// (the chip's envelope scaling, bit 4 of the characteristic byte) and "Sustain Sound" (the
// sustaining envelope, bit 5); "Vibrato" (bit 6) and "Tremolo" (bit 7); "FM" 0, "AddSyn" 1.
// timbre_dialog.cpp checks at compile time that it follows the controls.
#pragma pack(push, 1)
struct TTimbreData {
  std::uint16_t CarAttack, CarDecay, CarSustain, CarRelease;
  std::uint16_t CarEnvelope, CarFreqMult, CarOutLevel, CarKSL, CarWaveForm, CarModulation;
  TStringRec<TimbreNameLength> Name;
  std::uint16_t ModAttack, ModDecay, ModSustain, ModRelease;
  std::uint16_t ModEnvelope, ModFreqMult, ModOutLevel, ModKSL, Feedback, ModWaveForm, ModModulation;
  std::uint16_t Connection;
};
#pragma pack(pop)
static_assert(sizeof(TTimbreData) == 22 * 2 + 1 + TimbreNameLength);

class TTimbreDialog : public TDialog {
 public:
  static constexpr int ViewCount = 48;

  // The dialog on copies of `name` (cut to 8 characters) and `timbre`; the chip is made to
  // sound the timbre at once (loaded when it sounds another).
  TTimbreDialog(TFmUnit& fm, const std::string& name, const TTimbre& timbre, TAudition* audition = nullptr);
  ~TTimbreDialog() override;

  // After a result other than cmCancel: reads the controls, packs them, and gives back the
  // name (at most 8 characters) and the 16 bytes.
  void GetResult(std::string& name, TTimbre& dest);

  void HandleEvent(TEvent& event) override;
  // The modal loop; when it ends, however it ends, the sound buttons stop.
  std::uint16_t Execute() override;

  // The views in insertion order (the layout table's), for the tests and the owner.
  TView* ViewAt(int order) const { return Views_[std::size_t(order - 1)]; }
  TSoundButton* NoteButton() const;
  TSoundButton* ChordButton() const;
  TKeyboardPiano& Piano() { return *Piano_; }
  // The envelope view while the dialog runs on a desktop with room below it, else nullptr.
  TEnvelopeView* Envelope() const { return Envelope_; }

  TTimbreData FieldData{};   // the controls' values as last read (or unpacked)
  TTimbre Timbre;            // the working copy: what the chip sounds and GetResult gives
  bool TimbreChanged = false;   // a control reported a change that is not packed yet

 private:
  void UnpackTimbre();
  void PackTimbre();
  // Reads every control (typed digits included) into FieldData and packs it into Timbre.
  void UpdateTimbre();
  // UpdateTimbre, and the chip gets what differs.
  void HearTimbre();

  void ShowEnvelope();
  // The sound `button` starts (cmNoteOn, cmChordOn): held while the mouse holds it, a tap
  // when a key triggered it.
  void StartSound(TSoundButton* button, std::span<const std::uint8_t> chord, std::uint8_t velocity);

  std::unique_ptr<TAudition> OwnAudition_;
  TAudition& Audition_;
  std::unique_ptr<TKeyboardPiano> Piano_;
  std::array<TView*, ViewCount> Views_{};
  TEnvelopeView* Envelope_ = nullptr;
  bool Closed_ = false;
};

// Runs the dialog on `desktop` for one timbre, as the bank window's editor hook does:
// `name` and `timbre` get the result unless it is cmCancel, which is returned as it is.
std::uint16_t EditTimbreDialog(TGroup& desktop, TFmUnit& fm, std::string& name, TTimbre& timbre,
                               TAudition* audition = nullptr);

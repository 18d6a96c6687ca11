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
#include <vector>

#include "bank/timbre.h"
#include "bank/timbre_fields.h"
#include "controls/controls.h"
#include "editor/editor_commands.h"
#include "editor/field_keys.h"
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

// The dialog's data, as its GetData and SetData move it: the editor's value of every field
// of the timbre, a value a row of its field table (bank/timbre_fields.h), and the name.
// The dialog's layout table says which control shows which field; the values go to and
// from the controls through it (a check-box cluster's bit 0 is its first box, a radio
// cluster's item 0 its field's least value).
struct TTimbreData {
  TTimbreValues Values{};
  TStringRec<TimbreNameLength> Name;
};

class TTimbreDialog : public TDialog {
 public:
  // The dialog on copies of `name` (cut to 8 characters) and `timbre`; the chip is made to
  // sound the timbre at once (loaded when it sounds another).
  TTimbreDialog(TFmUnit& fm, const std::string& name, const TTimbre& timbre, TAudition* audition = nullptr);
  ~TTimbreDialog() override;

  // After a result other than cmCancel: reads the controls, packs them, and gives back the
  // name (at most 8 characters) and the 16 bytes.
  void GetResult(std::string& name, TTimbre& dest);

  void HandleEvent(TEvent& event) override;
  // The data transfer of TTimbreData: GetData reads every control (a number field's typed
  // digits when OK would take them, else the value it last held that OK would); SetData
  // sets them all, and the chip hears the result.
  std::size_t DataSize() const override;
  void GetData(void* rec) const override;
  void SetData(const void* rec) override;
  // The modal loop; when it ends, however it ends, the sound buttons stop.
  std::uint16_t Execute() override;

  // The views in insertion order (the layout table's), for the tests and the owner.
  TView* ViewAt(int order) const { return Views_[std::size_t(order - 1)]; }
  // The control that shows row `field` of TTimbre::Fields: a number field, or a cluster.
  TView* FieldControl(std::size_t field) const;
  TSoundButton* NoteButton() const { return NoteButton_; }
  TSoundButton* ChordButton() const { return ChordButton_; }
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

  // The letters of the fields' labels and boxes, one set per operator (field_keys.h).
  void AddFieldKeys();
  bool ReachFieldKey(const TEvent& event);

  void ShowEnvelope();
  // The sound `button` starts (cmNoteOn, cmChordOn): held while the mouse holds it, a tap
  // when a key triggered it.
  void StartSound(TSoundButton* button, std::span<const std::uint8_t> chord, std::uint8_t velocity);

  std::unique_ptr<TAudition> OwnAudition_;
  TAudition& Audition_;
  std::unique_ptr<TKeyboardPiano> Piano_;
  std::vector<TView*> Views_;
  TSoundButton* NoteButton_ = nullptr;
  TSoundButton* ChordButton_ = nullptr;
  TEnvelopeView* Envelope_ = nullptr;
  TFieldKeys FieldKeys_;
  bool Closed_ = false;
};

// Runs the dialog on `desktop` for one timbre, as the bank window's editor hook does:
// `name` and `timbre` get the result unless it is cmCancel, which is returned as it is.
std::uint16_t EditTimbreDialog(TGroup& desktop, TFmUnit& fm, std::string& name, TTimbre& timbre,
                               TAudition* audition = nullptr);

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
//
// For a voice of an OP2 or WOPL instrument (editor/instrument_dialog.h) the owner gives it
// the name whole (TakeLongName), or none (HideName), and Whole: what sounds is then that
// instrument with this voice as edited, as its game plays it.
//
// Added to the layout of the Parts, in rows and cells it leaves free, and after its views
// in the Tab order: each field's hot letter (editor/field_keys.h); a picture of each
// operator's waveform under its WaveForm field and the routing under the connection
// (editor/timbre_pictures.h); the test note (editor/test_note.h), which Note, Chord and
// A/B sound, and the velocities of Note and Chord, on the row above their buttons; the A/B
// button (Alt-B), which plays the timbre as it was when the dialog opened and, at the next
// press, as edited, at the test note; and the Tools button (Alt-T), whose menu swaps the
// operators, copies one onto the other, puts the default timbre's fields in, or exports
// the note as heard into a WAV file (where the program gives the dialog a way to).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bank/timbre.h"
#include "bank/timbre_fields.h"
#include "controls/controls.h"
#include "editor/editor_commands.h"
#include "editor/field_keys.h"
#include "editor/oscilloscope_view.h"
#include "editor/test_note.h"
#include "fm/fm_unit.h"
#include "play/audition.h"
#include "play/keyboard_piano.h"
#include "tv/dialog.h"
#include "tv/input_line.h"

class TSoundButton;
class TEnvelopeView;
class TNumInputLine;
class TButton;
class TWavePicture;
class TRoutingView;
class TTestNoteView;

// What the dialog can do beyond the chip, given by the program that runs it.
struct TTimbreDialogHooks {
  // Writes the note as heard (the timbre as edited, or the instrument it is a voice of; its
  // name, the test note and the Note velocity) into a WAV file that the user names. None:
  // the Tools menu has no Export.
  std::function<void(const TSound& sound, const std::string& name, std::uint8_t note, std::uint8_t velocity)>
      Export;
  // The samples of the test note as the program's chip core renders them: the dialog then
  // shows one cycle of it under the envelopes where there is room (43/50 lines). None: no
  // oscilloscope.
  TScopeSource Scope;
};

// What Note and Chord play: note numbers as the FM unit counts them (60 is middle C), each
// a chord as the audition takes it: a count, then the notes.
constexpr std::uint8_t NoteNote = 60, NoteVelocity = 100;
constexpr std::array<std::uint8_t, 2> NoteChord = {1, NoteNote};
constexpr std::array<std::uint8_t, 7> ChordNotes = {6, 36, 48, 58, 62, 65, 69};
constexpr std::uint8_t ChordVelocity = 64;

// The history list of the name line.
constexpr std::uint8_t TimbreNameHistory = 1;
constexpr int TimbreNameLength = 8;
// The longest name the line takes: an OP2 or WOPL instrument's (TakeLongName).
constexpr int LongTimbreNameLength = 31;

// The dialog's data, as its GetData and SetData move it: the editor's value of every field
// of the timbre, a value a row of its field table (bank/timbre_fields.h), and the name.
// The dialog's layout table says which control shows which field; the values go to and
// from the controls through it (a check-box cluster's bit 0 is its first box, a radio
// cluster's item 0 its field's least value).
struct TTimbreData {
  TTimbreValues Values{};
  TStringRec<LongTimbreNameLength> Name;   // as long as the name line takes
};

class TTimbreDialog : public TDialog {
 public:
  // The dialog on copies of `name` (cut to 8 characters) and `timbre`; the chip is made to
  // sound the timbre at once (loaded when it sounds another).
  TTimbreDialog(TFmUnit& fm, const std::string& name, const TTimbre& timbre, TAudition* audition = nullptr,
                TTimbreDialogHooks hooks = {});
  ~TTimbreDialog() override;

  // After a result other than cmCancel: reads the controls, packs them, and gives back the
  // name (at most 8 characters, or as many as TakeLongName allowed) and the 16 bytes.
  void GetResult(std::string& name, TTimbre& dest);
  // For a voice of an instrument whose file keeps longer names (OP2, WOPL): the name line
  // takes up to LongTimbreNameLength characters, and holds `name` whole.
  void TakeLongName(const std::string& name);
  // The name's letter (Alt-I) is left to a button of the owner's: the name is reached by
  // Tab or the mouse.
  void LeaveNameLetter();
  // For a voice without a name of its own (an instrument's second voice): the name line,
  // its history and its label are hidden, and GetResult gives the name as it came.
  void HideName();
  TInputLine* NameLine() const;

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
  TSoundButton* AbButton() const { return AbButton_; }
  TButton* ToolsButton() const { return ToolsButton_; }
  // The views added to the layout.
  TWavePicture* WavePicture(TOperator op) const { return WavePictures_[std::size_t(op)]; }
  TRoutingView* Routing() const { return Routing_; }
  TNumInputLine* NoteVelocityField() const { return NoteVelocity_; }
  TNumInputLine* ChordVelocityField() const { return ChordVelocity_; }
  // The test note, and what Note, Chord and A/B play: their chords (a count, then the
  // notes) and velocities.
  std::uint8_t TestNote() const { return TestNote_; }
  std::vector<std::uint8_t> NoteChordNow() const;
  std::vector<std::uint8_t> ChordNow() const;
  std::uint8_t NoteVelocityNow() const;
  std::uint8_t ChordVelocityNow() const;
  // The timbre as the dialog opened it (A of A/B).
  const TTimbre& Original() const { return Original_; }
  // Puts `values` into the controls: the operator tools do (editor/operator_tools.h).
  void SetValues(const TTimbreValues& values);
  TKeyboardPiano& Piano() { return *Piano_; }
  // What it sounds through: the program's audition, or its own.
  TAudition& Audition() { return Audition_; }
  // The envelope view while the dialog runs on a desktop with room below it, else nullptr;
  // the oscilloscope under it where there is room for both and a scope source.
  TEnvelopeView* Envelope() const { return Envelope_; }
  TOscilloscopeView* Scope() const { return Scope_; }

  // Where the timbre is a voice of an instrument (OP2, WOPL): the whole instrument as it
  // sounds with the timbre as given. Note, Chord, the piano and MIDI then play that, as
  // its game would. None: the timbre alone.
  std::function<TSound(const TTimbre&)> Whole;
  // Which voice of that instrument the timbre is (0 or 1): the envelope view draws it at
  // the note it plays, the fixed note or the key moved by the voice's note offset.
  int WholeVoice = 0;

  TTimbreData FieldData{};   // the controls' values as last read (or unpacked)
  TTimbre Timbre;            // the working copy: what the chip sounds and GetResult gives
  bool TimbreChanged = false;   // a control reported a change that is not packed yet

 protected:
  // UpdateTimbre, and the chip (and whoever follows the audition's changes: a song) gets
  // what differs.
  void HearTimbre();
  // What sounds: the timbre, or the instrument Whole makes of it.
  TSound Sound() const;

 private:
  void UnpackTimbre();
  void PackTimbre();
  // Reads every control (typed digits included) into FieldData and packs it into Timbre.
  void UpdateTimbre();

  // The letters of the fields' labels and boxes, one set per operator (field_keys.h).
  void AddFieldKeys();
  bool ReachFieldKey(const TEvent& event);
  // The views beyond the Parts' layout.
  void AddPictures();
  void AddTestNote();
  void AddToolButtons();
  // The Tools menu, and what it chose.
  void ShowTools();
  void UseTool(std::uint16_t command);
  // The pictures, the envelopes and whatever else shows the timbre, after a change.
  void ShowTimbre();
  void SetTestNote(std::uint8_t note);
  void UpdateFooter();

  void ShowEnvelope();
  // The envelope view, when there is one, shows `sound`'s voice under edit.
  void FollowInEnvelope(const TSound& sound);
  // The sound `button` starts (cmNoteOn, cmChordOn): held while the mouse holds it, a tap
  // when a key triggered it.
  void StartSound(TSoundButton* button, std::span<const std::uint8_t> chord, std::uint8_t velocity);
  // The same with `timbre` as it is (A of A/B), the chip loaded with it.
  void StartSoundOf(const TSound& sound, TSoundButton* button, std::span<const std::uint8_t> chord,
                    std::uint8_t velocity);
  // What a button sounds until it stops, so that its stop ends what it started.
  std::vector<std::uint8_t>& Sounded(const TSoundButton* button);

  std::unique_ptr<TAudition> OwnAudition_;
  TAudition& Audition_;
  std::unique_ptr<TKeyboardPiano> Piano_;
  std::vector<TView*> Views_;
  TSoundButton* NoteButton_ = nullptr;
  TSoundButton* ChordButton_ = nullptr;
  TSoundButton* AbButton_ = nullptr;
  TButton* ToolsButton_ = nullptr;
  TEnvelopeView* Envelope_ = nullptr;
  TOscilloscopeView* Scope_ = nullptr;
  std::array<TWavePicture*, 2> WavePictures_{};   // by TOperator
  TRoutingView* Routing_ = nullptr;
  TTestNoteView* TestNoteView_ = nullptr;
  TNumInputLine* NoteVelocity_ = nullptr;
  TNumInputLine* ChordVelocity_ = nullptr;
  TFieldKeys FieldKeys_;
  TTimbreDialogHooks Hooks_;
  const TTimbre Original_;
  std::uint8_t TestNote_ = TestNoteStart;
  bool AbOriginalNext_ = true;   // the next A/B press plays A
  std::string AbHeard_;          // what the last A/B press played, for the bottom edge
  std::vector<std::uint8_t> NoteSounded_, ChordSounded_, AbSounded_;
  bool Closed_ = false;
};

// Runs the dialog on `desktop` for one timbre, as the bank window's editor hook does:
// `name` and `timbre` get the result unless it is cmCancel, which is returned as it is.
std::uint16_t EditTimbreDialog(TGroup& desktop, TFmUnit& fm, std::string& name, TTimbre& timbre,
                               TAudition* audition = nullptr, TTimbreDialogHooks hooks = {});

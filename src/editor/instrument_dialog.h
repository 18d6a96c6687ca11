// editor/instrument_dialog.h: editing a whole instrument of an OP2 or WOPL file.
//
// EDIT TIMBRE edits the first voice as it edits any timbre, with the name whole (up to 31
// characters, scrolled in its line), and gains a button, "~I~nstrument...", that opens the
// companion dialog INSTRUMENT over it: the name in a line wide enough for all of it, the
// fields the instrument has beyond its first voice (bank/instrument_fields.h: "Double
// Voice", each voice's note offset, the second voice's fine tune, "Fixed Pitch" and the
// fixed note), a word on a four-operator instrument (kept as it is, edited and heard as its
// first pair), and "~V~oice 2...", which opens EDIT TIMBRE once more on the second voice
// (its name line hidden: the instrument has one name; without Double Voice, which the game
// would not sound, the second voice is heard alone there). Each dialog works on its own copy:
// OK hands its part back to the one below, Cancel drops it, and only EDIT TIMBRE's OK gives
// the bank the instrument.
//
// While they run, each dialog tells the audition what it holds: the instrument with the
// voice under edit as it stands and everything else as last accepted, so that Note, Chord,
// the piano and MIDI play what the game would play.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bank/instrument_fields.h"
#include "bank/opl_bank.h"
#include "editor/timbre_dialog.h"
#include "tv/button.h"
#include "tv/dialog.h"

// Commands of the two dialogs' buttons (above 255: never disabled).
constexpr std::uint16_t cmEditInstrument = 1040;   // EDIT TIMBRE → its INSTRUMENT dialog
constexpr std::uint16_t cmEditSecondVoice = 1041;  // INSTRUMENT → EDIT TIMBRE of the second voice

class TSoundButton;

class TInstrumentDialog : public TDialog {
 public:
  // The dialog on a copy of `instrument`; `name` is the name as EDIT TIMBRE holds it now.
  TInstrumentDialog(TFmUnit& fm, const TOplInstrument& instrument, const std::string& name,
                    TAudition* audition = nullptr);
  ~TInstrumentDialog() override;

  void HandleEvent(TEvent& event) override;
  // The modal loop; while it runs MIDI plays the instrument as the dialog holds it, and
  // when it ends the sound buttons stop.
  std::uint16_t Execute() override;

  // After a result other than cmCancel: the instrument with the fields, the name and the
  // second voice as the dialog holds them (the first voice as it came).
  TOplInstrument GetResult() const;

  // The control that shows row `field` of TInstrumentExtras::Fields, and the name line.
  TView* FieldControl(std::size_t field) const;
  TInputLine* NameLine() const { return Name_; }
  // The notice of a four-operator instrument, nullptr for any other.
  TView* FourOperatorNote() const { return FourOperator_; }
  TSoundButton* NoteButton() const { return NoteButton_; }
  TSoundButton* ChordButton() const { return ChordButton_; }

 private:
  TInstrumentValues Values() const;
  void EditSecondVoice();
  // What sounds: the instrument as the dialog holds it.
  TSound Sound() const;
  void StartSound(TSoundButton* button, std::span<const std::uint8_t> chord, std::uint8_t velocity);

  TFmUnit& Fm_;
  std::unique_ptr<TAudition> OwnAudition_;
  TAudition& Audition_;
  TSoundButton* NoteButton_ = nullptr;
  TSoundButton* ChordButton_ = nullptr;
  TOplInstrument Instrument_;   // the second voice as last accepted; the rest as it came
  TInputLine* Name_ = nullptr;
  TView* FourOperator_ = nullptr;
  std::vector<std::pair<std::size_t, TView*>> Fields_;   // each field's control (a cluster's once a box)
};

// EDIT TIMBRE on the first voice of an instrument, with the button to its INSTRUMENT.
class TInstrumentTimbreDialog : public TTimbreDialog {
 public:
  TInstrumentTimbreDialog(TFmUnit& fm, const TOplInstrument& instrument, TAudition* audition = nullptr,
                          TTimbreDialogHooks hooks = {});

  void HandleEvent(TEvent& event) override;
  // After a result other than cmCancel: the whole instrument, its first voice and name as
  // edited here, the rest as INSTRUMENT last gave them.
  TOplInstrument GetInstrument();

  TButton* InstrumentButton() const { return InstrumentButton_; }
  // The instrument as the dialogs hold it now (the first voice as last read).
  const TOplInstrument& Instrument() const { return Instrument_; }

 private:
  void EditInstrument();

  TFmUnit& Fm_;
  TOplInstrument Instrument_;
  TButton* InstrumentButton_ = nullptr;
};

// What `instrument` sounds: the whole of it, as its game plays it.
TSound SoundOf(const TOplInstrument& instrument);

// Runs EDIT TIMBRE for `instrument` on `desktop`, as a bank window's instrument editor
// does: `instrument` gets the result unless it is cmCancel, which is returned as it is.
std::uint16_t EditInstrumentDialog(TGroup& desktop, TFmUnit& fm, TOplInstrument& instrument,
                                   TAudition* audition = nullptr, TTimbreDialogHooks hooks = {});

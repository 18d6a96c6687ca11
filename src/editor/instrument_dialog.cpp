// editor/instrument_dialog.cpp: INSTRUMENT, and EDIT TIMBRE on an instrument's first voice.
#include "editor/instrument_dialog.h"

#include <array>
#include <cstring>

#include "controls/notify_clusters.h"
#include "controls/signed_input_line.h"
#include "editor/sound_button.h"
#include "play/song_instruments.h"
#include "tv/view_host.h"
#include "tv/button.h"
#include "tv/label.h"
#include "tv/static_text.h"

namespace {

using TExtras = TInstrumentExtras;
consteval std::size_t Extra(std::string_view name) { return TExtras::Field(name); }

// The layout of INSTRUMENT: the name, the check boxes of the flags, then a number field a
// row for the rest, each with its label before it, in the table's order of the rows.
constexpr TRect DialogBounds(0, 0, 60, 15);
constexpr TRect NameLabelAt(3, 2, 8, 3), NameAt(9, 2, 43, 3);
constexpr TRect BoxesAt(3, 4, 21, 6);
constexpr std::array<std::size_t, 2> Boxes = {Extra("Double Voice"), Extra("Fixed Pitch")};
struct TNumberPlace {
  std::size_t Field;
  int Row;
};
constexpr std::array<TNumberPlace, 4> Numbers = {{
    {Extra("Fixed Note"), 5},
    {Extra("Voice 1 Note Offset"), 7},
    {Extra("Voice 2 Note Offset"), 8},
    {Extra("Voice 2 Fine Tune"), 9},
}};
constexpr int LabelX = 23, NumberX = 45, NumberWidth = 7, NumberDigits = 4;
constexpr TRect FourOperatorAt(3, 10, 57, 11);

// Every row of the table has its one place: a box, or a number field.
constexpr bool ShowsEveryExtraOnce() {
  std::array<int, std::size(TExtras::Fields)> shown{};
  for (std::size_t f : Boxes) {
    if (TExtras::Fields[f].Show != TFieldShow::CheckBox) return false;
    ++shown[f];
  }
  for (const TNumberPlace& n : Numbers) {
    if (TExtras::Fields[n.Field].Show != TFieldShow::Number) return false;
    ++shown[n.Field];
  }
  for (int n : shown)
    if (n != 1) return false;
  return true;
}
static_assert(ShowsEveryExtraOnce(), "every row of TInstrumentExtras::Fields needs its one place in INSTRUMENT");

// Where EDIT TIMBRE's button to INSTRUMENT goes: in the top right corner, beside the
// MODULATOR heading, since the row of Note, Chord, A/B, Tools, OK and Cancel is full.
constexpr TRect InstrumentButtonAt(59, 1, 73, 3);

std::vector<TScreenText> BoxItems() {
  std::vector<TScreenText> items;
  for (std::size_t f : Boxes) items.emplace_back(std::string(TExtras::Fields[f].Name));
  return items;
}

// The name that `typed` makes of `instrument`'s: its bytes as they are while it is the
// same (an OP2 name keeps what follows its zero), else `typed`.
void Rename(TOplInstrument& instrument, const std::string& typed) {
  if (typed != instrument.Name()) instrument.SetName(typed);
}

}  // namespace

TSound SoundOf(const TOplInstrument& instrument) {
  const auto whole = SongInstrumentOf(instrument);
  return whole ? TSound(*whole) : TSound(instrument.Voices[0].Timbre);
}

// --- INSTRUMENT ----------------------------------------------------------------------

TInstrumentDialog::TInstrumentDialog(TFmUnit& fm, const TOplInstrument& instrument, const std::string& name,
                                     TAudition* audition)
    : TDialog(DialogBounds, "INSTRUMENT"), Fm_(fm),
      OwnAudition_(audition == nullptr ? std::make_unique<TAudition>(fm) : nullptr),
      Audition_(audition != nullptr ? *audition : *OwnAudition_), Instrument_(instrument) {
  Options |= ofCentered;
  const TInstrumentValues values = UnpackFields(TExtras::Of(instrument));

  auto line = std::make_unique<TInputLine>(NameAt, LongTimbreNameLength);
  line->SetText(name);
  Name_ = Insert(std::move(line));
  Insert(std::make_unique<TLabel>(NameLabelAt, "Name", Name_));

  auto boxes = std::make_unique<TNotifyCheckBoxes>(BoxesAt, BoxItems());
  for (std::size_t k = 0; k < Boxes.size(); ++k)
    if (values[Boxes[k]] != 0) boxes->Value |= 1u << k;
  TView* cluster = Insert(std::move(boxes));
  for (std::size_t f : Boxes) Fields_.emplace_back(f, cluster);

  for (const TNumberPlace& n : Numbers) {
    const TField& f = TExtras::Fields[n.Field];
    TView* field = Insert(std::make_unique<TSignedInputLine>(TRect(NumberX, n.Row, NumberX + NumberWidth, n.Row + 1),
                                                             NumberDigits, f.Min, f.Max, values[n.Field], nfNotify));
    Insert(std::make_unique<TLabel>(TRect(LabelX, n.Row, NumberX, n.Row + 1), std::string(f.Name), field));
    Fields_.emplace_back(n.Field, field);
  }

  if (instrument.FourOperator)
    FourOperator_ = Insert(std::make_unique<TStaticText>(
        FourOperatorAt, "Four-operator instrument: kept whole, edited and heard as its first pair."));

  Insert(std::make_unique<TButton>(TRect(2, 12, 16, 14), "~V~oice 2...", cmEditSecondVoice, bfNormal));
  NoteButton_ = Insert(std::make_unique<TSoundButton>(TRect(17, 12, 25, 14), "~N~ote", cmNoteOn, cmNoteOff, bfNormal, kbAltN));
  ChordButton_ = Insert(std::make_unique<TSoundButton>(TRect(26, 12, 35, 14), "C~h~ord", cmChordOn, cmChordOff, bfNormal, kbAltH));
  Insert(std::make_unique<TButton>(TRect(36, 12, 44, 14), "~O~k", cmOK, bfDefault));
  Insert(std::make_unique<TButton>(TRect(46, 12, 56, 14), "~C~ancel", cmCancel, bfNormal));
  SelectNext(false);
}

TInstrumentDialog::~TInstrumentDialog() {
  // A shared audition outlives the buttons its taps would tell.
  Audition_.ChordOff(NoteChord);
  Audition_.ChordOff(ChordNotes);
}

TSound TInstrumentDialog::Sound() const { return SoundOf(GetResult()); }

void TInstrumentDialog::StartSound(TSoundButton* button, std::span<const std::uint8_t> chord, std::uint8_t velocity) {
  if (button != nullptr && button->Tapped()) {
    Audition_.ChordTap(Sound(), chord, velocity, [button] { button->Stop(); });
  } else {
    Audition_.ChordOn(Sound(), chord, velocity);
  }
}

std::uint16_t TInstrumentDialog::Execute() {
  if (OwnAudition_ != nullptr && !OwnAudition_->HasLoop())
    if (TViewHost* host = Host()) OwnAudition_->SetLoop({&host->Timers(), &host->KeyReleases()});
  std::function<TSound()> below = Audition_.SetEditedTimbre([this] { return Sound(); });
  const std::uint16_t result = TDialog::Execute();
  NoteButton_->Stop();
  ChordButton_->Stop();
  Audition_.SetEditedTimbre(std::move(below));
  return result;
}

TView* TInstrumentDialog::FieldControl(std::size_t field) const {
  for (const auto& [f, view] : Fields_)
    if (f == field) return view;
  return nullptr;
}

TInstrumentValues TInstrumentDialog::Values() const {
  TInstrumentValues values = UnpackFields(TExtras::Of(Instrument_));
  for (std::size_t k = 0; k < Boxes.size(); ++k)
    values[Boxes[k]] = (static_cast<const TCluster*>(FieldControl(Boxes[k]))->Value >> k) & 1;
  for (const TNumberPlace& n : Numbers)
    if (const auto v = static_cast<const TSignedInputLine*>(FieldControl(n.Field))->AcceptedValue()) values[n.Field] = *v;
  return values;
}

TOplInstrument TInstrumentDialog::GetResult() const {
  TOplInstrument result = Instrument_;
  PackFields(Values(), TExtras::Of(Instrument_)).ApplyTo(result);
  Rename(result, Name_->Data);
  return result;
}

void TInstrumentDialog::EditSecondVoice() {
  if (Owner == nullptr) return;
  TTimbreDialog voice(Fm_, "", Instrument_.Voices[1].Timbre, &Audition_);
  voice.Title = "EDIT TIMBRE: VOICE 2";
  voice.HideName();
  voice.WholeVoice = 1;
  // Heard whole: the first voice and the fields as this dialog holds them. A second voice
  // that the game does not sound (no Double Voice) is heard alone, at its own offset.
  voice.Whole = [this](const TTimbre& timbre) {
    TOplInstrument instrument = GetResult();
    instrument.Voices[1].Timbre = timbre;
    if (!instrument.DoubleVoice) instrument.Voices[0] = instrument.Voices[1];
    return SoundOf(instrument);
  };
  if (Owner->ExecView(&voice) == cmCancel) return;
  std::string unused;
  voice.GetResult(unused, Instrument_.Voices[1].Timbre);
}

void TInstrumentDialog::HandleEvent(TEvent& event) {
  if (event.What == evCommand && event.Command == cmEditSecondVoice) {
    ClearEvent(event);
    EditSecondVoice();
    return;
  }
  if (event.What == evMouseUp) {
    NoteButton_->MouseReleased();
    ChordButton_->MouseReleased();
  } else if (event.What == evBroadcast) {
    switch (event.Command) {
      case cmValueChanged:
        // What sounds takes the change at once.
        ClearEvent(event);
        Audition_.ChangeTimbre(Sound());
        break;
      case cmNoteOn:
        StartSound(PayloadOf<cmNoteOn>(event), NoteChord, NoteVelocity);
        ClearEvent(event);
        break;
      case cmNoteOff:
        ClearEvent(event);
        Audition_.ChordOff(NoteChord);
        break;
      case cmChordOn:
        StartSound(PayloadOf<cmChordOn>(event), ChordNotes, ChordVelocity);
        ClearEvent(event);
        break;
      case cmChordOff:
        ClearEvent(event);
        Audition_.ChordOff(ChordNotes);
        break;
      default:
        break;
    }
  }
  TDialog::HandleEvent(event);
}

// --- EDIT TIMBRE of the first voice -------------------------------------------------------

TInstrumentTimbreDialog::TInstrumentTimbreDialog(TFmUnit& fm, const TOplInstrument& instrument, TAudition* audition,
                                                 TTimbreDialogHooks hooks)
    : TTimbreDialog(fm, instrument.Name(), instrument.Voices[0].Timbre, audition, std::move(hooks)),
      Fm_(fm),
      Instrument_(instrument) {
  TakeLongName(instrument.Name());
  LeaveNameLetter();   // Alt-I is the Instrument button's
  Whole = [this](const TTimbre& timbre) {
    TOplInstrument whole = Instrument_;
    whole.Voices[0].Timbre = timbre;
    return SoundOf(whole);
  };
  // Inserted last, so that Tab reaches it after Cancel; the focus stays where it opens.
  TView* focused = Current;
  InstrumentButton_ = Insert(std::make_unique<TButton>(InstrumentButtonAt, "~I~nstrument", cmEditInstrument, bfNormal));
  if (focused != nullptr) focused->Select();
}

TOplInstrument TInstrumentTimbreDialog::GetInstrument() {
  std::string name;
  GetResult(name, Instrument_.Voices[0].Timbre);
  TOplInstrument result = Instrument_;
  Rename(result, name);
  return result;
}

void TInstrumentTimbreDialog::EditInstrument() {
  if (Owner == nullptr) return;
  std::string typed;
  GetResult(typed, Instrument_.Voices[0].Timbre);
  TInstrumentDialog dialog(Fm_, Instrument_, NameLine()->Data, &Audition());
  const std::uint16_t result = Owner->ExecView(&dialog);
  if (result != cmCancel) {
    Instrument_ = dialog.GetResult();
    NameLine()->SetText(dialog.NameLine()->Data);
  }
  // What sounds (a song too) is the instrument as this dialog now has it: with INSTRUMENT's
  // changes, or without them after its Cancel.
  HearTimbre();
}

void TInstrumentTimbreDialog::HandleEvent(TEvent& event) {
  if (event.What == evCommand && event.Command == cmEditInstrument) {
    ClearEvent(event);
    EditInstrument();
    return;
  }
  TTimbreDialog::HandleEvent(event);
}

std::uint16_t EditInstrumentDialog(TGroup& desktop, TFmUnit& fm, TOplInstrument& instrument, TAudition* audition,
                                   TTimbreDialogHooks hooks) {
  TInstrumentTimbreDialog dialog(fm, instrument, audition, std::move(hooks));
  const std::uint16_t result = desktop.ExecView(&dialog);
  if (result != cmCancel) instrument = dialog.GetInstrument();
  return result;
}

// editor/timbre_dialog.cpp: the EDIT TIMBRE dialog's layout, data and sound.
#include "editor/timbre_dialog.h"

#include <cassert>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "bank/timbre_fields.h"
#include "editor/notify_clusters.h"
#include "editor/num_input_line.h"
#include "editor/envelope_view.h"
#include "editor/sound_button.h"
#include "tv/button.h"
#include "tv/data_record.h"
#include "tv/frame.h"
#include "tv/history.h"
#include "tv/label.h"
#include "tv/static_text.h"
#include "tv/view_host.h"

namespace {

// --- The layout ------------------------------------------------------------------------
//
// One row per view, in insertion order (which is also Tab order and data order). A label
// names the control `LinkBack` rows above it. Field is where the control's record lies in
// TTimbreData.

enum class TViewKind : std::uint8_t {
  StaticText, Label, Number, CheckBoxes, RadioButtons, NameLine, History, SoundButton, Button
};

struct TViewSpec {
  TViewKind Kind;
  TRect Bounds;
  std::string_view Text{};    // static text, label, button title, first cluster item
  std::string_view Text2{};   // second cluster item
  std::uint16_t Min = 0, Max = 0;
  std::size_t Field = 0;
  int LinkBack = 1;
  std::uint16_t Command = 0;
  std::uint16_t StopCommand = 0;   // a sound button's
  std::uint8_t Flags = bfNormal;
  std::uint16_t HotKey = 0;
};

constexpr TViewSpec Static(TRect r, std::string_view text) { return {TViewKind::StaticText, r, text}; }
constexpr TViewSpec Label(TRect r, std::string_view text, int linkBack = 1) {
  TViewSpec s{TViewKind::Label, r, text};
  s.LinkBack = linkBack;
  return s;
}
constexpr TViewSpec Number(TRect r, std::uint16_t min, std::uint16_t max, std::size_t field) {
  TViewSpec s{TViewKind::Number, r};
  s.Min = min, s.Max = max, s.Field = field;
  return s;
}
constexpr TViewSpec Cluster(TViewKind kind, TRect r, std::string_view a, std::string_view b, std::size_t field) {
  TViewSpec s{kind, r, a, b};
  s.Field = field;
  return s;
}
constexpr TViewSpec Boxes(TRect r, std::string_view a, std::string_view b, std::size_t field) {
  return Cluster(TViewKind::CheckBoxes, r, a, b, field);
}
constexpr TViewSpec Radio(TRect r, std::string_view a, std::string_view b, std::size_t field) {
  return Cluster(TViewKind::RadioButtons, r, a, b, field);
}
constexpr TViewSpec NameLine(TRect r, std::size_t field) {
  TViewSpec s{TViewKind::NameLine, r};
  s.Field = field;
  return s;
}
constexpr TViewSpec History(TRect r) { return {TViewKind::History, r}; }
constexpr TViewSpec Sound(TRect r, std::string_view title, std::uint16_t command, std::uint16_t stopCommand,
                          std::uint16_t hotKey) {
  TViewSpec s{TViewKind::SoundButton, r, title};
  s.Command = command, s.StopCommand = stopCommand, s.HotKey = hotKey;
  return s;
}
constexpr TViewSpec Button(TRect r, std::string_view title, std::uint16_t command, std::uint8_t flags) {
  TViewSpec s{TViewKind::Button, r, title};
  s.Command = command, s.Flags = flags;
  return s;
}

using D = TTimbreData;

constexpr std::array<TViewSpec, TTimbreDialog::ViewCount> Layout = {{
    Static({15, 2, 22, 3}, "CARRIER"),
    Number({4, 4, 10, 5}, 0, 15, offsetof(D, CarAttack)),
    Label({3, 3, 10, 4}, "Attack"),
    Number({12, 4, 18, 5}, 0, 15, offsetof(D, CarDecay)),
    Label({12, 3, 18, 4}, "Decay"),
    Number({20, 4, 26, 5}, 0, 15, offsetof(D, CarSustain)),
    Label({19, 3, 27, 4}, "Sustain"),
    Number({28, 4, 34, 5}, 0, 15, offsetof(D, CarRelease)),
    Label({27, 3, 35, 4}, "Release"),
    Boxes({4, 6, 24, 8}, "Envelope Scale", "Sustain Sound", offsetof(D, CarEnvelope)),
    Number({28, 7, 34, 8}, 0, 15, offsetof(D, CarFreqMult)),
    Label({26, 6, 35, 7}, "FreqMult"),
    Number({4, 10, 10, 11}, 0, 63, offsetof(D, CarOutLevel)),
    Label({3, 9, 12, 10}, "OutLevel"),
    Number({16, 10, 22, 11}, 0, 3, offsetof(D, CarKSL)),
    Label({17, 9, 21, 10}, "KSL"),
    Number({28, 10, 34, 11}, 0, 3, offsetof(D, CarWaveForm)),
    Label({26, 9, 35, 10}, "WaveForm"),
    Boxes({4, 12, 17, 14}, "Vibrato", "Tremolo", offsetof(D, CarModulation)),
    NameLine({21, 13, 31, 14}, offsetof(D, Name)),
    History({31, 13, 34, 14}),
    Label({20, 12, 32, 13}, "Timbre Name", 2),
    Static({50, 2, 59, 3}, "MODULATOR"),
    Number({40, 4, 46, 5}, 0, 15, offsetof(D, ModAttack)),
    Label({39, 3, 46, 4}, "Attack"),
    Number({48, 4, 54, 5}, 0, 15, offsetof(D, ModDecay)),
    Label({48, 3, 54, 4}, "Decay"),
    Number({56, 4, 62, 5}, 0, 15, offsetof(D, ModSustain)),
    Label({55, 3, 63, 4}, "Sustain"),
    Number({64, 4, 70, 5}, 0, 15, offsetof(D, ModRelease)),
    Label({63, 3, 71, 4}, "Release"),
    Boxes({40, 6, 60, 8}, "Envelope Scale", "Sustain Sound", offsetof(D, ModEnvelope)),
    Number({64, 7, 70, 8}, 0, 15, offsetof(D, ModFreqMult)),
    Label({62, 6, 71, 7}, "FreqMult"),
    Number({40, 10, 46, 11}, 0, 63, offsetof(D, ModOutLevel)),
    Label({39, 9, 48, 10}, "OutLevel"),
    Number({48, 10, 54, 11}, 0, 3, offsetof(D, ModKSL)),
    Label({48, 9, 52, 10}, "KSL"),
    Number({56, 10, 62, 11}, 0, 7, offsetof(D, Feedback)),
    Label({56, 9, 59, 10}, "FB"),
    Number({64, 10, 70, 11}, 0, 3, offsetof(D, ModWaveForm)),
    Label({62, 9, 71, 10}, "WaveForm"),
    Boxes({40, 12, 53, 14}, "Vibrato", "Tremolo", offsetof(D, ModModulation)),
    Radio({58, 12, 70, 14}, "FM", "AddSyn", offsetof(D, Connection)),
    Sound({3, 15, 13, 17}, "~N~ote", cmNoteOn, cmNoteOff, kbAltN),
    Sound({20, 15, 30, 17}, "C~h~ord", cmChordOn, cmChordOff, kbAltH),
    Button({48, 15, 54, 17}, "~O~k", cmOK, bfDefault),
    Button({57, 15, 67, 17}, "~C~ancel", cmCancel, bfNormal),
}};

// The length of a control's data record, from the control's own record type.
constexpr std::size_t RecordSize(TViewKind kind) {
  switch (kind) {
    case TViewKind::Number: return sizeof(TNumInputLine::TDataRecord);
    case TViewKind::CheckBoxes:
    case TViewKind::RadioButtons: return sizeof(TCluster::TDataRecord);
    case TViewKind::NameLine: return sizeof(TStringRec<TimbreNameLength>);
    default: return 0;
  }
}

constexpr int DataControlCount = [] {
  int n = 0;
  for (const TViewSpec& s : Layout) n += RecordSize(s.Kind) != 0;
  return n;
}();

constexpr std::array<TDataSlot, DataControlCount> DataSlots = [] {
  std::array<TDataSlot, DataControlCount> slots{};
  std::size_t i = 0;
  for (const TViewSpec& s : Layout)
    if (RecordSize(s.Kind) != 0) slots[i++] = TDataSlot{s.Field, RecordSize(s.Kind)};
  return slots;
}();

static_assert(DataControlCount == 23);
static_assert(RecordsFollowEachOther(DataSlots, sizeof(TTimbreData)),
              "TTimbreData must hold the data-carrying controls' records in insertion order");

// The 16-bit record at `offset` of the dialog's data.
std::uint16_t WordAt(const TTimbreData& data, std::size_t offset) {
  std::uint16_t v = 0;
  std::memcpy(&v, reinterpret_cast<const unsigned char*>(&data) + offset, sizeof v);
  return v;
}

void SetWordAt(TTimbreData& data, std::size_t offset, std::uint16_t v) {
  std::memcpy(reinterpret_cast<unsigned char*>(&data) + offset, &v, sizeof v);
}

// --- The values ------------------------------------------------------------------------

void ToData(const TTimbreFields& f, TTimbreData& d) {
  d.CarAttack = f.Carrier.Attack, d.CarDecay = f.Carrier.Decay;
  d.CarSustain = f.Carrier.Sustain, d.CarRelease = f.Carrier.Release;
  d.CarEnvelope = f.Carrier.EnvelopeBoxes(), d.CarFreqMult = f.Carrier.FreqMult;
  d.CarOutLevel = f.Carrier.OutLevel, d.CarKSL = f.Carrier.KSL;
  d.CarWaveForm = f.Carrier.WaveForm, d.CarModulation = f.Carrier.ModulationBoxes();
  d.ModAttack = f.Modulator.Attack, d.ModDecay = f.Modulator.Decay;
  d.ModSustain = f.Modulator.Sustain, d.ModRelease = f.Modulator.Release;
  d.ModEnvelope = f.Modulator.EnvelopeBoxes(), d.ModFreqMult = f.Modulator.FreqMult;
  d.ModOutLevel = f.Modulator.OutLevel, d.ModKSL = f.Modulator.KSL;
  d.Feedback = f.Feedback;
  d.ModWaveForm = f.Modulator.WaveForm, d.ModModulation = f.Modulator.ModulationBoxes();
  d.Connection = f.Connection;
}

TTimbreFields FromData(const TTimbreData& d) {
  TTimbreFields f;
  f.Carrier.Attack = d.CarAttack, f.Carrier.Decay = d.CarDecay;
  f.Carrier.Sustain = d.CarSustain, f.Carrier.Release = d.CarRelease;
  f.Carrier.SetEnvelopeBoxes(d.CarEnvelope), f.Carrier.FreqMult = d.CarFreqMult;
  f.Carrier.OutLevel = d.CarOutLevel, f.Carrier.KSL = d.CarKSL;
  f.Carrier.WaveForm = d.CarWaveForm, f.Carrier.SetModulationBoxes(d.CarModulation);
  f.Modulator.Attack = d.ModAttack, f.Modulator.Decay = d.ModDecay;
  f.Modulator.Sustain = d.ModSustain, f.Modulator.Release = d.ModRelease;
  f.Modulator.SetEnvelopeBoxes(d.ModEnvelope), f.Modulator.FreqMult = d.ModFreqMult;
  f.Modulator.OutLevel = d.ModOutLevel, f.Modulator.KSL = d.ModKSL;
  f.Feedback = d.Feedback;
  f.Modulator.WaveForm = d.ModWaveForm, f.Modulator.SetModulationBoxes(d.ModModulation);
  f.Connection = d.Connection;
  return f;
}

}  // namespace

// --- The dialog ------------------------------------------------------------------------

TTimbreDialog::TTimbreDialog(TFmUnit& fm, const std::string& name, const TTimbre& timbre, TAudition* audition)
    : TDialog(TRect(2, 2, 76, 20), "EDIT TIMBRE"), Timbre(timbre),
      OwnAudition_(audition == nullptr ? std::make_unique<TAudition>(fm) : nullptr),
      Audition_(audition != nullptr ? *audition : *OwnAudition_) {
  Options |= ofCentered;
  FieldData.Name.Assign(name);
  UnpackTimbre();
  // The chip sounds the timbre under edit from the start; it is loaded (every note cut)
  // only when the chip sounds another.
  Audition_.LoadTimbre(Timbre);

  for (std::size_t i = 0; i < Layout.size(); ++i) {
    const TViewSpec& s = Layout[i];
    const std::string text(s.Text);
    TView* view = nullptr;
    switch (s.Kind) {
      case TViewKind::StaticText:
        view = Insert(std::make_unique<TStaticText>(s.Bounds, text));
        break;
      case TViewKind::Label:
        view = Insert(std::make_unique<TLabel>(s.Bounds, text, Views_[i - std::size_t(s.LinkBack)]));
        break;
      case TViewKind::Number:
        view = Insert(std::make_unique<TNumInputLine>(s.Bounds, 2, s.Min, s.Max, WordAt(FieldData, s.Field), nfNotify));
        break;
      case TViewKind::CheckBoxes:
      case TViewKind::RadioButtons: {
        const std::vector<TScreenText> items{text, std::string(s.Text2)};
        std::unique_ptr<TCluster> cluster;
        if (s.Kind == TViewKind::CheckBoxes) cluster = std::make_unique<TNotifyCheckBoxes>(s.Bounds, items);
        else cluster = std::make_unique<TNotifyRadioButtons>(s.Bounds, items);
        cluster->SetData(reinterpret_cast<const unsigned char*>(&FieldData) + s.Field);
        view = Insert(std::move(cluster));
        break;
      }
      case TViewKind::NameLine: {
        auto line = std::make_unique<TInputLine>(s.Bounds, TimbreNameLength);
        line->SetData(&FieldData.Name);
        view = Insert(std::move(line));
        break;
      }
      case TViewKind::History:
        view = Insert(std::make_unique<THistory>(s.Bounds, static_cast<TInputLine*>(Views_[i - 1]), TimbreNameHistory));
        break;
      case TViewKind::SoundButton:
        view = Insert(std::make_unique<TSoundButton>(s.Bounds, text, s.Command, s.StopCommand, s.Flags, s.HotKey));
        break;
      case TViewKind::Button:
        view = Insert(std::make_unique<TButton>(s.Bounds, text, s.Command, s.Flags));
        break;
    }
    Views_[i] = view;
  }
  assert(DataSize() == sizeof(TTimbreData));
  SelectNext(false);
  Piano_ = std::make_unique<TKeyboardPiano>(
      Audition_,
      [this] {
        HearTimbre();
        return Timbre;
      },
      [this] {
        Footer = Piano_ != nullptr && Piano_->On() ? Piano_->Indicator() : std::string();
        if (Frame != nullptr) Frame->DrawView();
      });
}

TTimbreDialog::~TTimbreDialog() {
  Piano_.reset();
  // A shared audition outlives the buttons its taps would tell.
  Audition_.ChordOff(NoteChord);
  Audition_.ChordOff(ChordNotes);
}

TSoundButton* TTimbreDialog::NoteButton() const { return static_cast<TSoundButton*>(ViewAt(45)); }
TSoundButton* TTimbreDialog::ChordButton() const { return static_cast<TSoundButton*>(ViewAt(46)); }

void TTimbreDialog::UnpackTimbre() { ToData(::UnpackTimbre(Timbre), FieldData); }

void TTimbreDialog::PackTimbre() { Timbre = ::PackTimbre(FromData(FieldData), Timbre); }

void TTimbreDialog::UpdateTimbre() {
  TTimbreData read = GetDataAs<TTimbreData>(*this);
  for (std::size_t i = 0; i < Layout.size(); ++i) {
    if (Layout[i].Kind != TViewKind::Number) continue;
    // What OK would take, else the last value that it would.
    const auto value = static_cast<const TNumInputLine*>(Views_[i])->AcceptedValue();
    SetWordAt(read, Layout[i].Field, value.value_or(WordAt(FieldData, Layout[i].Field)));
  }
  FieldData = read;
  PackTimbre();
  TimbreChanged = false;
}

void TTimbreDialog::HearTimbre() {
  UpdateTimbre();
  Audition_.ChangeTimbre(Timbre);
  if (Envelope_ != nullptr) Envelope_->SetTimbre(Timbre);
}

void TTimbreDialog::ShowEnvelope() {
  if (Owner == nullptr || Envelope_ != nullptr) return;
  const TRect room(0, Origin.Y + Size.Y, Owner->Size.X, Owner->Size.Y);
  if (room.Height() < TEnvelopeView::MinHeight) return;
  Envelope_ = Owner->Insert(std::make_unique<TEnvelopeView>(room, Timbre));
}

void TTimbreDialog::GetResult(std::string& name, TTimbre& dest) {
  UpdateTimbre();
  name = FieldData.Name.Str();
  dest = Timbre;
}

std::uint16_t TTimbreDialog::Execute() {
  // An audition of its own runs on the loop of the program the dialog runs in.
  if (OwnAudition_ != nullptr && !OwnAudition_->HasLoop())
    if (TViewHost* host = Host()) OwnAudition_->SetLoop({&host->Timers(), &host->KeyReleases()});
  Audition_.SetEditedTimbre([this] {
    HearTimbre();
    return Timbre;
  });
  ShowEnvelope();
  const std::uint16_t result = TDialog::Execute();
  Closed_ = true;
  NoteButton()->Stop();
  ChordButton()->Stop();
  Piano_->SetOn(false);
  Audition_.SetEditedTimbre(nullptr);
  if (Envelope_ != nullptr && Owner != nullptr) Owner->Destroy(Envelope_);
  Envelope_ = nullptr;
  return result;
}

void TTimbreDialog::HandleEvent(TEvent& event) {
  if ((event.What == evKeyDown || event.What == evKeyUp) &&
      Piano_->HandleKey({event.What == evKeyUp, event.KeyCode, event.CharCode, event.ShiftState}))
    ClearEvent(event);
  if (event.What == evMouseUp) {
    NoteButton()->MouseReleased();
    ChordButton()->MouseReleased();
  } else if (event.What == evBroadcast) {
    switch (event.Command) {
      case cmValueChanged:
        // Heard at once, not only when the focus moves on: the control holds its new value.
        TimbreChanged = true;
        ClearEvent(event);
        HearTimbre();
        break;
      case cmReleasedFocus:
        // Typed digits are heard when their field is left. Once the dialog has closed, its
        // focus going away is no change. The event stays for the name line's history.
        if (!Closed_) PutEvent(MakeMessageEvent(evBroadcast, cmUpdateTimbre));
        break;
      case cmUpdateTimbre:
        HearTimbre();
        ClearEvent(event);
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

void TTimbreDialog::StartSound(TSoundButton* button, std::span<const std::uint8_t> chord, std::uint8_t velocity) {
  HearTimbre();
  if (button != nullptr && button->Tapped()) {
    Audition_.ChordTap(Timbre, chord, velocity, [button] { button->Stop(); });
  } else {
    Audition_.ChordOn(Timbre, chord, velocity);
  }
}

std::uint16_t EditTimbreDialog(TGroup& desktop, TFmUnit& fm, std::string& name, TTimbre& timbre,
                               TAudition* audition) {
  TTimbreDialog dialog(fm, name, timbre, audition);
  const std::uint16_t result = desktop.ExecView(&dialog);
  if (result != cmCancel) dialog.GetResult(name, timbre);
  return result;
}

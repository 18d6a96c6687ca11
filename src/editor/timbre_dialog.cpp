// editor/timbre_dialog.cpp: the EDIT TIMBRE dialog's layout, data and sound.
#include "editor/timbre_dialog.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "bank/timbre_fields.h"
#include "controls/notify_clusters.h"
#include "controls/num_input_line.h"
#include "editor/envelope_view.h"
#include "editor/field_keys.h"
#include "editor/operator_tools.h"
#include "editor/test_note.h"
#include "editor/timbre_pictures.h"
#include "editor/sound_button.h"
#include "tv/button.h"
#include "tv/data_record.h"
#include "tv/frame.h"
#include "tv/history.h"
#include "tv/label.h"
#include "tv/menu_view.h"
#include "tv/static_text.h"
#include "tv/view_host.h"

namespace {

// --- The layout ------------------------------------------------------------------------
//
// One row per view, in insertion order (which is also Tab order). A label names the
// control `LinkBack` rows above it, by its own text or else by the name of the field that
// control shows. A number field or a radio cluster shows one field of the timbre's table
// (bank/timbre.h), a check-box cluster one field a box, in item order; the rows' own texts
// and ranges make the controls.

enum class TViewKind : std::uint8_t {
  StaticText, Label, Number, CheckBoxes, RadioButtons, NameLine, History, SoundButton, Button
};

constexpr std::size_t MaxClusterBoxes = 4;

struct TViewSpec {
  TViewKind Kind;
  TRect Bounds;
  std::string_view Text{};   // static text, label, button title
  std::array<std::size_t, MaxClusterBoxes> Fields{};   // rows of TTimbre::Fields shown
  std::size_t FieldCount = 0;
  int LinkBack = 1;
  std::uint16_t Command = 0;
  std::uint16_t StopCommand = 0;   // a sound button's
  std::uint8_t Flags = bfNormal;
  std::uint16_t HotKey = 0;
};

// The timbre's fields by their names in the table: the carrier's, the modulator's, the
// voice's.
consteval std::size_t Car(std::string_view name) { return TTimbre::Field(name, TOperator::Carrier); }
consteval std::size_t Mod(std::string_view name) { return TTimbre::Field(name, TOperator::Modulator); }
consteval std::size_t Voice(std::string_view name) { return TTimbre::Field(name); }

constexpr TViewSpec Static(TRect r, std::string_view text) { return {TViewKind::StaticText, r, text}; }
constexpr TViewSpec Label(TRect r, std::string_view text = {}, int linkBack = 1) {
  TViewSpec s{TViewKind::Label, r, text};
  s.LinkBack = linkBack;
  return s;
}
constexpr TViewSpec Shows(TViewKind kind, TRect r, std::initializer_list<std::size_t> fields) {
  TViewSpec s{kind, r};
  for (std::size_t field : fields) s.Fields[s.FieldCount++] = field;
  return s;
}
constexpr TViewSpec Number(TRect r, std::size_t field) { return Shows(TViewKind::Number, r, {field}); }
constexpr TViewSpec Boxes(TRect r, std::initializer_list<std::size_t> fields) {
  return Shows(TViewKind::CheckBoxes, r, fields);
}
constexpr TViewSpec Radio(TRect r, std::size_t field) { return Shows(TViewKind::RadioButtons, r, {field}); }
constexpr TViewSpec NameLine(TRect r) { return {TViewKind::NameLine, r}; }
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

constexpr auto Layout = std::to_array<TViewSpec>({
    Static({15, 2, 22, 3}, "CARRIER"),
    Number({4, 4, 10, 5}, Car("Attack")),
    Label({3, 3, 10, 4}),
    Number({12, 4, 18, 5}, Car("Decay")),
    Label({12, 3, 18, 4}),
    Number({20, 4, 26, 5}, Car("Sustain")),
    Label({19, 3, 27, 4}),
    Number({28, 4, 34, 5}, Car("Release")),
    Label({27, 3, 35, 4}),
    Boxes({4, 6, 24, 8}, {Car("Envelope Scale"), Car("Sustain Sound")}),
    Number({28, 7, 34, 8}, Car("FreqMult")),
    Label({26, 6, 35, 7}),
    Number({4, 10, 10, 11}, Car("OutLevel")),
    Label({3, 9, 12, 10}),
    Number({16, 10, 22, 11}, Car("KSL")),
    Label({17, 9, 21, 10}),
    Number({28, 10, 34, 11}, Car("WaveForm")),
    Label({26, 9, 35, 10}),
    Boxes({4, 12, 17, 14}, {Car("Vibrato"), Car("Tremolo")}),
    NameLine({21, 13, 31, 14}),
    History({31, 13, 34, 14}),
    Label({20, 12, 32, 13}, "Timbre Name", 2),
    Static({50, 2, 59, 3}, "MODULATOR"),
    Number({40, 4, 46, 5}, Mod("Attack")),
    Label({39, 3, 46, 4}),
    Number({48, 4, 54, 5}, Mod("Decay")),
    Label({48, 3, 54, 4}),
    Number({56, 4, 62, 5}, Mod("Sustain")),
    Label({55, 3, 63, 4}),
    Number({64, 4, 70, 5}, Mod("Release")),
    Label({63, 3, 71, 4}),
    Boxes({40, 6, 60, 8}, {Mod("Envelope Scale"), Mod("Sustain Sound")}),
    Number({64, 7, 70, 8}, Mod("FreqMult")),
    Label({62, 6, 71, 7}),
    Number({40, 10, 46, 11}, Mod("OutLevel")),
    Label({39, 9, 48, 10}),
    Number({48, 10, 54, 11}, Mod("KSL")),
    Label({48, 9, 52, 10}),
    Number({56, 10, 62, 11}, Voice("FB")),
    Label({56, 9, 59, 10}),
    Number({64, 10, 70, 11}, Mod("WaveForm")),
    Label({62, 9, 71, 10}),
    Boxes({40, 12, 53, 14}, {Mod("Vibrato"), Mod("Tremolo")}),
    Radio({58, 12, 70, 14}, Voice("connection")),
    Sound({3, 15, 13, 17}, "~N~ote", cmNoteOn, cmNoteOff, kbAltN),
    Sound({20, 15, 30, 17}, "C~h~ord", cmChordOn, cmChordOff, kbAltH),
    Button({48, 15, 54, 17}, "~O~k", cmOK, bfDefault),
    Button({57, 15, 67, 17}, "~C~ancel", cmCancel, bfNormal),
});

// A number field holds two digits and a 16-bit unsigned value.
constexpr int NumberLength = 2;

// Where the views beyond the Parts' layout go, in cells it leaves free: the waveforms
// under the WaveForm fields' values, the routing under the connection, the test note and
// the velocities on the row above the Note and Chord buttons (each field above its
// button), A/B and Tools between Chord and Ok.
constexpr TRect CarrierWaveAt{29, 11, 29 + WavePictureCells, 12};
constexpr TRect ModulatorWaveAt{65, 11, 65 + WavePictureCells, 12};
constexpr TRect RoutingAt{59, 14, 70, 15};
constexpr TRect TestNoteAt{3, 14, 7, 15};
constexpr TRect NoteVelocityLabelAt{7, 14, 11, 15}, NoteVelocityAt{11, 14, 17, 15};
constexpr TRect ChordVelocityLabelAt{19, 14, 23, 15}, ChordVelocityAt{23, 14, 29, 15};
constexpr TRect AbButtonAt{31, 15, 38, 17}, ToolsButtonAt{39, 15, 47, 17};
constexpr int VelocityLength = 3;

// Under the dialog: the envelopes with their details and graphs of two rows, then the
// oscilloscope in what is left, at most ScopeRows.
constexpr int EnvelopeRowsBesideScope = 8, ScopeRows = 6;

// Whether the layout shows every field of the table once, each by a control of its kind
// (a number field within NumberLength digits, a box of a cluster, a radio cluster of its
// own), and each label without a text names a control that shows a field.
constexpr bool ShowsEveryFieldOnce() {
  std::array<int, std::size(TTimbre::Fields)> shown{};
  for (std::size_t i = 0; i < Layout.size(); ++i) {
    const TViewSpec& s = Layout[i];
    if (s.Kind == TViewKind::Label && s.Text.empty() &&
        (int(i) < s.LinkBack || Layout[i - std::size_t(s.LinkBack)].FieldCount == 0))
      return false;
    for (std::size_t k = 0; k < s.FieldCount; ++k) {
      const TField& f = TTimbre::Fields[s.Fields[k]];
      ++shown[s.Fields[k]];
      switch (s.Kind) {
        case TViewKind::Number:
          if (f.Show != TFieldShow::Number || s.FieldCount != 1 || f.Min < 0 || f.Max > 99) return false;
          break;
        case TViewKind::CheckBoxes:
          if (f.Show != TFieldShow::CheckBox) return false;
          break;
        case TViewKind::RadioButtons:
          if (f.Show != TFieldShow::Radio || s.FieldCount != 1) return false;
          break;
        default: return false;
      }
    }
  }
  for (int n : shown)
    if (n != 1) return false;
  return true;
}
static_assert(ShowsEveryFieldOnce(), "every row of TTimbre::Fields needs its one place in the layout");

// A cluster's value from the fields it shows, and back.
std::uint16_t ClusterValue(const TViewSpec& s, const TTimbreValues& values) {
  if (s.Kind == TViewKind::RadioButtons) return std::uint16_t(values[s.Fields[0]] - TTimbre::Fields[s.Fields[0]].Min);
  std::uint16_t boxes = 0;
  for (std::size_t k = 0; k < s.FieldCount; ++k)
    if (values[s.Fields[k]] != 0) boxes = std::uint16_t(boxes | 1u << k);
  return boxes;
}

void SetClusterValue(const TViewSpec& s, std::uint32_t value, TTimbreValues& values) {
  if (s.Kind == TViewKind::RadioButtons) {
    values[s.Fields[0]] = TTimbre::Fields[s.Fields[0]].Min + int(value);
    return;
  }
  for (std::size_t k = 0; k < s.FieldCount; ++k) values[s.Fields[k]] = int((value >> k) & 1);
}

// A cluster's items: its boxes' field names, or its radio field's texts.
std::vector<TScreenText> ClusterItems(const TViewSpec& s) {
  std::vector<TScreenText> items;
  if (s.Kind == TViewKind::RadioButtons) {
    const TField& f = TTimbre::Fields[s.Fields[0]];
    for (int v = f.Min; v <= f.Max; ++v) items.emplace_back(MarkedText(f.Items[std::size_t(v - f.Min)]));
    return items;
  }
  for (std::size_t k = 0; k < s.FieldCount; ++k) items.emplace_back(MarkedText(TTimbre::Fields[s.Fields[k]].Name));
  return items;
}

}  // namespace

// --- The dialog ------------------------------------------------------------------------

TTimbreDialog::TTimbreDialog(TFmUnit& fm, const std::string& name, const TTimbre& timbre, TAudition* audition,
                             TTimbreDialogHooks hooks)
    : TDialog(TRect(2, 2, 76, 20), "EDIT TIMBRE"), Timbre(timbre),
      OwnAudition_(audition == nullptr ? std::make_unique<TAudition>(fm) : nullptr),
      Audition_(audition != nullptr ? *audition : *OwnAudition_), Hooks_(std::move(hooks)), Original_(timbre) {
  Options |= ofCentered;
  FieldData.Name.Assign(name.substr(0, TimbreNameLength));
  UnpackTimbre();
  // The chip sounds the timbre under edit from the start; it is loaded (every note cut)
  // only when the chip sounds another.
  Audition_.LoadTimbre(Timbre);

  Views_.resize(Layout.size());
  for (std::size_t i = 0; i < Layout.size(); ++i) {
    const TViewSpec& s = Layout[i];
    const std::string text(s.Text);
    TView* view = nullptr;
    switch (s.Kind) {
      case TViewKind::StaticText:
        view = Insert(std::make_unique<TStaticText>(s.Bounds, text));
        break;
      case TViewKind::Label: {
        const std::size_t linked = i - std::size_t(s.LinkBack);
        const std::string_view title = !text.empty() ? s.Text : TTimbre::Fields[Layout[linked].Fields[0]].Name;
        view = Insert(std::make_unique<TLabel>(s.Bounds, MarkedText(title), Views_[linked]));
        break;
      }
      case TViewKind::Number: {
        const TField& f = TTimbre::Fields[s.Fields[0]];
        view = Insert(std::make_unique<TNumInputLine>(s.Bounds, NumberLength, std::uint16_t(f.Min), std::uint16_t(f.Max),
                                                      std::uint16_t(FieldData.Values[s.Fields[0]]), nfNotify));
        break;
      }
      case TViewKind::CheckBoxes:
      case TViewKind::RadioButtons: {
        std::unique_ptr<TCluster> cluster;
        if (s.Kind == TViewKind::CheckBoxes) cluster = std::make_unique<TNotifyCheckBoxes>(s.Bounds, ClusterItems(s));
        else cluster = std::make_unique<TNotifyRadioButtons>(s.Bounds, ClusterItems(s));
        // Through SetData, so that a radio cluster's cursor is on the item that is on.
        const std::uint16_t value = ClusterValue(s, FieldData.Values);
        cluster->SetData(&value);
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
      case TViewKind::SoundButton: {
        auto button = std::make_unique<TSoundButton>(s.Bounds, text, s.Command, s.StopCommand, s.Flags, s.HotKey);
        (s.Command == cmNoteOn ? NoteButton_ : ChordButton_) = button.get();
        view = Insert(std::move(button));
        break;
      }
      case TViewKind::Button:
        view = Insert(std::make_unique<TButton>(s.Bounds, text, s.Command, s.Flags));
        break;
    }
    Views_[i] = view;
  }
  AddFieldKeys();
  AddPictures();
  AddTestNote();
  AddToolButtons();
  SelectNext(false);
  Piano_ = std::make_unique<TKeyboardPiano>(
      Audition_,
      [this] {
        HearTimbre();
        return Sound();
      },
      [this] { UpdateFooter(); });
}

TTimbreDialog::~TTimbreDialog() {
  Piano_.reset();
  // A shared audition outlives the buttons its taps would tell.
  for (const auto* sounded : {&NoteSounded_, &ChordSounded_, &AbSounded_}) Audition_.ChordOff(*sounded);
}

void TTimbreDialog::AddPictures() {
  WavePictures_[std::size_t(TOperator::Carrier)] =
      Insert(std::make_unique<TWavePicture>(CarrierWaveAt, TOperator::Carrier, Timbre));
  WavePictures_[std::size_t(TOperator::Modulator)] =
      Insert(std::make_unique<TWavePicture>(ModulatorWaveAt, TOperator::Modulator, Timbre));
  Routing_ = Insert(std::make_unique<TRoutingView>(RoutingAt, Timbre));
}

void TTimbreDialog::AddTestNote() {
  TestNoteView_ = Insert(std::make_unique<TTestNoteView>(TestNoteAt, TestNote_));
  // The velocities are the dialog's, not the timbre's; their reports reach the
  // oscilloscope, and pack the timbre unchanged.
  NoteVelocity_ = Insert(std::make_unique<TNumInputLine>(NoteVelocityAt, VelocityLength, 1, 127, NoteVelocity, nfNotify));
  Insert(std::make_unique<TLabel>(NoteVelocityLabelAt, "vel", NoteVelocity_));
  ChordVelocity_ =
      Insert(std::make_unique<TNumInputLine>(ChordVelocityAt, VelocityLength, 1, 127, ChordVelocity, nfNotify));
  Insert(std::make_unique<TLabel>(ChordVelocityLabelAt, "vel", ChordVelocity_));
}

void TTimbreDialog::AddToolButtons() {
  AbButton_ = Insert(std::make_unique<TSoundButton>(AbButtonAt, "A/~B~", cmAbOn, cmAbOff, bfNormal, kbAltB));
  ToolsButton_ = Insert(std::make_unique<TButton>(ToolsButtonAt, "~T~ools", cmTimbreTools, bfNormal));
}

void TTimbreDialog::UpdateFooter() {
  std::string footer = Piano_ != nullptr && Piano_->On() ? Piano_->Indicator() : std::string();
  if (!AbHeard_.empty()) footer += (footer.empty() ? "" : "  ") + AbHeard_;
  Footer = footer;
  if (Frame != nullptr) Frame->DrawView();
}

void TTimbreDialog::SetTestNote(std::uint8_t note) {
  TestNote_ = note & 0x7F;
  if (TestNoteView_ != nullptr) TestNoteView_->SetNote(TestNote_);
  if (Scope_ != nullptr) Scope_->SetNote(TestNote_, NoteVelocityNow());
  FollowInEnvelope(Sound());
}

std::vector<std::uint8_t> TTimbreDialog::NoteChordNow() const { return {1, TestNote_}; }

std::vector<std::uint8_t> TTimbreDialog::ChordNow() const { return TransposedChord(ChordNotes, TestNote_ - TestNoteStart); }

namespace {
std::uint8_t VelocityOf(const TNumInputLine* field, std::uint8_t otherwise) {
  if (field == nullptr) return otherwise;
  return std::uint8_t(std::clamp<int>(field->AcceptedValue().value_or(field->LastValue), 1, 127));
}
}  // namespace

std::uint8_t TTimbreDialog::NoteVelocityNow() const { return VelocityOf(NoteVelocity_, NoteVelocity); }

std::uint8_t TTimbreDialog::ChordVelocityNow() const { return VelocityOf(ChordVelocity_, ChordVelocity); }

void TTimbreDialog::SetValues(const TTimbreValues& values) {
  TTimbreData data = GetDataAs<TTimbreData>(*this);
  data.Values = values;
  SetDataFrom(*this, data);
}

void TTimbreDialog::ShowTools() {
  std::vector<TMenuItem> items = {
      NewItem("~S~wap carrier and modulator", "", kbNoKey, cmSwapOperators),
      NewItem("Copy ~c~arrier onto modulator", "", kbNoKey, cmCopyCarrier),
      NewItem("Copy ~m~odulator onto carrier", "", kbNoKey, cmCopyModulator),
      NewItem("~D~efault timbre", "", kbNoKey, cmDefaultTimbre),
  };
  if (Hooks_.Export) {
    items.push_back(NewLine());
    items.push_back(NewItem("Export ~W~AV...", "", kbNoKey, cmExportNote));
  }
  if (Owner == nullptr) return;
  // Above the button, as far as the desktop lets it.
  TPoint where = Owner->MakeLocal(ToolsButton_->MakeGlobal(TPoint(0, 0)));
  where.Y -= TMenuBox::SizeFor(items).Y;
  TMenuBox box(where, Owner->GetExtent(), items, nullptr);
  UseTool(Owner->ExecView(&box));
}

void TTimbreDialog::UseTool(std::uint16_t command) {
  const TTimbreValues values = GetDataAs<TTimbreData>(*this).Values;
  switch (command) {
    case cmSwapOperators:
      SetValues(SwapOperators(values));
      break;
    case cmCopyCarrier:
      SetValues(CopyOperator(values, TOperator::Carrier));
      break;
    case cmCopyModulator:
      SetValues(CopyOperator(values, TOperator::Modulator));
      break;
    case cmDefaultTimbre:
      SetValues(DefaultValues());
      break;
    case cmExportNote:
      if (!Hooks_.Export) break;
      HearTimbre();
      Hooks_.Export(Sound(), FieldData.Name.Str(), TestNote_, NoteVelocityNow());
      break;
    default:
      break;
  }
}

TInputLine* TTimbreDialog::NameLine() const {
  for (std::size_t i = 0; i < Layout.size(); ++i)
    if (Layout[i].Kind == TViewKind::NameLine) return static_cast<TInputLine*>(Views_[i]);
  return nullptr;
}

void TTimbreDialog::TakeLongName(const std::string& name) {
  TInputLine* line = NameLine();
  line->MaxLen = LongTimbreNameLength;
  FieldData.Name.Assign(name);
  line->SetData(&FieldData.Name);
}

void TTimbreDialog::LeaveNameLetter() {
  TInputLine* line = NameLine();
  FieldKeys_.Remove(line);
  for (std::size_t i = 0; i < Layout.size(); ++i)
    if (Layout[i].Kind == TViewKind::Label && Views_[i - std::size_t(Layout[i].LinkBack)] == line) {
      auto* label = static_cast<TLabel*>(Views_[i]);
      std::erase(label->Text, '~');
      label->DrawView();
    }
}

void TTimbreDialog::HideName() {
  for (std::size_t i = 0; i < Layout.size(); ++i) {
    const TViewKind kind = Layout[i].Kind;
    const bool nameLabel = kind == TViewKind::Label && i >= std::size_t(Layout[i].LinkBack) &&
                           Layout[i - std::size_t(Layout[i].LinkBack)].Kind == TViewKind::NameLine;
    if (kind == TViewKind::NameLine || kind == TViewKind::History || nameLabel) Views_[i]->Hide();
  }
}

TView* TTimbreDialog::FieldControl(std::size_t field) const {
  for (std::size_t i = 0; i < Layout.size(); ++i)
    for (std::size_t k = 0; k < Layout[i].FieldCount; ++k)
      if (Layout[i].Fields[k] == field) return Views_[i];
  return nullptr;
}

void TTimbreDialog::AddFieldKeys() {
  for (std::size_t i = 0; i < Layout.size(); ++i) {
    const TViewSpec& s = Layout[i];
    if (s.Kind == TViewKind::Label) {
      const TViewSpec& linked = Layout[i - std::size_t(s.LinkBack)];
      const std::string_view text = !s.Text.empty() ? s.Text : TTimbre::Fields[linked.Fields[0]].Name;
      const auto op = linked.FieldCount > 0 ? TTimbre::Fields[linked.Fields[0]].Operator : std::nullopt;
      FieldKeys_.Add(FieldLetter(text), op, Views_[i - std::size_t(s.LinkBack)]);
    } else if (s.Kind == TViewKind::CheckBoxes) {
      for (std::size_t k = 0; k < s.FieldCount; ++k) {
        const TField& f = TTimbre::Fields[s.Fields[k]];
        FieldKeys_.Add(FieldLetter(f.Name), f.Operator, Views_[i], int(k));
      }
    } else if (s.Kind == TViewKind::RadioButtons) {
      const TField& f = TTimbre::Fields[s.Fields[0]];
      for (int v = f.Min; v <= f.Max; ++v)
        FieldKeys_.Add(FieldLetter(f.Items[std::size_t(v - f.Min)]), f.Operator, Views_[i], v - f.Min);
    }
  }
}

bool TTimbreDialog::ReachFieldKey(const TEvent& event) {
  if (event.ShiftState & kbCtrlShift) return false;
  char letter = GetAltChar(event.KeyCode);
  if (letter == 0) {
    const auto c = char(std::toupper(event.CharCode));
    if ((event.ShiftState & kbAltShift) || c < 'A' || c > 'Z') return false;
    // Only where the focused control has no use for the letter: a number field keeps
    // letters out, a button takes only its own, a cluster its items' (which it presses).
    if (dynamic_cast<TNumInputLine*>(Current) == nullptr && dynamic_cast<TButton*>(Current) == nullptr) {
      const auto* cluster = dynamic_cast<TCluster*>(Current);
      if (cluster == nullptr) return false;
      for (const std::string& item : cluster->Strings)
        if (HotKey(item) == c) return false;
    }
    letter = c;
  }
  return FieldKeys_.Has(letter) && FieldKeys_.Reach(letter, Current);
}

std::size_t TTimbreDialog::DataSize() const { return sizeof(TTimbreData); }

void TTimbreDialog::GetData(void* rec) const {
  TTimbreData data = FieldData;
  for (std::size_t i = 0; i < Layout.size(); ++i) {
    const TViewSpec& s = Layout[i];
    switch (s.Kind) {
      case TViewKind::Number: {
        // What OK would take, else the last value that it would.
        const auto value = static_cast<const TNumInputLine*>(Views_[i])->AcceptedValue();
        if (value) data.Values[s.Fields[0]] = *value;
        break;
      }
      case TViewKind::CheckBoxes:
      case TViewKind::RadioButtons:
        SetClusterValue(s, static_cast<const TCluster*>(Views_[i])->Value, data.Values);
        break;
      case TViewKind::NameLine:
        Views_[i]->GetData(&data.Name);
        break;
      default:
        break;
    }
  }
  std::memcpy(rec, &data, sizeof data);
}

void TTimbreDialog::SetData(const void* rec) {
  TTimbreData data;
  std::memcpy(&data, rec, sizeof data);
  for (std::size_t i = 0; i < Layout.size(); ++i) {
    const TViewSpec& s = Layout[i];
    switch (s.Kind) {
      case TViewKind::Number: {
        const auto value = std::uint16_t(data.Values[s.Fields[0]]);
        Views_[i]->SetData(&value);
        break;
      }
      case TViewKind::CheckBoxes:
      case TViewKind::RadioButtons: {
        const std::uint16_t value = ClusterValue(s, data.Values);
        Views_[i]->SetData(&value);
        break;
      }
      case TViewKind::NameLine:
        Views_[i]->SetData(&data.Name);
        break;
      default:
        break;
    }
  }
  // A number field reports its change as it is set, a cluster does not: the chip hears
  // the whole record once it is in.
  HearTimbre();
}

void TTimbreDialog::UnpackTimbre() { FieldData.Values = ::UnpackTimbre(Timbre); }

void TTimbreDialog::PackTimbre() { Timbre = ::PackTimbre(FieldData.Values, Timbre); }

void TTimbreDialog::UpdateTimbre() {
  FieldData = GetDataAs<TTimbreData>(*this);
  PackTimbre();
  TimbreChanged = false;
}

TSound TTimbreDialog::Sound() const { return Whole ? Whole(Timbre) : TSound(Timbre); }

void TTimbreDialog::HearTimbre() {
  UpdateTimbre();
  Audition_.ChangeTimbre(Sound());
  ShowTimbre();
}

void TTimbreDialog::ShowTimbre() {
  FollowInEnvelope(Sound());
  if (Scope_ != nullptr) {
    Scope_->SetSound(Sound().Instrument());
    Scope_->SetNote(TestNote_, NoteVelocityNow());
  }
  for (TWavePicture* picture : WavePictures_)
    if (picture != nullptr) picture->SetTimbre(Timbre);
  if (Routing_ != nullptr) Routing_->SetTimbre(Timbre);
}

void TTimbreDialog::FollowInEnvelope(const TSound& sound) {
  if (Envelope_ == nullptr) return;
  Envelope_->SetTimbre(Timbre);
  // The note the voice sounds at, as the game plays it.
  const TSongInstrument& whole = sound.Instrument();
  const std::size_t voice = std::size_t(std::clamp(WholeVoice, 0, whole.VoiceCount - 1));
  Envelope_->SetNote(sound.Whole() ? whole.FixedNote.value_or(TestNote_) + whole.Voices[voice].NoteOffset : TestNote_);
}

void TTimbreDialog::ShowEnvelope() {
  if (Owner == nullptr || Envelope_ != nullptr) return;
  const TRect room(0, Origin.Y + Size.Y, Owner->Size.X, Owner->Size.Y);
  if (room.Height() < TEnvelopeView::MinHeight) return;
  // The envelopes keep the rows of their details (TEnvelopeView::ShowsDetails) with graphs
  // of two rows; the oscilloscope takes what is left below, up to ScopeRows.
  int scopeRows = Hooks_.Scope ? std::min(room.Height() - EnvelopeRowsBesideScope, ScopeRows) : 0;
  if (scopeRows < TOscilloscopeView::MinHeight) scopeRows = 0;
  TRect envelope = room;
  envelope.B.Y -= scopeRows;
  Envelope_ = Owner->Insert(std::make_unique<TEnvelopeView>(envelope, Timbre));
  FollowInEnvelope(Sound());
  if (scopeRows == 0) return;
  TRect scope = room;
  scope.A.Y = envelope.B.Y;
  Scope_ = Owner->Insert(
      std::make_unique<TOscilloscopeView>(scope, Hooks_.Scope, Sound().Instrument(), TestNote_, NoteVelocityNow()));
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
  // A dialog over another (the second voice of an instrument) gives the one below its
  // timbre back when it closes.
  std::function<TSound()> below = Audition_.SetEditedTimbre([this] {
    HearTimbre();
    return Sound();
  });
  auto belowPlayed = Audition_.SetNotePlayed([this](std::uint8_t note, std::uint8_t) { SetTestNote(note); });
  ShowEnvelope();
  const std::uint16_t result = TDialog::Execute();
  Closed_ = true;
  for (TSoundButton* button : {NoteButton(), ChordButton(), AbButton()}) button->Stop();
  Piano_->SetOn(false);
  Audition_.SetEditedTimbre(std::move(below));
  Audition_.SetNotePlayed(std::move(belowPlayed));
  for (TView* view : {static_cast<TView*>(Envelope_), static_cast<TView*>(Scope_)})
    if (view != nullptr && Owner != nullptr) Owner->Destroy(view);
  Envelope_ = nullptr;
  Scope_ = nullptr;
  return result;
}

void TTimbreDialog::HandleEvent(TEvent& event) {
  if ((event.What == evKeyDown || event.What == evKeyUp) &&
      Piano_->HandleKey({event.What == evKeyUp, event.KeyCode, event.CharCode, event.ShiftState}))
    ClearEvent(event);
  if (event.What == evKeyDown && ReachFieldKey(event)) ClearEvent(event);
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
      case cmReceivedFocus:
        FieldKeys_.Focused(PayloadOf<cmReceivedFocus>(event));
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
        // A/B plays the same note: one of the two at a time.
        AbButton()->Stop();
        StartSound(PayloadOf<cmNoteOn>(event), NoteChordNow(), NoteVelocityNow());
        ClearEvent(event);
        break;
      case cmChordOn:
        StartSound(PayloadOf<cmChordOn>(event), ChordNow(), ChordVelocityNow());
        ClearEvent(event);
        break;
      case cmAbOn: {
        NoteButton()->Stop();
        const bool original = std::exchange(AbOriginalNext_, !AbOriginalNext_);
        if (original) StartSoundOf(Whole ? Whole(Original_) : TSound(Original_), PayloadOf<cmAbOn>(event), NoteChordNow(), NoteVelocityNow());
        else StartSound(PayloadOf<cmAbOn>(event), NoteChordNow(), NoteVelocityNow());
        AbHeard_ = original ? "A/B: A, as opened" : "A/B: B, as edited";
        UpdateFooter();
        ClearEvent(event);
        break;
      }
      case cmNoteOff:
        Audition_.ChordOff(Sounded(PayloadOf<cmNoteOff>(event)));
        ClearEvent(event);
        break;
      case cmChordOff:
        Audition_.ChordOff(Sounded(PayloadOf<cmChordOff>(event)));
        ClearEvent(event);
        break;
      case cmAbOff:
        Audition_.ChordOff(Sounded(PayloadOf<cmAbOff>(event)));
        ClearEvent(event);
        break;
      default:
        break;
    }
  }
  if (event.What == evCommand && event.Command == cmTimbreTools) {
    ClearEvent(event);
    ShowTools();
  }
  TDialog::HandleEvent(event);
}

std::vector<std::uint8_t>& TTimbreDialog::Sounded(const TSoundButton* button) {
  if (button == AbButton_) return AbSounded_;
  return button == ChordButton_ ? ChordSounded_ : NoteSounded_;
}

void TTimbreDialog::StartSound(TSoundButton* button, std::span<const std::uint8_t> chord, std::uint8_t velocity) {
  HearTimbre();
  StartSoundOf(Sound(), button, chord, velocity);
}

void TTimbreDialog::StartSoundOf(const TSound& sound, TSoundButton* button, std::span<const std::uint8_t> chord,
                                 std::uint8_t velocity) {
  std::vector<std::uint8_t>& sounded = Sounded(button);
  sounded.assign(chord.begin(), chord.end());
  if (button != nullptr && button->Tapped()) {
    Audition_.ChordTap(sound, sounded, velocity, [button] { button->Stop(); });
  } else {
    Audition_.ChordOn(sound, sounded, velocity);
  }
}

std::uint16_t EditTimbreDialog(TGroup& desktop, TFmUnit& fm, std::string& name, TTimbre& timbre,
                               TAudition* audition, TTimbreDialogHooks hooks) {
  TTimbreDialog dialog(fm, name, timbre, audition, std::move(hooks));
  const std::uint16_t result = desktop.ExecView(&dialog);
  if (result != cmCancel) dialog.GetResult(name, timbre);
  return result;
}

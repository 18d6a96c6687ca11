// editor/field_keys.cpp: letters to fields.
#include "editor/field_keys.h"

#include <algorithm>
#include <cctype>

#include "controls/controls.h"
#include "tv/cluster.h"
#include "tv/group.h"

namespace {

// Ties each field's text to one capital letter and takes a key press to the control that letter
// stands for. The text functions look the letter up and mark it for the screen; TFieldKeys keeps
// the places registered through Add and remembers which operator was edited last. Reach reads both
// to choose between the carrier's and the modulator's field, moves the focus and updates that
// memory.
struct TFieldKey {
  std::string_view Text;
  char Letter;
};

// One letter a text, each letter once in the dialog; the letters of the buttons (N H O C B
// T) are left to them. The connection's "FM" has none left: Up from AddSyn reaches it.
constexpr TFieldKey FieldKeys[] = {
    {"Attack", 'A'},   {"Decay", 'D'},          {"Sustain", 'S'},       {"Release", 'R'},
    {"FreqMult", 'Q'}, {"OutLevel", 'L'},       {"KSL", 'K'},           {"WaveForm", 'W'},
    {"Vibrato", 'V'},  {"Tremolo", 'M'},        {"Envelope Scale", 'E'}, {"Sustain Sound", 'U'},
    {"FB", 'F'},       {"AddSyn", 'Y'},         {"Timbre Name", 'I'},
};

// Runs at compile time, so a new field whose letter is already taken stops the build. Letters must
// be capitals here, because MarkedText compares them with toupper's result.
constexpr bool LettersDiffer() {
  for (std::size_t i = 0; i < std::size(FieldKeys); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (FieldKeys[i].Letter == FieldKeys[j].Letter) return false;
  for (const TFieldKey& key : FieldKeys)
    for (char button : {'N', 'H', 'O', 'C', 'B', 'T'})
      if (key.Letter == button) return false;
  return true;
}
static_assert(LettersDiffer(), "a letter reaches one field of an operator, and no button");

}  // namespace

char FieldLetter(std::string_view text) {
  for (const TFieldKey& key : FieldKeys)
    if (key.Text == text) return key.Letter;
  return 0;
}

std::string MarkedText(std::string_view text) {
  const char letter = FieldLetter(text);
  std::string marked(text);
  const auto at = std::find_if(marked.begin(), marked.end(),
                               [letter](char c) { return letter != 0 && std::toupper(c) == letter; });
  if (at == marked.end()) return marked;
  const auto i = std::size_t(at - marked.begin());
  // The closing mark goes in first, so that index i still points at the letter for the opening
  // one.
  marked.insert(i + 1, "~");
  marked.insert(i, "~");
  return marked;
}

void TFieldKeys::Add(char letter, std::optional<TOperator> op, TView* control, int item) {
  if (letter == 0) return;
  Places_.push_back({char(std::toupper(letter)), op, control, item});
}

// Places without an operator are passed over, so the voice's fields and the name leave Editing_ as
// it was.
std::optional<TOperator> TFieldKeys::OperatorOf(const TView* control) const {
  for (const TPlace& p : Places_)
    if (p.Control == control && p.Operator) return p.Operator;
  return std::nullopt;
}

void TFieldKeys::Focused(const TView* view) {
  if (const auto op = OperatorOf(view)) Editing_ = *op;
}

// Places_ holds plain pointers that Reach follows, so a control has to be taken out before it is
// destroyed.
void TFieldKeys::Remove(const TView* control) {
  std::erase_if(Places_, [control](const TPlace& p) { return p.Control == control; });
}

bool TFieldKeys::Has(char letter) const {
  letter = char(std::toupper(letter));
  return std::any_of(Places_.begin(), Places_.end(), [letter](const TPlace& p) { return p.Letter == letter; });
}

bool TFieldKeys::At(const TPlace& place, const TView* current) {
  if (place.Control != current) return false;
  const auto* cluster = dynamic_cast<const TCluster*>(current);
  return place.Item < 0 || cluster == nullptr || cluster->Sel == place.Item;
}

bool TFieldKeys::Reach(char letter, TView* current) {
  letter = char(std::toupper(letter));
  Focused(current);
  const TPlace* target = nullptr;
  const TPlace* other = nullptr;
  for (const TPlace& p : Places_) {
    if (p.Letter != letter) continue;
    if (!p.Operator || *p.Operator == Editing_) target = &p;
    else other = &p;
  }
  // Only the other operator has this letter: it becomes the target, and other becomes null, which
  // rules out the switch below.
  if (target == nullptr) std::swap(target, other);
  if (target == nullptr) return false;
  // Pressed again where it led: the other operator's field.
  if (other != nullptr && At(*target, current)) target = other;
  TView* control = target->Control;
  // The letter counts as handled even when the focus is refused.
  if (!control->Focus()) return true;
  if (auto* cluster = dynamic_cast<TCluster*>(control); cluster != nullptr && target->Item >= 0) {
    // MovedTo may alter Value, as with a radio button, so the broadcast goes out only when it
    // differs.
    const std::uint32_t before = cluster->Value;
    cluster->Sel = target->Item;
    cluster->MovedTo(target->Item);
    cluster->DrawView();
    if (cluster->Value != before) Message<cmValueChanged>(cluster->Owner, evBroadcast, static_cast<TView*>(cluster));
  }
  Focused(control);
  return true;
}

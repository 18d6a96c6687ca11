// app/song_banks.cpp: the melodic and the percussion bank of the song, found in the desktop.
#include "app/song_banks.h"

#include "tv/desktop.h"

namespace {

TBankWindow* AsOpenBankWindow(TView* view) {
  auto* window = dynamic_cast<TBankWindow*>(view);
  // A closed window stays, hidden, until the event that closed it is over.
  return window != nullptr && window->GetState(sfVisible) && window->List != nullptr ? window : nullptr;
}

}  // namespace

bool TSongBanks::HasOwnPercussion(const TBankWindow& window) {
  const std::optional<TOplBank>& document = window.Bank().Origin().Document;
  return document && document->Find(TOp2Set::Percussion) != nullptr;
}

TView* TSongBanks::FirstOpen(const std::function<bool(TBankWindow*)>& pred) const {
  if (Program_.DeskTop == nullptr) return nullptr;
  return Program_.DeskTop->FirstThat([&pred](TView* view) {
    TBankWindow* window = AsOpenBankWindow(view);
    return window != nullptr && pred(window);
  });
}

bool TSongBanks::Playing(const TBankWindow* window) const {
  return window != nullptr && FirstOpen([window](TBankWindow* open) { return open == window; }) != nullptr;
}

TBankWindow* TSongBanks::Melodic() const {
  const TBankWindow* drums =
      Choice_ == TChoice::Window && Playing(Chosen_) && !HasOwnPercussion(*Chosen_) ? Chosen_ : nullptr;
  if (TBankWindow* front = AsOpenBankWindow(FirstOpen([drums](TBankWindow* window) { return window != drums; })))
    return front;
  // The drum bank alone is open: it is the front bank window, and plays everything.
  return drums != nullptr ? Chosen_ : nullptr;
}

TSongBanks::TPercussion TSongBanks::Percussion() const {
  if (Choice_ == TChoice::None) return {};
  if (Choice_ == TChoice::Window && Playing(Chosen_)) return {Chosen_, HasOwnPercussion(*Chosen_)};
  TBankWindow* melodic = Melodic();
  if (melodic != nullptr && HasOwnPercussion(*melodic)) return {melodic, true};
  return {};
}

bool TSongBanks::WindowClosing(const TView* window) {
  if (OwnSetOf_ == window) OwnSetOf_ = nullptr;
  if (Edit_ && Edit_->Window == window) Edit_.reset();
  if (Choice_ != TChoice::Window || Chosen_ != window) return false;
  ChooseAuto();
  return true;
}

const TBankImage* TSongBanks::PercussionImage(const TPercussion& percussion) const {
  if (percussion.Window == nullptr) return nullptr;
  if (!percussion.OwnSet) return &percussion.Window->Bank().Image();
  if (OwnSetOf_ != percussion.Window) {
    OwnSet_ = ImageOfSet(*percussion.Window->Bank().Origin().Document, TOp2Set::Percussion).Image;
    OwnSetOf_ = percussion.Window;
  }
  return &OwnSet_;
}

void TSongBanks::SetEdit(const TBankWindow* window, int slot, const TTimbre& timbre) {
  Edit_ = TEdit{window, slot, timbre};
}

std::optional<TSongInstrument> TSongBanks::Instrument(TInstrumentRef ref) const {
  const TBankWindow* window = nullptr;
  const TBankImage* image = nullptr;
  int slot = ref.Number;
  if (ref.Set == TInstrumentSet::Melodic) {
    window = Melodic();
    if (window != nullptr) image = &window->Bank().Image();
  } else {
    if (ref.Number < FirstPercussionKey || ref.Number > LastPercussionKey) return std::nullopt;
    const TPercussion percussion = Percussion();
    image = PercussionImage(percussion);
    if (!percussion.OwnSet) window = percussion.Window;
    slot -= FirstPercussionKey;
  }
  if (image == nullptr || slot < 0 || slot >= BankTimbreCount) return std::nullopt;
  TSongInstrument instrument;
  const bool edited = Edit_ && window != nullptr && Edit_->Window == window && Edit_->Slot == slot;
  instrument.Voices[0].Timbre = edited ? Edit_->Timbre : image->Timbres[std::size_t(slot)];
  return instrument;
}

std::vector<TInstrumentRef> TSongBanks::RefsOf(const TBankWindow* window, int slot) const {
  std::vector<TInstrumentRef> refs;
  if (window == nullptr || slot < 0 || slot >= BankTimbreCount) return refs;
  if (window == Melodic()) refs.push_back({TInstrumentSet::Melodic, std::uint8_t(slot)});
  const TPercussion percussion = Percussion();
  if (percussion.Window == window && !percussion.OwnSet && slot <= LastPercussionKey - FirstPercussionKey)
    refs.push_back({TInstrumentSet::Percussion, std::uint8_t(slot + FirstPercussionKey)});
  return refs;
}

int TSongBanks::SlotOf(const TBankWindow* window, TInstrumentRef ref) const {
  if (window == nullptr) return -1;
  if (ref.Set == TInstrumentSet::Melodic) return window == Melodic() ? ref.Number : -1;
  const TPercussion percussion = Percussion();
  if (percussion.Window != window || percussion.OwnSet) return -1;
  if (ref.Number < FirstPercussionKey || ref.Number > LastPercussionKey) return -1;
  return ref.Number - FirstPercussionKey;
}

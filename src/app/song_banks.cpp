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
  const TOplBank* document = window.Bank().Document();
  return document != nullptr && document->Find(TOp2Set::Percussion) != nullptr;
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
  if (Edit_ && Edit_->Window == window) Edit_.reset();
  if (Choice_ != TChoice::Window || Chosen_ != window) return false;
  ChooseAuto();
  return true;
}

void TSongBanks::SetEdit(const TBankWindow* window, int slot, const TSongInstrument& instrument) {
  Edit_ = TEdit{window, slot, instrument};
}

std::pair<const TBankWindow*, int> TSongBanks::SourceOf(TInstrumentRef ref) const {
  const bool drums = ref.Set == TInstrumentSet::Percussion;
  if (drums && (ref.Number < FirstPercussionKey || ref.Number > LastPercussionKey)) return {nullptr, -1};
  const TPercussion percussion = drums ? Percussion() : TPercussion{};
  const TBankWindow* window = drums ? percussion.Window : Melodic();
  if (window == nullptr) return {nullptr, -1};
  const TBank& bank = window->Bank();
  if (drums && !percussion.OwnSet) {
    const int slot = ref.Number - FirstPercussionKey;
    return {window, slot < bank.SlotCount() ? slot : -1};
  }
  if (!bank.HoldsInstruments()) return {window, ref.Number};
  // A document's first set of the kind: its program, or its key.
  for (int n = 0; n < bank.SlotCount(); ++n)
    if (const TSlotPlace place = bank.Place(n); place.Percussion == drums && place.Bank == 0 && place.Number == ref.Number)
      return {window, n};
  return {window, -1};
}

std::optional<TSongInstrument> TSongBanks::Instrument(TInstrumentRef ref) const {
  const auto [window, slot] = SourceOf(ref);
  if (window == nullptr || slot < 0) return std::nullopt;
  if (Edit_ && Edit_->Window == window && Edit_->Slot == slot) return Edit_->Instrument;
  return SongInstrumentOf(window->Bank().Instrument(slot));
}

std::vector<TInstrumentRef> TSongBanks::RefsOf(const TBankWindow* window, int slot) const {
  return RefsOf(window, slot, Melodic(), Percussion());
}

std::vector<TInstrumentRef> TSongBanks::RefsOf(const TBankWindow* window, int slot, const TBankWindow* melodic,
                                               const TPercussion& percussion) {
  std::vector<TInstrumentRef> refs;
  if (window == nullptr || slot < 0 || slot >= window->Bank().SlotCount()) return refs;
  const TSlotPlace place = window->Bank().Place(slot);
  const bool first = place.Bank == 0 && place.Number >= 0 && place.Number < 128;
  if (window == melodic && !place.Percussion && first)
    refs.push_back({TInstrumentSet::Melodic, std::uint8_t(place.Number)});
  if (percussion.Window != window) return refs;
  if (!percussion.OwnSet && slot <= LastPercussionKey - FirstPercussionKey)
    refs.push_back({TInstrumentSet::Percussion, std::uint8_t(slot + FirstPercussionKey)});
  if (percussion.OwnSet && place.Percussion && first && place.Number >= FirstPercussionKey &&
      place.Number <= LastPercussionKey)
    refs.push_back({TInstrumentSet::Percussion, std::uint8_t(place.Number)});
  return refs;
}

// bank/opl_bank.cpp: the whole-file value, and the adapters between it and a bank image.
#include "bank/opl_bank.h"

#include <algorithm>
#include <cstring>

namespace {

bool Any(const std::array<std::uint8_t, 4>& bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; });
}

// What an instrument may hold beyond its first voice's registers and a name of 8
// characters, one kind a row, in the order the lines are said.
struct TFieldLoss {
  unsigned Field;
  const char* What;
  bool (*Lost)(const TOplInstrument&);
};
bool AnyStray(const TOplInstrument& i) { return Any(i.Voices[0].Op2StrayBits) || Any(i.Voices[1].Op2StrayBits); }
constexpr TFieldLoss FieldLosses[] = {
    {ofLongNames, "names cut to 8 characters", [](const TOplInstrument& i) { return i.Name().size() > BankNameSize - 1; }},
    {ofSecondVoice, "second voices dropped", [](const TOplInstrument& i) { return i.DoubleVoice && !i.FourOperator; }},
    {ofFourOperator, "four-operator instruments cut to their first pair", [](const TOplInstrument& i) { return i.FourOperator; }},
    {ofDetune, "fine tune ignored", [](const TOplInstrument& i) { return i.SecondVoiceDetune != 0; }},
    {ofFixedNote, "fixed notes ignored", [](const TOplInstrument& i) { return i.FixedPitch; }},
    {ofNoteOffset, "note offsets ignored", [](const TOplInstrument& i) { return i.Voices[0].NoteOffset != 0; }},
    {ofVelocity, "velocity offsets ignored", [](const TOplInstrument& i) { return i.VelocityOffset != 0; }},
    {ofReserved, "reserved bytes dropped", [](const TOplInstrument& i) { return HasReservedBytes(i.Voices[0].Timbre); }},
    {ofOp2Extras, "bits outside the key scale and level fields dropped", AnyStray},
    {ofOp2Extras, "unused voice bytes dropped",
     [](const TOplInstrument& i) { return i.Voices[0].Op2Unused != 0 || i.Voices[1].Op2Unused != 0; }},
    {ofOp2Extras, "unknown flag bits dropped", [](const TOplInstrument& i) { return i.Op2FlagsRest != 0; }},
    {ofWoplExtras, "rhythm-mode drum types dropped", [](const TOplInstrument& i) { return i.WoplFlagsRest != 0; }},
    {ofWoplExtras, "sounding times dropped", [](const TOplInstrument& i) { return i.WoplDelayOn != 0 || i.WoplDelayOff != 0; }},
    {ofBnkExtras, "percussive mode dropped", [](const TOplInstrument& i) { return i.BnkMode != 0; }},
    {ofBnkExtras, "percussive voice numbers dropped", [](const TOplInstrument& i) { return i.BnkVoice != 0; }},
    {ofBnkExtras, "unused carrier parameters dropped",
     [](const TOplInstrument& i) { return i.BnkCarrierRest[0] != 0 || i.BnkCarrierRest[1] != 0; }},
    {ofBnkExtras, "used flags of the name list dropped", [](const TOplInstrument& i) { return i.BnkUsed != 1; }},
};

int Filled(const TOplSet& set) {
  return int(std::count_if(set.Instruments.begin(), set.Instruments.end(),
                           [](const TOplInstrument& i) { return !i.Blank; }));
}

std::string Count(int n, const char* noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

void PutInSlot(TBankImage& image, int n, const TOplInstrument& instrument) {
  const TBankSlot slot = SlotOfInstrument(instrument);
  image.Timbres[std::size_t(n)] = slot.Timbre;
  image.Names[std::size_t(n)] = slot.Name;
}

// The lines for the sets of the file that the image does not hold.
void AddOtherSets(TLosses& losses, const TOplBank& bank, const TOplSet* chosen) {
  for (const TOp2Set kind : {TOp2Set::Melodic, TOp2Set::Percussion}) {
    int sets = 0, instruments = 0;
    for (const TOplSet& set : bank.Sets) {
      if (&set == chosen || set.Percussion != (kind == TOp2Set::Percussion) || Filled(set) == 0) continue;
      ++sets;
      instruments += Filled(set);
    }
    if (sets == 0) continue;
    const std::string name = kind == TOp2Set::Melodic ? "melodic" : "percussion";
    // "other" where the image holds a set of the same kind
    const bool other = chosen != nullptr && chosen->Percussion == (kind == TOp2Set::Percussion);
    const std::string which = sets == 1 ? "the " + std::string(other ? "other " : "") + name + " set is"
                                        : "the " + std::string(other ? "other " : "") + std::to_string(sets) +
                                              " " + name + " sets are";
    losses.push_back({which + " not converted (" + Count(instruments, "instrument") + ")", "", {}});
  }
}

}  // namespace

TOplInstrument TOplInstrument::New() {
  TOplInstrument instrument;
  instrument.Voices[0].Timbre = DefaultTimbre;
  return instrument;
}

TOplInstrument TOplInstrument::MakeBlank() {
  TOplInstrument instrument;
  instrument.Blank = true;
  return instrument;
}

std::string TOplInstrument::Name() const { return FieldText(std::span(reinterpret_cast<const std::uint8_t*>(NameBytes.data()), NameBytes.size())); }

void TOplInstrument::SetName(std::string_view name) {
  NameBytes.fill(0);
  std::copy_n(name.begin(), std::min(name.size(), OplNameSize - 1), NameBytes.begin());
}

const TOplInstrument* TOplSet::At(int number) const {
  const int index = number - First;
  if (index < 0 || index >= int(Instruments.size())) return nullptr;
  const TOplInstrument& instrument = Instruments[std::size_t(index)];
  return instrument.Blank ? nullptr : &instrument;
}

std::string TOplSet::Name() const { return FieldText(std::span(reinterpret_cast<const std::uint8_t*>(NameBytes.data()), NameBytes.size())); }

const TOplSet* TOplBank::Find(TOp2Set kind, int n) const {
  for (const TOplSet& set : Sets) {
    if (set.Percussion != (kind == TOp2Set::Percussion)) continue;
    if (n-- == 0) return &set;
  }
  return nullptr;
}

int TOplBank::Count(TOp2Set kind) const {
  return int(std::count_if(Sets.begin(), Sets.end(),
                           [kind](const TOplSet& s) { return s.Percussion == (kind == TOp2Set::Percussion); }));
}

TDecodedBank ImageOfSet(const TOplBank& bank, TOp2Set kind, int number) {
  TDecodedBank result{TBankImage::New(), {}};
  const TOplSet* set = bank.Find(kind, number);
  if (set == nullptr) {
    result.Losses.push_back({kind == TOp2Set::Percussion ? "the file has no percussion set" : "the file has no melodic set", "", {}});
    AddOtherSets(result.Losses, bank, nullptr);
    return result;
  }
  const bool drums = kind == TOp2Set::Percussion;
  const int first = drums ? ImageFirstKey : 0;
  const int count = drums ? ImageKeyCount : BankTimbreCount;
  TPlacedInstruments placed;
  for (int slot = 0; slot < count; ++slot) {
    const TOplInstrument* instrument = set->At(first + slot);
    if (instrument == nullptr) continue;
    PutInSlot(result.Image, slot, *instrument);
    placed.emplace_back(slot, instrument);
  }
  AddFieldLosses(result.Losses, placed, ofReserved);

  int outside = 0;
  for (std::size_t i = 0; i < set->Instruments.size(); ++i) {
    const int at = set->First + int(i);
    if (!set->Instruments[i].Blank && (at < first || at >= first + count)) ++outside;
  }
  if (outside > 0) {
    result.Losses.push_back({drums ? "percussion outside keys 35-81 not converted (" + Count(outside, "instrument") + ")"
                                   : "instruments beyond the first 128 dropped (" + std::to_string(outside) + ")",
                             "", {}});
  }
  AddOtherSets(result.Losses, bank, set);
  return result;
}

std::vector<int> FourOperatorSlots(const TOplBank& bank, TOp2Set kind, int number) {
  std::vector<int> slots;
  const TOplSet* set = bank.Find(kind, number);
  if (set == nullptr) return slots;
  const bool drums = kind == TOp2Set::Percussion;
  for (int slot = 0; slot < (drums ? ImageKeyCount : BankTimbreCount); ++slot) {
    const TOplInstrument* instrument = set->At((drums ? ImageFirstKey : 0) + slot);
    if (instrument != nullptr && instrument->FourOperator) slots.push_back(slot);
  }
  return slots;
}

TOplInstrument InstrumentOfSlot(const TBankSlot& slot) {
  TOplInstrument instrument;
  instrument.Voices[0].Timbre = slot.Timbre;
  std::memcpy(instrument.NameBytes.data(), slot.Name.data(), BankNameSize);
  return instrument;
}

TBankSlot SlotOfInstrument(const TOplInstrument& instrument) {
  TBankSlot slot{instrument.Voices[0].Timbre, {}};
  // A name that fits is moved as its 9 bytes are, so that an IBK slot comes back byte for byte.
  if (instrument.Name().size() < BankNameSize) {
    std::memcpy(slot.Name.data(), instrument.NameBytes.data(), BankNameSize);
  } else {
    const std::string name = instrument.Name();
    std::memcpy(slot.Name.data(), name.data(), BankNameSize - 1);
  }
  return slot;
}

TOplSet PercussionOfImage(const TBankImage& image) {
  TOplSet set;
  set.Percussion = true;
  set.First = ImageFirstKey;
  for (int k = 0; k < ImageKeyCount; ++k)
    set.Instruments.push_back(InstrumentOfSlot({image.Timbres[std::size_t(k)], image.Names[std::size_t(k)]}));
  return set;
}

TOplBank OplBankOfImage(const TBankImage& image, const TBankImage* percussion) {
  TOplBank bank;
  TOplSet melodic;
  for (int n = 0; n < BankTimbreCount; ++n)
    melodic.Instruments.push_back(InstrumentOfSlot({image.Timbres[std::size_t(n)], image.Names[std::size_t(n)]}));
  bank.Sets.push_back(std::move(melodic));
  if (percussion != nullptr) bank.Sets.push_back(PercussionOfImage(*percussion));
  return bank;
}

void AddFieldLosses(TLosses& losses, const TPlacedInstruments& placed, unsigned kept) {
  for (const TFieldLoss& field : FieldLosses) {
    if ((kept & field.Field) != 0) continue;
    std::vector<int> slots;
    for (const auto& [slot, instrument] : placed)
      if (field.Lost(*instrument)) slots.push_back(slot);
    AddLoss(losses, field.What, "instrument", std::move(slots));
  }
}

TPlacedInstruments PlaceAll(const TOplBank& bank) {
  TPlacedInstruments placed;
  for (const TOplSet& set : bank.Sets)
    for (const TOplInstrument& instrument : set.Instruments)
      if (!instrument.Blank) placed.emplace_back(int(placed.size()), &instrument);
  return placed;
}

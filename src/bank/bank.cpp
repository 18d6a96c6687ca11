// bank/bank.cpp: opening a bank from a file of any format, saving it as IBK or as its own
// document, and its changes.
#include "bank/bank.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "bank/ibk_codec.h"
#include "platform/os/directory.h"
#include "platform/os/file_io.h"
#include "util/text.h"

Expected<TBankImage> ReadBankImage(const std::string& path) {
  auto bank = TBank::Open(path);
  if (!bank) return MakeUnexpected(bank.error());
  if (bank->Origin().Format != TBankFormat::Ibk) return MakeUnexpected(-1, "not an IBK file");
  return bank->Image();
}

TBank::TBank() : Image_(TBankImage::New()) {}

TBank::TBank(const TBankImage& image) : Image_(image), Modified_(true) {}

TBank::TBank(TBankFormat format, TOplBank document)
    : Image_(ImageOfSet(document).Image), Document_(std::move(document)), Modified_(true) {
  assert(EditsInPlace(format));
  Origin_.Format = format;
  PlaceSlots();
}

TBank::TBank(TBank&& other) noexcept
    : FileName_(std::move(other.FileName_)), Image_(other.Image_), Document_(std::move(other.Document_)),
      Places_(std::move(other.Places_)), Origin_(std::move(other.Origin_)), Disk_(std::move(other.Disk_)),
      Modified_(other.Modified_), NextListener_(other.NextListener_) {
  assert(other.Listeners_.empty());
}

TBank& TBank::operator=(TBank&& other) noexcept {
  assert(Listeners_.empty() && other.Listeners_.empty());
  FileName_ = std::move(other.FileName_);
  Image_ = other.Image_;
  Document_ = std::move(other.Document_);
  Places_ = std::move(other.Places_);
  Origin_ = std::move(other.Origin_);
  Disk_ = std::move(other.Disk_);
  Modified_ = other.Modified_;
  NextListener_ = other.NextListener_;
  return *this;
}

Expected<TBank> TBank::Open(const std::string& path) {
  if (path.empty()) return MakeUnexpected(-1, "no file name");
  TFileContents contents = ReadFileBytes(path, MaxBankFileSize);
  auto file = DecodeBankFileContents(contents, path);
  if (!file) return MakeUnexpected(file.error());
  TBank bank;
  bank.Origin_.Path = path;
  bank.Origin_.Format = file->Format;
  if (file->Format == TBankFormat::Ibk) {
    bank.FileName_ = path;
    bank.Image_ = *file->Image;
    // What a save compares the file with later: the bytes of the image, not the rest.
    contents.Bytes.resize(std::min(contents.Bytes.size(), BankImageSize));
    bank.Disk_ = TDiskState{path, contents.File, std::move(contents.Bytes)};
    return bank;
  }
  if (EditsInPlace(file->Format)) {
    // The file's own document, every instrument of every set; nothing of it is lost.
    bank.FileName_ = path;
    bank.Image_ = ImageOfSet(file->Bank).Image;
    bank.Document_ = std::move(file->Bank);
    bank.Origin_.Losses = std::move(file->Losses);
    bank.PlaceSlots();
    bank.Disk_ = TDiskState{path, contents.File, std::move(contents.Bytes)};
    return bank;
  }
  // Every other format is read into a new bank, which is not in any file yet.
  TDecodedBank image = ImageOfFile(*file);
  bank.Image_ = image.Image;
  bank.Origin_.Losses = std::move(image.Losses);
  if (!file->Image) bank.Origin_.Document = std::move(file->Bank);
  bank.Modified_ = true;
  return bank;
}

Expected<void> TBank::Save() {
  if (FileName_.empty()) return MakeUnexpected(TError{-1, "Cannot save a bank without a file name", "No file name"});
  std::vector<std::uint8_t> head;
  TFileStamp stamp;
  if (Document_) {
    // The document is the whole file.
    auto file = EncodeBankFile(Origin_.Format, *Document_);
    if (!file) {
      const std::string& why = file.error().Message;
      return MakeUnexpected(TError{-1, "Cannot save " + FileName_ + ": " + why, UpperFirst(why)});
    }
    head = std::move(file->Bytes);
    if (auto written = WriteFileAtomically(FileName_, head, &stamp); !written) return written;
  } else {
    // Bytes beyond the image belong to whoever wrote them: the file keeps them.
    head = EncodeIbk(Image_);
    if (auto written = ReplaceFileHead(FileName_, head, &stamp); !written) return written;
  }
  Disk_ = TDiskState{FileName_, stamp, std::move(head)};
  if (Modified_) {
    SetModified(false);
  } else {
    Notify(TBankChange{});
  }
  return {};
}

bool TBank::ChangedOnDisk() const {
  if (!Disk_ || FileName_.empty()) return false;
  // Saved as another file: that one is not the file this bank knows (Save As asked).
  if (FileName_ != Disk_->Path && !IsSameFile(FileName_, Disk_->Path)) return false;
  const TFileContents now = ReadFileBytes(FileName_, Disk_->Head.size());
  if (!now.File.Known()) return false;
  if (!now.File.SameFile(Disk_->File)) return true;
  if (now.Error != 0) return false;
  return now.File.Size != Disk_->File.Size || now.Bytes != Disk_->Head;
}

void TBank::TakeDiskState() {
  Disk_.reset();
  if (FileName_.empty()) return;
  // A document is the whole file; an image its first bytes.
  TFileContents now = ReadFileBytes(FileName_, Document_ ? MaxBankFileSize : BankImageSize);
  if (now.Error == 0) Disk_ = TDiskState{FileName_, now.File, std::move(now.Bytes)};
}

namespace {

// An IBK slot's instrument back as the slot, its 9 name bytes as they are where nothing
// follows them (a 9-character entry without its zero included), else the name cut to 8.
TBankSlot ImageSlotOf(const TOplInstrument& instrument) {
  const auto rest = std::span(instrument.NameBytes).subspan(BankNameSize);
  if (std::any_of(rest.begin(), rest.end(), [](char c) { return c != 0; })) return SlotOfInstrument(instrument);
  TBankSlot slot{instrument.Voices[0].Timbre, {}};
  std::copy_n(instrument.NameBytes.begin(), BankNameSize, slot.Name.begin());
  return slot;
}

}  // namespace

void TBank::PlaceSlots() {
  Places_.clear();
  const TOplBank& document = *Document_;
  const int pairs = std::max(document.Count(TOp2Set::Melodic), document.Count(TOp2Set::Percussion));
  for (int bank = 0; bank < pairs; ++bank) {
    for (const TOp2Set kind : {TOp2Set::Melodic, TOp2Set::Percussion}) {
      const TOplSet* set = document.Find(kind, bank);
      if (set == nullptr) continue;
      const int s = int(set - document.Sets.data());
      for (std::size_t i = 0; i < set->Instruments.size(); ++i)
        Places_.push_back({set->Percussion, set->First + int(i), bank, s, int(i)});
    }
  }
}

TSlotPlace TBank::Place(int n) const {
  assert(n >= 0 && n < SlotCount());
  if (Document_) return Places_[std::size_t(n)];
  return TSlotPlace{false, n, 0, 0, n};
}

const TOplInstrument& TBank::InstrumentAt(int n) const {
  const TSlotPlace& place = Places_[std::size_t(n)];
  return Document_->Sets[std::size_t(place.Set)].Instruments[std::size_t(place.Index)];
}

TOplInstrument& TBank::InstrumentAt(int n) {
  return const_cast<TOplInstrument&>(std::as_const(*this).InstrumentAt(n));
}

std::string TBank::Name(int n) const {
  if (!Document_) return Image_.Name(n);
  return InstrumentAt(n).Name();
}

const TTimbre& TBank::Timbre(int n) const {
  assert(n >= 0 && n < SlotCount());
  if (!Document_) return Image_.Timbres[std::size_t(n)];
  return InstrumentAt(n).Voices[0].Timbre;
}

TOplInstrument TBank::Instrument(int n) const {
  assert(n >= 0 && n < SlotCount());
  if (!Document_) return InstrumentOfSlot({Image_.Timbres[std::size_t(n)], Image_.Names[std::size_t(n)]});
  return InstrumentAt(n);
}

TBankSlot TBank::Slot(int n) const {
  assert(n >= 0 && n < SlotCount());
  if (Document_) return SlotOfInstrument(Instrument(n));
  return TBankSlot{Image_.Timbres[std::size_t(n)], Image_.Names[std::size_t(n)]};
}

void TBank::MirrorInImage(int n) {
  const TSlotPlace& place = Places_[std::size_t(n)];
  if (place.Percussion || place.Bank != 0 || place.Number < 0 || place.Number >= BankTimbreCount) return;
  const TOplInstrument& instrument = InstrumentAt(n);
  const TBankSlot slot = instrument.Blank ? TBankSlot{DefaultTimbre, {}} : SlotOfInstrument(instrument);
  Image_.Timbres[std::size_t(place.Number)] = slot.Timbre;
  Image_.Names[std::size_t(place.Number)] = slot.Name;
}

void TBank::SetSlot(int n, const TTimbre& timbre, std::string_view name) {
  TBankSlot slot{timbre, {}};
  CopyToZ(name, slot.Name);
  SetSlot(n, slot);
}

void TBank::SetSlot(int n, const TBankSlot& slot) { SetInstrument(n, InstrumentOfSlot(slot)); }

void TBank::SetInstrument(int n, const TOplInstrument& instrument) {
  assert(n >= 0 && n < SlotCount());
  TBankChange change{n, Instrument(n), instrument, Modified_, true};
  if (Document_) {
    InstrumentAt(n) = instrument;
    MirrorInImage(n);
  } else {
    const TBankSlot slot = ImageSlotOf(instrument);
    Image_.Timbres[std::size_t(n)] = slot.Timbre;
    Image_.Names[std::size_t(n)] = slot.Name;
    change.After = InstrumentOfSlot(slot);
  }
  Modified_ = true;
  Notify(change);
}

TLosses TBank::CopySlot(const TBank& source, int from, int to) {
  if (!source.HoldsInstruments() && !HoldsInstruments()) {
    SetSlot(to, source.Slot(from));
    return {};
  }
  const TOplInstrument instrument = source.Instrument(from);
  TLosses losses;
  if (!HoldsInstruments()) {
    // The first voice and the name, as an IBK slot holds them.
    AddFieldLosses(losses, {{to, &instrument}}, FieldsKeptBy(TBankFormat::Ibk));
    SetSlot(to, instrument.Voices[0].Timbre, instrument.Name());
    return losses;
  }
  AddFieldLosses(losses, {{to, &instrument}}, FieldsKeptBy(SaveFormat()));
  SetInstrument(to, instrument);
  return losses;
}

void TBank::SetModified(bool modified) {
  if (modified == Modified_) return;
  TBankChange change;
  change.WasModified = Modified_;
  change.Modified = modified;
  Modified_ = modified;
  Notify(change);
}

int TBank::AddListener(TListener listener) {
  Listeners_.emplace_back(NextListener_, std::move(listener));
  return NextListener_++;
}

void TBank::RemoveListener(int id) {
  std::erase_if(Listeners_, [id](const auto& entry) { return entry.first == id; });
}

void TBank::Notify(const TBankChange& change) {
  // A listener may remove itself (or another) while it hears the change.
  const auto listeners = Listeners_;
  for (const auto& [id, listener] : listeners) listener(change);
}

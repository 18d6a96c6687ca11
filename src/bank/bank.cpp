// bank/bank.cpp: loading and saving IBK files.
#include "bank/bank.h"

#include <cassert>
#include <cerrno>

#include "bank/bank_format.h"
#include "bank/ibk_codec.h"
#include "platform/os/file_io.h"
#include "util/text.h"

TBankImage TBankImage::New() {
  TBankImage image;
  image.Signature = BankSignature;
  image.Timbres.fill(DefaultTimbre);
  for (auto& name : image.Names) name.fill('\0');
  return image;
}

std::string TBankImage::Name(int n) const {
  assert(n >= 0 && n < BankTimbreCount);
  return CopyFromZ(Names[std::size_t(n)]);
}

void TBankImage::SetName(int n, std::string_view name) {
  assert(n >= 0 && n < BankTimbreCount);
  auto& entry = Names[std::size_t(n)];
  entry.fill('\0');
  CopyToZ(name, entry);
}

Expected<TBankImage> ReadBankImage(const std::string& path) {
  const TFileContents contents = ReadFileBytes(path, BankImageSize);
  if (contents.Error != 0) {
    return MakeUnexpected(contents.Error > 0 ? contents.Error : -1, FileErrorText(contents.Error));
  }
  // A file of no format at all is refused in the words every reader of banks uses.
  if (!DetectBankFormat(contents.Bytes)) return MakeUnexpected(DecodeBank(contents.Bytes).error());
  return DecodeIbk(contents.Bytes);
}

TBank::TBank() : Image(TBankImage::New()) {}

TBank::TBank(std::string fileName) : FileName(std::move(fileName)), Image(TBankImage::New()) {
  if (!Load() && Status == 0) Status = -1;
}

TBank::TBank(const TBankImage& image) : Image(image), Modified_(true) {}

bool TBank::Load() {
  if (FileName.empty()) return false;
  auto image = ReadBankImage(FileName);
  if (!image) {
    Status = image.error().Code > 0 ? image.error().Code : 0;
    LoadError = UpperFirst(image.error().Message);
    return false;
  }
  Status = 0;
  LoadError.clear();
  Image = *image;
  return true;
}

bool TBank::Save() {
  if (FileName.empty()) return false;
  // Bytes beyond the image belong to whoever wrote them: the file keeps them.
  auto written = ReplaceFileHead(FileName, EncodeIbk(Image));
  if (!written) {
    Status = written.error().Code > 0 ? written.error().Code : EIO;
    return false;
  }
  Status = 0;
  SetModified(false);
  return true;
}

TBankSlot TBank::Slot(int n) const {
  assert(n >= 0 && n < BankTimbreCount);
  return TBankSlot{Image.Timbres[std::size_t(n)], Image.Names[std::size_t(n)]};
}

void TBank::SetSlot(int n, const TTimbre& timbre, std::string_view name) {
  TBankSlot slot{timbre, {}};
  CopyToZ(name, slot.Name);
  SetSlot(n, slot);
}

void TBank::SetSlot(int n, const TBankSlot& slot) {
  assert(n >= 0 && n < BankTimbreCount);
  TBankChange change{n, Slot(n), slot, Modified_, true};
  Image.Timbres[std::size_t(n)] = slot.Timbre;
  Image.Names[std::size_t(n)] = slot.Name;
  Modified_ = true;
  Notify(change);
}

void TBank::CopySlot(const TBank& source, int from, int to) { SetSlot(to, source.Slot(from)); }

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

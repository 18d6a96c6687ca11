// bank/bank.cpp: loading and saving IBK files.
#include "bank/bank.h"

#include <cassert>
#include <cerrno>

#include "bank/bank_format.h"
#include "bank/ibk_codec.h"
#include "platform/os/directory.h"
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

namespace {

Expected<TBankImage> DecodeContents(const TFileContents& contents) {
  if (contents.Error != 0) {
    return MakeUnexpected(contents.Error > 0 ? contents.Error : -1, FileErrorText(contents.Error));
  }
  // A file of no format at all is refused in the words every reader of banks uses.
  if (!DetectBankFormat(contents.Bytes)) return MakeUnexpected(DecodeBank(contents.Bytes).error());
  return DecodeIbk(contents.Bytes);
}

}  // namespace

Expected<TBankImage> ReadBankImage(const std::string& path) {
  return DecodeContents(ReadFileBytes(path, BankImageSize));
}

TBank::TBank() : Image(TBankImage::New()) {}

TBank::TBank(std::string fileName) : FileName(std::move(fileName)), Image(TBankImage::New()) {
  if (!Load() && Status == 0) Status = -1;
}

TBank::TBank(const TBankImage& image) : Image(image), Modified_(true) {}

bool TBank::Load() {
  if (FileName.empty()) return false;
  TFileContents contents = ReadFileBytes(FileName, BankImageSize);
  auto image = DecodeContents(contents);
  if (!image) {
    Status = image.error().Code > 0 ? image.error().Code : 0;
    LoadError = UpperFirst(image.error().Message);
    return false;
  }
  Status = 0;
  LoadError.clear();
  Image = *image;
  Disk_ = TDiskState{FileName, contents.File, std::move(contents.Bytes)};
  return true;
}

bool TBank::Save() {
  if (FileName.empty()) return false;
  // Bytes beyond the image belong to whoever wrote them: the file keeps them.
  std::vector<std::uint8_t> head = EncodeIbk(Image);
  TFileStamp stamp;
  auto written = ReplaceFileHead(FileName, head, &stamp);
  if (!written) {
    Status = written.error().Code > 0 ? written.error().Code : EIO;
    return false;
  }
  Status = 0;
  Disk_ = TDiskState{FileName, stamp, std::move(head)};
  if (Modified_) {
    SetModified(false);
  } else {
    Notify(TBankChange{});
  }
  return true;
}

bool TBank::ChangedOnDisk() const {
  if (!Disk_ || FileName.empty()) return false;
  // Saved as another file: that one is not the file this bank knows (Save As asked).
  if (FileName != Disk_->Path && !IsSameFile(FileName, Disk_->Path)) return false;
  const TFileContents now = ReadFileBytes(FileName, Disk_->Head.size());
  if (!now.File.Known()) return false;
  if (!now.File.SameFile(Disk_->File)) return true;
  if (now.Error != 0) return false;
  return now.File.Size != Disk_->File.Size || now.Bytes != Disk_->Head;
}

void TBank::TakeDiskState() {
  Disk_.reset();
  if (FileName.empty()) return;
  TFileContents now = ReadFileBytes(FileName, BankImageSize);
  if (now.Error == 0) Disk_ = TDiskState{FileName, now.File, std::move(now.Bytes)};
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

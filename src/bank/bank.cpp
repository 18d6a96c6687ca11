// bank/bank.cpp: opening a bank from a file of any format, saving it as IBK, and its changes.
#include "bank/bank.h"

#include <algorithm>
#include <cassert>

#include "bank/ibk_codec.h"
#include "platform/os/directory.h"
#include "util/text.h"

Expected<TBankImage> ReadBankImage(const std::string& path) {
  auto bank = TBank::Open(path);
  if (!bank) return MakeUnexpected(bank.error());
  if (bank->Origin().Format != TBankFormat::Ibk) return MakeUnexpected(-1, "not an IBK file");
  return bank->Image();
}

TBank::TBank() : Image_(TBankImage::New()) {}

TBank::TBank(const TBankImage& image) : Image_(image), Modified_(true) {}

TBank::TBank(TBank&& other) noexcept
    : FileName_(std::move(other.FileName_)), Image_(other.Image_), Origin_(std::move(other.Origin_)),
      Disk_(std::move(other.Disk_)), Modified_(other.Modified_), NextListener_(other.NextListener_) {
  assert(other.Listeners_.empty());
}

TBank& TBank::operator=(TBank&& other) noexcept {
  assert(Listeners_.empty() && other.Listeners_.empty());
  FileName_ = std::move(other.FileName_);
  Image_ = other.Image_;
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
  // Bytes beyond the image belong to whoever wrote them: the file keeps them.
  std::vector<std::uint8_t> head = EncodeIbk(Image_);
  TFileStamp stamp;
  if (auto written = ReplaceFileHead(FileName_, head, &stamp); !written) return written;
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
  TFileContents now = ReadFileBytes(FileName_, BankImageSize);
  if (now.Error == 0) Disk_ = TDiskState{FileName_, now.File, std::move(now.Bytes)};
}

TBankSlot TBank::Slot(int n) const {
  assert(n >= 0 && n < BankTimbreCount);
  return TBankSlot{Image_.Timbres[std::size_t(n)], Image_.Names[std::size_t(n)]};
}

void TBank::SetSlot(int n, const TTimbre& timbre, std::string_view name) {
  TBankSlot slot{timbre, {}};
  CopyToZ(name, slot.Name);
  SetSlot(n, slot);
}

void TBank::SetSlot(int n, const TBankSlot& slot) {
  assert(n >= 0 && n < BankTimbreCount);
  TBankChange change{n, Slot(n), slot, Modified_, true};
  Image_.Timbres[std::size_t(n)] = slot.Timbre;
  Image_.Names[std::size_t(n)] = slot.Name;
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

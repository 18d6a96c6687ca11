// bank/recovery_file.cpp: the recovery file's header, and the directory that holds them.
#include "bank/recovery_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>

#include "bank/ibk_codec.h"
#include "platform/os/directory.h"
#include "platform/os/file_io.h"
#include "platform/os/own_directory.h"

namespace {

constexpr std::string_view Signature = "TIMBRIX RECOVERY 1\n";
// A document's: older programs, which read only the first, leave it for this one.
constexpr std::string_view DocumentSignature = "TIMBRIX RECOVERY 2\n";
static_assert(DocumentSignature.size() == Signature.size());
constexpr std::string_view Suffix = ".recovery";
constexpr std::string_view LockSuffix = ".lock";
constexpr std::string_view OpenSuffix = ".open";
// A path longer than any the system takes is no path of ours.
constexpr std::size_t MaxPathLength = 4096;
// A bank's name in a file name: room left for the number and the suffixes.
constexpr std::size_t MaxNameLength = 200;
constexpr int MaxSlots = 1000;

// Reads one header line "KEY VALUE\n" from `rest`, giving VALUE; false when the line is
// not there or not complete.
bool TakeLine(std::string_view& rest, std::string_view key, std::string_view& value) {
  if (rest.substr(0, key.size()) != key || rest.size() <= key.size() || rest[key.size()] != ' ') return false;
  const std::size_t end = rest.find('\n');
  if (end == std::string_view::npos) return false;
  value = rest.substr(key.size() + 1, end - key.size() - 1);
  rest.remove_prefix(end + 1);
  return true;
}

template <class T>
bool ParseDecimal(std::string_view text, T& out) {
  if (text.empty() || text.size() > 19) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

Unexpected<TError> Refuse(const char* why) { return MakeUnexpected(-1, why); }

// The format named `name` in a header ("OP2").
std::optional<TBankFormat> FormatOfName(std::string_view name) {
  for (const TBankFormat f : {TBankFormat::Op2, TBankFormat::Wopl})
    if (BankFormatName(f) == name) return f;
  return std::nullopt;
}

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// A file name for the bank `name`: no '/', no control characters, not empty, not too long.
std::string FileNameFor(const std::string& name) {
  std::string out;
  for (char c : name.substr(0, MaxNameLength)) out += (c == '/' || (unsigned char)c < 0x20) ? '_' : c;
  if (out.empty() || out == "." || out == "..") out = "NONAME.IBK";
  return out;
}

// 16 hexadecimal digits of the 64-bit FNV-1a hash of `text`: the same in every build.
std::string Digest(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : text) hash = (hash ^ std::uint8_t(c)) * 0x100000001b3ull;
  static constexpr char Hex[] = "0123456789abcdef";
  std::string digits(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) digits[std::size_t(i)] = Hex[hash & 0xF];
  return digits;
}

}  // namespace

std::vector<std::uint8_t> EncodeRecovery(const TRecoveryRecord& record) {
  // A document in a format that cannot write it would be lost: kept as its image instead.
  std::optional<Expected<TEncodedBank>> document;
  if (record.Document && EditsInPlace(record.Format)) document = EncodeBankFile(record.Format, *record.Document);
  const bool whole = document && *document;
  std::string header(whole ? DocumentSignature : Signature);
  header += "time " + std::to_string(record.Time) + "\n";
  header += record.OriginalPath.empty()
                ? std::string("path -\n")
                : "path " + std::to_string(record.OriginalPath.size()) + " " + record.OriginalPath + "\n";
  if (whole) header += "format " + std::string(BankFormatName(record.Format)) + "\n";
  header += "\n";
  std::vector<std::uint8_t> bytes(header.begin(), header.end());
  const std::vector<std::uint8_t> bank = whole ? (*document)->Bytes : EncodeIbk(record.Image);
  bytes.insert(bytes.end(), bank.begin(), bank.end());
  return bytes;
}

Expected<TRecoveryRecord> DecodeRecovery(std::span<const std::uint8_t> bytes) {
  std::string_view rest(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const bool whole = rest.substr(0, DocumentSignature.size()) == DocumentSignature;
  if (!whole && rest.substr(0, Signature.size()) != Signature) return Refuse("no recovery file");
  rest.remove_prefix(Signature.size());
  TRecoveryRecord record;
  std::string_view value;
  if (!TakeLine(rest, "time", value) || !ParseDecimal(value, record.Time) || record.Time < 0)
    return Refuse("no time in its header");
  // The path's length comes first, so that a path may hold any byte but the zero.
  if (rest.substr(0, 7) == "path -\n") {
    rest.remove_prefix(7);
  } else {
    if (rest.substr(0, 5) != "path ") return Refuse("no path in its header");
    rest.remove_prefix(5);
    const std::size_t blank = rest.find(' ');
    std::size_t length = 0;
    if (blank == std::string_view::npos || !ParseDecimal(rest.substr(0, blank), length) || length == 0 ||
        length > MaxPathLength)
      return Refuse("no path in its header");
    rest.remove_prefix(blank + 1);
    if (rest.size() <= length || rest[length] != '\n') return Refuse("no path in its header");
    record.OriginalPath = std::string(rest.substr(0, length));
    rest.remove_prefix(length + 1);
    if (record.OriginalPath.front() != '/' || record.OriginalPath.find('\0') != std::string::npos)
      return Refuse("no path in its header");
  }
  if (whole) {
    std::optional<TBankFormat> format;
    if (!TakeLine(rest, "format", value) || !(format = FormatOfName(value)) || !EditsInPlace(*format))
      return Refuse("no format in its header");
    record.Format = *format;
  }
  if (rest.substr(0, 1) != "\n") return Refuse("a header that does not end");
  rest.remove_prefix(1);
  if (whole) {
    auto file = DecodeBankFile(std::span(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()));
    if (!file) return MakeUnexpected(file.error());
    if (file->Format != record.Format) return Refuse("a bank of another format than its header says");
    record.Image = ImageOfSet(file->Bank).Image;
    record.Document = std::move(file->Bank);
    return record;
  }
  if (rest.size() != BankImageSize) return Refuse("no whole bank after its header");
  auto image = DecodeIbk(std::span(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()));
  if (!image) return MakeUnexpected(image.error());
  record.Image = *image;
  return record;
}

// ---- TRecoveryFile ------------------------------------------------------------------------

Expected<void> TRecoveryFile::Write(const TRecoveryRecord& record) {
  return Dir_->Replace(Name_, EncodeRecovery(record));
}

void TRecoveryFile::Remove() {
  Dir_->Remove(Name_);
  Lock_.Remove();
}

TOpenMark& TOpenMark::operator=(TOpenMark&& other) noexcept {
  if (this != &other) {
    Lock_.Remove();
    Lock_ = std::move(other.Lock_);
    HeldElsewhere_ = other.HeldElsewhere_;
  }
  return *this;
}

// ---- TRecoveryStore -----------------------------------------------------------------------

Expected<std::shared_ptr<const TOwnDirectory>> TRecoveryStore::Open(bool create) const {
  return TOwnDirectory::Open(Directory_, create);
}

Expected<void> TRecoveryStore::Prepare() const {
  if (auto dir = Open(/*create=*/true); !dir) return MakeUnexpected(dir.error());
  return {};
}

Expected<void> TRecoveryStore::Check() const {
  auto dir = Open(/*create=*/false);
  if (!dir && dir.error().Code != ENOENT) return MakeUnexpected(dir.error());
  return {};
}

Expected<TRecoveryFile> TRecoveryStore::Claim(const std::string& bankName) const {
  auto dir = Open(/*create=*/true);
  if (!dir) return MakeUnexpected(dir.error());
  const std::string base = FileNameFor(bankName);
  for (int n = 1; n <= MaxSlots; ++n) {
    const std::string name = base + (n == 1 ? "" : "." + std::to_string(n)) + std::string(Suffix);
    auto lock = (*dir)->Lock(name + std::string(LockSuffix));
    if (!lock) {
      // Another program's; or a link where the lock file should be, which the next start
      // tells of when a recovery file goes with it.
      if (lock.error().Code == EWOULDBLOCK || lock.error().Code == ELOOP) continue;
      return MakeUnexpected(lock.error());
    }
    if ((*dir)->Exists(name)) continue;   // left to recover: not ours to overwrite
    return TRecoveryFile(*dir, name, std::move(*lock));
  }
  return MakeUnexpected(-1, "Cannot claim a recovery file in " + Directory_ + ": all are taken");
}

TOpenMark TRecoveryStore::MarkOpen(const std::string& path) const {
  auto dir = Open(/*create=*/true);
  if (!dir) return {};
  const Expected<std::string> real = CanonicalPath(path);
  const std::string& key = real ? *real : path;
  const std::string prefix = FileNameFor(NamePart(key)) + "." + Digest(key) + ".";
  const std::string own = prefix + std::to_string(::getpid()) + std::string(OpenSuffix);
  auto lock = (*dir)->Lock(own);
  bool elsewhere = false;
  if (auto names = (*dir)->Names()) {
    for (const std::string& name : *names) {
      if (name == own || name.rfind(prefix, 0) != 0 || !EndsWith(name, OpenSuffix)) continue;
      auto other = (*dir)->Lock(name);
      if (other) other->Remove();   // its program was killed
      else if (other.error().Code == EWOULDBLOCK) elsewhere = true;
    }
  }
  return TOpenMark(lock ? std::move(*lock) : TFileLock(), elsewhere);
}

std::vector<TLeftover> TRecoveryStore::Leftovers() const {
  std::vector<TLeftover> found;
  auto dir = Open(/*create=*/false);
  if (!dir) return found;
  auto names = (*dir)->Names();
  if (!names) return found;
  std::sort(names->begin(), names->end());
  for (const std::string& name : *names) {
    if (EndsWith(name, LockSuffix)) {
      // A lock without its file: nothing to recover, and nobody holds it.
      const std::string file = name.substr(0, name.size() - LockSuffix.size());
      if (EndsWith(file, Suffix) && !(*dir)->Exists(file)) {
        if (auto lock = (*dir)->Lock(name)) {
          if (!(*dir)->Exists(file)) lock->Remove();
        }
      }
      continue;
    }
    if (EndsWith(name, OpenSuffix)) {
      if (auto lock = (*dir)->Lock(name)) lock->Remove();   // its program was killed
      continue;
    }
    if (!EndsWith(name, Suffix) || (*dir)->Kind(name) == S_IFDIR) continue;
    auto lock = (*dir)->Lock(name + std::string(LockSuffix));
    if (!lock) {
      // Somebody planted a link where its lock file should be: the file cannot be held, so
      // it is not offered, and the user learns why.
      if (lock.error().Code == ELOOP)
        found.push_back(TLeftover{TRecoveryFile(*dir, name, TFileLock()), std::nullopt,
                                  "its lock file is a symbolic link"});
      continue;   // else a running program's, or a lock that cannot be taken
    }
    const TFileContents contents = (*dir)->Read(name, 2 * MaxPathLength + MaxBankFileSize);
    if (contents.Error == ENOENT) {   // removed by its holder just before we looked
      lock->Remove();
      continue;
    }
    TLeftover leftover{TRecoveryFile(*dir, name, std::move(*lock)), std::nullopt, {}};
    if (contents.Error == ELOOP) {
      leftover.Error = "it is a symbolic link";
    } else if (contents.Error != 0) {
      leftover.Error = FileErrorText(contents.Error);
    } else if (auto record = DecodeRecovery(contents.Bytes)) {
      leftover.Record = std::move(*record);
    } else {
      leftover.Error = record.error().Message;
    }
    found.push_back(std::move(leftover));
  }
  std::stable_sort(found.begin(), found.end(), [](const TLeftover& a, const TLeftover& b) {
    if (a.Record.has_value() != b.Record.has_value()) return a.Record.has_value();
    return a.Record && a.Record->Time < b.Record->Time;
  });
  return found;
}

std::string RecoveryDirectory() { return JoinPath(JoinPath(UserStateDirectory(), "timbrix"), "recovery"); }

// platform/os/file_io.cpp: POSIX file access for whole-file reads, atomic replacement and the
// output files that follow the same rules.
#include "platform/os/file_io.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/os/directory.h"
#include "platform/os/file_io_internal.h"

namespace {

TError SaveError(int code, const std::string& path) {
  return MakeSystemError(code, "Cannot save " + path);
}

TFileStamp StampOf(const struct stat& st) {
  return TFileStamp{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint32_t(st.st_mode & S_IFMT),
                    std::uint64_t(st.st_size)};
}

// The stamp of the open file `fd` into `written`, when it is wanted.
void TakeStamp(int fd, TFileStamp* written) {
  struct stat st {};
  if (written != nullptr && ::fstat(fd, &st) == 0) *written = StampOf(st);
}

// While it lives, a write to a pipe whose reader has gone fails with EPIPE instead of raising
// SIGPIPE, whose default action would end the program: the signal is blocked on this thread,
// and one that the writes raised meanwhile is taken before it is unblocked again.
class TPipeSignalBlock {
 public:
  TPipeSignalBlock() {
    sigemptyset(&Pipe_);
    sigaddset(&Pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &Pipe_, &Old_);
    sigset_t pending;
    WasPending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  }
  ~TPipeSignalBlock() {
    sigset_t pending;
    if (!WasPending_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
      const timespec now{};
      (void)sigtimedwait(&Pipe_, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &Old_, nullptr);
  }
  TPipeSignalBlock(const TPipeSignalBlock&) = delete;
  TPipeSignalBlock& operator=(const TPipeSignalBlock&) = delete;

 private:
  sigset_t Pipe_{}, Old_{};
  bool WasPending_ = false;
};

// Opens an existing file that is not a regular one for writing in place: 0 and the
// descriptor, or the errno value. Non-blocking while opening, so that a FIFO without a
// reader fails at once (ENXIO) instead of hanging.
int OpenInPlace(const std::string& path, int& fd) {
  fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return 0;
}

// The reason for an errno value from writing what `st` describes.
std::string WriteErrorText(int code, const struct stat& st) {
  // The system's words for a named pipe that nothing reads are "No such device or address".
  if (code == ENXIO && S_ISFIFO(st.st_mode)) return "Nothing is reading the named pipe";
  return ErrnoText(code);
}

Expected<void> WriteInPlace(const std::string& path, std::span<const std::uint8_t> bytes,
                            const struct stat& st, TFileStamp* written) {
  int fd = -1;
  if (const int code = OpenInPlace(path, fd)) {
    const std::string reason = WriteErrorText(code, st);
    return MakeUnexpected(TError{code, "Cannot save " + path + ": " + reason, reason});
  }
  int code = 0;
  {
    TPipeSignalBlock noPipeSignal;
    code = WriteAll(fd, bytes);
  }
  if (code == 0) TakeStamp(fd, written);
  if (::close(fd) != 0 && code == 0 && errno != EINTR) code = errno;
  if (code != 0) return MakeUnexpected(SaveError(code, path));
  return {};
}

// A descriptor closed when it goes out of scope (errors of close do not matter for it).
struct TFdGuard {
  int Fd = -1;
  ~TFdGuard() {
    if (Fd >= 0) ::close(Fd);
  }
};

// Reads up to bytes.size() bytes at `offset`; `bytes` ends up as long as what was there.
int PReadAll(int fd, std::vector<std::uint8_t>& bytes, off_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, offset + off_t(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    done += std::size_t(n);
  }
  bytes.resize(done);
  return 0;
}

// Copies bytes [from, to) of `in` to the same offsets of `out`, a piece at a time: in the
// kernel where it can (copy_file_range), else through a small buffer.
int CopyRange(int in, int out, off_t from, off_t to) {
  constexpr std::size_t Piece = 1 << 20;
  bool inKernel = true;
  std::vector<std::uint8_t> buffer;
  while (from < to) {
    const std::size_t want = std::size_t(std::min<off_t>(off_t(Piece), to - from));
    ssize_t n = 0;
    if (inKernel) {
      off_t inAt = from, outAt = from;
      n = ::copy_file_range(in, &inAt, out, &outAt, want, 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        inKernel = false;
        continue;
      }
    } else {
      buffer.resize(Piece);
      n = ::pread(in, buffer.data(), want, from);
      if (n > 0) {
        if (const int code = WriteAll(out, std::span(buffer).first(std::size_t(n)), from)) return code;
      }
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;   // the file got shorter meanwhile
    from += n;
  }
  return 0;
}

// Copies what `in` holds from `from` to its end into `out` at the same offsets, and gives
// `out` the same length. Only data is copied: a hole stays a hole, so a large sparse rest
// neither fills the disk nor passes through memory.
int CopyTail(int in, int out, off_t from) {
  struct stat st {};
  if (::fstat(in, &st) != 0) return errno;
  const off_t end = st.st_size;
  for (off_t at = from; at < end;) {
    off_t data = ::lseek(in, at, SEEK_DATA);
    off_t hole = end;
    if (data < 0) {
      if (errno == ENXIO) break;   // nothing but a hole up to the end
      if (errno != EINVAL) return errno;
      data = at;                   // the file system knows no holes: all of it is data
    } else if (const off_t next = ::lseek(in, data, SEEK_HOLE); next > data) {
      hole = std::min(next, end);
    }
    if (data >= end) break;
    if (const int code = CopyRange(in, out, data, hole)) return code;
    at = hole;
  }
  if (::ftruncate(out, end) != 0) return errno;
  return 0;
}

// Writes `bytes` over the start of the regular file `target` where it is (the directory
// lets no temporary file be made). Without `keepTail` the file is then cut to their length.
// The old bytes that the write may change are kept in memory first, and put back when a
// step fails, so that the file keeps its contents.
Expected<void> OverwriteInPlace(const std::string& target, const std::string& path,
                                std::span<const std::uint8_t> bytes, bool keepTail, TFileStamp* written) {
  TFdGuard file{::open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.Fd < 0) return MakeUnexpected(SaveError(errno, path));
  struct stat st {};
  if (::fstat(file.Fd, &st) != 0) return MakeUnexpected(SaveError(errno, path));
  if (!S_ISREG(st.st_mode)) return MakeUnexpected(SaveError(EINVAL, path));   // swapped meanwhile
  const std::size_t oldSize = std::size_t(st.st_size);
  std::vector<std::uint8_t> old(std::min(oldSize, bytes.size()));
  if (const int code = PReadAll(file.Fd, old, 0)) return MakeUnexpected(SaveError(code, path));

  std::size_t done = 0;
  int code = WriteAll(file.Fd, bytes, 0, &done);
  if (code == 0 && ::fsync(file.Fd) != 0) code = errno;
  if (code == 0 && !keepTail && oldSize > bytes.size() &&
      (::ftruncate(file.Fd, off_t(bytes.size())) != 0 || ::fsync(file.Fd) != 0))
    code = errno;
  if (code != 0) {
    (void)WriteAll(file.Fd, std::span(old).first(std::min(done, old.size())), 0);
    if (done > oldSize) (void)::ftruncate(file.Fd, off_t(oldSize));
    (void)::fsync(file.Fd);
    return MakeUnexpected(SaveError(code, path));
  }
  TakeStamp(file.Fd, written);
  const int fd = file.Fd;
  file.Fd = -1;
  if (::close(fd) != 0 && errno != EINTR) return MakeUnexpected(SaveError(errno, path));
  return {};
}

// The path that symbolic links in `path` finally lead to (relative links taken from the
// link's own directory); the last one need not exist yet. ELOOP after 40 links.
Expected<std::string> FollowLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::vector<char> buffer(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1);
    for (;;) {
      const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size());
      if (n < 0) return MakeUnexpected(MakeSystemError(errno, "Cannot read link " + current));
      if (std::size_t(n) < buffer.size()) {
        buffer.resize(std::size_t(n));
        break;
      }
      buffer.resize(buffer.size() * 2);
    }
    std::string target(buffer.begin(), buffer.end());
    if (target.empty() || target[0] != '/') target = DirectoryPart(current) + "/" + target;
    current = std::move(target);
  }
  return MakeUnexpected(MakeSystemError(ELOOP, "Cannot follow " + path));
}

// Where an output goes, by the rules in file_io.h.
struct TOutputPlace {
  std::string Target;     // the path to write: `path` itself in place, else where its links lead
  bool InPlace = false;   // it exists and is not a regular file
  bool Exists = false;    // something is there now
  struct stat Old {};     // what, when it exists
};

// 0 and the place of `path`, or the errno value that refuses it. A path that is no link
// costs one lstat, and one more check of the write permission where a file is there.
int FindOutputPlace(const std::string& path, TOutputPlace& place) {
  place.Target = path;
  if (::lstat(path.c_str(), &place.Old) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISLNK(place.Old.st_mode)) {
    // A device or a pipe is reached through every link there is, also the system's own
    // links such as /dev/stdout to a pipe, which name nothing that could be renamed over.
    const bool reached = ::stat(path.c_str(), &place.Old) == 0;
    if (reached && !S_ISREG(place.Old.st_mode)) {
      place.InPlace = place.Exists = true;
      return 0;
    }
    auto followed = FollowLinks(path);
    if (!followed) return followed.error().Code;
    place.Target = *followed;
    place.Exists = reached || ::stat(place.Target.c_str(), &place.Old) == 0;
    if (!place.Exists) return errno == ENOENT ? 0 : errno;
  }
  place.Exists = true;
  place.InPlace = !S_ISREG(place.Old.st_mode);
  // A rename needs only the directory's permission; the file's own says whether it may
  // be replaced, as it would for a write in place.
  if (!place.InPlace && ::faccessat(AT_FDCWD, place.Target.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

// The replacement takes the old file's owner where we may (we may when we are root or its
// group is ours), then its exact bits, which the umask and chown may have cleared.
int TakeOwnerAndMode(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, uid_t(-1), old.st_gid);
  return ::fchmod(fd, old.st_mode & 07777) == 0 ? 0 : errno;
}

// Puts the complete `file` in place of `target`: 0 or the errno value. Where the file
// system makes no unnamed files, what ended programs left beside the target goes. The
// directory's flush is the caller's.
int RenameIntoPlace(TNewFile& file) {
  if (const int code = file.PutInPlace()) return code;
  if (file.NamedFromTheStart()) RemoveStaleTemporaries(file.DirFd(), file.Name());
  return 0;
}

// Why the rules refuse to write `target` (reached from `path`), or "" when they allow it.
// The files to keep are told by their stamps where they were found, so the target's own
// stat in `place` is all it takes.
std::string RuleRefusal(const TOutputRules& rules, const std::string& path, const TOutputPlace& place) {
  for (std::size_t i = 0; i < rules.Keep.size(); ++i) {
    const TFileStamp* found = i < rules.KeepFound.size() ? &rules.KeepFound[i] : nullptr;
    if (found != nullptr && found->Known() ? place.Exists && found->SameFile(StampOf(place.Old))
                                           : IsSameFile(path, rules.Keep[i]))
      return rules.KeepReason;
  }
  if (!rules.IsOfKind || !place.Exists || place.InPlace) return "";
  const TFileContents start = ReadFileBytes(place.Target, 64);
  if (start.Error != 0) return ErrnoText(start.Error);
  if (start.Bytes.empty() || rules.IsOfKind(start.Bytes)) return "";
  return "it exists and is not " + rules.KindName;
}

}  // namespace

int WriteAll(int fd, std::span<const std::uint8_t> bytes, off_t offset, std::size_t* done) {
  std::size_t written = 0;
  int code = 0;
  while (written < bytes.size()) {
    const std::size_t left = bytes.size() - written;
    const ssize_t n = offset < 0 ? ::write(fd, bytes.data() + written, left)
                                 : ::pwrite(fd, bytes.data() + written, left, offset + off_t(written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      code = n < 0 ? errno : ENOSPC;
      break;
    }
    written += std::size_t(n);
  }
  if (done != nullptr) *done = written;
  return code;
}

TFileContents ReadFileBytes(const std::string& path, std::size_t limit) {
  // Non-blocking while opening, so that a FIFO without a writer cannot hold the open
  // itself; what was opened is then looked at before a byte is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    TFileContents contents;
    contents.Error = errno;
    return contents;
  }
  return ReadOpenedFile(fd, limit);
}

TFileContents ReadOpenedFile(int fd, std::size_t limit) {
  TFileContents contents;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    contents.Error = errno;
  } else {
    contents.File = StampOf(st);
    if (S_ISDIR(st.st_mode)) contents.Error = EISDIR;
    else if (!S_ISREG(st.st_mode)) contents.Error = NotRegularFile;
  }
  if (contents.Error != 0) {
    ::close(fd);
    return contents;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  constexpr std::size_t Chunk = 64 * 1024;
  while (contents.Bytes.size() < limit) {
    const std::size_t have = contents.Bytes.size();
    const std::size_t want = std::min(Chunk, limit - have);
    contents.Bytes.resize(have + want);
    const ssize_t n = ::read(fd, contents.Bytes.data() + have, want);
    if (n < 0) {
      contents.Bytes.resize(have);
      if (errno == EINTR) continue;
      contents.Error = errno;
      break;
    }
    contents.Bytes.resize(have + std::size_t(n));
    if (n == 0) break;
  }
  ::close(fd);
  return contents;
}

std::string FileErrorText(int error) {
  return error == NotRegularFile ? "Not a regular file" : ErrnoText(error);
}

std::string WriteErrorText(int code, const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return ErrnoText(code);
  return WriteErrorText(code, st);
}

namespace {

// Replaces the file at `path` with `bytes`, followed by what the old file held beyond their
// length when `keepTail` is set (see file_io.h).
Expected<void> ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes, bool keepTail,
                           TFileStamp* written) {
  TOutputPlace place;
  if (const int code = FindOutputPlace(path, place)) return MakeUnexpected(SaveError(code, path));
  if (place.InPlace) return WriteInPlace(place.Target, bytes, place.Old, written);
  // The rest of the old file is copied from the file itself, piece by piece.
  TFdGuard tail;
  if (keepTail && place.Exists && std::uint64_t(place.Old.st_size) > bytes.size()) {
    tail.Fd = ::open(place.Target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (tail.Fd < 0) return MakeUnexpected(SaveError(errno, path));
  }

  TNewFile file;
  const mode_t mode = place.Exists ? (place.Old.st_mode & 07777) : 0666;
  if (const int created = file.CreateBeside(place.Target, mode)) {
    // A file that may be written in a directory that may not: where it is, or not at all.
    if (place.Exists && (created == EACCES || created == EPERM))
      return OverwriteInPlace(place.Target, path, bytes, keepTail, written);
    return MakeUnexpected(SaveError(created, path));
  }
  const int fd = file.Fd();
  int code = place.Exists ? TakeOwnerAndMode(fd, place.Old) : 0;
  if (code == 0) code = WriteAll(fd, bytes);
  if (code == 0 && tail.Fd >= 0) code = CopyTail(tail.Fd, fd, off_t(bytes.size()));
  if (code == 0 && ::fsync(fd) != 0) code = errno;
  if (code == 0) TakeStamp(fd, written);
  if (code == 0) code = RenameIntoPlace(file);
  if (code != 0) return MakeUnexpected(SaveError(code, path));
  (void)::fsync(file.DirFd());
  return {};
}

}  // namespace

Expected<void> WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                                   TFileStamp* written) {
  return ReplaceFile(path, bytes, /*keepTail=*/false, written);
}

Expected<void> ReplaceFileHead(const std::string& path, std::span<const std::uint8_t> head, TFileStamp* written) {
  return ReplaceFile(path, head, /*keepTail=*/true, written);
}

// ---- TOutputRules -------------------------------------------------------------------------

void TOutputRules::FindKeep() {
  KeepFound.clear();
  for (const std::string& keep : Keep) {
    struct stat st {};
    KeepFound.push_back(::stat(keep.c_str(), &st) == 0 ? StampOf(st) : TFileStamp{});
  }
}

// ---- TOutputFile -------------------------------------------------------------------------

Expected<std::unique_ptr<TOutputFile>> TOutputFile::Create(const std::string& path, TOutputRules rules) {
  const auto fail = [&](int code) { return MakeUnexpected(MakeSystemError(code, "Cannot write " + path)); };
  if (path.empty()) return MakeUnexpected(-1, "Cannot write: no file name");
  if (!rules.KeepIsFound()) rules.FindKeep();
  TOutputPlace place;
  if (const int code = FindOutputPlace(path, place)) return fail(code);
  if (const std::string why = RuleRefusal(rules, path, place); !why.empty())
    return MakeUnexpected(-1, "Cannot write " + path + ": " + why);

  int fd = -1;
  std::unique_ptr<TNewFile> file;
  if (place.InPlace) {
    if (const int code = OpenInPlace(place.Target, fd))
      return MakeUnexpected(TError{code, "Cannot write " + path + ": " + WriteErrorText(code, place.Old)});
    if (rules.RefuseTerminals && ::isatty(fd) == 1) {
      ::close(fd);
      return MakeUnexpected(-1, "Cannot write " + path + ": it is a terminal, not a file");
    }
  } else {
    file = std::make_unique<TNewFile>();
    const mode_t mode = place.Exists ? (place.Old.st_mode & 07777) : 0666;
    if (const int code = file->CreateBeside(place.Target, mode)) return fail(code);
    if (const int code = place.Exists ? TakeOwnerAndMode(file->Fd(), place.Old) : 0) return fail(code);
    fd = file->Fd();
  }
  const bool pipe = place.InPlace && (S_ISFIFO(place.Old.st_mode) || S_ISSOCK(place.Old.st_mode));
  std::unique_ptr<TOutputFile> output(
      new TOutputFile(path, place.Target, std::move(file), fd, place.InPlace, pipe, std::move(rules)));
  if (place.Exists) output->Found_ = StampOf(place.Old);
  return output;
}

Expected<std::unique_ptr<TOutputFile>> TOutputFile::StandardOutput(const TOutputRules& rules) {
  const std::string name = "standard output";
  const auto refuse = [&](const std::string& why) { return MakeUnexpected(-1, "Cannot write " + name + ": " + why); };
  // A descriptor of its own: Commit closes it, and sees what the close says, while the
  // program's standard output stays open.
  TFdGuard out{::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3)};
  struct stat st {};
  if (out.Fd < 0 || ::fstat(out.Fd, &st) != 0) return MakeUnexpected(MakeSystemError(errno, "Cannot write " + name));
  for (const std::string& keep : rules.Keep) {
    struct stat kept {};
    if (::stat(keep.c_str(), &kept) == 0 && kept.st_dev == st.st_dev && kept.st_ino == st.st_ino)
      return refuse(rules.KeepReason);
  }
  if (rules.RefuseTerminals && ::isatty(out.Fd) == 1) return refuse("it is a terminal, not a file");
  // The shell opened it: written where it stands, as it stands. A regular file can have its
  // start rewritten (a header completed last), unless every write goes to its end.
  off_t origin = NoOrigin;
  const int flags = ::fcntl(out.Fd, F_GETFL);
  if (S_ISREG(st.st_mode) && flags >= 0 && (flags & O_APPEND) == 0) origin = ::lseek(out.Fd, 0, SEEK_CUR);
  const bool pipe = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
  std::unique_ptr<TOutputFile> file(new TOutputFile(name, name, nullptr, out.Fd, true, pipe, rules));
  out.Fd = -1;
  file->Origin_ = origin < 0 ? NoOrigin : origin;
  return file;
}

TOutputFile::TOutputFile(std::string path, std::string target, std::unique_ptr<TNewFile> file, int fd,
                         bool inPlace, bool pipe, TOutputRules rules)
    : Path_(std::move(path)), Target_(std::move(target)), New_(std::move(file)), Fd_(fd), InPlace_(inPlace),
      Pipe_(pipe), Rules_(std::move(rules)) {}

// The new file, unless committed, goes with New_.
TOutputFile::~TOutputFile() {
  if (InPlace_ && Fd_ >= 0) ::close(Fd_);
}

int TOutputFile::Write(std::span<const std::uint8_t> bytes) noexcept {
  if (Fd_ < 0) return EBADF;
  if (!Pipe_) return WriteAll(Fd_, bytes);
  TPipeSignalBlock noPipeSignal;
  return WriteAll(Fd_, bytes);
}

int TOutputFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) noexcept {
  if (Fd_ < 0) return EBADF;
  if (Origin_ == NoOrigin) return ESPIPE;
  return WriteAll(Fd_, bytes, Origin_ + off_t(offset));
}

void TOutputFile::StartFlush() noexcept {
  if (New_ && !Flushed_) (void)::sync_file_range(New_->Fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

Expected<void> TOutputFile::Flush() {
  if (Committed_ || Flushed_ || InPlace_) return {};
  if (::fsync(New_->Fd()) != 0) return MakeUnexpected(ErrorFor(errno));
  Flushed_ = true;
  return {};
}

Expected<void> TOutputFile::PutInPlace(int* dirFd) {
  *dirFd = -1;
  if (Committed_) return {};
  if (Fd_ < 0) return MakeUnexpected(ErrorFor(EBADF));
  if (InPlace_) {
    const int fd = std::exchange(Fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) return MakeUnexpected(ErrorFor(errno));
    Committed_ = true;
    return {};
  }
  if (auto flushed = Flush(); !flushed) return flushed;
  // What the target is now counts, not what it was when the output began; the file found
  // then, still there, was judged then.
  TOutputPlace now;
  now.Target = Target_;
  now.Exists = ::stat(Target_.c_str(), &now.Old) == 0;
  if (now.Exists && !S_ISREG(now.Old.st_mode))
    return MakeUnexpected(-1, "Cannot write " + Path_ + ": it is no longer a regular file");
  const bool found = now.Exists ? Found_.SameFile(StampOf(now.Old)) : !Found_.Known();
  if (!found)
    if (const std::string why = RuleRefusal(Rules_, Path_, now); !why.empty())
      return MakeUnexpected(-1, "Cannot write " + Path_ + ": " + why);
  Fd_ = -1;   // New_'s, which closes it when it puts it in place
  if (const int renamed = RenameIntoPlace(*New_)) return MakeUnexpected(ErrorFor(renamed));
  Committed_ = true;
  *dirFd = New_->DirFd();
  return {};
}

Expected<void> TOutputFile::Commit() {
  int dirFd = -1;
  if (auto placed = PutInPlace(&dirFd); !placed) return placed;
  if (dirFd >= 0) (void)::fsync(dirFd);
  return {};
}

// ---- TOutputBatch ------------------------------------------------------------------------

TOutputBatch::~TOutputBatch() = default;

void TOutputBatch::Add(std::unique_ptr<TOutputFile> file) {
  file->StartFlush();
  Pending_.push_back(std::move(file));
}

Expected<void> TOutputBatch::Commit() {
  // Every file's bytes reach the disk before any file takes its name.
  Expected<void> result;
  std::size_t flushed = 0;
  for (; flushed < Pending_.size(); ++flushed)
    if (result = Pending_[flushed]->Flush(); !result) break;
  // Then each directory's flush, once a directory (by the path that led to it).
  std::vector<std::pair<std::string, int>> directories;
  for (std::size_t i = 0; i < flushed; ++i) {
    int dirFd = -1;
    if (auto placed = Pending_[i]->PutInPlace(&dirFd); !placed) {
      result = placed;
      break;
    }
    ++Placed_;
    if (dirFd < 0) continue;
    std::string dir = DirectoryPart(Pending_[i]->Target_);
    if (std::none_of(directories.begin(), directories.end(), [&](const auto& d) { return d.first == dir; }))
      directories.emplace_back(std::move(dir), dirFd);
  }
  for (const auto& [dir, fd] : directories) (void)::fsync(fd);
  Pending_.clear();
  return result;
}

TError TOutputFile::ErrorFor(int code) const { return MakeSystemError(code, "Cannot write " + Path_); }

Expected<std::string> ProgramDirectory() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return MakeUnexpected(MakeSystemError(errno, "Cannot find the program's path"));
    if (std::size_t(n) < buffer.size()) return DirectoryPart(std::string(buffer.data(), std::size_t(n)));
    buffer.resize(buffer.size() * 2);
  }
}

std::string UserConfigDirectory() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
  const std::string home = HomeDirectory();
  return (home == "/" ? "" : home) + "/.config";
}

std::string UserStateDirectory() {
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/') return xdg;
  const std::string home = HomeDirectory();
  return (home == "/" ? "" : home) + "/.local/state";
}

bool IsDirectoryWritable(const std::string& dir) {
  return ::faccessat(AT_FDCWD, dir.empty() ? "." : dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

Expected<void> CreateDirectories(const std::string& path, unsigned mode) {
  if (path.empty()) return {};
  std::size_t next = 0;
  while (next != std::string::npos) {
    next = path.find('/', next + 1);
    const std::string part = path.substr(0, next);
    if (::mkdir(part.c_str(), mode_t(mode)) == 0 || errno == EEXIST) continue;
    return MakeUnexpected(MakeSystemError(errno, "Cannot create directory " + part));
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return MakeUnexpected(MakeSystemError(ENOTDIR, "Cannot create directory " + path));
  }
  return {};
}

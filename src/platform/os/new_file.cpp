// platform/os/new_file.cpp: unnamed new files (O_TMPFILE) named only for their rename, the
// named form where a file system has none, and the removal of what ended programs left of
// the named form.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <random>
#include <utility>

#include "platform/os/directory.h"
#include "platform/os/file_io_internal.h"

namespace {

constexpr std::size_t SuffixLength = 8;

// When this run began, on the clock that file times use.
const timespec RunStart = [] {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}();

std::string RandomSuffix() {
  static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::minstd_rand generator(std::random_device{}() ^ unsigned(::getpid()));
  std::string suffix(SuffixLength, 'x');
  for (char& c : suffix) c = Letters[generator() % (sizeof Letters - 1)];
  return suffix;
}

std::string TemporaryName(const std::string& name) { return "." + name + "." + RandomSuffix() + ".tmp"; }

bool IsTemporaryNameOf(const std::string& entry, const std::string& name) {
  const std::string head = "." + name + ".";
  const std::string tail = ".tmp";
  if (entry.size() != head.size() + SuffixLength + tail.size()) return false;
  if (entry.compare(0, head.size(), head) != 0 || entry.compare(entry.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  for (std::size_t i = head.size(); i < head.size() + SuffixLength; ++i) {
    const char c = entry[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Gives the unnamed file `fd` the name `temp` in `dirFd`: 0 or the errno value (EEXIST when
// the name is taken).
int NameUnnamed(int fd, int dirFd, const std::string& temp) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), dirFd, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return errno;
  // No /proc: the descriptor itself, which needs no privilege on recent kernels.
  return ::linkat(fd, "", dirFd, temp.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

}  // namespace

TNewFile::~TNewFile() {
  if (Fd_ >= 0) ::close(Fd_);
  if (!Temp_.empty() && !Placed_) ::unlinkat(DirFd_, Temp_.c_str(), 0);
  if (DirFd_ >= 0) ::close(DirFd_);
}

int TNewFile::Create(int dirFd, std::string name, mode_t mode) {
  const int own = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return errno;
  return CreateIn(own, std::move(name), mode);
}

int TNewFile::CreateIn(int ownDirFd, std::string name, mode_t mode) {
  DirFd_ = ownDirFd;
  Name_ = std::move(name);
  Fd_ = ::openat(DirFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (Fd_ >= 0) return 0;
  // Refused by a file system (or a kernel) that makes no unnamed files: a named one.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  for (int attempt = 0;; ++attempt) {
    Temp_ = TemporaryName(Name_);
    Fd_ = ::openat(DirFd_, Temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    if (Fd_ >= 0) {
      NamedFromTheStart_ = true;
      return 0;
    }
    const int code = errno;
    Temp_.clear();
    if (code != EEXIST || attempt > 100) return code;
  }
}

int TNewFile::CreateBeside(const std::string& target, mode_t mode) {
  const std::string dir = DirectoryPart(target);
  // Readable, so that its flush and the removal of stale files can use it; a directory
  // that may be searched and written but not read is used all the same.
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0 && errno == EACCES) dirFd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return errno;
  return CreateIn(dirFd, NamePart(target), mode);
}

int TNewFile::PutInPlace() {
  if (Fd_ < 0) return EBADF;
  for (int attempt = 0; Temp_.empty(); ++attempt) {
    const std::string temp = TemporaryName(Name_);
    const int code = NameUnnamed(Fd_, DirFd_, temp);
    if (code == 0) Temp_ = temp;
    else if (code != EEXIST || attempt > 100) return code;
  }
  const int fd = std::exchange(Fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) return errno;
  if (::renameat(DirFd_, Temp_.c_str(), DirFd_, Name_.c_str()) != 0) return errno;
  Placed_ = true;
  return 0;
}

void RemoveStaleTemporaries(int dirFd, const std::string& name) {
  const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* dir = ::fdopendir(listFd);
  if (dir == nullptr) {
    ::close(listFd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string entryName = entry->d_name;
    if (!IsTemporaryNameOf(entryName, name)) continue;
    struct stat st {};
    if (::fstatat(dirFd, entryName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || !Before(st.st_mtim, RunStart)) continue;
    ::unlinkat(dirFd, entryName.c_str(), 0);
  }
  ::closedir(dir);
}

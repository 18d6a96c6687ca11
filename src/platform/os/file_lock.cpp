// platform/os/file_lock.cpp: flock on a file of its own, checked against a removal race.
#include "platform/os/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

// Takes the lock of `name` in `dirFd` (AT_FDCWD: a path of the process's): 0 and its
// descriptor, or the errno value.
int Lock(int dirFd, const std::string& name, int& lockFd) {
  // The holder that removes the file does so while it holds the lock; whoever opened the
  // old file meanwhile gets a lock on a file that no name leads to any more, sees that,
  // and tries again with the new one.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd =
        ::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) return errno;
    struct stat held {};
    const int code = ::fstat(fd, &held) != 0 ? errno : S_ISREG(held.st_mode) ? 0 : EINVAL;
    if (code != 0) {
      ::close(fd);
      return code;
    }
    int locked;
    do {
      locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      const int refused = errno;
      ::close(fd);
      return refused;
    }
    struct stat named {};
    if (::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      lockFd = fd;
      return 0;
    }
    ::close(fd);
  }
  return EAGAIN;
}

}  // namespace

Expected<TFileLock> TFileLock::TryLock(const std::string& path) {
  int fd = -1;
  if (const int code = Lock(AT_FDCWD, path, fd)) return MakeUnexpected(MakeSystemError(code, "Cannot lock " + path));
  return TFileLock(path, -1, fd);
}

Expected<TFileLock> TFileLock::TryLockAt(int dirFd, const std::string& name) {
  const int dir = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  if (dir < 0) return MakeUnexpected(MakeSystemError(errno, "Cannot lock " + name));
  int fd = -1;
  if (const int code = Lock(dir, name, fd)) {
    ::close(dir);
    return MakeUnexpected(MakeSystemError(code, "Cannot lock " + name));
  }
  return TFileLock(name, dir, fd);
}

TFileLock::TFileLock(TFileLock&& other) noexcept
    : Path_(std::move(other.Path_)), DirFd_(std::exchange(other.DirFd_, -1)), Fd_(std::exchange(other.Fd_, -1)) {}

TFileLock& TFileLock::operator=(TFileLock&& other) noexcept {
  if (this != &other) {
    Release();
    CloseDirectory();
    Path_ = std::move(other.Path_);
    DirFd_ = std::exchange(other.DirFd_, -1);
    Fd_ = std::exchange(other.Fd_, -1);
  }
  return *this;
}

TFileLock::~TFileLock() {
  Release();
  CloseDirectory();
}

void TFileLock::Remove() {
  if (Fd_ < 0) return;
  ::unlinkat(DirFd_ >= 0 ? DirFd_ : AT_FDCWD, Path_.c_str(), 0);
  Release();
}

void TFileLock::Release() {
  if (Fd_ >= 0) ::close(std::exchange(Fd_, -1));
}

void TFileLock::CloseDirectory() {
  if (DirFd_ >= 0) ::close(std::exchange(DirFd_, -1));
}

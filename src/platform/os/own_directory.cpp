// platform/os/own_directory.cpp: the checks of a directory of the program's own, and its
// files reached only relative to its descriptor.
#include "platform/os/own_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/directory.h"
#include "platform/os/file_io_internal.h"

namespace {

// Turns a path into a descriptor that has passed the checks, and serves listing, reading, saving,
// locking and removal from it. Open judges owner and mode on the descriptor, not the path, so what
// was checked is what is used. A name must be a single path component: O_NOFOLLOW covers only the
// last part, and an absolute path ignores the descriptor.
Unexpected<TError> Refuse(const std::string& path, const char* why) {
  return MakeUnexpected(NotOwnDirectory, "The directory " + path + " " + why);
}

bool IsLinkAt(int dirFd, const std::string& name) {
  struct stat st {};
  return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

Expected<std::shared_ptr<const TOwnDirectory>> TOwnDirectory::Open(const std::string& path, bool create) {
  const auto fail = [&](int code) { return MakeUnexpected(MakeSystemError(code, "Cannot use directory " + path)); };
  if (IsLinkAt(AT_FDCWD, path)) return Refuse(path, "is a symbolic link");
  if (create) {
    if (auto made = CreateDirectories(path, 0700); !made) return MakeUnexpected(made.error());
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Saved before IsLinkAt can change errno. With O_DIRECTORY, Linux may report a link as ENOTDIR
    // instead of ELOOP, hence the second look.
    const int code = errno;
    // A link put there since it was looked at.
    if (code == ELOOP || IsLinkAt(AT_FDCWD, path)) return Refuse(path, "is a symbolic link");
    return fail(code);
  }
  // Owns fd from here on, so each refusal below closes it.
  std::shared_ptr<const TOwnDirectory> dir(new TOwnDirectory(path, fd));
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(errno);
  // Its files would say which banks to save over: only the user's own will do.
  if (st.st_uid != ::geteuid()) return Refuse(path, "belongs to another user");
  // Mode 0755 leaves 055 under the mask and becomes 0700; 0500 leaves 0 and stays.
  if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) return fail(errno);
  return dir;
}

TOwnDirectory::~TOwnDirectory() { ::close(Fd_); }

std::string TOwnDirectory::PathOf(const std::string& name) const { return JoinPath(Path_, name); }

Expected<std::vector<std::string>> TOwnDirectory::Names() const {
  const auto fail = [&](int code) { return MakeUnexpected(MakeSystemError(code, "Cannot read directory " + Path_)); };
  // A fresh open has a read position of its own, so each listing starts at the beginning, and
  // closedir leaves Fd_ open.
  const int listFd = ::openat(Fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return fail(errno);
  DIR* dir = ::fdopendir(listFd);
  if (dir == nullptr) {
    const int code = errno;
    ::close(listFd);
    return fail(code);
  }
  std::vector<std::string> names;
  int code = 0;
  for (;;) {
    // readdir returns null both at the end and on an error; only errno tells them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      code = errno;
      break;
    }
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  if (code != 0) return fail(code);
  return names;
}

unsigned TOwnDirectory::Kind(const std::string& name) const {
  struct stat st {};
  // Any failure of fstatat gives 0, not just a missing file.
  return ::fstatat(Fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? unsigned(st.st_mode & S_IFMT) : 0;
}

TFileContents TOwnDirectory::Read(const std::string& name, std::size_t limit) const {
  // O_NONBLOCK keeps a FIFO at this name from blocking the open.
  const int fd = ::openat(Fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    TFileContents contents;
    contents.Error = errno;
    return contents;
  }
  return ReadOpenedFile(fd, limit);
}

Expected<void> TOwnDirectory::Replace(const std::string& name, std::span<const std::uint8_t> bytes) const {
  const auto fail = [&](int code) { return MakeUnexpected(MakeSystemError(code, "Cannot save " + PathOf(name))); };
  TNewFile file;
  if (const int code = file.Create(Fd_, name, 0600)) return fail(code);
  if (const int code = WriteAll(file.Fd(), bytes)) return fail(code);
  // Flushed before the rename, so that a crash cannot leave the name on a file whose bytes never
  // reached the disk.
  if (::fsync(file.Fd()) != 0) return fail(errno);
  if (const int code = file.PutInPlace()) return fail(code);
  (void)::fsync(Fd_);
  // By now the rename has used up this save's own temporary name.
  if (file.NamedFromTheStart()) RemoveStaleTemporaries(Fd_, name);
  return {};
}

void TOwnDirectory::Remove(const std::string& name) const { ::unlinkat(Fd_, name.c_str(), 0); }

Expected<TFileLock> TOwnDirectory::Lock(const std::string& name) const { return TFileLock::TryLockAt(Fd_, name); }

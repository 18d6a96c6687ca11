// platform/os/own_directory.h: a directory that the program keeps files of its own in (the
// recovery files), used only through a descriptor of the directory itself.
//
// It is opened once, as what its path names at that moment, and checked there: its last
// part is no symbolic link, it is this user's, and others may not enter it. From then on
// every file in it is read, created, replaced, locked and removed relative to that
// descriptor and never through a symbolic link, so that nobody who plants a link at the
// directory's path or at a file's name can make the program read, write or chmod anything
// elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/os/expected.h"
#include "platform/os/file_io.h"
#include "platform/os/file_lock.h"

// TError::Code of a directory that is refused whatever the system allows: a symbolic link,
// or another user's.
inline constexpr int NotOwnDirectory = -3;

class TOwnDirectory {
 public:
  // Opens `path`, with `create` making it first (and every missing parent, mode 0700) where
  // it is missing; without, a missing directory fails with ENOENT. Refused with
  // NotOwnDirectory: a path whose last part is a symbolic link ("The directory PATH is a
  // symbolic link"), a directory of another user ("The directory PATH belongs to another
  // user"). Ours but open to others: closed to them (mode 0700, set on the directory itself).
  static Expected<std::shared_ptr<const TOwnDirectory>> Open(const std::string& path, bool create);
  ~TOwnDirectory();
  TOwnDirectory(const TOwnDirectory&) = delete;
  TOwnDirectory& operator=(const TOwnDirectory&) = delete;

  const std::string& Path() const { return Path_; }
  // The path of the file `name` in it, for messages.
  std::string PathOf(const std::string& name) const;

  // Files in it, by name. Each of these reaches the file `name` itself: a symbolic link there
  // is refused (ELOOP) by Read and Lock, replaced by Replace and removed by Remove, never
  // followed.
  // The names in it ("." and ".." left out), in the order the system gives them.
  Expected<std::vector<std::string>> Names() const;
  // What is there, itself: its file type bits (S_IFREG, S_IFLNK ...), 0 when nothing is.
  unsigned Kind(const std::string& name) const;
  bool Exists(const std::string& name) const { return Kind(name) != 0; }
  // At most `limit` bytes of the regular file `name`, as ReadFileBytes reads them.
  TFileContents Read(const std::string& name, std::size_t limit) const;
  // Replaces `name` with a file of `bytes` (mode 0600 less the umask) as a save replaces a
  // bank: a new file, flushed, renamed over it; on failure the old one is as it was.
  Expected<void> Replace(const std::string& name, std::span<const std::uint8_t> bytes) const;
  void Remove(const std::string& name) const;
  // The lock file `name` (file_lock.h), created when missing.
  Expected<TFileLock> Lock(const std::string& name) const;

 private:
  TOwnDirectory(std::string path, int fd) : Path_(std::move(path)), Fd_(fd) {}

  std::string Path_;
  int Fd_;
};

// platform/os/file_lock.h: a lock file that one holder at a time has, across processes.
//
// The lock is the system's (flock) on a small file of its own: it goes when its holder
// lets go or ends, however it ends, so a lock left by a program that was killed is free
// again at once. Two locks on one file conflict also within one process.
#pragma once

#include <string>

#include "platform/os/expected.h"

class TFileLock {
 public:
  // Takes the lock of `path` without waiting, creating the file (mode 0600) when missing.
  // Fails with EWOULDBLOCK when another holder has it; a path that leads to anything but a
  // regular file (a link included) is refused.
  static Expected<TFileLock> TryLock(const std::string& path);
  // The same for the file `name` of the directory `dirFd` (which the lock keeps a descriptor
  // of, for its removal): never through a symbolic link at `name` (ELOOP).
  static Expected<TFileLock> TryLockAt(int dirFd, const std::string& name);

  TFileLock() = default;
  TFileLock(TFileLock&& other) noexcept;
  TFileLock& operator=(TFileLock&& other) noexcept;
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;
  // Lets go; the file stays.
  ~TFileLock();

  // Removes the file while still holding it, then lets go: nobody can have taken it by the
  // old file meanwhile.
  void Remove();
  void Release();
  bool Held() const { return Fd_ >= 0; }
  // The path it was taken by, or its name in the directory it was taken in.
  const std::string& Path() const { return Path_; }

 private:
  TFileLock(std::string path, int dirFd, int fd) : Path_(std::move(path)), DirFd_(dirFd), Fd_(fd) {}
  void CloseDirectory();

  std::string Path_;    // relative to DirFd_ where there is one
  int DirFd_ = -1;      // the directory's, for a lock taken in one; else the path is the process's
  int Fd_ = -1;
};

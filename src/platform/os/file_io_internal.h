// platform/os/file_io_internal.h: what the output files (file_io.cpp) and the program's own
// directories (own_directory.cpp) share: reading a file once it is open, and the new file
// that takes an old one's place once complete.
//
// Where the file system allows, the new file is made without a name (O_TMPFILE): should the
// program end before it is complete, however it ends (a kill, a crash, the power), the
// system frees it and nothing is left in the directory. Only once its bytes are on the
// disk does it get a name, ".NAME.XXXXXXXX.tmp", for the moment of the rename over NAME.
// Where the file system makes no unnamed files, it bears that name from the start; a save
// of NAME then removes what ended programs left of such files (RemoveStaleTemporaries).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/os/file_io.h"

// Writes all of `bytes`: at `offset` when it is not negative, else where the file stands.
// `done`, when given, says how many of them reached the file, also when a later write
// failed. 0, or the errno value; a write that makes no progress without an error is a full
// disk (ENOSPC).
int WriteAll(int fd, std::span<const std::uint8_t> bytes, off_t offset = -1, std::size_t* done = nullptr);

// ReadFileBytes once the file is open (for reading, without waiting): what `fd` is, is
// checked as there before anything is read, and `fd` is closed.
TFileContents ReadOpenedFile(int fd, std::size_t limit);

class TNewFile {
 public:
  TNewFile() = default;
  // Closes it; one that was named but never put in place is removed.
  ~TNewFile();
  TNewFile(const TNewFile&) = delete;
  TNewFile& operator=(const TNewFile&) = delete;

  // A new file in the directory `dirFd` (which is duplicated: the caller may close its own)
  // that is to replace `name` there, with permission bits `mode` less the umask: 0, or the
  // errno value (EACCES where the directory may not be written).
  int Create(int dirFd, std::string name, mode_t mode);
  // The same in the directory that holds the path `target`, which is to be replaced.
  int CreateBeside(const std::string& target, mode_t mode);

  int Fd() const { return Fd_; }
  int DirFd() const { return DirFd_; }
  const std::string& Name() const { return Name_; }
  // Whether it had a name from the start: the file system makes no unnamed files, so a kill
  // may leave such files beside `name` (RemoveStaleTemporaries).
  bool NamedFromTheStart() const { return NamedFromTheStart_; }

  // Closes the complete file (flushed by the caller) and renames it over `name`: 0 or the
  // errno value. Whatever is at `name` is replaced, a symbolic link too, never followed.
  // The directory's flush is the caller's.
  int PutInPlace();

 private:
  // Create, in the directory `ownDirFd`, which it closes at its end.
  int CreateIn(int ownDirFd, std::string name, mode_t mode);

  int DirFd_ = -1;
  int Fd_ = -1;
  std::string Name_;
  std::string Temp_;   // its name in the directory; empty while it has none
  bool Placed_ = false;
  bool NamedFromTheStart_ = false;
};

// Removes what ended programs left beside `name` in `dirFd`: regular files of this user
// named ".NAME.XXXXXXXX.tmp" exactly (eight letters or digits) that were last written before
// this run began (the file of a save under way in another program has been written since,
// so it stays).
void RemoveStaleTemporaries(int dirFd, const std::string& name);

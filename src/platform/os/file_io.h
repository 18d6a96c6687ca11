// platform/os/file_io.h: whole files read and written safely, and the places files live.
//
// Reading never changes a file. Writing goes to a new file beside the target, is flushed to
// the disk and then renamed over the target, so a failed or interrupted write leaves the old
// file exactly as it was. The new file has no name until it is complete where the file
// system allows (O_TMPFILE), so a program killed while it writes leaves nothing behind;
// elsewhere it is ".NAME.XXXXXXXX.tmp", and the next write of NAME removes those that ended
// programs left (file_io_internal.h). Whether a format keeps what a file holds beyond its
// own length is the format's business (bank/); copying it is this file's. Every failure
// carries its errno value.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/os/expected.h"

class TNewFile;   // file_io_internal.h

// Which file a path led to, told apart from every other file that exists by its device, its
// inode and its kind (a freed inode's number may come back at once, as a file of another
// kind), and its length then: a save compares it with what the path leads to later to learn
// whether another program has written there since.
struct TFileStamp {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;   // 0: no file was reached
  std::uint32_t Kind = 0;    // the file type bits of its mode (S_IFREG ...)
  std::uint64_t Size = 0;
  bool Known() const { return Inode != 0; }
  bool SameFile(const TFileStamp& other) const {
    return Device == other.Device && Inode == other.Inode && Kind == other.Kind;
  }
  bool operator==(const TFileStamp&) const = default;
};

// Reading
struct TFileContents {
  std::vector<std::uint8_t> Bytes;   // what was read, also when a later read failed
  int Error = 0;                     // errno of the step that failed, 0 when none did
  TFileStamp File;                   // what was opened, of whatever kind; none when nothing was
};
// TFileContents::Error for a path that leads (through its links) to a device, a named pipe
// or a socket: such a file may never end, may wait for a writer for ever or may be the
// user's own terminal, so it is never read.
inline constexpr int NotRegularFile = -2;
// At most `limit` bytes from the start of a regular file, opened for reading only. What the
// path leads to is checked on the opened file, so nothing can be swapped in between; a
// directory gives EISDIR, anything else that is not a regular file NotRegularFile.
TFileContents ReadFileBytes(const std::string& path,
                            std::size_t limit = std::numeric_limits<std::size_t>::max());
// The reason for a TFileContents::Error, as the user reads it ("Permission denied",
// "Not a regular file").
std::string FileErrorText(int error);
// The reason for an errno value from writing `path`, as the user reads it: the system's,
// but a named pipe that nothing reads says so ("Nothing is reading the named pipe", where
// the system says "No such device or address").
std::string WriteErrorText(int code, const std::string& path);

// Writing
// Replaces the file at `path` with `bytes`: a new file in the same directory, fsync, rename
// over the old file. The old file's permission bits (and, where the system allows,
// its owner and group) are kept; a new file gets 0666 less the umask. An existing file
// that this process may not write is refused (EACCES), whatever the directory allows.
// A symbolic link is followed, so the file it leads to is replaced and the link stays.
// A path that names something other than a regular file (a device such as /dev/full) is
// written in place, as no rename could keep it. So is a file that may be written in a
// directory that lets no temporary file be made there: it is written and flushed where it
// is, and a write that fails puts the old bytes back. On failure the old file keeps its
// contents and no temporary file is left behind; the error's Code is the errno value of
// the step that failed. `written`, when given, is set to the stamp of the file written, as
// it stands once complete.
Expected<void> WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                                   TFileStamp* written = nullptr);
// The same, but only the first `head.size()` bytes are replaced: what the old file holds
// beyond them stays. That rest is copied to the new file in pieces (holes stay holes), never
// held in memory, and left where it is when the file is written in place.
Expected<void> ReplaceFileHead(const std::string& path, std::span<const std::uint8_t> head,
                               TFileStamp* written = nullptr);

// Output files
// Every file the program writes (a saved bank, a WAV file, a converted bank) follows one set
// of rules, the ones WriteFileAtomically keeps for saves:
//  - a symbolic link is followed, and the file it leads to is written; the link stays;
//  - a regular file, or a new one, is replaced whole: the bytes go to a new file beside it
//    (unnamed while it is written), which is flushed and renamed over it only once complete,
//    with the old file's permission bits and, where the system allows, its owner and group;
//    until then, and after any failure, the old file is as it was and no temporary file is
//    left;
//  - anything else that exists (a device such as /dev/null, a named pipe with a reader) is
//    written in place, never replaced;
//  - an existing file that this process may not write is refused (EACCES), whatever its
//    directory allows.
// TOutputFile adds what TOutputRules asks: files it must never write (the banks in use),
// and the kind of file it may replace. Its errors read "Cannot write PATH: reason".
struct TOutputRules {
  // Files never to be written, found by identity (another path or a link to one counts),
  // and the reason given when the output names one ("it is the bank itself").
  std::vector<std::string> Keep;
  std::string KeepReason = "it is in use";
  // The output's kind: an existing regular file that is not empty is replaced only when its
  // first bytes (up to 64) pass IsOfKind, else it is refused with "it exists and is not "
  // + KindName. No IsOfKind: any file may be replaced.
  std::string KindName;   // "a WAV file"
  std::function<bool(std::span<const std::uint8_t>)> IsOfKind;
  // Refuse a terminal ("it is a terminal, not a file"): for a program whose screen it may be.
  bool RefuseTerminals = false;

  // The files Keep names, as found by FindKeep (one stat each, in Keep's order; a stamp
  // that is not Known() for a path that led to nothing then). A caller that makes many
  // outputs by the same rules calls FindKeep once and hands copies on; TOutputFile::Create
  // calls it for rules on which nobody has.
  std::vector<TFileStamp> KeepFound;
  void FindKeep();
  bool KeepIsFound() const { return KeepFound.size() == Keep.size(); }
};

class TOutputBatch;

class TOutputFile {
 public:
  // Checks the rules and opens the output: a new file beside a regular target,
  // the target itself otherwise (opened without waiting: a named pipe without a reader
  // fails at once with ENXIO).
  static Expected<std::unique_ptr<TOutputFile>> Create(const std::string& path, TOutputRules rules = {});
  // The program's standard output ("-" on a command line), written in place wherever the
  // shell sent it, and named "standard output" in messages. The rules' Keep and
  // RefuseTerminals hold; its kind does not (nothing is replaced). Only a regular file that
  // is not opened for appending can have its start rewritten (WriteAt, from where the
  // output began); elsewhere WriteAt gives ESPIPE.
  static Expected<std::unique_ptr<TOutputFile>> StandardOutput(const TOutputRules& rules = {});
  // Without a successful Commit the temporary file goes and the old file stays.
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // Appends all of `bytes`: 0, or the errno value of the failure (ENOSPC for a write that
  // makes no progress, EFBIG past the file size limit, EPIPE once a pipe's reader has gone;
  // a broken pipe never raises SIGPIPE). Takes no lock and allocates nothing.
  int Write(std::span<const std::uint8_t> bytes) noexcept;
  // Writes `bytes` at `offset` without moving the write position (a header completed last):
  // 0, or the errno value (ESPIPE where the output cannot seek, as a pipe).
  int WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) noexcept;
  // Completes the output: for a regular file, fsync, the rules checked again on the target
  // (with one stat: only a target that is no longer the file found at Create, or that has
  // appeared since, is judged afresh), the rename and the directory's flush; in place, the
  // close. Once. A TOutputBatch does the same for many outputs together.
  Expected<void> Commit();
  // "Cannot write PATH: reason" for an errno value from Write or WriteAt.
  TError ErrorFor(int code) const;

  const std::string& Path() const { return Path_; }
  bool InPlace() const { return InPlace_; }

 private:
  friend class TOutputBatch;
  TOutputFile(std::string path, std::string target, std::unique_ptr<TNewFile> file, int fd, bool inPlace,
              bool pipe, TOutputRules rules);

  // Commit's steps, which a batch takes for all its outputs at once: the bytes set on their
  // way to the disk without waiting for them; their flush, waited for; the output put in
  // place, its directory's flush left to the caller (0 or the directory's descriptor
  // through `dirFd`).
  void StartFlush() noexcept;
  Expected<void> Flush();
  Expected<void> PutInPlace(int* dirFd);

  // Where WriteAt's offset 0 lies in the file, or NoOrigin where it may not seek.
  static constexpr off_t NoOrigin = -1;

  std::string Path_, Target_;
  std::unique_ptr<TNewFile> New_;   // the file that replaces the target; none in place
  int Fd_;                          // where the bytes go: New_'s, or the target's own in place
  off_t Origin_ = 0;
  bool InPlace_, Pipe_;
  TOutputRules Rules_;
  TFileStamp Found_;   // what the target was at Create; not Known() when nothing was there
  bool Flushed_ = false;
  bool Committed_ = false;
};

// Outputs completed one after another and put in place together, for a run that writes
// many files (a render of a bank): written all, flushed all, then named all. As each
// complete output is added its bytes start on their way to the disk, so its flush overlaps
// the work on the next; Commit then waits for every file's flush, renames each over its
// target in the order added (each judged by its rules once more, as TOutputFile::Commit
// does), and flushes each directory once. Until Commit no target has changed, and should
// the program end meanwhile, however it ends, nothing is left behind (the new files have
// no name yet where the file system allows). The program's thread only; each added output
// holds two descriptors until Commit.
class TOutputBatch {
 public:
  TOutputBatch() = default;
  // Outputs never committed are dropped: their targets stay as they were.
  ~TOutputBatch();
  TOutputBatch(const TOutputBatch&) = delete;
  TOutputBatch& operator=(const TOutputBatch&) = delete;

  // Takes a complete output (everything written).
  void Add(std::unique_ptr<TOutputFile> file);
  // Puts every output added since the last Commit in place. At the first that fails (its
  // flush, or its rules), that one and those after it are dropped, their targets left as
  // they were, and its error is the result; those before it are in place and flushed.
  Expected<void> Commit();

  std::size_t Pending() const { return Pending_.size(); }
  // Outputs put in place by every Commit so far.
  std::size_t Placed() const { return Placed_; }

 private:
  std::vector<std::unique_ptr<TOutputFile>> Pending_;
  std::size_t Placed_ = 0;
};

// Places
// The directory that holds the running program (from /proc/self/exe).
Expected<std::string> ProgramDirectory();
// Where the user's configuration files go: $XDG_CONFIG_HOME when it is an absolute path,
// else ~/.config.
std::string UserConfigDirectory();
// Where the user's state (files the program keeps between runs, such as recovery files)
// goes: $XDG_STATE_HOME when it is an absolute path, else ~/.local/state.
std::string UserStateDirectory();
// True when files can be created in `dir` by this process ("" is the current directory).
bool IsDirectoryWritable(const std::string& dir);
// Creates `path` and every missing parent with permission bits `mode`; an existing
// directory is fine.
Expected<void> CreateDirectories(const std::string& path, unsigned mode = 0700);

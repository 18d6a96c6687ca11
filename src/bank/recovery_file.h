// bank/recovery_file.h: recovery files, the copies of modified banks that outlive a crash.
//
// A recovery file holds a bank as it stood in the editor, with a header that says which
// file it belongs to (none for a new bank) and when it was written:
//
//   TIMBRIX RECOVERY 1\n
//   time 1714567890\n              seconds since 1970-01-01 UTC
//   path 20 /home/u/banks/GM.IBK\n  the original file's path, its length in bytes first
//   path -\n                        (instead, for a new bank)
//   \n
//   the bank's 3204 bytes, as its IBK file holds them
//
// A bank that is a file's whole document (an OP2 or WOPL file edited in place) is kept as
// that file: the signature "TIMBRIX RECOVERY 2", a line "format OP2" (the format's name)
// after the path, and the file's bytes, as its format writes them, after the blank line.
//
// They live in one directory of the user's (TRecoveryStore), named after their bank
// ("GM.IBK.recovery", "GM.IBK.2.recovery" ...), each with a lock file beside it
// ("GM.IBK.recovery.lock"). A running program holds the lock of every recovery file it
// writes, and of every one it is asking about, so two programs never write one file nor
// offer one to their users; a file whose lock nobody holds was left by a program that
// ended without saving.
//
// The same directory holds what says which bank files running programs have open (an open
// mark, "GM.IBK.0123456789abcdef.4242.open": the file's name, a digest of its real path, and
// the process), each a lock file held while its bank's window is open: a program that opens
// a bank another one has open learns so from it.
//
// The directory is the user's alone (platform/os/own_directory.h): one that is a symbolic
// link or another user's is refused, and nothing in it is ever opened, created, replaced or
// removed through a symbolic link.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bank/bank_format.h"
#include "bank/bank_image.h"
#include "bank/opl_bank.h"
#include "platform/os/expected.h"
#include "platform/os/file_lock.h"
#include "platform/os/own_directory.h"

struct TRecoveryRecord {
  std::string OriginalPath;   // empty for a new bank
  std::int64_t Time = 0;      // when it was written, in seconds since 1970-01-01 UTC
  TBankImage Image;           // an IBK bank's image (a document's IBK view, when decoded)
  // A bank that is a file's whole document: the document, and the format it is saved in.
  std::optional<TOplBank> Document;
  TBankFormat Format = TBankFormat::Ibk;
};

// The file's bytes, and back. Decoding checks every part (a document as its format's reader
// does) and refuses anything else with Code -1 and the reason ("no recovery file", "wrong
// signature").
std::vector<std::uint8_t> EncodeRecovery(const TRecoveryRecord& record);
Expected<TRecoveryRecord> DecodeRecovery(std::span<const std::uint8_t> bytes);

// One recovery file whose lock this program holds (or, for a leftover whose lock file
// cannot be had, none).
class TRecoveryFile {
 public:
  TRecoveryFile(std::shared_ptr<const TOwnDirectory> dir, std::string name, TFileLock lock)
      : Dir_(std::move(dir)), Name_(std::move(name)), Path_(Dir_->PathOf(Name_)), Lock_(std::move(lock)) {}
  // Lets go of the lock; the file stays for the next start.
  ~TRecoveryFile() = default;
  TRecoveryFile(TRecoveryFile&&) noexcept = default;
  TRecoveryFile& operator=(TRecoveryFile&&) noexcept = default;

  // Replaces the file with `record`, as a save replaces a bank (a new file, flushed, renamed
  // over it): the old one stays whole when this fails. A symbolic link put at its name is
  // replaced, never written through.
  Expected<void> Write(const TRecoveryRecord& record);
  // Removes the file and then its lock file: nothing is left to recover.
  void Remove();
  const std::string& Path() const { return Path_; }

 private:
  std::shared_ptr<const TOwnDirectory> Dir_;
  std::string Name_, Path_;
  TFileLock Lock_;
};

// That this program has a bank file open, for as long as the mark lives; its lock file goes
// with it.
class TOpenMark {
 public:
  TOpenMark() = default;
  TOpenMark(TFileLock lock, bool heldElsewhere) : Lock_(std::move(lock)), HeldElsewhere_(heldElsewhere) {}
  ~TOpenMark() { Lock_.Remove(); }
  TOpenMark(TOpenMark&&) noexcept = default;
  TOpenMark& operator=(TOpenMark&& other) noexcept;
  TOpenMark(const TOpenMark&) = delete;
  TOpenMark& operator=(const TOpenMark&) = delete;

  // Whether another running program had the file open when the mark was made.
  bool HeldElsewhere() const { return HeldElsewhere_; }

 private:
  TFileLock Lock_;   // not held when it could not be taken
  bool HeldElsewhere_ = false;
};

// A recovery file that an earlier run left: its lock held while the user is asked.
struct TLeftover {
  TRecoveryFile File;
  std::optional<TRecoveryRecord> Record;   // none when it cannot be offered:
  std::string Error;                       // why ("its lock file is a symbolic link", ...)
};

// The directory of recovery files.
class TRecoveryStore {
 public:
  explicit TRecoveryStore(std::string directory) : Directory_(std::move(directory)) {}

  // Creates the directory (and its parents) with mode 0700 where it is missing, and closes
  // it to others. A directory that is a symbolic link or someone else's is refused (Code
  // NotOwnDirectory): its files would say which file to save over.
  Expected<void> Prepare() const;
  // The same checks without creating anything: a missing directory is fine.
  Expected<void> Check() const;
  // A new recovery file for a bank named `bankName` (its file's name, "NONAME.IBK" for a
  // new bank): the first of "NAME.recovery", "NAME.2.recovery" ... that no program holds
  // and that holds nothing left to recover. Nothing is written yet.
  Expected<TRecoveryFile> Claim(const std::string& bankName) const;
  // Marks the bank file `path` open in this program, and tells whether another running
  // program has it open. Paths that lead to one file (links, other spellings) share their
  // marks. Where the directory cannot be used the mark holds nothing and tells nothing.
  TOpenMark MarkOpen(const std::string& path) const;
  // The recovery files that no running program holds, oldest first and the ones that cannot
  // be offered after them (no valid recovery file, or a symbolic link where it or its lock
  // file should be). Lock files that have lost their recovery file are cleared away. None
  // in a directory that is missing or refused. Open marks that no program holds any more
  // (their program was killed) are cleared away too.
  std::vector<TLeftover> Leftovers() const;

  const std::string& Directory() const { return Directory_; }

 private:
  Expected<std::shared_ptr<const TOwnDirectory>> Open(bool create) const;

  std::string Directory_;
};

// Where recovery files live: $XDG_STATE_HOME/timbrix/recovery, by default
// ~/.local/state/timbrix/recovery.
std::string RecoveryDirectory();

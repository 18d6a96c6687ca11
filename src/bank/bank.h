// bank/bank.h: the IBK file as a byte-for-byte image, and the bank object that owns it.
//
// An IBK file is 3204 bytes: "IBK" and 0x1A, 128 timbres of 16 bytes, 128 names of 9 bytes
// (up to 8 characters and a zero). Bytes after the first 3204 are ignored on load and kept
// on save. A bank changes only through TBank's slot operations, which keep its Modified
// flag and tell its listeners.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bank/timbre.h"
#include "platform/os/expected.h"
#include "platform/os/file_io.h"

inline constexpr int BankTimbreCount = 128;
inline constexpr std::size_t BankNameSize = 9;   // 8 characters and the zero
inline constexpr std::array<std::uint8_t, 4> BankSignature{0x49, 0x42, 0x4B, 0x1A};

// The file, byte for byte.
struct TBankImage {
  std::array<std::uint8_t, 4> Signature{};
  std::array<TTimbre, BankTimbreCount> Timbres{};           // timbre n at offset 4 + 16n
  std::array<std::array<char, BankNameSize>, BankTimbreCount> Names{};   // at 2052 + 9n

  // A bank with the signature, every timbre DefaultTimbre and every name empty.
  static TBankImage New();

  // Name n as text: the characters before the zero, all nine when the entry has none.
  std::string Name(int n) const;
  // Name n := `name`, cut to 8 characters; the rest of the entry is zeroed.
  void SetName(int n, std::string_view name);

  std::span<const std::uint8_t> Bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(this), sizeof(TBankImage)};
  }
  bool operator==(const TBankImage&) const = default;
};
static_assert(sizeof(TBankImage) == 3204);
inline constexpr std::size_t BankImageSize = sizeof(TBankImage);

// What one slot holds: its 16 bytes and its 9 name bytes as the file has them.
struct TBankSlot {
  TTimbre Timbre{};
  std::array<char, BankNameSize> Name{};
  bool operator==(const TBankSlot&) const = default;
};

// One change of a bank, as its listeners hear of it. Slot is the slot whose contents were
// set (Before and After hold them; they may be equal), or -1 when only the Modified flag
// changed (changes dropped) or the bank was saved (told for every save, also of a bank that
// was not modified, since it may now belong to another file).
struct TBankChange {
  int Slot = -1;
  TBankSlot Before, After;
  bool WasModified = false;
  bool Modified = false;
};

// Reads the first 3204 bytes of `path` (opened for reading only) and checks the signature.
// Only a regular file is read (after links): a device, a pipe or a terminal is refused
// unread. The error's Code is the errno value when the system refused, -1 when the file
// is not a bank or no regular file; its Message is the reason alone, as ReadAnyBank gives
// it ("No such file or directory", "Not a regular file", "too short: 100 of 3204 bytes",
// "not a bank (no IBK, SBI, ... signature, nor a GTL, INS or TMB layout)").
Expected<TBankImage> ReadBankImage(const std::string& path);

// One bank: its image, the file it belongs to and the result of the last load or save.
class TBank {
 public:
  // A new bank, not yet saved under a name.
  TBank();
  // The bank in `fileName`. When it cannot be loaded Status is non-zero: the errno value
  // when the system refused, -1 when the file is not a bank (or the name is empty).
  explicit TBank(std::string fileName);
  // A new bank holding `image` (one read from a file of another format): not yet saved
  // under a name, and modified, since its contents are not on disk as a bank.
  explicit TBank(const TBankImage& image);

  // Reads FileName into Image; false on failure. Status is the errno value of a system
  // failure and 0 for a readable file that is not a bank; Image is unchanged on failure.
  // An empty FileName gives false and leaves Status alone.
  bool Load();
  // Replaces FileName's file with Image, keeping the bytes that the old file had beyond
  // the image (copied piece by piece, however many). False when FileName is empty (Status
  // left alone, no file touched) or on failure (Status is the errno value, never 0, and
  // the old file keeps its contents). A successful save also clears Modified, and is told to
  // the listeners.
  bool Save();

  // Whether FileName's file has changed since this bank loaded it or last saved to it:
  // another file stands there now (another program saved over it), or the same file holds
  // other bytes or has another length. False where a save could lose nothing of anyone's:
  // the bank holds no record of that file (a new bank, or FileName names another file than
  // the one loaded or saved), or no file can be opened there (a save makes it anew, or says
  // why it cannot).
  bool ChangedOnDisk() const;
  // Takes FileName's file as it stands now for the one this bank holds (a bank made
  // elsewhere and then given the name of the file it is to be saved over).
  void TakeDiskState();

  // Changes. Every slot operation marks the bank modified, also when the slot ends up as
  // it was (an accepted edit counts as a change), and tells every listener once.
  TBankSlot Slot(int n) const;
  // Slot n := `timbre` and `name` (cut to 8 characters, the rest of the entry zeroed).
  void SetSlot(int n, const TTimbre& timbre, std::string_view name);
  // Slot n := `slot`, all 25 bytes as they are.
  void SetSlot(int n, const TBankSlot& slot);
  // Slot `to` := slot `from` of `source` (which may be this bank), byte for byte.
  void CopySlot(const TBank& source, int from, int to);

  bool Modified() const { return Modified_; }
  // Sets the flag without touching a slot (a load, a save, or changes the user dropped).
  void SetModified(bool modified);

  // Listeners hear of every change, in the order they were added. The returned id
  // removes one again.
  using TListener = std::function<void(const TBankChange&)>;
  int AddListener(TListener listener);
  void RemoveListener(int id);

  std::string FileName;   // empty for a new bank
  int Status = 0;         // 0 or the result of the last load or save
  std::string LoadError;  // why the last load failed, for the user ("Not a regular file")
  // The bytes of the file. Read it freely; change it only through the operations above.
  TBankImage Image;
  TTimbre EditBuffer{};   // where the Edit Timbre dialog's result is put

 private:
  void Notify(const TBankChange& change);

  // The file as this bank last read or wrote it: its path then, its stamp, and its first
  // bytes (those of the image).
  struct TDiskState {
    std::string Path;
    TFileStamp File;
    std::vector<std::uint8_t> Head;
  };
  std::optional<TDiskState> Disk_;
  bool Modified_ = false;
  std::vector<std::pair<int, TListener>> Listeners_;
  int NextListener_ = 0;
};

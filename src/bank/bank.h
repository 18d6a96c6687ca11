// bank/bank.h: the bank, the document the program edits, opened and saved as a value.
//
// A bank is opened whole or not at all: TBank::Open reads a file of any format the program
// reads (bank_format.h) and gives the bank, or the reason it could not. Its contents are its
// own: others read them through const accessors and change them only through the slot
// operations, which keep the Modified flag and tell the listeners.
//
// Two kinds of bank. An IBK bank is its image: 128 slots of a timbre and a name of up to 8
// characters; saving writes an IBK file (3204 bytes; what the old file held beyond them
// stays). A bank opened from an OP2 or WOPL file is that file's whole document (a TOplBank):
// a slot for each instrument of each of its sets, every instrument whole (both voices, note
// offsets, fixed notes, names of up to 31 characters, and what no editor shows), and saving
// writes the document back in its own format, byte for byte what was read where nothing
// changed. Either way a slot is told as a TOplInstrument; an IBK slot's is one voice and its
// 9 name bytes (InstrumentOfSlot). Saving gives the file layer's reason when it fails.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bank/bank_format.h"
#include "bank/bank_image.h"
#include "bank/codec.h"
#include "bank/opl_bank.h"
#include "bank/timbre.h"
#include "platform/os/expected.h"
#include "platform/os/file_io.h"

// One change of a bank, as its listeners hear of it. Slot is the slot whose contents were
// set (Before and After hold them, as TBank::Instrument gives them; they may be equal), or
// -1 when only the Modified flag changed (changes dropped) or the bank was saved (told for
// every save, also of a bank that was not modified, since it may now belong to another file).
struct TBankChange {
  int Slot = -1;
  TOplInstrument Before, After;
  bool WasModified = false;
  bool Modified = false;
};

// Where a slot lies. An IBK bank's slot n is program n of its one melodic set. A document's
// slots follow its sets in pairs: the first melodic set's instruments, then the first
// percussion set's, then the second of each, and so on (an OP2 file: programs 0-127, then
// the drums of keys 35-81).
struct TSlotPlace {
  bool Percussion = false;
  int Number = 0;   // the program, or the percussion key
  int Bank = 0;     // which set of its kind: 0 for the first
  int Set = 0;      // the set in TOplBank::Sets (a document's)
  int Index = 0;    // the instrument in that set
  bool operator==(const TSlotPlace&) const = default;
};

// What a bank was read from: the file, its format, the whole document as that format holds
// it, and what of it the image does not hold. It stays as it was read: edits change the
// image alone.
struct TBankOrigin {
  std::string Path;                        // the file read; empty for a bank made here
  TBankFormat Format = TBankFormat::Ibk;
  std::optional<TOplBank> Document;        // the formats that hold more than an image (not IBK, SBI)
  TLosses Losses;                          // what the image does not hold of the file
};

// The image of the IBK file at `path`, read as TBank::Open reads it; a file of another
// format is refused (Code -1, "not an IBK file").
Expected<TBankImage> ReadBankImage(const std::string& path);

class TBank {
 public:
  // Making and opening
  // A new bank: every timbre DefaultTimbre, no names, no file name, not modified.
  TBank();
  // A new bank holding `image` (one recovered from an earlier run): no file name, and
  // modified, since its contents are in no file.
  explicit TBank(const TBankImage& image);
  // The same for the whole document of a file of `format` (one that EditsInPlace).
  TBank(TBankFormat format, TOplBank document);
  // The bank in the file at `path` (at most MaxBankFileSize bytes are read; only a regular
  // file, after links). An IBK file opens as itself, and so does an OP2 or WOPL file, as its
  // whole document (EditsInPlace): FileName is `path`, not modified. A file of another
  // format opens as a new bank holding the image of its first melodic set, with no file name
  // and modified, so that saving asks where to put it and never writes IBK over the file
  // that was read; Origin says what it was read from and what the image lost.
  // Refused with the reason alone: Code the errno value when the system refused ("No such
  // file or directory"), -1 when the file is no bank or no regular file ("Not a regular
  // file", "too short: 100 of 3204 bytes", "not a bank (no IBK, SBI, ... signature, nor a
  // GTL, INS or TMB layout)") or the name is empty.
  static Expected<TBank> Open(const std::string& path);
  // A bank moves only before anyone listens to it (from Open to its window): the
  // listeners hold on to the bank they listen to.
  TBank(TBank&& other) noexcept;
  TBank& operator=(TBank&& other) noexcept;
  TBank(const TBank&) = delete;
  TBank& operator=(const TBank&) = delete;

  // Reading
  // The slots: SlotCount of them (128 for an IBK bank), each at its Place.
  int SlotCount() const { return Document_ ? int(Places_.size()) : BankTimbreCount; }
  TSlotPlace Place(int n) const;
  // Whether the slots hold whole instruments (a document's) rather than IBK timbres.
  bool HoldsInstruments() const { return Document_.has_value(); }
  // The format Save writes: IBK, or the document's own.
  TBankFormat SaveFormat() const { return Document_ ? Origin_.Format : TBankFormat::Ibk; }
  // Slot n's name, whole (up to 31 characters in a document; an IBK entry's 8, or 9 when it
  // has no zero), its first voice, and the whole of it.
  std::string Name(int n) const;
  const TTimbre& Timbre(int n) const;
  TOplInstrument Instrument(int n) const;
  // Slot n as an IBK image holds it: the first voice, and the name cut to 8 characters.
  TBankSlot Slot(int n) const;
  // The document, for a bank that HoldsInstruments; nullptr for an IBK bank.
  const TOplBank* Document() const { return Document_ ? &*Document_ : nullptr; }
  // The bank as an IBK image: itself, or a document's first melodic set's first voices and
  // their names cut to 8 characters (the defaults where that set has none).
  const TBankImage& Image() const { return Image_; }
  // The file the bank belongs to and saves to; empty for a bank not yet saved under a name.
  const std::string& FileName() const { return FileName_; }
  const TBankOrigin& Origin() const { return Origin_; }
  bool Modified() const { return Modified_; }

  // Saving
  // The file a later Save writes (Save As: the bank takes the name even when the save
  // then fails).
  void SetFileName(std::string fileName) { FileName_ = std::move(fileName); }
  // Replaces FileName's file with the image, keeping the bytes that the old file had beyond
  // it (copied piece by piece, however many); a document replaces the whole file with
  // itself in its format. On failure the old file keeps its contents
  // and the error is the file layer's (file_io.h): Code the errno value, Reason the words
  // the user reads ("Permission denied"). Refused (Code -1) without a file name, no file
  // touched. A successful save clears Modified, and is told to the listeners.
  Expected<void> Save();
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
  // Slot n := `timbre` and `name` (cut to 8 characters, the rest of the entry zeroed).
  void SetSlot(int n, const TTimbre& timbre, std::string_view name);
  // Slot n := `slot`, all 25 bytes as they are; in a document, the instrument made of them
  // (InstrumentOfSlot: one voice, nothing else).
  void SetSlot(int n, const TBankSlot& slot);
  // Slot n := `instrument`. An IBK slot takes what it can hold (SlotOfInstrument); a
  // document's takes it whole, blank or not as it is.
  void SetInstrument(int n, const TOplInstrument& instrument);
  // Slot `to` := slot `from` of `source` (which may be this bank): the whole instrument
  // between documents, byte for byte between IBK banks, and between the two kinds the first
  // voice and the name. What this bank cannot hold of it (as its format saves it) is
  // returned, counted for slot `to`.
  TLosses CopySlot(const TBank& source, int from, int to);
  // Sets the flag without touching a slot (a save, or changes the user dropped).
  void SetModified(bool modified);

  // Listeners hear of every change, in the order they were added. The returned id
  // removes one again.
  using TListener = std::function<void(const TBankChange&)>;
  int AddListener(TListener listener);
  void RemoveListener(int id);

 private:
  void Notify(const TBankChange& change);
  // A document's slots, from its sets; and the IBK view of slot n in Image_.
  void PlaceSlots();
  void MirrorInImage(int n);
  const TOplInstrument& InstrumentAt(int n) const;
  TOplInstrument& InstrumentAt(int n);

  // The file as this bank last read or wrote it: its path then, its stamp, and its first
  // bytes (those of the image).
  struct TDiskState {
    std::string Path;
    TFileStamp File;
    std::vector<std::uint8_t> Head;
  };

  std::string FileName_;
  TBankImage Image_;
  std::optional<TOplBank> Document_;
  std::vector<TSlotPlace> Places_;
  TBankOrigin Origin_;
  std::optional<TDiskState> Disk_;
  bool Modified_ = false;
  std::vector<std::pair<int, TListener>> Listeners_;
  int NextListener_ = 0;
};

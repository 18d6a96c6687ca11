// bank/opl_bank.h: a whole instrument file of any format as one value, and the adapters
// between it and the IBK bank image.
//
// TOplInstrument holds an instrument as the richest formats keep it: two voices of two
// operators each (or one four-operator voice), a note offset per voice, the second voice's
// fine tune, a fixed note, a velocity offset, a name of up to 32 bytes, and what each
// format carries beyond that which no editor shows, so that a file read and written back
// in its own format comes out byte for byte. TOplBank is a file of such instruments: its
// melodic and percussion sets in file order, and what its header held. The codecs
// (op2_codec.h, wopl_codec.h, bnk_codec.h, and the readers of the game drivers' formats)
// go between bytes and a TOplBank; the IBK image is one set's first voices (see
// ImageOfSet below).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "bank/codec.h"

// Which set of a file an image is made of.
enum class TOp2Set { Melodic, Percussion };

inline constexpr std::size_t OplNameSize = 32;

// One two-operator voice.
struct TOplVoice {
  // The operators and the feedback/connection byte in the timbre record's order; bytes
  // 11-15 are an IBK or CMF timbre's reserved bytes, 0 for the other formats.
  TTimbre Timbre{};
  std::int16_t NoteOffset = 0;   // semitones added to the key played

  // Kept from an OP2 voice, which stores key scale and level in a byte each: byte 13
  // (unused by the game) and the bits outside the two fields (bits 5-0 of the modulator's
  // and carrier's key scale bytes, bits 7-6 of their level bytes), which no chip hears.
  std::uint8_t Op2Unused = 0;
  std::array<std::uint8_t, 4> Op2StrayBits{};   // modulator scale, level; carrier scale, level

  bool operator==(const TOplVoice&) const = default;
};

struct TOplInstrument {
  // The name as OP2 and WOPL store it: zero-terminated, or 32 characters without a zero.
  std::array<char, OplNameSize> NameBytes{};
  std::array<TOplVoice, 2> Voices{};
  bool DoubleVoice = false;    // both voices sound (OP2 "double voice", WOPL pseudo four-operator)
  bool FourOperator = false;   // the two voices are one four-operator voice of an OPL3
  bool FixedPitch = false;     // every key plays FixedNote (a drum)
  std::uint8_t FixedNote = 0;  // kept also while FixedPitch is off
  std::int8_t SecondVoiceDetune = 0;   // fine tune of the second voice; 0 is none
  std::int8_t VelocityOffset = 0;      // added to the velocity of every note (WOPL, TMB)
  bool Blank = false;          // an empty place of a set: nothing to play

  // Kept from the other formats' records, for writing them back as read.
  std::uint16_t Op2FlagsRest = 0;    // OP2 flag bits besides fixed pitch and double voice
  std::uint8_t WoplFlagsRest = 0;    // WOPL flag bits besides the four-operator, double and blank ones
  std::uint16_t WoplDelayOn = 0;     // WOPL 3: milliseconds the note sounds while held
  std::uint16_t WoplDelayOff = 0;    // and after it is released
  std::uint8_t BnkUsed = 1;          // the "used" byte of a BNK name entry, whatever it holds
  std::uint8_t BnkMode = 0;          // BNK: 0 melodic, 1 percussive
  std::uint8_t BnkVoice = 0;         // BNK: the percussive voice
  std::array<std::uint8_t, 2> BnkCarrierRest{};   // BNK: the carrier's feedback and connection

  // A new instrument: the default timbre, an unused second voice of zeros, no name.
  static TOplInstrument New();
  // The part of a set that holds no instrument.
  static TOplInstrument MakeBlank();

  // The characters before the zero, all 32 when there is none.
  std::string Name() const;
  // Name := `name`, cut to 31 characters; the rest of the field is zeroed.
  void SetName(std::string_view name);

  bool operator==(const TOplInstrument&) const = default;
};

// One bank of a file: 128 melodic programs, or percussion instruments by key.
struct TOplSet {
  bool Percussion = false;
  std::array<char, OplNameSize> NameBytes{};   // WOPL 2 and later: the bank's name
  std::uint8_t Lsb = 0, Msb = 0;               // the MIDI bank select that picks it
  int First = 0;                               // program or key of Instruments[0]
  std::vector<TOplInstrument> Instruments;

  // The instrument of program or key `number`, or nullptr where the set has none there.
  const TOplInstrument* At(int number) const;
  std::string Name() const;
  bool operator==(const TOplSet&) const = default;
};

struct TOplBank {
  std::vector<TOplSet> Sets;   // as the file orders them
  // What the headers held, kept for writing the same format back.
  std::uint16_t WoplVersion = 3;
  std::uint8_t WoplFlags = 0;          // deep tremolo (bit 0), deep vibrato (bit 1)
  std::uint8_t WoplVolumeModel = 0;
  std::uint8_t BnkMajor = 1, BnkMinor = 0;
  std::optional<std::uint16_t> BnkUsedCount;   // the header's count of entries in use

  // The `n`th set of `kind` in file order, or nullptr.
  const TOplSet* Find(TOp2Set kind, int n = 0) const;
  int Count(TOp2Set kind) const;
  bool operator==(const TOplBank&) const = default;
};

struct TDecodedOplBank {
  TOplBank Bank;
  TLosses Losses;   // what the reader could not keep, or could not read
};

// Percussion as an IBK image lays it out, the GENMIDI way: keys 35-81 in slots 0-46.
inline constexpr int ImageFirstKey = 35, ImageKeyCount = 47;

// The bank image of set `kind` (the `bank`th of its kind): its first voices and their
// names cut to 8 characters, slot by slot (percussion by the layout above); the slots
// that set does not fill hold the default timbre without a name. What an image cannot
// hold is reported as lost. A file without such a set gives a new bank and says so.
TDecodedBank ImageOfSet(const TOplBank& bank, TOp2Set kind = TOp2Set::Melodic, int number = 0);

// The slots of ImageOfSet(bank, kind, number) that hold four-operator instruments.
std::vector<int> FourOperatorSlots(const TOplBank& bank, TOp2Set kind = TOp2Set::Melodic, int number = 0);

// Slot n of an IBK image as an instrument: its timbre the first voice, its 9 name bytes as
// they are, nothing else. And back: the first voice, and the name's 9 bytes as they are
// where the name and its zero fit them, else the name cut to 8 characters.
TOplInstrument InstrumentOfSlot(const TBankSlot& slot);
TBankSlot SlotOfInstrument(const TOplInstrument& instrument);

// A bank of one melodic set of 128 instruments: the image's timbres as first voices, its
// names as they stand (9 bytes each). With `percussion`, also a percussion set of keys
// 35-81 made from its slots 0-46.
TOplBank OplBankOfImage(const TBankImage& image, const TBankImage* percussion = nullptr);
// The percussion set of keys 35-81 made from slots 0-46 of `image`.
TOplSet PercussionOfImage(const TBankImage& image);

// What a format holds of an instrument beyond its first voice's registers and an
// 8-character name; a codec tells AddFieldLosses which it keeps.
enum TOplField : unsigned {
  ofLongNames = 1u << 0,      // names of up to 31 characters
  ofSecondVoice = 1u << 1,    // a second voice that sounds
  ofFourOperator = 1u << 2,
  ofDetune = 1u << 3,
  ofFixedNote = 1u << 4,
  ofNoteOffset = 1u << 5,
  ofVelocity = 1u << 6,
  ofReserved = 1u << 7,       // the five reserved bytes of an IBK timbre
  ofOp2Extras = 1u << 8,      // the OP2-only bytes and bits of TOplVoice and TOplInstrument
  ofWoplExtras = 1u << 9,
  ofBnkExtras = 1u << 10,
};
// Instruments with the number each loss counts them by (a slot, or a running number).
using TPlacedInstruments = std::vector<std::pair<int, const TOplInstrument*>>;
// One loss a kind of field outside `kept` that any of `placed` holds, in a fixed order.
void AddFieldLosses(TLosses& losses, const TPlacedInstruments& placed, unsigned kept);
// Every instrument of `bank` that is not blank, numbered in file order.
TPlacedInstruments PlaceAll(const TOplBank& bank);

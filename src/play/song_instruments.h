// play/song_instruments.h: where the song player finds the instrument of a note.
//
// The player asks at every note-on, so that an edit of a bank is heard at the next note of
// that instrument. An instrument is one or two voices, each a 16-byte timbre (the
// timbre record's layout) with a note offset and a fine tune, and may have a fixed note
// (the percussion of OP2 and WOPL banks): a voice sounds the fixed note, or else the
// note's key, moved by its note offset (semitones) and fine tune (cents). An IBK bank gives
// one voice, offset 0, no fixed note.
//
// Sets: the melodic set is chosen by the channel's program (0-127); the percussion set
// (MIDI channel 10) by the note's key, 35-81 as General MIDI lays them out.
//
// An instrument of an OP2 or WOPL file (a TOplInstrument) plays as the game's driver plays
// it (SongInstrumentOf): its second voice only where it is double, each voice moved by its
// note offset, the second by its fine tune, every key at the fixed note while fixed pitch
// is on; a four-operator instrument by its first pair alone, as an OPL2 can.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "bank/bank.h"
#include "bank/opl_bank.h"
#include "bank/timbre.h"

enum class TInstrumentSet : std::uint8_t { Melodic, Percussion };

struct TInstrumentRef {
  TInstrumentSet Set = TInstrumentSet::Melodic;
  std::uint8_t Number = 0;   // the program, or the percussion key
  bool operator==(const TInstrumentRef&) const = default;
};

struct TSongVoice {
  TTimbre Timbre{};
  int NoteOffset = 0;   // semitones
  int FineTune = 0;     // cents
  bool operator==(const TSongVoice&) const = default;
};

struct TSongInstrument {
  std::array<TSongVoice, 2> Voices{};
  int VoiceCount = 1;                       // 1 or 2
  std::optional<std::uint8_t> FixedNote;    // the note every key of it sounds
  bool operator==(const TSongInstrument&) const = default;
};

// Whether `instrument` is one voice at the key played, as an IBK timbre is.
bool IsPlain(const TSongInstrument& instrument);
// What the game plays for `instrument`; nothing for a blank place of a set.
std::optional<TSongInstrument> SongInstrumentOf(const TOplInstrument& instrument);

// The General MIDI percussion keys that banks hold, in order from slot 0.
inline constexpr int FirstPercussionKey = 35, LastPercussionKey = 81;

class TInstrumentSource {
 public:
  virtual ~TInstrumentSource() = default;
  // The instrument `ref` names, as it is now; nothing when the set has none there (a
  // percussion key outside the set, no percussion set at all): that note is not played.
  // Called on the player's thread, at each note-on and each InstrumentChanged.
  virtual std::optional<TSongInstrument> Instrument(TInstrumentRef ref) const = 0;
};

// IBK bank images: the melodic bank's slot p for program p, and the percussion bank's slots
// 0-46 for keys 35-81. Either may be missing (nullptr): its notes are not played. The images
// stay the caller's, read at each call, so a bank edited in place is heard at once.
class TBankInstruments final : public TInstrumentSource {
 public:
  TBankInstruments(const TBankImage* melodic, const TBankImage* percussion)
      : Melodic_(melodic), Percussion_(percussion) {}
  void SetMelodic(const TBankImage* melodic) { Melodic_ = melodic; }
  void SetPercussion(const TBankImage* percussion) { Percussion_ = percussion; }
  std::optional<TSongInstrument> Instrument(TInstrumentRef ref) const override;

 private:
  const TBankImage* Melodic_;
  const TBankImage* Percussion_;
};

// The sets of a whole file (TOplBank): program p of the melodic set, key k of the
// percussion set, each played whole (SongInstrumentOf). Either set may be missing
// (nullptr). The sets stay the caller's, read at each call.
class TOplSetInstruments final : public TInstrumentSource {
 public:
  TOplSetInstruments(const TOplSet* melodic, const TOplSet* percussion)
      : Melodic_(melodic), Percussion_(percussion) {}
  std::optional<TSongInstrument> Instrument(TInstrumentRef ref) const override;

 private:
  const TOplSet* Melodic_;
  const TOplSet* Percussion_;
};

// One instrument for every note, whatever its program or key: what an editor sounds.
class TOneInstrument final : public TInstrumentSource {
 public:
  void Set(std::optional<TSongInstrument> instrument) { Instrument_ = std::move(instrument); }
  const std::optional<TSongInstrument>& Get() const { return Instrument_; }
  std::optional<TSongInstrument> Instrument(TInstrumentRef) const override { return Instrument_; }

 private:
  std::optional<TSongInstrument> Instrument_;
};

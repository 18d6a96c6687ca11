// play/song_instruments.cpp: instruments from IBK bank images and from whole files.
#include "play/song_instruments.h"

#include "bank/instrument_fields.h"

// Translates the banks' own records into the one- or two-voice instruments the song player sounds.
// Both sources pick a set by the reference, look the number up at each call and answer nothing for
// a missing set or place, so the caller skips the note. Nothing is cached here.
bool IsPlain(const TSongInstrument& i) {
  return i.VoiceCount == 1 && !i.FixedNote && i.Voices[0].NoteOffset == 0 && i.Voices[0].FineTune == 0;
}

std::optional<TSongInstrument> SongInstrumentOf(const TOplInstrument& instrument) {
  if (instrument.Blank) return std::nullopt;
  TSongInstrument played;
  for (std::size_t v = 0; v < 2; ++v) {
    played.Voices[v].Timbre = instrument.Voices[v].Timbre;
    played.Voices[v].NoteOffset = instrument.Voices[v].NoteOffset;
  }
  played.Voices[1].FineTune = FineTuneCents(instrument.SecondVoiceDetune);
  // A four-operator voice needs an OPL3: its first pair is what an OPL2 can sound.
  played.VoiceCount = instrument.DoubleVoice && !instrument.FourOperator ? 2 : 1;
  // Clears what was copied for a voice that will not sound, so that comparing two instruments with
  // == does not see a difference nobody hears.
  if (played.VoiceCount == 1) played.Voices[1] = TSongVoice{};
  if (instrument.FixedPitch) played.FixedNote = instrument.FixedNote;
  return played;
}

std::optional<TSongInstrument> TOplSetInstruments::Instrument(TInstrumentRef ref) const {
  const TOplSet* set = ref.Set == TInstrumentSet::Percussion ? Percussion_ : Melodic_;
  if (set == nullptr) return std::nullopt;
  const TOplInstrument* instrument = set->At(ref.Number);
  if (instrument == nullptr) return std::nullopt;
  return SongInstrumentOf(*instrument);
}

std::optional<TSongInstrument> TBankInstruments::Instrument(TInstrumentRef ref) const {
  const bool percussion = ref.Set == TInstrumentSet::Percussion;
  const TBankImage* bank = percussion ? Percussion_ : Melodic_;
  if (bank == nullptr) return std::nullopt;
  int slot = ref.Number;
  if (percussion) {
    // Tested before the shift: key 35 becomes slot 0 and key 81 slot 46.
    if (ref.Number < FirstPercussionKey || ref.Number > LastPercussionKey) return std::nullopt;
    slot -= FirstPercussionKey;
  }
  // A bank may hold fewer timbres than the numbers asked for.
  if (slot < 0 || slot >= int(bank->Timbres.size())) return std::nullopt;
  TSongInstrument instrument;
  instrument.Voices[0].Timbre = bank->Timbres[std::size_t(slot)];
  return instrument;
}

// play/song_instruments.cpp: instruments from IBK bank images.
#include "play/song_instruments.h"

std::optional<TSongInstrument> TBankInstruments::Instrument(TInstrumentRef ref) const {
  const bool percussion = ref.Set == TInstrumentSet::Percussion;
  const TBankImage* bank = percussion ? Percussion_ : Melodic_;
  if (bank == nullptr) return std::nullopt;
  int slot = ref.Number;
  if (percussion) {
    if (ref.Number < FirstPercussionKey || ref.Number > LastPercussionKey) return std::nullopt;
    slot -= FirstPercussionKey;
  }
  if (slot < 0 || slot >= int(bank->Timbres.size())) return std::nullopt;
  TSongInstrument instrument;
  instrument.Voices[0].Timbre = bank->Timbres[std::size_t(slot)];
  return instrument;
}

// play/song_synth.cpp: channel state, notes on voices, and the controllers.
#include "play/song_synth.h"

#include <algorithm>

#include "play/voice_allocator.h"
#include "play/voice_sound.h"

namespace {

using TState = TFmDriver::TOwnerState;

// Plays channel messages on the driver's nine voices. Handle sorts each message: notes go through
// Choose to a voice, whose entry in Uses_ records the note, velocity and pitch; controllers and
// bends change Channels_ and then rework the voices of that channel from those records. The driver
// is shared, so an entry counts only while Owns finds its serial unchanged. Mute, solo and
// instrument edits act on sounding voices at once, as well as on later notes.
constexpr std::uint8_t CcDataEntry = 6, CcVolume = 7, CcExpression = 11, CcDataEntryFine = 38;
constexpr std::uint8_t CcNrpnFine = 98, CcNrpn = 99, CcRpnFine = 100, CcRpn = 101;
constexpr std::uint8_t CcAllSoundOff = 120, CcResetControllers = 121, CcAllNotesOff = 123;
constexpr std::uint16_t NoParameter = 0x3FFF, PitchBendRange = 0;

// The bytes of a timbre that a note-on would have to load (all but the two levels).
bool HoldsTimbre(const TFmDriver::TVoice& voice, const TTimbre& timbre) {
  for (int i = 0; i < 11; ++i) {
    if (i == 2 || i == 3) continue;
    if (voice.Chip[std::size_t(i)] != timbre.Bytes[std::size_t(i)]) return false;
  }
  return true;
}

TTimbre Padded(const std::array<std::uint8_t, 11>& bytes) {
  TTimbre t{};
  std::copy(bytes.begin(), bytes.end(), t.Bytes.begin());
  return t;
}

}  // namespace

TSongSynth::TSongSynth(TFmDriver& driver, const TInstrumentSource& instruments)
    : Driver_(driver), Instruments_(instruments) {}

// A different serial in the driver means the entry no longer describes what the voice plays, so a
// stale entry drops out by itself without being cleared.
bool TSongSynth::Owns(int v) const {
  const TUse& u = Uses_[std::size_t(v)];
  return u.Active && Driver_.Voice(v).Serial == u.Serial;
}

std::optional<TSongSynth::TNoteUse> TSongSynth::VoiceUse(int v) const {
  if (!Owns(v)) return std::nullopt;
  return Uses_[std::size_t(v)].Note;
}

// --- Messages ------------------------------------------------------------------------

void TSongSynth::Handle(const TMidiMessage& m) {
  const std::uint8_t c = m.Channel();
  switch (m.Kind()) {
    case 0x80: NoteOff(c, m.Data1 & 0x7F); break;
    case 0x90:
      if (m.Data2 == 0) NoteOff(c, m.Data1 & 0x7F);
      else NoteOn(c, m.Data1 & 0x7F, m.Data2 & 0x7F);
      break;
    case 0xB0: ControlChange(c, m.Data1 & 0x7F, m.Data2 & 0x7F); break;
    case 0xC0: Channels_[c].Program = m.Data1 & 0x7F; break;
    case 0xE0: PitchBend(c, std::uint16_t((m.Data2 & 0x7F) << 7 | (m.Data1 & 0x7F))); break;
    default: break;   // aftertouch: nothing on this chip
  }
}

int TSongSynth::Choose(const TTimbre& timbre) {
  std::array<TVoiceCandidate, 9> table;
  for (int v = 0; v < 9; ++v) {
    const TFmDriver::TVoice& voice = Driver_.Voice(v);
    TVoiceCandidate& c = table[std::size_t(v)];
    c.State = voice.State;
    c.HoldsTimbre = HoldsTimbre(voice, timbre);
    c.Serial = voice.Serial;
    // The FM unit's notes (the editor, the piano, MIDI input) are not the song's.
    c.Foreign = !voice.Direct && voice.State != TState::Free;
    if (Owns(v)) {
      const TUse& u = Uses_[std::size_t(v)];
      c.Priority = u.Note.Part > 0 ? TNotePriority::SecondVoice
                   : u.Note.Sustained ? TNotePriority::Sustained
                                      : TNotePriority::Held;
    }
  }
  return ChooseVoice(table);
}

int TSongSynth::BendCents(const TChannel& c) const {
  // With a range of 200 cents, a bend of 12288 gives 4096 * 200 / 8192 = 100 cents. Multiplying
  // before dividing keeps the fraction.
  return (int(c.Bend) - 8192) * c.BendRangeCents / 8192;
}

TFmDriver::TVoiceLevels TSongSynth::LevelsOf(int v, const TTimbre& timbre) const {
  const TUse& u = Uses_[std::size_t(v)];
  const TChannel& c = Channels_[u.Note.Channel];
  return VoiceLevels(timbre, u.Velocity, c.Volume, c.Expression);
}

void TSongSynth::NoteOn(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity) {
  // A key struck again ends the note it sounds: its note-off will come once.
  for (int v = 0; v < 9; ++v) {
    const TUse& u = Uses_[std::size_t(v)];
    if (Owns(v) && u.Note.Channel == channel && u.Note.Key == key) Release(v);
  }
  TChannel& c = Channels_[channel];
  const TInstrumentRef ref = channel == PercussionChannel
                                 ? TInstrumentRef{TInstrumentSet::Percussion, key}
                                 : TInstrumentRef{TInstrumentSet::Melodic, c.Program};
  // Comes after the release above, so a muted instrument still ends its old note but takes no
  // voice.
  if (!Audible(ref)) return;
  const auto instrument = Instruments_.Instrument(ref);
  if (!instrument) return;
  const int bend = BendCents(c);
  for (int part = 0; part < instrument->VoiceCount && part < 2; ++part) {
    const TSongVoice& sv = instrument->Voices[std::size_t(part)];
    // Chosen part by part, after the first has been keyed on, so the table built for the second
    // already shows that voice as it now stands.
    const int v = Choose(sv.Timbre);
    TUse& u = Uses_[std::size_t(v)];
    // The entry is filled before the key-on because LevelsOf reads the channel and velocity from
    // it; the serial can be stored only afterwards, as KeyOnVoice returns it.
    u.Active = true;
    u.Note = TNoteUse{channel, key, ref, part, false};
    u.Velocity = velocity;
    // A fixed note of 40 with offset -12 sounds 28 whatever the key.
    u.Pitch = instrument->FixedNote.value_or(key) + sv.NoteOffset;
    u.FineTune = sv.FineTune;
    u.Serial = Driver_.KeyOnVoice(v, sv.Timbre.Bytes, LevelsOf(v, sv.Timbre), VoiceTone(u.Pitch, u.FineTune + bend),
                                  channel, key);
  }
}

void TSongSynth::NoteOff(std::uint8_t channel, std::uint8_t key) {
  const bool pedal = Channels_[channel].Pedal;
  for (int v = 0; v < 9; ++v) {
    TUse& u = Uses_[std::size_t(v)];
    if (!Owns(v) || u.Note.Channel != channel || u.Note.Key != key || u.Note.Sustained) continue;
    if (pedal) u.Note.Sustained = true;
    else Release(v);
  }
}

// Ownership ends at key-off, not when the sound has died away, so later volume and bend changes
// leave the ringing release alone.
void TSongSynth::Release(int v) {
  TUse& u = Uses_[std::size_t(v)];
  Driver_.KeyOffVoice(v);
  u.Active = false;
}

void TSongSynth::Cut(int v) {
  Driver_.CutVoice(v);
  Uses_[std::size_t(v)].Active = false;
}

void TSongSynth::ControlChange(std::uint8_t channel, std::uint8_t control, std::uint8_t value) {
  TChannel& c = Channels_[channel];
  switch (control) {
    case CcVolume:
      c.Volume = value;
      Relevel(channel);
      break;
    case CcExpression:
      c.Expression = value;
      Relevel(channel);
      break;
    case MidiSustainPedal: {
      const bool down = value >= 64;
      c.Pedal = down;
      if (!down) PedalUp(channel);
      break;
    }
    // The two 7-bit halves arrive separately. From NoParameter, a coarse 0 gives 0x7F and a fine 0
    // then gives 0, the bend range; until both have come, data entry does nothing.
    case CcRpn: c.Parameter = std::uint16_t((c.Parameter & 0x7F) | value << 7); break;
    case CcRpnFine: c.Parameter = std::uint16_t((c.Parameter & 0x3F80) | value); break;
    case CcNrpn:
    case CcNrpnFine: c.Parameter = NoParameter; break;   // data entry then means nothing here
    case CcDataEntry:
      if (c.Parameter == PitchBendRange) {
        c.BendRangeCents = value * 100;
        Retune(channel);
      }
      break;
    case CcDataEntryFine:
      if (c.Parameter == PitchBendRange) {
        // Keeps the semitones and replaces the cents: 200 with a value of 50 becomes 250. The cap
        // at 99 keeps it from spilling into the next semitone.
        c.BendRangeCents = c.BendRangeCents / 100 * 100 + std::min<int>(value, 99);
        Retune(channel);
      }
      break;
    case CcAllSoundOff:
      for (int v = 0; v < 9; ++v)
        if (Owns(v) && Uses_[std::size_t(v)].Note.Channel == channel) Cut(v);
      break;
    case CcResetControllers:
      // State is changed before the calls below, which read it. Volume, program and bend range are
      // left as they are.
      c.Expression = 127;
      c.Bend = 8192;
      c.Parameter = NoParameter;
      c.Pedal = false;
      PedalUp(channel);
      Relevel(channel);
      Retune(channel);
      break;
    default:
      // All notes off, and omni off/on, mono and poly, which end every note as well.
      if (control >= CcAllNotesOff) ReleaseChannel(channel);
      break;
  }
}

void TSongSynth::PitchBend(std::uint8_t channel, std::uint16_t bend) {
  Channels_[channel].Bend = bend;
  Retune(channel);
}

void TSongSynth::PedalUp(std::uint8_t channel) {
  for (int v = 0; v < 9; ++v) {
    const TUse& u = Uses_[std::size_t(v)];
    if (Owns(v) && u.Note.Channel == channel && u.Note.Sustained) Release(v);
  }
}

// As every key of the channel going up: the pedal still holds what it holds.
void TSongSynth::ReleaseChannel(std::uint8_t channel) {
  const bool pedal = Channels_[channel].Pedal;
  for (int v = 0; v < 9; ++v) {
    TUse& u = Uses_[std::size_t(v)];
    if (!Owns(v) || u.Note.Channel != channel) continue;
    if (pedal) u.Note.Sustained = true;
    else Release(v);
  }
}

void TSongSynth::Relevel(std::uint8_t channel) {
  for (int v = 0; v < 9; ++v) {
    if (!Owns(v) || Uses_[std::size_t(v)].Note.Channel != channel) continue;
    // Starts from the bytes the voice was loaded with and the velocity kept for the note, so
    // repeated changes do not build on one another.
    Driver_.SetVoiceLevels(v, LevelsOf(v, Padded(Driver_.Voice(v).Loaded)));
  }
}

void TSongSynth::Retune(std::uint8_t channel) {
  const int bend = BendCents(Channels_[channel]);
  for (int v = 0; v < 9; ++v) {
    const TUse& u = Uses_[std::size_t(v)];
    if (!Owns(v) || u.Note.Channel != channel) continue;
    // Worked out from the stored pitch each time, so bends replace one another and returning to
    // 8192 restores the note.
    Driver_.RetuneVoice(v, VoiceTone(u.Pitch, u.FineTune + bend));
  }
}

void TSongSynth::ReleaseAll() {
  for (int v = 0; v < 9; ++v)
    if (Owns(v)) Release(v);
}

void TSongSynth::CutAll() {
  for (int v = 0; v < 9; ++v) {
    // Its released notes too: their release would ring on.
    const TFmDriver::TVoice& voice = Driver_.Voice(v);
    // Release has given these voices up, so Owns no longer finds them; Direct sets them apart from
    // the FM unit's.
    if (Owns(v) || (voice.Direct && voice.State == TState::Released)) Cut(v);
  }
}

// Touches no voice. TSongPlayer releases or cuts everything first, or held notes would outlive the
// pedal state that explains them.
void TSongSynth::ResetChannels() { Channels_.fill(TChannel{}); }

// --- Editing, solo and mute ----------------------------------------------------------

void TSongSynth::InstrumentChanged(TInstrumentRef ref) {
  const auto instrument = Instruments_.Instrument(ref);
  for (int v = 0; v < 9; ++v) {
    TUse& u = Uses_[std::size_t(v)];
    if (!Owns(v) || !(u.Note.Ref == ref)) continue;
    if (!instrument || u.Note.Part >= instrument->VoiceCount) {
      Release(v);   // the instrument is gone, or has lost this voice
      continue;
    }
    const TSongVoice& sv = instrument->Voices[std::size_t(u.Note.Part)];
    Driver_.ReloadVoice(v, sv.Timbre.Bytes, LevelsOf(v, sv.Timbre));
    // The pitch may have moved with the fixed note or offset, and the stored copy must follow or
    // the next bend would return to the old one.
    u.Pitch = instrument->FixedNote.value_or(u.Note.Key) + sv.NoteOffset;
    u.FineTune = sv.FineTune;
    Driver_.RetuneVoice(v, VoiceTone(u.Pitch, u.FineTune + BendCents(Channels_[u.Note.Channel])));
  }
}

// Counts owned voices, so an instrument whose notes are merely ringing out does not show.
TSongSynth::TSounding TSongSynth::Sounding() const {
  TSounding s;
  for (int v = 0; v < 9; ++v) {
    if (!Owns(v)) continue;
    const TInstrumentRef ref = Uses_[std::size_t(v)].Note.Ref;
    (ref.Set == TInstrumentSet::Melodic ? s.Melodic : s.Percussion).set(ref.Number & 0x7F);
  }
  return s;
}

bool TSongSynth::Muted(TInstrumentRef ref) const {
  return (ref.Set == TInstrumentSet::Melodic ? MutedMelodic_ : MutedPercussion_).test(ref.Number & 0x7F);
}

bool TSongSynth::Audible(TInstrumentRef ref) const {
  // Mute wins over solo: an instrument both muted and soloed is silent.
  return !Muted(ref) && (!Solo_ || *Solo_ == ref);
}

void TSongSynth::SetMuted(TInstrumentRef ref, bool muted) {
  (ref.Set == TInstrumentSet::Melodic ? MutedMelodic_ : MutedPercussion_).set(ref.Number & 0x7F, muted);
  SilenceInaudible();
}

void TSongSynth::SetSolo(std::optional<TInstrumentRef> ref) {
  Solo_ = ref;
  SilenceInaudible();
}

// Releases instead of cutting, so notes fade with their own envelope. Unmuting later does not
// bring them back; that waits for the next note-on.
void TSongSynth::SilenceInaudible() {
  for (int v = 0; v < 9; ++v)
    if (Owns(v) && !Audible(Uses_[std::size_t(v)].Note.Ref)) Release(v);
}

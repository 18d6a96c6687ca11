// play/song_synth.h: a General MIDI synthesizer on the OPL2's nine melodic voices.
//
// TSongSynth takes channel messages (from a song, or later from any MIDI source) and plays
// them through the FM driver, which stays the owner of the chip's voices: the synth sounds
// its notes on voices it chooses (voice_allocator.h) with the driver's voice operations,
// and knows a voice is still its own by the driver's serial. A program change picks the
// melodic instrument of the channel's next notes; channel 10 plays the percussion set by
// key. Each note asks the instrument source for its instrument then, so that an edited
// bank is heard at the next note; InstrumentChanged also re-writes the voices that sound
// it now. Velocity, volume (7) and expression (11) set the levels (voice_sound.h); pitch
// bend moves the channel's notes by its range (2 semitones, or what RPN 0 sets); the
// sustain pedal (64) holds released notes; all sound off (120) cuts the channel, all notes
// off (123, and the mode messages 124-127) releases it as its keys going up would; reset
// all controllers (121) resets expression, the pedal, the bend and the RPN, as General MIDI
// asks (not the volume). Other controllers and messages are ignored.
//
// Hooks for a desktop: which instruments sound now, and solo and mute per instrument.
// Single-threaded: the thread that drives the card.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>

#include "fm/fm_driver.h"
#include "platform/midi/midi_parser.h"
#include "play/song.h"
#include "play/song_instruments.h"

class TSongSynth {
 public:
  TSongSynth(TFmDriver& driver, const TInstrumentSource& instruments);
  TSongSynth(const TSongSynth&) = delete;
  TSongSynth& operator=(const TSongSynth&) = delete;

  // Messages
  void Handle(const TMidiMessage& message);
  // Releases every note it sounds, pedal or not: each rings out by its release rate.
  void ReleaseAll();
  // Cuts every note it sounds at once (the fastest release), as a stop does, and the notes
  // it released that may still ring.
  void CutAll();
  // Every channel back to General MIDI's power-on state: program 0, volume 100, expression
  // 127, pedal up, bend at the centre with a range of 2 semitones. Notes are not touched.
  void ResetChannels();

  // Live editing: instrument `ref` has changed in its bank; the voices that sound it take the
  // new one in place (the registers that differ, the pitch where its offset or fixed note
  // changed), and its next notes are struck with it.
  void InstrumentChanged(TInstrumentRef ref);

  // What sounds now: the instruments of the notes that are on (key down or pedal held).
  struct TSounding {
    std::bitset<128> Melodic;      // by program
    std::bitset<128> Percussion;   // by key
    bool Has(TInstrumentRef ref) const {
      return (ref.Set == TInstrumentSet::Melodic ? Melodic : Percussion).test(ref.Number & 0x7F);
    }
    bool operator==(const TSounding&) const = default;
  };
  TSounding Sounding() const;

  // Solo and mute. A muted instrument's notes are not struck and those that sound are
  // released; with a solo instrument, only its notes sound. Both hold until changed.
  void SetMuted(TInstrumentRef ref, bool muted);
  bool Muted(TInstrumentRef ref) const;
  void SetSolo(std::optional<TInstrumentRef> ref);
  std::optional<TInstrumentRef> Solo() const { return Solo_; }

  // Inspection
  struct TChannel {
    std::uint8_t Program = 0;
    std::uint8_t Volume = 100, Expression = 127;
    bool Pedal = false;
    std::uint16_t Bend = 8192;       // 14 bits, 8192 the centre
    int BendRangeCents = 200;
    std::uint16_t Parameter = 0x3FFF;   // the registered parameter selected, 0x3FFF none
  };
  const TChannel& Channel(int c) const { return Channels_[std::size_t(c)]; }
  // The note that voice v sounds for the synth, if it sounds one.
  struct TNoteUse {
    std::uint8_t Channel = 0, Key = 0;
    TInstrumentRef Ref;
    int Part = 0;              // which voice of its instrument, 0 or 1
    bool Sustained = false;    // its key is up and the pedal holds it
  };
  std::optional<TNoteUse> VoiceUse(int v) const;

 private:
  struct TUse {
    bool Active = false;
    std::uint32_t Serial = 0;   // the driver's serial of the voice when the synth last set it
    TNoteUse Note;
    std::uint8_t Velocity = 0;
    int Pitch = 0;       // the note the voice sounds before bend: fixed note or key, plus offset
    int FineTune = 0;
  };

  void NoteOn(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity);
  void NoteOff(std::uint8_t channel, std::uint8_t key);
  void ControlChange(std::uint8_t channel, std::uint8_t control, std::uint8_t value);
  void PitchBend(std::uint8_t channel, std::uint16_t bend);
  void PedalUp(std::uint8_t channel);
  void ReleaseChannel(std::uint8_t channel);
  void Release(int v);
  void Cut(int v);
  void Relevel(std::uint8_t channel);
  void Retune(std::uint8_t channel);
  bool Owns(int v) const;
  bool Audible(TInstrumentRef ref) const;
  void SilenceInaudible();
  int BendCents(const TChannel& c) const;
  TFmDriver::TVoiceLevels LevelsOf(int v, const TTimbre& timbre) const;
  int Choose(const TTimbre& timbre);

  TFmDriver& Driver_;
  const TInstrumentSource& Instruments_;
  std::array<TChannel, 16> Channels_{};
  std::array<TUse, 9> Uses_{};
  std::bitset<128> MutedMelodic_, MutedPercussion_;
  std::optional<TInstrumentRef> Solo_;
};

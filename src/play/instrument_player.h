// play/instrument_player.h: TInstrumentPlayer, one instrument's notes as the game would
// play them.
//
// What an editor sounds of an OP2 or WOPL instrument (song_instruments.h): both voices
// where it is double, on voices of their own, each moved by its note offset and the second
// by its fine tune, every key at the fixed note of a fixed-pitch drum. The song synth
// (song_synth.h) does the work on the FM driver's voices, with this instrument for every
// note, on one channel at full volume and expression, so that a note is as loud as the FM
// unit's own at the same velocity. Notes are known by the key that struck them, whatever
// the pitch they sound at. Single-threaded: the thread that drives the card.
#pragma once

#include <cstdint>

#include "fm/fm_driver.h"
#include "play/song_instruments.h"
#include "play/song_synth.h"

class TInstrumentPlayer {
 public:
  explicit TInstrumentPlayer(TFmDriver& driver);
  TInstrumentPlayer(const TInstrumentPlayer&) = delete;
  TInstrumentPlayer& operator=(const TInstrumentPlayer&) = delete;

  // Sounds the key `note` of `instrument` until NoteOff (velocity 0 is taken as 1); a key
  // that sounds already is struck again. The notes that sound another instrument go on.
  void NoteOn(const TSongInstrument& instrument, std::uint8_t note, std::uint8_t velocity);
  void NoteOff(std::uint8_t note);
  // The instrument the next notes sound; the notes that sound it now take it in place (the
  // registers that differ, the pitch where an offset or the fixed note changed).
  void Change(const TSongInstrument& instrument);
  // Releases every note it sounds: each rings out by its release rate.
  void ReleaseAll();
  // Whether the key `note` sounds.
  bool Sounding(std::uint8_t note) const;
  const std::optional<TSongInstrument>& Instrument() const { return Source_.Get(); }

 private:
  static constexpr std::uint8_t Channel = 0;
  TOneInstrument Source_;
  TSongSynth Synth_;
};

// fm/fm_driver.h: a MIDI-like driver over the OPL2's registers.
//
// Sixteen channels of note-on, note-off and program change, allotted to the chip's nine
// two-operator voices, with instruments from a caller's table of 16-byte records in timbre
// layout (bank/timbre.h: bytes 0-10 are register images, 11-15 never read here). It
// reaches the chip only through a TPortBus, pausing through a TClock after the register
// number and after the value of every write. Single-threaded.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "card/port_bus.h"
#include "platform/os/clock.h"

class TFmDriver {
 public:
  TFmDriver(TPortBus& bus, TClock& clock);

  // Card detection and set-up. DetectCard returns value 1 (port echo), 2 (FM chip) and
  // 4 (digital sound processor) as a bit set; it does not change the driver's ports.
  std::uint8_t DetectCard(std::uint16_t port);
  void FmDriverInit(std::uint16_t port);
  void FmDriverReset();

  // Instruments. The table stays the caller's and must outlive its use; program p reads
  // record p. A program beyond the table's end sounds the neutral instrument.
  void SetInstrumentTable(std::span<const std::array<std::uint8_t, 16>> table);
  void ProgramChange(std::uint8_t channel, std::uint8_t program);

  // Notes. Channels are 0-15; other channel numbers are ignored. A note that finds every
  // voice sounding takes the lowest Direct one (below), else voice 0.
  void NoteOn(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity);
  void NoteOff(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity);
  void AllNotesOff();
  // Record `program` of the table has changed: every voice that holds it (sounding, or
  // released and still ringing) gets the registers that differ, written in place. A note
  // keeps its key, its pitch and its carrier level scaled by its own velocity; free voices
  // load the record with their next note, as always. No voice is taken, freed or cut.
  void InstrumentChanged(std::uint8_t program);
  // Keys every voice off, gives every operator the fastest release so that nothing rings
  // on, and frees every voice so that the next note loads its instrument again.
  void SilenceVoices();

  // Voices for a player that chooses them by rules of its own (the song player). These
  // write only the registers whose value changes, so that a voice that already holds a
  // timbre sounds its next note with three writes; a voice so sounded is Direct, and the
  // channel operations above (ProgramChange, InstrumentChanged) leave it alone. Each
  // returns the voice's new Serial, by which the player knows the voice is still its own:
  // any other operation that sounds, releases or frees the voice changes it. Until such a
  // voice is cut (CutVoice) it stays the player's: AllNotesOff, SetInstrumentTable and
  // SilenceVoices leave it sounding or ringing as it is, so a song plays on under the
  // editor's notes; only FmDriverReset takes it back, and a channel's note that finds every
  // voice sounding.
  struct TVoiceLevels {
    std::uint8_t Modulator = 0, Carrier = 0;   // registers 0x40 + m and 0x43 + m: KSL and TL
  };
  struct TVoiceTone {
    std::uint8_t FreqLow = 0;    // register 0xA0 + v: F-number bits 7-0
    std::uint8_t FreqHigh = 0;   // register 0xB0 + v without key-on: block, F-number bits 9-8
  };
  // Loads `record` (bytes 0-10; its levels are `levels`) into voice v and keys it on at
  // `tone`, sounding for `channel` and `note`. A voice whose key is on is keyed off first,
  // so that its envelope starts again.
  std::uint32_t KeyOnVoice(int v, std::span<const std::uint8_t, 16> record, TVoiceLevels levels, TVoiceTone tone,
                           std::uint8_t channel, std::uint8_t note);
  // Keys voice v off at its own pitch: it rings on by its release rate.
  std::uint32_t KeyOffVoice(int v);
  // Voice v's pitch, its key kept as it is (pitch bend).
  void RetuneVoice(int v, TVoiceTone tone);
  // Voice v's two levels (volume, expression).
  void SetVoiceLevels(int v, TVoiceLevels levels);
  // Voice v takes `record` in place (an edit while it sounds): the registers that differ are
  // written, its key and pitch stay.
  void ReloadVoice(int v, std::span<const std::uint8_t, 16> record, TVoiceLevels levels);
  // Keys voice v off with the fastest release (all sound off) and frees it.
  std::uint32_t CutVoice(int v);

  // Inspection
  enum class TOwnerState : std::uint8_t { Free, Sounding, Released };
  struct TVoice {
    TOwnerState State = TOwnerState::Free;
    std::uint8_t Channel = 0;       // with Sounding or Released
    std::uint8_t Note = 0;
    std::uint8_t Velocity = 0;      // of the note last sounded on the voice
    std::uint8_t CarrierLevel = 0;  // 63 - carrier total level of the loaded instrument
    std::uint8_t CarrierKsl = 0;    // bits 7-6 of the loaded instrument's byte 3
    std::uint8_t FreqLow = 0;       // register 0xA0 + v
    std::uint8_t FreqHigh = 0;      // register 0xB0 + v without the key-on bit
    std::array<std::uint8_t, 11> Loaded{};   // bytes 0-10 of the record last loaded, as stored
    std::array<std::uint8_t, 11> Chip{};     // what the voice's registers hold, in record order
    bool KeyOn = false;                      // bit 5 of register 0xB0 + v
    bool Direct = false;                     // sounded through KeyOnVoice
    std::uint32_t Serial = 0;                // the driver's count of key changes at the last one
  };
  const TVoice& Voice(int v) const { return Voices_[v]; }
  std::uint8_t Program(int channel) const { return Programs_[channel]; }
  // The clock the pauses run on: an emulated card's own, which runs ahead of real time by
  // the pauses not yet waited out.
  const TClock& PauseClock() const { return Clock_; }

  // The two pauses of a register write, in microseconds, once the driver is set up and
  // during detection (when the sound processor answers the probe, and when it does not).
  static constexpr std::int64_t IndexWaitMicros = 9, DataWaitMicros = 60;
  static constexpr std::int64_t DetectIndexWaitMicros = 52, DetectDataWaitMicros = 361;
  static constexpr std::int64_t DetectSlowFactor = 2;

 private:
  void WriteFmRegister(std::uint8_t reg, std::uint8_t data);
  // Byte i (0-10, record order) of voice v: always written, or only when it changes.
  void WriteVoiceByte(int v, int i, std::uint8_t value);
  void UpdateVoiceByte(int v, int i, std::uint8_t value);
  void WriteKey(int v, bool on);
  void Touch(TVoice& voice) { voice.Serial = ++Serial_; }
  // Keys off every voice (all but those a direct player holds, with keepDirect).
  void KeysOff(bool keepDirect);
  void LoadInstrument(int voice, std::uint8_t program);
  void LoadRecord(int voice, std::span<const std::uint8_t, 16> record);
  std::span<const std::uint8_t, 16> Record(std::uint8_t program) const;
  void WriteCarrierLevel(int voice);
  void ResetVoices(bool keepDirect);
  std::uint8_t ProbeSoundProcessor(std::uint16_t port);
  bool TimerTest();
  bool PollStatus(std::uint8_t expected);
  int ChooseVoice(std::uint8_t channel);

  TPortBus& Bus_;
  TClock& Clock_;
  std::uint16_t AddressPort_ = 0x388;
  std::uint16_t DataPort_ = 0x389;
  std::int64_t IndexWait_ = DetectIndexWaitMicros * DetectSlowFactor;
  std::int64_t DataWait_ = DetectDataWaitMicros * DetectSlowFactor;
  std::span<const std::array<std::uint8_t, 16>> Table_;
  std::array<std::uint8_t, 16> Programs_{};
  std::array<TVoice, 9> Voices_{};
  std::uint8_t RhythmRegister_ = 0;   // the driver's record of register 0xBD
  std::uint32_t Serial_ = 0;
};

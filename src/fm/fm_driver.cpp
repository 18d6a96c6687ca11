// fm/fm_driver.cpp: register sequences of the FM driver.
#include "fm/fm_driver.h"

#include <algorithm>
#include <utility>

#include "fm/fm_tables.h"

namespace {

constexpr std::uint8_t RhythmOff = 0xC0;   // 0xBD: deep AM, deep vibrato, percussion off
constexpr std::uint8_t KeyOn = 0x20;

// The register that receives byte i (0-10) of a record in voice v: the operator bytes in
// modulator/carrier pairs, then the voice's feedback/connection.
constexpr std::array<std::uint8_t, 5> OperatorRegisters = {0x20, 0x40, 0x60, 0x80, 0xE0};
constexpr std::uint8_t RecordRegister(int i, int v) {
  if (i == 10) return std::uint8_t(0xC0 + v);
  return std::uint8_t(OperatorRegisters[std::size_t(i / 2)] + OperatorOffset[std::size_t(v)] + (i % 2) * 3);
}
constexpr int ModulatorLevelByte = 2, CarrierLevelByte = 3;
constexpr std::uint8_t FastRelease = 0x0F;   // sustain level 0, release rate 15

constexpr std::array<std::uint8_t, 16> PadToRecord(const std::array<std::uint8_t, 11>& bytes) {
  std::array<std::uint8_t, 16> r{};
  for (std::size_t i = 0; i < bytes.size(); ++i) r[i] = bytes[i];
  return r;
}

// The driver's own instrument table, selected by a reset: one record, the neutral one.
constexpr std::array<std::array<std::uint8_t, 16>, 1> OwnTable = {PadToRecord(NeutralInstrument)};

// A voice that a player of its own holds (sounding, or released and still ringing): the
// channel operations leave it to that player.
bool HeldDirect(const TFmDriver::TVoice& voice) {
  return voice.Direct && voice.State != TFmDriver::TOwnerState::Free;
}

}  // namespace

TFmDriver::TFmDriver(TPortBus& bus, TClock& clock) : Bus_(bus), Clock_(clock), Table_(OwnTable) {}

void TFmDriver::WriteFmRegister(std::uint8_t reg, std::uint8_t data) {
  Bus_.out8(AddressPort_, reg);
  Clock_.SleepMicros(IndexWait_);
  Bus_.out8(DataPort_, data);
  Clock_.SleepMicros(DataWait_);
}

// --- Detection -----------------------------------------------------------------------

std::uint8_t TFmDriver::ProbeSoundProcessor(std::uint16_t port) {
  const std::uint16_t reset = port + 0x6, readData = port + 0xA, write = port + 0xC,
                      readStatus = port + 0xE;
  // A port that gives back what was written to it is a latch or a bus echo, not a DSP.
  Bus_.out8(readData, 0x5A);
  const std::uint8_t first = Bus_.in8(readData);
  Bus_.out8(readData, 0xA5);
  if (first == 0x5A && Bus_.in8(readData) == 0xA5) return 1;

  auto waitData = [&] {
    for (int i = 0; i < 100; ++i) {
      if (Bus_.in8(readStatus) & 0x80) return true;
      Clock_.SleepMicros(1);
    }
    return false;
  };
  auto waitWritable = [&] {
    for (int i = 0; i < 100; ++i) {
      if (!(Bus_.in8(write) & 0x80)) return true;
      Clock_.SleepMicros(1);
    }
    return false;
  };
  Bus_.out8(reset, 1);
  Clock_.SleepMicros(3);
  Bus_.out8(reset, 0);
  if (!waitData() || Bus_.in8(readData) != 0xAA) return 0;
  // Identify: the DSP answers the complement of the byte it is given.
  if (!waitWritable()) return 0;
  Bus_.out8(write, 0xE0);
  if (!waitWritable()) return 0;
  Bus_.out8(write, 0x5A);
  if (!waitData() || Bus_.in8(readData) != 0xA5) return 0;
  return 4;
}

bool TFmDriver::PollStatus(std::uint8_t expected) {
  for (int i = 0; i < 64; ++i)
    if ((Bus_.in8(AddressPort_) & 0xE0) == expected) return true;
  return false;
}

bool TFmDriver::TimerTest() {
  WriteFmRegister(0x01, 0x00);
  WriteFmRegister(0x04, 0x60);   // mask both timers
  WriteFmRegister(0x04, 0x80);   // reset the flags
  if (!PollStatus(0x00)) return false;
  WriteFmRegister(0x02, 0xFF);   // timer 1 overflows after one 80 us step
  WriteFmRegister(0x04, 0x21);   // start timer 1, mask timer 2
  if (!PollStatus(0xC0)) return false;
  WriteFmRegister(0x04, 0x60);
  WriteFmRegister(0x04, 0x80);
  return true;
}

std::uint8_t TFmDriver::DetectCard(std::uint16_t port) {
  const auto savedAddress = AddressPort_, savedData = DataPort_;
  const auto savedIndexWait = IndexWait_, savedDataWait = DataWait_;
  std::uint8_t result = ProbeSoundProcessor(port);

  // Writes made before calibration pause longer, longer still without a sound processor.
  const std::int64_t slow = (result & 4) ? 1 : DetectSlowFactor;
  IndexWait_ = DetectIndexWaitMicros * slow;
  DataWait_ = DetectDataWaitMicros * slow;
  AddressPort_ = port + 8;
  DataPort_ = port + 9;
  if (TimerTest()) result |= 2;

  AddressPort_ = savedAddress, DataPort_ = savedData;
  IndexWait_ = savedIndexWait, DataWait_ = savedDataWait;
  return result;
}

void TFmDriver::FmDriverInit(std::uint16_t port) {
  AddressPort_ = port + 8;
  DataPort_ = port + 9;
  // The clock's pauses are already in microseconds: nothing to measure.
  IndexWait_ = IndexWaitMicros;
  DataWait_ = DataWaitMicros;
  WriteFmRegister(0x01, 0x20);   // waveform select enabled
  WriteFmRegister(0xBD, RhythmOff);
  RhythmRegister_ = RhythmOff;
  FmDriverReset();
}

void TFmDriver::FmDriverReset() {
  KeysOff(false);
  WriteFmRegister(0xBD, RhythmOff);
  RhythmRegister_ = RhythmOff;
  Table_ = OwnTable;
  ResetVoices(false);
}

// --- Instruments ---------------------------------------------------------------------

void TFmDriver::WriteVoiceByte(int v, int i, std::uint8_t value) {
  WriteFmRegister(RecordRegister(i, v), value);
  Voices_[v].Chip[std::size_t(i)] = value;
}

void TFmDriver::UpdateVoiceByte(int v, int i, std::uint8_t value) {
  if (Voices_[v].Chip[std::size_t(i)] != value) WriteVoiceByte(v, i, value);
}

void TFmDriver::WriteKey(int v, bool on) {
  TVoice& voice = Voices_[v];
  voice.KeyOn = on;
  WriteFmRegister(0xB0 + v, std::uint8_t((on ? KeyOn : 0) | voice.FreqHigh));
}

void TFmDriver::ResetVoices(bool keepDirect) {
  Programs_.fill(0);
  for (int v = 0; v < 9; ++v) {
    if (keepDirect && HeldDirect(Voices_[v])) continue;
    Voices_[v].State = TOwnerState::Free;
    Voices_[v].Direct = false;
    Touch(Voices_[v]);
    WriteFmRegister(0xBD, RhythmOff);
    RhythmRegister_ = RhythmOff;
    WriteFmRegister(0x08, 0x00);
    LoadRecord(v, OwnTable[0]);
  }
}

void TFmDriver::SetInstrumentTable(std::span<const std::array<std::uint8_t, 16>> table) {
  Table_ = table;
  ResetVoices(true);
}

std::span<const std::uint8_t, 16> TFmDriver::Record(std::uint8_t program) const {
  return program < Table_.size() ? Table_[program] : OwnTable[0];
}

void TFmDriver::LoadInstrument(int v, std::uint8_t program) { LoadRecord(v, Record(program)); }

void TFmDriver::LoadRecord(int v, std::span<const std::uint8_t, 16> r) {
  TVoice& voice = Voices_[v];
  voice.CarrierKsl = r[CarrierLevelByte] & 0xC0;
  voice.CarrierLevel = 63 - (r[CarrierLevelByte] & 0x3F);
  for (int i = 0; i < 11; ++i) {
    WriteVoiceByte(v, i, r[std::size_t(i)]);
    voice.Loaded[std::size_t(i)] = r[std::size_t(i)];
  }
}

void TFmDriver::WriteCarrierLevel(int v) {
  const TVoice& voice = Voices_[v];
  const unsigned scaled = VelocityScaledLevel(voice.CarrierLevel, voice.Velocity);
  WriteVoiceByte(v, CarrierLevelByte, std::uint8_t(voice.CarrierKsl | (63 - scaled)));
}

void TFmDriver::InstrumentChanged(std::uint8_t program) {
  const std::span<const std::uint8_t, 16> r = Record(program);
  for (int v = 0; v < 9; ++v) {
    TVoice& voice = Voices_[v];
    if (voice.State == TOwnerState::Free || voice.Direct || Programs_[voice.Channel] != program) continue;
    for (int i = 0; i < 11; ++i) {
      if (voice.Loaded[std::size_t(i)] == r[std::size_t(i)]) continue;
      voice.Loaded[std::size_t(i)] = r[std::size_t(i)];
      if (i != CarrierLevelByte) {
        WriteVoiceByte(v, i, r[std::size_t(i)]);
        continue;
      }
      // The carrier's level stays scaled by the velocity the note was struck with.
      voice.CarrierKsl = r[CarrierLevelByte] & 0xC0;
      voice.CarrierLevel = 63 - (r[CarrierLevelByte] & 0x3F);
      WriteCarrierLevel(v);
    }
  }
}

void TFmDriver::ProgramChange(std::uint8_t channel, std::uint8_t program) {
  if (channel > 15) return;
  Programs_[channel] = program;
  for (int v = 0; v < 9; ++v) {
    TVoice& voice = Voices_[v];
    if (voice.Channel != channel || voice.Direct) continue;
    if (voice.State == TOwnerState::Released) voice.State = TOwnerState::Free;
    else if (voice.State == TOwnerState::Sounding) LoadInstrument(v, program);
  }
}

// --- Notes ---------------------------------------------------------------------------

int TFmDriver::ChooseVoice(std::uint8_t channel) {
  // A direct player's released voice is not the channel's, whatever channel it sounded for.
  for (int v = 0; v < 9; ++v)
    if (Voices_[v].State == TOwnerState::Released && !Voices_[v].Direct && Voices_[v].Channel == channel) return v;
  for (int v = 0; v < 9; ++v)
    if (Voices_[v].State == TOwnerState::Free) return v;
  for (int v = 0; v < 9; ++v)
    if (Voices_[v].State == TOwnerState::Released) return v;
  // Every voice is sounding: cut one at its own pitch, a direct player's (a song's note
  // gives way to the editor's) before voice 0.
  int cut = 0;
  for (int v = 0; v < 9; ++v)
    if (Voices_[v].Direct) {
      cut = v;
      break;
    }
  WriteFmRegister(std::uint8_t(0xA0 + cut), Voices_[cut].FreqLow);
  WriteKey(cut, false);
  return cut;
}

void TFmDriver::NoteOn(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity) {
  if (channel > 15) return;
  if (velocity == 0) {
    NoteOff(channel, note, 0);
    return;
  }
  const int v = ChooseVoice(channel);
  TVoice& voice = Voices_[v];
  const bool sameOwner = voice.State != TOwnerState::Free && !voice.Direct && voice.Channel == channel;
  voice.State = TOwnerState::Sounding;
  voice.Direct = false;
  Touch(voice);
  voice.Channel = channel;
  if (!sameOwner) LoadInstrument(v, Programs_[channel]);

  voice.Velocity = velocity;
  WriteCarrierLevel(v);
  voice.Note = note;

  const int k = note >= 128 ? 0 : note;   // 128-255 are negative as signed bytes
  const std::uint8_t code = NoteCodeTable[k];
  const int block = code >> 4;
  const std::uint16_t f = FNumberTable[code & 0x0F];
  voice.FreqLow = std::uint8_t(f & 0xFF);
  voice.FreqHigh = std::uint8_t(block << 2 | f >> 8);
  WriteFmRegister(0xA0 + v, voice.FreqLow);
  WriteKey(v, true);
}

void TFmDriver::NoteOff(std::uint8_t channel, std::uint8_t note, std::uint8_t) {
  if (channel > 15) return;
  for (int v = 0; v < 9; ++v) {
    TVoice& voice = Voices_[v];
    if (voice.State != TOwnerState::Sounding || voice.Direct || voice.Channel != channel ||
        voice.Note != note)
      continue;
    voice.State = TOwnerState::Released;
    Touch(voice);
    WriteFmRegister(0xA0 + v, voice.FreqLow);
    WriteKey(v, false);
    return;
  }
}

void TFmDriver::AllNotesOff() { KeysOff(true); }

void TFmDriver::KeysOff(bool keepDirect) {
  RhythmRegister_ &= 0xE0;
  WriteFmRegister(0xBD, RhythmRegister_);
  for (int v = 8; v >= 0; --v) {
    if (keepDirect && HeldDirect(Voices_[v])) continue;
    WriteFmRegister(0xB0 + v, 0x00);
    // A voice keyed off here has changed under its owner's feet: its serial says so.
    if (std::exchange(Voices_[v].KeyOn, false)) Touch(Voices_[v]);
  }
}

void TFmDriver::SilenceVoices() {
  AllNotesOff();
  for (int v = 0; v < 9; ++v) {
    if (HeldDirect(Voices_[v])) continue;
    // Sustain level 0, release rate 15: a released note dies within milliseconds.
    WriteVoiceByte(v, 6, FastRelease);
    WriteVoiceByte(v, 7, FastRelease);
    Voices_[v].State = TOwnerState::Free;
    Voices_[v].Direct = false;
    Touch(Voices_[v]);
  }
}

// --- Voices chosen by the caller -----------------------------------------------------

std::uint32_t TFmDriver::KeyOnVoice(int v, std::span<const std::uint8_t, 16> record, TVoiceLevels levels,
                                    TVoiceTone tone, std::uint8_t channel, std::uint8_t note) {
  TVoice& voice = Voices_[v];
  if (voice.KeyOn) WriteKey(v, false);   // the envelope starts again only from key-off
  for (int i = 0; i < 11; ++i) {
    if (i == ModulatorLevelByte || i == CarrierLevelByte) continue;
    UpdateVoiceByte(v, i, record[std::size_t(i)]);
  }
  UpdateVoiceByte(v, ModulatorLevelByte, levels.Modulator);
  UpdateVoiceByte(v, CarrierLevelByte, levels.Carrier);
  std::copy_n(record.begin(), 11, voice.Loaded.begin());
  voice.CarrierKsl = record[CarrierLevelByte] & 0xC0;
  voice.CarrierLevel = 63 - (record[CarrierLevelByte] & 0x3F);
  if (voice.FreqLow != tone.FreqLow) WriteFmRegister(0xA0 + v, tone.FreqLow);
  voice.FreqLow = tone.FreqLow;
  voice.FreqHigh = tone.FreqHigh;
  voice.State = TOwnerState::Sounding;
  voice.Direct = true;
  voice.Channel = channel;
  voice.Note = note;
  WriteKey(v, true);
  Touch(voice);
  return voice.Serial;
}

std::uint32_t TFmDriver::KeyOffVoice(int v) {
  TVoice& voice = Voices_[v];
  if (voice.KeyOn) WriteKey(v, false);
  if (voice.State == TOwnerState::Sounding) voice.State = TOwnerState::Released;
  Touch(voice);
  return voice.Serial;
}

void TFmDriver::RetuneVoice(int v, TVoiceTone tone) {
  TVoice& voice = Voices_[v];
  if (voice.FreqLow != tone.FreqLow) WriteFmRegister(0xA0 + v, tone.FreqLow);
  const bool high = voice.FreqHigh != tone.FreqHigh;
  voice.FreqLow = tone.FreqLow;
  voice.FreqHigh = tone.FreqHigh;
  if (high) WriteKey(v, voice.KeyOn);
}

void TFmDriver::SetVoiceLevels(int v, TVoiceLevels levels) {
  UpdateVoiceByte(v, ModulatorLevelByte, levels.Modulator);
  UpdateVoiceByte(v, CarrierLevelByte, levels.Carrier);
}

void TFmDriver::ReloadVoice(int v, std::span<const std::uint8_t, 16> record, TVoiceLevels levels) {
  for (int i = 0; i < 11; ++i) {
    if (i == ModulatorLevelByte || i == CarrierLevelByte) continue;
    UpdateVoiceByte(v, i, record[std::size_t(i)]);
  }
  SetVoiceLevels(v, levels);
  std::copy_n(record.begin(), 11, Voices_[v].Loaded.begin());
}

std::uint32_t TFmDriver::CutVoice(int v) {
  TVoice& voice = Voices_[v];
  if (voice.KeyOn) WriteKey(v, false);
  UpdateVoiceByte(v, 6, FastRelease);
  UpdateVoiceByte(v, 7, FastRelease);
  voice.State = TOwnerState::Free;
  voice.Direct = false;
  Touch(voice);
  return voice.Serial;
}

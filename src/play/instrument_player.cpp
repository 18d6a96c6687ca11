// play/instrument_player.cpp: one instrument on the song synth.
#include "play/instrument_player.h"

namespace {

constexpr std::uint8_t CcVolume = 7, CcExpression = 11, Full = 127;

TMidiMessage Message(int status, int data1, int data2) {
  return TMidiMessage{std::uint8_t(status), std::uint8_t(data1), std::uint8_t(data2)};
}

}  // namespace

TInstrumentPlayer::TInstrumentPlayer(TFmDriver& driver) : Synth_(driver, Source_) {
  // The FM unit scales a note by its velocity alone: so does this.
  Synth_.Handle(Message(0xB0 | Channel, CcVolume, Full));
  Synth_.Handle(Message(0xB0 | Channel, CcExpression, Full));
}

void TInstrumentPlayer::NoteOn(const TSongInstrument& instrument, std::uint8_t note, std::uint8_t velocity) {
  // The notes that sound another instrument keep their registers; this one sounds this.
  if (Source_.Get() != instrument) Source_.Set(instrument);
  Synth_.Handle(Message(0x90 | Channel, note & 0x7F, velocity == 0 ? 1 : velocity & 0x7F));
}

void TInstrumentPlayer::NoteOff(std::uint8_t note) { Synth_.Handle(Message(0x80 | Channel, note & 0x7F, 0)); }

void TInstrumentPlayer::Change(const TSongInstrument& instrument) {
  if (Source_.Get() == instrument) return;
  Source_.Set(instrument);
  Synth_.InstrumentChanged(TInstrumentRef{});
}

void TInstrumentPlayer::ReleaseAll() { Synth_.ReleaseAll(); }

bool TInstrumentPlayer::Sounding(std::uint8_t note) const {
  for (int v = 0; v < 9; ++v)
    if (const auto use = Synth_.VoiceUse(v); use && use->Key == (note & 0x7F) && !use->Sustained) return true;
  return false;
}

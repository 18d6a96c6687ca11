// play/audition.cpp: notes on the chip, each on one voice, some on a timer.
#include "play/audition.h"

#include <algorithm>
#include <utility>

namespace {

// The notes of a chord in TFmUnit::PlayChord's form (a count beyond the list is cut to it).
std::vector<std::uint8_t> ChordNotes(std::span<const std::uint8_t> chord) {
  if (chord.empty()) return {};
  const std::size_t count = std::min<std::size_t>(chord[0], chord.size() - 1);
  return {chord.begin() + 1, chord.begin() + 1 + std::ptrdiff_t(count)};
}

}  // namespace

TSound::TSound(const TTimbre& timbre) { Instrument_.Voices[0].Timbre = timbre; }

TSound::TSound(const TSongInstrument& instrument) : Instrument_(instrument), Whole_(!IsPlain(instrument)) {
  if (!Whole_) Instrument_ = TSongInstrument{{TSongVoice{instrument.Voices[0].Timbre}}};
}

TAudition::~TAudition() {
  for (TNote& n : Notes_) KillTimer(n.Timer);
  for (TChordTap& tap : ChordTaps_) KillTimer(tap.Timer);
}

void TAudition::KillTimer(TTimerId& timer) {
  if (timer != 0 && Loop_.Timers != nullptr) Loop_.Timers->Kill(timer);
  timer = 0;
}

void TAudition::ForgetNotes() {
  for (TNote& n : Notes_) {
    KillTimer(n.Timer);
    n = TNote{};
  }
}

void TAudition::LoadTimbre(const TSound& sound) {
  if (sound.Whole()) return ChangeTimbre(sound);
  if (Fm_.TimbreBuffer() == sound.Timbre().Bytes) return;
  // Loading cuts every note, so nothing of ours sounds after it.
  Fm_.LoadTimbre(sound.Timbre().Bytes);
  ForgetNotes();
}

void TAudition::ChangeTimbre(const TSound& sound) {
  if (TimbreChanged) TimbreChanged(sound);
  if (sound.Whole()) {
    if (Fm_.FmCardPresent()) Player_.Change(sound.Instrument());
    return;
  }
  if (Fm_.TimbreBuffer() != sound.Timbre().Bytes) Fm_.ChangeTimbre(sound.Timbre().Bytes);
}

bool TAudition::Holds(const TSound& sound, std::uint8_t note) const {
  const TNote& n = Notes_[note & 0x7F];
  if (n.Whole != sound.Whole()) return false;
  if (sound.Whole()) return Player_.Instrument() == sound.Instrument();
  return Fm_.TimbreBuffer() == sound.Timbre().Bytes;
}

void TAudition::Strike(const TSound& sound, std::uint8_t note, std::uint8_t velocity) {
  note &= 0x7F;
  TNote& n = Notes_[note];
  KillTimer(n.Timer);
  n.Held = false;
  velocity = velocity == 0 ? 1 : velocity;
  if (sound.Whole()) {
    // The instrument player strikes a note that sounds again itself.
    if (n.On && !n.Whole) Fm_.PlayNote(note, 0);
    if (Fm_.FmCardPresent()) Player_.NoteOn(sound.Instrument(), note, velocity);
    n.On = n.Whole = true;
    return;
  }
  if (n.On && n.Whole) {
    Player_.NoteOff(note);
    n.On = n.Whole = false;
  }
  // The chip gets the timbre only now that a note is to sound with it.
  if (Fm_.TimbreBuffer() != sound.Timbre().Bytes) {
    LoadTimbre(sound);
  } else if (n.On) {
    Fm_.PlayNote(note, 0);   // one voice per note: struck again, not doubled
  }
  Fm_.PlayNote(note, velocity);
  n.On = true;
}

void TAudition::NoteOn(const TSound& sound, std::uint8_t note, std::uint8_t velocity) {
  Strike(sound, note, velocity);
  if (NotePlayed_) NotePlayed_(note & 0x7F, velocity);
}

void TAudition::NoteOff(std::uint8_t note) {
  TNote& n = Notes_[note & 0x7F];
  KillTimer(n.Timer);
  n.Held = false;
  if (!n.On) return;
  n.On = false;
  if (std::exchange(n.Whole, false)) Player_.NoteOff(note & 0x7F);
  else Fm_.PlayNote(note & 0x7F, 0);
}

void TAudition::Tap(const TSound& sound, std::uint8_t note, std::uint8_t velocity) {
  note &= 0x7F;
  TNote& n = Notes_[note];
  const bool prolong = n.On && n.Timer != 0 && Holds(sound, note);
  if (!prolong) Strike(sound, note, velocity);
  KillTimer(n.Timer);
  if (Loop_.Timers == nullptr) return;
  n.Timer = Loop_.Timers->Set(TapMs, [this, note] {
    Notes_[note].Timer = 0;   // a one-shot timer is gone once it has fired
    NoteOff(note);
  });
}

void TAudition::KeyPressed(const TSound& sound, std::uint8_t note, std::uint8_t velocity) {
  note &= 0x7F;
  if (NotePlayed_) NotePlayed_(note, velocity);
  if (!KeyReleasesReported()) return Tap(sound, note, velocity);
  TNote& n = Notes_[note];
  if (n.On && n.Held && Holds(sound, note)) return;   // a repeat
  Strike(sound, note, velocity);
  Notes_[note].Held = true;
}

void TAudition::KeyReleased(std::uint8_t note) {
  if (Notes_[note & 0x7F].Held) NoteOff(note);
}

void TAudition::ChordOn(const TSound& sound, std::span<const std::uint8_t> chord, std::uint8_t velocity) {
  for (std::uint8_t note : ChordNotes(chord)) Strike(sound, note, velocity);
}

void TAudition::ChordTap(const TSound& sound, std::span<const std::uint8_t> chord, std::uint8_t velocity,
                         std::function<void()> ended) {
  ChordOff(chord);
  ChordOn(sound, chord, velocity);
  TChordTap tap{ChordNotes(chord), 0, std::move(ended)};
  if (Loop_.Timers != nullptr) {
    tap.Timer = Loop_.Timers->Set(TapMs, [this, notes = tap.Notes] {
      const auto it = std::find_if(ChordTaps_.begin(), ChordTaps_.end(),
                                   [&notes](const TChordTap& t) { return t.Notes == notes; });
      if (it == ChordTaps_.end()) return;
      const std::function<void()> told = std::move(it->Ended);
      ChordTaps_.erase(it);   // a one-shot timer is gone once it has fired
      for (std::uint8_t note : notes) NoteOff(note);
      if (told) told();
    });
  }
  ChordTaps_.push_back(std::move(tap));
}

void TAudition::ChordOff(std::span<const std::uint8_t> chord) {
  const std::vector<std::uint8_t> notes = ChordNotes(chord);
  std::erase_if(ChordTaps_, [this, &notes](TChordTap& tap) {
    if (tap.Notes != notes) return false;
    KillTimer(tap.Timer);
    return true;
  });
  for (std::uint8_t note : notes) NoteOff(note);
}

void TAudition::EndChordTaps() {
  std::vector<TChordTap> ended = std::move(ChordTaps_);
  ChordTaps_.clear();
  for (TChordTap& tap : ended) KillTimer(tap.Timer);
  for (TChordTap& tap : ended)
    if (tap.Ended) tap.Ended();
}

void TAudition::AllNotesOff() {
  for (int note = 0; note < 128; ++note) NoteOff(std::uint8_t(note));
  EndChordTaps();
}

void TAudition::Silence() {
  Fm_.SilenceFm();
  ForgetNotes();
  EndChordTaps();
}

void TAudition::WantKeyReleases(bool want) {
  if (Loop_.KeyReleases != nullptr) Loop_.KeyReleases->Want(want);
}

bool TAudition::KeyReleasesReported() const {
  return Loop_.KeyReleases != nullptr && Loop_.KeyReleases->Reported();
}

std::optional<TSound> TAudition::EditedTimbre() const {
  if (!Edited_) return std::nullopt;
  return Edited_();
}

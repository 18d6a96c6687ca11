// play/midi_player.h: TMidiPlayer, MIDI messages as notes of the timbre in front.
//
// Notes of every channel play, with their velocity (through the driver's velocity table),
// the timbre under edit in the EDIT TIMBRE dialog, else the focused timbre of the front
// bank window (an OP2 or WOPL instrument whole, as its game plays it); with neither, nothing sounds. The sustain pedal (controller 64) holds the
// notes released while it is down; "all notes off" and "all sound off" end every note. A
// program change moves the front bank window's focus to that timbre, so a keyboard's patch
// buttons browse the bank, but not while the dialog is open. Runs on the event loop.
#pragma once

#include <bitset>
#include <functional>
#include <optional>

#include "bank/timbre.h"
#include "platform/midi/midi_parser.h"
#include "play/audition.h"

class TMidiPlayer {
 public:
  struct THooks {
    // The focused timbre of the front bank window, if there is one (an OP2 or WOPL
    // window's: its instrument, whole).
    std::function<std::optional<TSound>()> FrontTimbre;
    // Focus timbre `program` of the front bank window.
    std::function<void(int program)> FocusTimbre;
  };
  TMidiPlayer(TAudition& audition, THooks hooks) : Audition_(audition), Hooks_(std::move(hooks)) {}

  void Handle(const TMidiMessage& message);

 private:
  void Release(std::uint8_t note);

  TAudition& Audition_;
  THooks Hooks_;
  bool Pedal_ = false;
  std::bitset<128> Down_;        // keys held on the keyboard
  std::bitset<128> Sustained_;   // released while the pedal was down, still sounding
};

// app/wav_export.h: TWavExport, Export WAV: what a timbre sounds like, into a file.
//
// From a bank window (its WAV button: the focused timbre at middle C, velocity 100, as
// `timbrix render` plays a timbre by default) and from EDIT TIMBRE (its Tools menu: the
// timbre as edited, at the test note and the Note velocity). The file dialog asks for the
// name, offering the timbre's own ("Acoustic.wav", or "timbre-005.wav" for one without a
// name). The note is rendered by the render tool's engine (tools/timbre_render.h) with the
// program's core, held for a second with a second of tail, so the file is the one that
// `timbrix render BANK --timbre N --note N --velocity N -o FILE` writes. It is written by the
// output-file rules: whole or not at all, never over a bank open in a window, never over a
// file that is not a WAV file, over another WAV file only after a Yes. The status line says
// what was written; a box says why nothing was.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/open_banks.h"
#include "play/audition.h"
#include "tv/program.h"

class TWavExport {
 public:
  // `coreName`: the core that renders (--core); `banks`: the banks never to write over.
  TWavExport(TProgram& program, const TOpenBanks& banks, std::string coreName)
      : Program_(program), Banks_(banks), CoreName_(std::move(coreName)) {}

  // Asks for the file and writes `sound`'s note into it (an instrument of an OP2 or WOPL
  // file whole, as its game plays it); `name` and `slot` give the name offered. Cancel
  // writes nothing.
  void Export(const TSound& sound, const std::string& name, int slot, std::uint8_t note, std::uint8_t velocity);

  // The name offered for a timbre: its name with what a file name should not hold (a
  // slash, a control byte, a blank at either end) made into "-" or left out, and ".wav";
  // "timbre-005.wav" for slot 5 of a timbre without a name.
  static std::string OfferedName(const std::string& name, int slot);

  // Where the status line's message goes ("Wrote Acoustic.wav (192044 bytes)"); none: it
  // is not said.
  std::function<void(const std::string&)> Tell;

 private:
  TProgram& Program_;
  const TOpenBanks& Banks_;
  std::string CoreName_;
};

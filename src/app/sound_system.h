// app/sound_system.h: the sound path of the running program, built from the command line.
//
// One object holds the clock, the OPL2 core, the audio output, the card on the port bus
// (emulated, real ports or none) and the FM unit over it. Sound that cannot be had (no
// device, no access to real ports, a WAV file that may not be written) is not an error: the
// program runs on, with the card still there where it can be, and NoSoundReason() says once
// why nothing is heard. A WAV file follows the output-file rules (platform/os/file_io.h);
// besides, it never replaces a bank named on the command line. Made and used on the
// program's one thread, but for the output's own rendering thread.
#pragma once

#include <memory>
#include <string>

#include "app/command_line.h"
#include "card/port_bus.h"
#include "chip/opl2_core.h"
#include "fm/fm_unit.h"
#include "platform/os/clock.h"
#include "platform/os/expected.h"
#include "sound/audio_output.h"

class TSoundSystem {
 public:
  // Fails only for a core name that does not exist, with a one-line message.
  static Expected<std::unique_ptr<TSoundSystem>> Create(const TOptions& options,
                                                        TClock& clock = SystemClock());
  // Finishes, when nobody did.
  ~TSoundSystem();
  TSoundSystem(const TSoundSystem&) = delete;
  TSoundSystem& operator=(const TSoundSystem&) = delete;

  TFmUnit& FmUnit() { return *Unit_; }
  // Whether anything hears the card: an emulated card whose sound goes to a device or a
  // WAV file, or a real card. Not with --audio=none, nor without a device or a card.
  bool CardHeard() const { return CardHeard_; }
  // Empty while sound plays; otherwise why there is none ("No sound: no sound device ...").
  const std::string& NoSoundReason() const { return NoSoundReason_; }
  TAudioOutput& Output() { return *Output_; }
  // Resets the card (DoneFmCard), then stops and completes the output (a WAV file is put in
  // place). Fails when a WAV file was asked for and none was written as asked: refused at
  // the start, failed on the way (Output().Fault()), or not completed. Only the first call acts.
  Expected<void> Finish();

 private:
  TSoundSystem() = default;

  std::unique_ptr<TOpl2Core> Core_;
  std::unique_ptr<TAudioOutput> Output_;
  std::unique_ptr<TPortBus> Bus_;
  std::unique_ptr<TFmUnit> Unit_;
  std::string NoSoundReason_;
  bool CardHeard_ = false;
  Expected<void> Finished_;     // a WAV refused at the start, until Finish adds the rest
  bool FinishDone_ = false;
};

// app/sound_system.h: the sound path of the running program, built from the command line.
//
// One object holds the clock, the OPL2 core, the audio output, the card on the port bus
// (emulated, real ports or none) and the FM unit over it. Sound that cannot be had (no
// device, no access to real ports, an unwritable WAV file) is not an error: the program
// runs on, with the card still there where it can be, and NoSoundReason() says once why
// nothing is heard. Made and used on the program's one thread.
#pragma once

#include <memory>
#include <string>

#include "app/command_line.h"
#include "card/port_bus.h"
#include "chip/opl2_core.h"
#include "fm/fm_unit.h"
#include "platform/audio/audio_output.h"
#include "platform/os/clock.h"
#include "platform/os/expected.h"

class TSoundSystem {
 public:
  // Fails only for a core name that does not exist, with a one-line message.
  static Expected<std::unique_ptr<TSoundSystem>> Create(const TOptions& options,
                                                        TClock& clock = SystemClock());
  // Resets the card (DoneFmCard), then closes the output.
  ~TSoundSystem();
  TSoundSystem(const TSoundSystem&) = delete;
  TSoundSystem& operator=(const TSoundSystem&) = delete;

  TFmUnit& FmUnit() { return *Unit_; }
  // Empty while sound plays; otherwise why there is none ("No sound: no sound device ...").
  const std::string& NoSoundReason() const { return NoSoundReason_; }
  TAudioOutput& Output() { return *Output_; }

 private:
  TSoundSystem() = default;

  std::unique_ptr<TOpl2Core> Core_;
  std::unique_ptr<TAudioOutput> Output_;
  std::unique_ptr<TPortBus> Bus_;
  std::unique_ptr<TFmUnit> Unit_;
  std::string NoSoundReason_;
};

// app/sound_system.h: the sound path of the running program, built from the command line.
//
// One object holds the clock, the OPL2 core, the audio output, the card on the port bus
// (emulated, real ports or none) and the FM unit over it. Sound that cannot be had (no
// device, no JACK server, no access to real ports, a WAV file that may not be written) is
// not an error: the program runs on, with the card still there where it can be, and
// NoSoundReason() says once why nothing is heard. A WAV file follows the output-file rules
// (platform/os/file_io.h); besides, it never replaces a bank named on the command line.
//
// The sound device plays with the smallest buffer it holds: two periods of 64 frames at
// first; an underrun raises the period (128, 256, ... frames) at once, and the size it
// settles on is remembered per device in the state directory for the next start. A
// --latency given on the command line fixes the buffer instead. Through JACK the server's
// period is the buffer. Once the sound has been silent for two seconds the device rests
// (nothing wakes for it) and the next write starts it again, which takes a few milliseconds
// more than a note on a running device.
//
// The device is opened where it is heard: a JACK server first (with --audio=auto or jack),
// then the ALSA device (auto or alsa). A JACK server, or the JACK library, that does not
// answer within the deadline (platform/os/bounded_call.h) is one that is not there: auto goes
// on to ALSA and says so once in the status line ("JACK server does not answer: sound
// through ALSA"); --audio=jack has no sound, and says why. Opening the device never waits
// longer than that on anything.
//
// Made and used on the program's one thread, but for the output's own rendering thread and
// the thread that opens the device when its opening is put off (StartDevice).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "tools/command_line.h"
#include "card/port_bus.h"
#include "chip/opl2_core.h"
#include "fm/fm_unit.h"
#include "platform/os/clock.h"
#include "platform/os/expected.h"
#include "sound/audio_output.h"

// When the sound device opens: while the sound system is made, or when StartDevice says
// (the editor draws its first frame first).
enum class TDeviceStart { Now, Later };

class TSoundSystem {
 public:
  // Fails only for a core name that does not exist, with a one-line message. `stateDirectory`
  // is where the device's settled buffer is remembered (empty: nowhere).
  static Expected<std::unique_ptr<TSoundSystem>> Create(const TOptions& options,
                                                        TClock& clock = SystemClock(),
                                                        TDeviceStart start = TDeviceStart::Now,
                                                        std::string stateDirectory = {});
  // Finishes, when nobody did.
  ~TSoundSystem();
  TSoundSystem(const TSoundSystem&) = delete;
  TSoundSystem& operator=(const TSoundSystem&) = delete;

  // With TDeviceStart::Later: opens the device on a thread of its own and returns at once;
  // the card's writes wait for it meanwhile. Only the first call acts. The opening ends
  // within a few deadlines whatever the libraries do.
  void StartDevice();

  TFmUnit& FmUnit() { return *Unit_; }
  // Whether anything hears the card: an emulated card whose sound goes to a device or a
  // WAV file, or a real card. Not with --audio=none, nor without a device or a card.
  // Waits for a device that is still opening.
  bool CardHeard();
  // Empty while sound plays; otherwise why there is none ("No sound: no sound device ...").
  // Waits for a device that is still opening.
  const std::string& NoSoundReason();
  TAudioOutput& Output() { return *Output_; }
  // What the device's watcher asked for (OutputNeedsCare), done on the program's thread:
  // after an underrun the buffer is raised and remembered, and the result is a line for
  // the status bar ("Sound buffer raised to 2 x 128 frames (5.3 ms) after an underrun");
  // a device whose sound has fallen silent rests. Once the device has opened, what its
  // opening has to say, once ("JACK server does not answer: sound through ALSA"). Empty
  // when there is nothing to say. Never waits for a device that is still opening.
  std::string Care();
  // Whether the sound looks for a JACK server (--audio=auto or jack, with an emulated card).
  bool AsksJack() const { return Device_ != nullptr && Audio_ != TAudioChoice::Alsa; }
  // The device's period in frames, 0 where there is none.
  int DevicePeriod() const {
    const TSampleStream* stream = Output_ ? Output_->Stream() : nullptr;
    return stream ? stream->DevicePeriod() : 0;
  }

  // Resets the card (DoneFmCard), then stops and completes the output (a WAV file is put in
  // place). Fails when a WAV file was asked for and none was written as asked: refused at
  // the start, failed on the way (the output stream's Fault()), or not completed. Only the first call acts.
  Expected<void> Finish();

 private:
  TSoundSystem() = default;
  void OpenDevice();
  Expected<std::unique_ptr<TSampleStream>> OpenAlsaStream(int periodFrames);
  void WaitForDevice();

  Expected<std::unique_ptr<TSampleStream>> OpenJackStream(std::unique_ptr<TJackConnection> jack);

  std::unique_ptr<TOpl2Core> Core_;
  std::unique_ptr<TAudioOutput> Output_;
  TDeviceOutput* Device_ = nullptr;        // Output_, when it is a device's
  std::unique_ptr<TPortBus> Bus_;
  std::unique_ptr<TFmUnit> Unit_;
  TClock* Clock_ = nullptr;
  std::string NoSoundReason_;
  bool CardHeard_ = false;
  Expected<void> Finished_;     // a WAV refused at the start, until Finish adds the rest
  bool FinishDone_ = false;

  // The device
  TAudioChoice Audio_ = TAudioChoice::Auto;
  std::string CoreName_;
  bool DeviceStarted_ = false;
  std::thread Opener_;
  std::atomic<bool> DeviceOpened_{false};   // the opener is done (it may be joined at once)
  std::string Notice_;          // what the opening says in the status line, once
  int LatencyMs_ = 0;           // --latency: fixed; 0: the smallest that holds
  int PeriodFrames_ = 0;        // what the ALSA device was opened with
  std::int64_t UnderrunsSeen_ = 0;
  std::string StateDirectory_;
};

// The ALSA device's period and the PortAudio latency to ask for, for --latency=MS: the
// period is the power of two (64 to 4096 frames) nearest half the buffer.
TAudioConfig LatencyConfig(int latencyMs, int sampleRate);

// The remembered period of each output device: one line "FRAMES DEVICE" a device, in
// `directory`/sound-buffers. 0 when none is remembered.
int RememberedPeriod(const std::string& directory, const std::string& device);
Expected<void> RememberPeriod(const std::string& directory, const std::string& device, int frames);

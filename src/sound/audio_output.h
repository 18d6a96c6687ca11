// sound/audio_output.h: where the emulated chip's sound goes.
//
// Every output takes the card's time-stamped register writes through Sink() and renders
// a core with them, for a sample stream of platform/audio to carry away: the sound device
// (PortAudio), a WAV file written in real time, or nothing. Outputs are opened and started
// when made and stopped and closed when destroyed; Sink() is for the thread that drives
// the card.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "card/register_sink.h"
#include "chip/opl2_core.h"
#include "platform/audio/sample_stream.h"
#include "platform/os/clock.h"
#include "platform/os/expected.h"
#include "platform/os/file_io.h"

class TAudioOutput : public TWatchedOutput {
 public:
  virtual ~TAudioOutput() = default;
  virtual TRegisterSink& Sink() = 0;
  // What plays the sound, as the latency benchmark prints it ("sound device", "WAV file x").
  virtual std::string Description() const = 0;
  // Frames rendered so far (from the rendering thread's count; approximate while running).
  virtual std::int64_t FramesRendered() const = 0;
  // The device's own output latency in seconds, where it reports one (0 otherwise).
  virtual double DeviceLatency() const { return 0; }
  // The device's period in frames (0 where there is no device).
  virtual int DevicePeriod() const { return 0; }

  // Once the output has failed (a full disk, the file size limit, a pipe's reader gone):
  // why, as one line ("Cannot write x.wav: No space left on device"); empty while it works.
  // A failed output goes on rendering, so the card never waits for it, but keeps nothing.
  // Any thread may ask; nothing is printed anywhere.
  virtual std::string Fault() const { return {}; }
  // Stops rendering and completes the output (a WAV file is put in place). The result is
  // the output's first failure, or the failure to complete it. Only the first call acts;
  // an output destroyed without one finishes quietly.
  // Watch names who is told when Fault() stops being empty.
  virtual Expected<void> Finish() { return {}; }
};

// An output whose renderer follows a device's pulls (the sound device, a JACK server),
// made before its stream: the program can draw its first frame while the device opens, and
// the stream can be replaced by one with a larger buffer after underruns. Writes made
// before the stream comes wait in the renderer's queue; once the output is told that no
// stream will come, they are dropped. A stream that rests while the sound is silent is
// resumed by the next write, on the thread that writes.
class TDeviceOutput : public TAudioOutput {
 public:
  // How long the sound stays silent before the device may rest.
  static constexpr std::int64_t RestAfterSilenceMs = 2000;

  // The source a stream of this output pulls.
  virtual TSampleSource& Source() = 0;
  // The stream (any thread, while nothing else replaces it), or with an error none: the
  // writes from then on are dropped. A stream that was there is stopped and closed first.
  virtual void Attach(Expected<std::unique_ptr<TSampleStream>> stream) = 0;
  // Closes the stream, if any, so that the device can be opened again (the writing
  // thread); writes wait meanwhile.
  virtual void Detach() = 0;
  // The stream, or nullptr before it comes or once none will.
  virtual TSampleStream* Stream() = 0;
  // Whether the sound has been silent long enough for the stream to rest (any thread), and
  // the clock time of the last write (the writing thread).
  virtual bool MayRest() const = 0;
  virtual std::int64_t LastWriteMicros() const = 0;
};

std::unique_ptr<TDeviceOutput> MakeDeviceOutput(TOpl2Core& core, TClock& clock);

// The default sound device through PortAudio, 16-bit stereo. Fails (with the reason,
// e.g. "no sound device") when no device can be opened.
Expected<std::unique_ptr<TAudioOutput>> OpenDeviceOutput(TOpl2Core& core, TClock& clock,
                                                         const TAudioConfig& config = {});

// A WAV file (16-bit mono) that receives what the device would play, in real time on
// `clock`, written by the output-file rules with `rules` (platform/audio/wav_file.h). A
// terminal is refused: the samples would land on a screen. The file appears complete when
// the output is finished.
Expected<std::unique_ptr<TAudioOutput>> OpenWavOutput(const std::string& path, TOpl2Core& core,
                                                      TClock& clock,
                                                      const TAudioConfig& config = {},
                                                      TOutputRules rules = {});

// No sound: writes are taken and forgotten.
std::unique_ptr<TAudioOutput> MakeSilentOutput();

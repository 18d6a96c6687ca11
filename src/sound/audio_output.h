// sound/audio_output.h: where the emulated chip's sound goes.
//
// Every output takes the card's time-stamped register writes through Sink() and renders
// a core with them, for a sample stream of platform/audio to carry away: the sound device
// (PortAudio), a JACK server, a WAV file written in real time, or nothing. What the stream
// is, how far it has gone, its device, its fault and its completion are the stream's own
// (sample_stream.h), asked of Stream(). Outputs are opened and started when made and
// stopped and closed when destroyed; Sink() is for the thread that drives the card.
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

// Watch names who is told when the stream fails (its Fault() stops being empty).
class TAudioOutput : public TWatchedOutput {
 public:
  virtual ~TAudioOutput() = default;
  virtual TRegisterSink& Sink() = 0;
  // The stream the output renders for, or nullptr while there is none: no sound at all, or
  // a device's stream that is still opening or could not be opened.
  virtual TSampleStream* Stream() const = 0;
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
  // Renders `core` instead, at its rate (a JACK server's, known once it answers): before the
  // first stream is attached, on the thread that attaches it. The core must outlive the
  // output.
  virtual void UseCore(TOpl2Core& core) = 0;
  // The stream (any thread, while nothing else replaces it), or with an error none: the
  // writes from then on are dropped. A stream that was there is stopped and closed first.
  virtual void Attach(Expected<std::unique_ptr<TSampleStream>> stream) = 0;
  // Closes the stream, if any, so that the device can be opened again (the writing
  // thread); writes wait meanwhile.
  virtual void Detach() = 0;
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

// platform/audio/audio_output.h: where the emulated chip's sound goes.
//
// Every output takes the card's time-stamped register writes through Sink() and renders
// a core with them: the sound device (PortAudio), a WAV file written in real time, or
// nothing. Outputs are opened and started when made and stopped and closed when
// destroyed; Sink() is for the thread that drives the card.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "card/register_sink.h"
#include "chip/opl2_core.h"
#include "platform/audio/chip_renderer.h"
#include "platform/os/clock.h"
#include "platform/os/expected.h"

struct TAudioConfig {
  int SampleRate = 48000;
  int FramesPerBuffer = 256;   // the device period; writes land one period after they happen
};

class TAudioOutput {
 public:
  virtual ~TAudioOutput() = default;
  virtual TRegisterSink& Sink() = 0;
  // What plays the sound, as the latency benchmark prints it ("sound device", "WAV file x").
  virtual std::string Description() const = 0;
  // Frames rendered so far (from the rendering thread's count; approximate while running).
  virtual std::int64_t FramesRendered() const = 0;
  // The device's own output latency in seconds, where it reports one (0 otherwise).
  virtual double DeviceLatency() const { return 0; }
};

// The default sound device through PortAudio, 16-bit stereo. ALSA's and JACK's chatter
// on stderr while the device opens and closes is kept off the screen. Fails (with the
// reason, e.g. "no sound device") when no device can be opened.
Expected<std::unique_ptr<TAudioOutput>> OpenDeviceOutput(TOpl2Core& core, TClock& clock,
                                                         const TAudioConfig& config = {});

// A WAV file (16-bit mono) that receives what the device would play, in real time on
// `clock`. The file appears complete when the output is destroyed.
Expected<std::unique_ptr<TAudioOutput>> OpenWavOutput(const std::string& path, TOpl2Core& core,
                                                      TClock& clock,
                                                      const TAudioConfig& config = {});

// No sound: writes are taken and forgotten.
std::unique_ptr<TAudioOutput> MakeSilentOutput();

// Renders as fast as the core can, for tools and tests: register writes land at their
// clock time's sample (sample 0 = `originMicros`), and RenderUntil produces the samples up
// to a clock time. Single-threaded: the caller drives both the card and the rendering.
class TOfflineAudio final : public TRegisterSink {
 public:
  TOfflineAudio(TOpl2Core& core, std::int64_t originMicros);
  void Write(const TRegisterWrite& write) override;
  // Renders every sample before the one at clock time `micros`.
  void RenderUntil(std::int64_t micros);
  const std::vector<std::int16_t>& Samples() const { return Samples_; }
  TChipRenderer& Renderer() { return Renderer_; }

 private:
  TChipRenderer Renderer_;
  std::vector<std::int16_t> Samples_;
  std::size_t Pending_ = 0;
};

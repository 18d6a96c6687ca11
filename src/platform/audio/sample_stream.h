// platform/audio/sample_stream.h: moves sample buffers to where they are heard or kept.
//
// A stream pulls mono 16-bit samples from a TSampleSource, period by period, on a thread of
// its own, and hands them on: to the sound device (PortAudio, stereo), to a JACK server's
// ports, or to a WAV file written in real time, as a device would play it. Streams are
// started when opened and stopped when finished or destroyed. What the samples are is the
// source's business.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/os/clock.h"
#include "platform/os/expected.h"
#include "platform/os/file_io.h"

struct TAudioConfig {
  int SampleRate = 48000;
  int FramesPerBuffer = 256;   // the period; in a WAV file, writes land one period after they happen
  // The device buffer to ask for, in seconds; 0 asks for two periods. A device that
  // refuses plays with its own default.
  double LatencySeconds = 0;
};

// The smallest period the sound device is asked for, and the largest it is raised to after
// underruns (each step doubles it).
constexpr int SmallestPeriodFrames = 64, LargestPeriodFrames = 4096;

// Gives a stream its samples. Pull runs on the stream's thread and fills every sample of
// `out` with the next ones: it must not block, take a lock or allocate.
class TSampleSource {
 public:
  virtual void Pull(std::span<std::int16_t> out) noexcept = 0;
  // A stream that keeps time by a clock of ours tells, before its first pull, the clock
  // time at which its first sample is due (a device, which keeps its own time, does not).
  virtual void Starts(std::int64_t /*micros*/) noexcept {}

 protected:
  ~TSampleSource() = default;
};

// Told the moment an output fails, on the thread that renders it. It must return at once,
// taking no lock and allocating nothing: waking the program's event loop is the idea.
class TOutputWatcher {
 public:
  virtual void OutputFailed() noexcept = 0;
  // The output wants the program's attention without having failed: the device ran dry
  // (Underruns() grew), or the sound has fallen silent and the stream may rest.
  virtual void OutputNeedsCare() noexcept {}

 protected:
  ~TOutputWatcher() = default;
};

// What tells a watcher when it fails: the sample streams here, and the outputs built on them.
class TWatchedOutput {
 public:
  // Who is told when the output fails (nullptr: nobody); the watcher must live until it is
  // replaced or the output is finished.
  void Watch(TOutputWatcher* watcher) { Watcher_.store(watcher, std::memory_order_release); }

 protected:
  ~TWatchedOutput() = default;
  void TellWatcher() noexcept {
    if (TOutputWatcher* watcher = Watcher_.load(std::memory_order_acquire)) watcher->OutputFailed();
  }
  void AskForCare() noexcept {
    if (TOutputWatcher* watcher = Watcher_.load(std::memory_order_acquire)) watcher->OutputNeedsCare();
  }

 private:
  std::atomic<TOutputWatcher*> Watcher_{nullptr};
};

class TSampleStream : public TWatchedOutput {
 public:
  virtual ~TSampleStream() = default;
  // Where the samples go, as the latency benchmark prints it ("sound device", "WAV file x").
  virtual std::string Description() const = 0;
  // Frames pulled so far (from the stream thread's count; approximate while running).
  virtual std::int64_t FramesPulled() const = 0;
  // The device's own output latency in seconds, where it reports one (0 otherwise).
  virtual double DeviceLatency() const { return 0; }
  // The period the device pulls, in frames (0 where there is no device).
  virtual int DevicePeriod() const { return 0; }
  // The output device, as the latency it settled on is remembered by ("default", the JACK
  // server's name); empty where nothing is to be remembered.
  virtual std::string DeviceName() const { return {}; }
  // Times the device ran dry, or a pull took longer than its period (any thread may ask).
  virtual std::int64_t Underruns() const { return 0; }

  // A stream that may rest while its source is silent: Rest stops the device (no thread
  // wakes for it), Resume starts it again, before the next period is due. Both are for the
  // thread that drives the source, never the stream's own; a stream that cannot rest
  // ignores them.
  virtual void Rest() {}
  virtual void Resume() {}
  virtual bool Resting() const { return false; }

  // Once the stream has failed (a full disk, the file size limit, a pipe's reader gone):
  // why, as one line ("Cannot write x.wav: No space left on device"); empty while it works.
  // A failed stream goes on pulling, so that its source never backs up, but keeps nothing.
  // Any thread may ask; nothing is printed anywhere.
  virtual std::string Fault() const { return {}; }
  // Stops pulling and completes the stream (a WAV file is put in place). The result is the
  // stream's first failure, or the failure to complete it. Only the first call acts; a
  // stream destroyed without one finishes quietly.
  // Watch names who is told when Fault() stops being empty.
  virtual Expected<void> Finish() { return {}; }
};

// The default sound device through PortAudio, 16-bit stereo (each mono sample on both
// channels), pulling config.FramesPerBuffer frames per period with a buffer of
// config.LatencySeconds, or of two periods when that is 0 (PortAudio is asked for one: it
// adds the period being filled). A callback that reports an underrun, or that takes longer
// than a period, counts in Underruns() and asks the watcher for care. ALSA's and JACK's chatter on stderr while the device opens and
// closes is kept off the screen. Fails (with the reason, e.g. "no sound device") when no
// device can be opened, also when the libraries are missing or the ALSA configuration does
// not load. The libraries are loaded by the first call. The source must outlive the stream.
Expected<std::unique_ptr<TSampleStream>> OpenDeviceStream(TSampleSource& source,
                                                          const TAudioConfig& config);

// A client of a JACK server, connected and not yet playing: the server decides the rate and
// the period, so the renderer's core is made at its rate before the stream starts.
class TJackConnection {
 public:
  virtual ~TJackConnection() = default;
  virtual int SampleRate() const = 0;
  virtual int PeriodFrames() const = 0;
  virtual std::string ServerName() const = 0;
};
// Connects, as the client `clientName`, to the JACK server that JACK_DEFAULT_SERVER names
// (else the default one), never starting one. Fails with the reason ("no JACK server
// answers") when none does or the JACK library is missing. JACK's own chatter is kept off
// the screen. The library is loaded by the first call.
Expected<std::unique_ptr<TJackConnection>> ConnectJack(const std::string& clientName);
// Plays `source` through the connection: two output ports, "out_left" and "out_right"
// (each mono sample on both), connected to the server's first two physical playback ports.
// The period is the server's. A server that stops while the stream plays makes Fault()
// "the JACK server stopped" and tells the watcher; the source is pulled no more. The
// source must outlive the stream.
Expected<std::unique_ptr<TSampleStream>> OpenJackStream(std::unique_ptr<TJackConnection> connection,
                                                        TSampleSource& source);

// A WAV file (16-bit mono) that receives, in real time on `clock`, the periods a device
// would play from the moment it is opened, written by the output-file rules with `rules`
// (wav_file.h). A terminal is refused: the samples would land on a screen. At Finish the
// file takes what is due one period beyond the clock's time, and appears complete. The
// source must outlive the stream.
Expected<std::unique_ptr<TSampleStream>> OpenWavStream(const std::string& path,
                                                       TSampleSource& source, TClock& clock,
                                                       const TAudioConfig& config = {},
                                                       TOutputRules rules = {});

// platform/audio/device_stream.cpp: the sound device through PortAudio.
//
// PortAudio and ALSA are loaded when the first device stream opens, not when the program
// starts: the tools and a program without sound never load them (with JACK and the rest
// they bring, about a dozen libraries). Before PortAudio starts, the ALSA configuration
// must load and name a default device: with none, PortAudio asserts and the program would
// die. ALSA prints its complaints through an error handler, which we replace; JACK and the
// ALSA plugins' own code write to fd 2 directly while PortAudio probes them, so fd 2
// points at /dev/null whenever PortAudio is called from here.
//
// Opening the device is bounded (platform/os/bounded_call.h): a sound server or a plugin
// that does not answer leaves the program without sound, never without a screen. Until the
// stream is handed over, its callback plays silence and never touches the source, so that a
// stream that opens after the deadline only plays silence until it is closed.
//
// PortAudio probes every host API it was built with as it starts, JACK among them, by
// opening a JACK client of its own; we play only on ALSA's default device through it (JACK
// has a client of ours, jack_stream.cpp), and a JACK server or library that does not answer
// would hold PortAudio's start for ever. So the program answers PortAudio's jack_client_open
// itself (below): PortAudio's probe is refused, as if no server ran; every other caller (an
// ALSA plugin that plays through JACK) gets the library's own, bounded like ours.
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <portaudio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include "platform/audio/sample_stream.h"
#include "platform/os/bounded_call.h"
#include "platform/os/jack_library.h"
#include "platform/os/quiet_stderr.h"

namespace {

void QuietAlsaHandler(const char*, int, const char*, int, const char*, ...) {}

// The libraries as Debian installs them (libportaudio2, libasound2).
constexpr const char* PortAudioLibrary = "libportaudio.so.2";
constexpr const char* AlsaLibrary = "libasound.so.2";

// The functions we call, taken from the libraries once and kept for the process (neither
// library may be unloaded while its threads or atexit handlers may still run).
struct TDeviceLibrary {
  decltype(&Pa_Initialize) Initialize = nullptr;
  decltype(&Pa_Terminate) Terminate = nullptr;
  decltype(&Pa_GetErrorText) ErrorText = nullptr;
  decltype(&Pa_GetDefaultOutputDevice) DefaultOutputDevice = nullptr;
  decltype(&Pa_GetDeviceInfo) DeviceInfo = nullptr;
  decltype(&Pa_OpenStream) OpenStream = nullptr;
  decltype(&Pa_GetStreamInfo) StreamInfo = nullptr;
  decltype(&Pa_StartStream) StartStream = nullptr;
  decltype(&Pa_StopStream) StopStream = nullptr;
  decltype(&Pa_AbortStream) AbortStream = nullptr;
  decltype(&Pa_CloseStream) CloseStream = nullptr;
  decltype(&snd_lib_error_set_handler) SetErrorHandler = nullptr;
  decltype(&snd_config_update) ConfigUpdate = nullptr;
  decltype(&snd_config_search) ConfigSearch = nullptr;
  decltype(&snd_strerror) AlsaErrorText = nullptr;
  snd_config_t** Config = nullptr;   // ALSA's global configuration tree
  std::string Missing;               // why the libraries could not be had, if they could not
};

template <class F>
bool Take(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  return function != nullptr;
}

TDeviceLibrary LoadDeviceLibrary() {
  TDeviceLibrary lib;
  void* pa = dlopen(PortAudioLibrary, RTLD_NOW | RTLD_LOCAL);
  void* alsa = pa ? dlopen(AlsaLibrary, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (pa == nullptr || alsa == nullptr) {
    const char* why = dlerror();
    lib.Missing = "cannot load the sound libraries (" + std::string(why ? why : "unknown error") + ")";
    return lib;
  }
  const bool all =
      Take(pa, "Pa_Initialize", lib.Initialize) && Take(pa, "Pa_Terminate", lib.Terminate) &&
      Take(pa, "Pa_GetErrorText", lib.ErrorText) &&
      Take(pa, "Pa_GetDefaultOutputDevice", lib.DefaultOutputDevice) &&
      Take(pa, "Pa_GetDeviceInfo", lib.DeviceInfo) && Take(pa, "Pa_OpenStream", lib.OpenStream) &&
      Take(pa, "Pa_GetStreamInfo", lib.StreamInfo) && Take(pa, "Pa_StartStream", lib.StartStream) &&
      Take(pa, "Pa_StopStream", lib.StopStream) && Take(pa, "Pa_AbortStream", lib.AbortStream) &&
      Take(pa, "Pa_CloseStream", lib.CloseStream) &&
      Take(alsa, "snd_lib_error_set_handler", lib.SetErrorHandler) &&
      Take(alsa, "snd_config_update", lib.ConfigUpdate) &&
      Take(alsa, "snd_config_search", lib.ConfigSearch) &&
      Take(alsa, "snd_strerror", lib.AlsaErrorText) && Take(alsa, "snd_config", lib.Config);
  if (!all) lib.Missing = "the sound libraries lack a function we need";
  return lib;
}

const TDeviceLibrary& DeviceLibrary() {
  static std::once_flag once;
  static TDeviceLibrary lib;
  std::call_once(once, [] { lib = LoadDeviceLibrary(); });
  return lib;
}

constexpr int MaxFrames = 8192;

class TDeviceStream final : public TSampleStream {
 public:
  TDeviceStream(TSampleSource& source, const TAudioConfig& config)
      : Pa_(DeviceLibrary()), Source_(source), Config_(config) {}

  ~TDeviceStream() override {
    TQuietStderr quiet;
    if (Stream_) {
      if (!Resting_) Pa_.StopStream(Stream_);
      Pa_.CloseStream(Stream_);
    }
    if (Initialized_) Pa_.Terminate();
  }

  Expected<void> Open() {
    if (!Pa_.Missing.empty()) return MakeUnexpected(-1, "No sound: " + Pa_.Missing);
    TQuietStderr quiet;
    Pa_.SetErrorHandler(QuietAlsaHandler);
    if (auto alsa = CheckAlsaConfiguration(); !alsa) return alsa;
    PaError e = Pa_.Initialize();
    if (e != paNoError) return Fail(e);
    Initialized_ = true;
    const PaDeviceIndex device = Pa_.DefaultOutputDevice();
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_.DeviceInfo(device);
    if (info == nullptr) return Fail(paDeviceUnavailable);
    // Two periods unless told otherwise: a key is heard within a buffer and a period of
    // being pressed. PortAudio adds the period being filled to what it is asked for, so it
    // is asked for one. Should the device refuse, it plays with its own default.
    PaStreamParameters out{device, 2, paInt16, Config_.LatencySeconds, nullptr};
    if (out.suggestedLatency <= 0) out.suggestedLatency = double(Config_.FramesPerBuffer) / Config_.SampleRate;
    Name_ = info->name != nullptr ? info->name : "default";
    PeriodMicros_ = std::int64_t(Config_.FramesPerBuffer) * 1'000'000 / Config_.SampleRate;
    e = OpenWith(out);
    if (e != paNoError && out.suggestedLatency != info->defaultHighOutputLatency) {
      out.suggestedLatency = info->defaultHighOutputLatency;
      e = OpenWith(out);
    }
    if (e != paNoError) return Fail(e);
    if (const PaStreamInfo* stream = Pa_.StreamInfo(Stream_)) Latency_ = stream->outputLatency;
    e = Pa_.StartStream(Stream_);
    if (e != paNoError) return Fail(e);
    return {};
  }

  std::string Description() const override { return "sound device"; }
  std::int64_t FramesPulled() const override { return Frames_.load(std::memory_order_relaxed); }
  double DeviceLatency() const override { return Latency_; }
  int DevicePeriod() const override { return Config_.FramesPerBuffer; }
  std::string DeviceName() const override { return Name_; }
  std::int64_t Underruns() const override { return Underruns_.load(std::memory_order_relaxed); }

  // From now on the callback pulls the source.
  void Play() { Live_.store(true, std::memory_order_release); }

  // Abort, not stop: what the buffer still holds is silence, and stopping would wait for it.
  void Rest() override {
    if (Resting_ || Stream_ == nullptr) return;
    TQuietStderr quiet;
    Pa_.AbortStream(Stream_);
    Resting_ = true;
  }
  void Resume() override {
    if (!Resting_) return;
    TQuietStderr quiet;
    Resting_ = false;
    Started_ = false;
    Pa_.StartStream(Stream_);
  }
  bool Resting() const override { return Resting_; }

 private:
  PaError OpenWith(const PaStreamParameters& out) {
    const PaError e = Pa_.OpenStream(&Stream_, nullptr, &out, Config_.SampleRate,
                                     unsigned(Config_.FramesPerBuffer), paNoFlag,
                                     &TDeviceStream::Callback, this);
    if (e != paNoError) Stream_ = nullptr;
    return e;
  }

  // The configuration ALSA reads (ALSA_CONFIG_PATH, else the system's) must load and
  // define the default device that PortAudio plays on.
  Expected<void> CheckAlsaConfiguration() {
    if (const int e = Pa_.ConfigUpdate(); e < 0)
      return MakeUnexpected(-1, "No sound: the ALSA configuration does not load (" +
                                    std::string(Pa_.AlsaErrorText(e)) + ")");
    snd_config_t* device = nullptr;
    if (*Pa_.Config == nullptr || Pa_.ConfigSearch(*Pa_.Config, "pcm.default", &device) < 0)
      return MakeUnexpected(-1, "No sound: no sound device (the ALSA configuration names no default device)");
    return {};
  }

  Unexpected<TError> Fail(PaError e) const {
    std::string why = Pa_.ErrorText(e);
    if (e == paDeviceUnavailable || e == paInvalidDevice) why = "no sound device (" + why + ")";
    return MakeUnexpected(-1, "No sound: " + why);
  }

  static int Callback(const void*, void* output, unsigned long frames,
                      const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags flags, void* self) noexcept {
    return static_cast<TDeviceStream*>(self)->Fill(static_cast<std::int16_t*>(output), frames, flags);
  }

  // An underrun the device reports, or a callback slower than its period (the device would
  // run dry behind it), is counted; the first callbacks of a start, which fill the whole
  // buffer at once, are not judged by their time.
  int Fill(std::int16_t* out, unsigned long frames, PaStreamCallbackFlags flags) noexcept {
    if (!Live_.load(std::memory_order_acquire)) {
      std::fill_n(out, 2 * frames, std::int16_t(0));
      return paContinue;
    }
    const std::int64_t begun = SystemClock().NowMicros();
    FillFrames(out, frames);
    const bool slow = Started_ && SystemClock().NowMicros() - begun > PeriodMicros_;
    Started_ = true;
    if ((flags & paOutputUnderflow) != 0 || slow) {
      Underruns_.fetch_add(1, std::memory_order_relaxed);
      AskForCare();
    }
    return paContinue;
  }

  void FillFrames(std::int16_t* out, unsigned long frames) noexcept {
    for (unsigned long done = 0; done < frames;) {
      const std::size_t n = std::min<std::size_t>(frames - done, MaxFrames);
      Source_.Pull(std::span<std::int16_t>(Mono_.data(), n));
      for (std::size_t i = 0; i < n; ++i) out[2 * (done + i)] = out[2 * (done + i) + 1] = Mono_[i];
      done += n;
    }
    Frames_.fetch_add(std::int64_t(frames), std::memory_order_relaxed);
  }

  const TDeviceLibrary& Pa_;
  TSampleSource& Source_;
  TAudioConfig Config_;
  PaStream* Stream_ = nullptr;
  bool Initialized_ = false;
  double Latency_ = 0;
  std::string Name_;
  std::int64_t PeriodMicros_ = 0;
  bool Resting_ = false;    // the driving thread's
  bool Started_ = false;    // the callback's, reset while resting
  std::atomic<bool> Live_{false};   // handed over: the callback pulls the source
  std::atomic<std::int64_t> Frames_{0}, Underruns_{0};
  std::array<std::int16_t, MaxFrames> Mono_{};
};

}  // namespace

Expected<std::unique_ptr<TSampleStream>> OpenDeviceStream(TSampleSource& source,
                                                          const TAudioConfig& config) {
  auto stream = std::make_unique<TDeviceStream>(source, config);
  TDeviceStream* opening = stream.get();
  // Past the deadline the stream goes to the opening call, which closes it when it is done.
  const std::optional<Expected<void>> opened = CallInto<Expected<void>>(
      PortAudioLibrary, [opening] { return opening->Open(); }, [opening](Expected<void>) { delete opening; });
  if (!opened) {
    (void)stream.release();
    return MakeUnexpected(TError{ETIMEDOUT, "No sound: the sound device does not answer", "the sound device does not answer"});
  }
  if (!*opened) return MakeUnexpected(opened->error());
  stream->Play();
  return std::unique_ptr<TSampleStream>(std::move(stream));
}

// --- PortAudio's JACK probe ----------------------------------------------------------------------

namespace {

// Whether `address` (a caller's) lies in PortAudio.
bool InPortAudio(void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return false;
  const char* slash = std::strrchr(info.dli_fname, '/');
  return std::strncmp(slash != nullptr ? slash + 1 : info.dli_fname, "libportaudio", 12) == 0;
}

jack_client_t* Refused(jack_status_t* status) {
  if (status != nullptr) *status = jack_status_t(JackFailure | JackServerFailed);
  return nullptr;
}

}  // namespace

// Exported from the program (the timbrix_audio library links it so), it comes before the
// library's own for PortAudio and for every library loaded later. The optional arguments
// come in the order the flags give them (jack/jack.h); they are passed on in that order.
extern "C" jack_client_t* jack_client_open(const char* name, jack_options_t options, jack_status_t* status, ...) {
  if (InPortAudio(__builtin_return_address(0))) return Refused(status);
  // The library's own, which its callers have loaded already.
  static const struct TOwn {
    decltype(&jack_client_open) Open = nullptr;
    decltype(&jack_client_close) Close = nullptr;
    TOwn() {
      void* library = dlopen(JackLibraryName, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
      if (library == nullptr) library = dlopen(JackLibraryName, RTLD_NOW | RTLD_LOCAL);
      if (library == nullptr) return;
      Open = reinterpret_cast<decltype(&jack_client_open)>(dlsym(library, "jack_client_open"));
      Close = reinterpret_cast<decltype(&jack_client_close)>(dlsym(library, "jack_client_close"));
    }
  } own;
  const auto open = own.Open;
  const auto close = own.Close;
  if (open == nullptr || close == nullptr) return Refused(status);
  std::array<std::string, 4> args;   // copied: the caller may be gone when a late call reads them
  std::array<bool, 4> given{};
  std::va_list ap;
  va_start(ap, status);
  std::size_t count = 0;
  for (const jack_options_t flag : {JackServerName, JackLoadName, JackLoadInit, JackSessionID}) {
    if ((options & flag) == 0) continue;
    const char* arg = va_arg(ap, const char*);
    given[count] = arg != nullptr;
    if (arg != nullptr) args[count] = arg;
    ++count;
  }
  va_end(ap);
  const bool named = name != nullptr;
  const std::string clientName = named ? name : "";
  struct TOpened {
    jack_client_t* Client;
    jack_status_t Status;
  };
  const std::optional<TOpened> opened = CallInto<TOpened>(
      JackLibraryName,
      [open, named, clientName, options, args, given] {
        const auto at = [&](std::size_t i) { return given[i] ? args[i].c_str() : nullptr; };
        jack_status_t s{};
        jack_client_t* c = open(named ? clientName.c_str() : nullptr, options, &s, at(0), at(1), at(2), at(3));
        return TOpened{c, s};
      },
      [close](TOpened late) {
        if (late.Client != nullptr) close(late.Client);
      });
  if (!opened) return Refused(status);
  if (status != nullptr) *status = opened->Status;
  return opened->Client;
}

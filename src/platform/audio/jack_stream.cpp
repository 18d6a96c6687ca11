// platform/audio/jack_stream.cpp: sound through a JACK server, with the JACK client library.
//
// The library (libjack.so.0, Debian's libjack-jackd2-0) is loaded by the first connection,
// so the tools and a program that plays elsewhere never map it. Its complaints (a server
// that does not answer is a dozen lines) go through handlers of ours that drop them, and fd
// 2 points at /dev/null while a client opens, for what the library writes by itself.
//
// The process callback runs on the server's real-time thread: it pulls one period from the
// source and converts it to the server's float samples, nothing more. The server may stop
// at any time: its shutdown callback (on a thread of the library's) only records that and
// tells the watcher; the client is closed by the stream's owner, never from a callback.
#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/audio/sample_stream.h"
#include "platform/os/quiet_stderr.h"
#include "platform/os/sigpipe_kept.h"
#include "platform/os/shared_library.h"

namespace {

void QuietJack(const char*) {}

struct TJackLibrary {
  decltype(&jack_client_open) ClientOpen = nullptr;
  decltype(&jack_client_close) ClientClose = nullptr;
  decltype(&jack_get_sample_rate) SampleRate = nullptr;
  decltype(&jack_get_buffer_size) BufferSize = nullptr;
  decltype(&jack_port_register) PortRegister = nullptr;
  decltype(&jack_port_get_buffer) PortBuffer = nullptr;
  decltype(&jack_port_name) PortName = nullptr;
  decltype(&jack_set_process_callback) SetProcess = nullptr;
  decltype(&jack_set_xrun_callback) SetXrun = nullptr;
  decltype(&jack_on_shutdown) OnShutdown = nullptr;
  decltype(&jack_activate) Activate = nullptr;
  decltype(&jack_deactivate) Deactivate = nullptr;
  decltype(&jack_get_ports) GetPorts = nullptr;
  decltype(&jack_connect) Connect = nullptr;
  decltype(&jack_free) Free = nullptr;
  decltype(&jack_set_error_function) SetErrorFunction = nullptr;
  decltype(&jack_set_info_function) SetInfoFunction = nullptr;
  std::string Missing;
};

const TJackLibrary& JackLibrary() {
  static std::once_flag once;
  static TJackLibrary lib;
  std::call_once(once, [] {
    static TSharedLibrary so("libjack.so.0");
    const bool all = so.Take("jack_client_open", lib.ClientOpen) && so.Take("jack_client_close", lib.ClientClose) &&
                     so.Take("jack_get_sample_rate", lib.SampleRate) &&
                     so.Take("jack_get_buffer_size", lib.BufferSize) &&
                     so.Take("jack_port_register", lib.PortRegister) &&
                     so.Take("jack_port_get_buffer", lib.PortBuffer) && so.Take("jack_port_name", lib.PortName) &&
                     so.Take("jack_set_process_callback", lib.SetProcess) &&
                     so.Take("jack_set_xrun_callback", lib.SetXrun) && so.Take("jack_on_shutdown", lib.OnShutdown) &&
                     so.Take("jack_activate", lib.Activate) && so.Take("jack_deactivate", lib.Deactivate) &&
                     so.Take("jack_get_ports", lib.GetPorts) && so.Take("jack_connect", lib.Connect) &&
                     so.Take("jack_free", lib.Free) && so.Take("jack_set_error_function", lib.SetErrorFunction) &&
                     so.Take("jack_set_info_function", lib.SetInfoFunction);
    if (!all) {
      lib.Missing = so.Missing();
      return;
    }
    lib.SetErrorFunction(QuietJack);
    lib.SetInfoFunction(QuietJack);
  });
  return lib;
}

std::string ServerNameFromEnvironment() {
  const char* name = std::getenv("JACK_DEFAULT_SERVER");
  return name != nullptr && *name != '\0' ? name : "default";
}

class TJackClient final : public TJackConnection {
 public:
  TJackClient(const TJackLibrary& lib, jack_client_t* client) : Lib(lib), Client(client) {}
  ~TJackClient() override {
    if (Client != nullptr) Lib.ClientClose(Client);
  }
  int SampleRate() const override { return int(Lib.SampleRate(Client)); }
  int PeriodFrames() const override { return int(Lib.BufferSize(Client)); }
  std::string ServerName() const override { return ServerNameFromEnvironment(); }

  const TJackLibrary& Lib;
  jack_client_t* Client;
};

constexpr std::size_t MaxFrames = 8192;

class TJackStream final : public TSampleStream {
 public:
  TJackStream(std::unique_ptr<TJackClient> client, TSampleSource& source)
      : Client_(std::move(client)), Lib_(Client_->Lib), Source_(source), Period_(Client_->PeriodFrames()) {}

  ~TJackStream() override {
    if (Active_ && !Stopped_.load(std::memory_order_acquire)) Lib_.Deactivate(Client_->Client);
  }

  Expected<void> Start() {
    jack_client_t* c = Client_->Client;
    Left_ = Lib_.PortRegister(c, "out_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    Right_ = Lib_.PortRegister(c, "out_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (Left_ == nullptr || Right_ == nullptr)
      return MakeUnexpected(-1, "No sound: the JACK server refused the output ports");
    Lib_.SetProcess(c, &TJackStream::Process, this);
    Lib_.SetXrun(c, &TJackStream::Xrun, this);
    Lib_.OnShutdown(c, &TJackStream::Shutdown, this);
    if (Lib_.Activate(c) != 0) return MakeUnexpected(-1, "No sound: the JACK server would not start the client");
    Active_ = true;
    // The system's playback ports, as a patchbay would connect a player; none (a server
    // without a card) leaves the ports for the user to connect.
    if (const char** playback = Lib_.GetPorts(c, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)) {
      if (playback[0] != nullptr) {
        Lib_.Connect(c, Lib_.PortName(Left_), playback[0]);
        Lib_.Connect(c, Lib_.PortName(Right_), playback[1] != nullptr ? playback[1] : playback[0]);
      }
      Lib_.Free(playback);
    }
    return {};
  }

  std::string Description() const override { return "JACK server " + Client_->ServerName(); }
  std::int64_t FramesPulled() const override { return Frames_.load(std::memory_order_relaxed); }
  double DeviceLatency() const override { return double(Period_) / Client_->SampleRate(); }
  int DevicePeriod() const override { return Period_; }
  std::int64_t Underruns() const override { return Xruns_.load(std::memory_order_relaxed); }
  std::string Fault() const override {
    return Stopped_.load(std::memory_order_acquire) ? "the JACK server stopped" : std::string();
  }

 private:
  static int Process(jack_nframes_t frames, void* self) noexcept {
    return static_cast<TJackStream*>(self)->Fill(frames);
  }
  static int Xrun(void* self) noexcept {
    static_cast<TJackStream*>(self)->Xruns_.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  static void Shutdown(void* self) noexcept {
    auto* stream = static_cast<TJackStream*>(self);
    stream->Stopped_.store(true, std::memory_order_release);
    stream->TellWatcher();
  }

  int Fill(jack_nframes_t frames) noexcept {
    auto* left = static_cast<jack_default_audio_sample_t*>(Lib_.PortBuffer(Left_, frames));
    auto* right = static_cast<jack_default_audio_sample_t*>(Lib_.PortBuffer(Right_, frames));
    for (jack_nframes_t done = 0; done < frames;) {
      const std::size_t n = std::min<std::size_t>(frames - done, MaxFrames);
      Source_.Pull(std::span<std::int16_t>(Mono_.data(), n));
      for (std::size_t i = 0; i < n; ++i) left[done + i] = right[done + i] = float(Mono_[i]) / 32768.0f;
      done += jack_nframes_t(n);
    }
    Frames_.fetch_add(std::int64_t(frames), std::memory_order_relaxed);
    return 0;
  }

  std::unique_ptr<TJackClient> Client_;
  const TJackLibrary& Lib_;
  TSampleSource& Source_;
  int Period_;
  jack_port_t* Left_ = nullptr;
  jack_port_t* Right_ = nullptr;
  bool Active_ = false;
  std::atomic<bool> Stopped_{false};
  std::atomic<std::int64_t> Frames_{0}, Xruns_{0};
  std::array<std::int16_t, MaxFrames> Mono_{};
};

}  // namespace

Expected<std::unique_ptr<TJackConnection>> ConnectJack(const std::string& clientName) {
  const TJackLibrary& lib = JackLibrary();
  if (!lib.Missing.empty()) return MakeUnexpected(-1, "No sound through JACK: " + lib.Missing);
  jack_status_t status{};
  jack_client_t* client = nullptr;
  {
    TQuietStderr quiet;
    TSigpipeKept kept;
    client = lib.ClientOpen(clientName.c_str(), JackNoStartServer, &status);
    if (client != nullptr) kept.Release();
  }
  if (client == nullptr)
    return MakeUnexpected(-1, "No sound through JACK: no JACK server answers (server " + ServerNameFromEnvironment() + ")");
  return std::unique_ptr<TJackConnection>(std::make_unique<TJackClient>(lib, client));
}

Expected<std::unique_ptr<TSampleStream>> OpenJackStream(std::unique_ptr<TJackConnection> connection,
                                                        TSampleSource& source) {
  std::unique_ptr<TJackClient> client(static_cast<TJackClient*>(connection.release()));
  auto stream = std::make_unique<TJackStream>(std::move(client), source);
  if (auto started = stream->Start(); !started) return MakeUnexpected(started.error());
  return std::unique_ptr<TSampleStream>(std::move(stream));
}

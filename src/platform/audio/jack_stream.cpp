// platform/audio/jack_stream.cpp: sound through a JACK server, with the JACK client library.
//
// The library (libjack.so.0, Debian's libjack-jackd2-0) is loaded by the first connection,
// so the tools and a program that plays elsewhere never map it. Its complaints (a server
// that does not answer is a dozen lines) go through handlers of ours that drop them, and fd
// 2 points at /dev/null while it is called, for what it and its metadata store write by
// themselves.
//
// Every call that waits on the server (opening and closing the client, its ports, activating
// it, connecting its ports) is bounded (platform/os/bounded_call.h): a server stopped in the
// middle of a request, or the library's shared state in /dev/shm left half made by a server
// that shut down while a client opened, would otherwise hold the program for a quarter of a
// minute or for ever. What the server's threads touch (the process and shutdown callbacks'
// argument) is a player of its own, handed to a call that does not come back, so that it
// lives as long as the client may still call back.
//
// The process callback runs on the server's real-time thread: it pulls one period from the
// source and converts it to the server's float samples, nothing more; until the stream is
// ready, and once it is going, it plays silence and never touches the source. The server may
// stop at any time: its shutdown callback (on a thread of the library's) only records that
// and tells the watcher; the client is closed by the stream's owner, never from a callback.
#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/audio/sample_stream.h"
#include "platform/os/bounded_call.h"
#include "platform/os/jack_library.h"
#include "platform/os/quiet_stderr.h"
#include "platform/os/shared_library.h"

namespace {

std::string ServerNameFromEnvironment() {
  const char* name = std::getenv("JACK_DEFAULT_SERVER");
  return name != nullptr && *name != '\0' ? name : "default";
}

Unexpected<TError> NotAnswering() {
  return MakeUnexpected(TError{ETIMEDOUT,
                               "No sound through JACK: the JACK server does not answer (server " +
                                   ServerNameFromEnvironment() + ")",
                               "the JACK server does not answer"});
}

constexpr std::size_t MaxFrames = 8192;
class TJackStream;

// The client and what its callbacks reach. Owned by the connection, then by the stream, and
// at the end by the call that closes the client: freed once the client is closed, never
// while the server may still call back.
struct TJackPlayer {
  const TJackLibrary& Lib;
  jack_client_t* Client = nullptr;
  jack_port_t* Left = nullptr;
  jack_port_t* Right = nullptr;
  bool Active = false;
  std::atomic<TSampleSource*> Source{nullptr};   // pulled while set; silence otherwise
  std::atomic<TJackStream*> Stream{nullptr};      // told of a shutdown while set
  std::atomic<int> Busy{0};                       // callbacks under way
  std::atomic<bool> Stopped{false};               // the server shut the client down
  std::atomic<std::int64_t> Frames{0}, Xruns{0};
  std::array<std::int16_t, MaxFrames> Mono{};

  explicit TJackPlayer(const TJackLibrary& lib) : Lib(lib) {}
  // Deactivates and closes the client, within the deadline; past it (or with the library
  // stuck) the call goes on by itself and `player` goes with it. The callbacks must have
  // been let go of first (Release).
  static void Close(TJackPlayer* player) {
    if (player->Client == nullptr) {
      delete player;
      return;
    }
    const bool closed = CloseJackClient(
        player->Lib, player->Client,
        [player] { return player->Active && !player->Stopped.load(std::memory_order_acquire); },
        [player] { delete player; });
    if (closed) delete player;
  }
  // No callback reaches the source or the stream from now on.
  void Release() {
    Source.store(nullptr);
    Stream.store(nullptr);
    while (Busy.load() != 0) std::this_thread::yield();
  }
};

class TJackClient final : public TJackConnection {
 public:
  explicit TJackClient(TJackPlayer* player) : Player(player) {}
  ~TJackClient() override {
    if (Player != nullptr) TJackPlayer::Close(Player);
  }
  int SampleRate() const override { return int(Player->Lib.SampleRate(Player->Client)); }
  int PeriodFrames() const override { return int(Player->Lib.BufferSize(Player->Client)); }
  std::string ServerName() const override { return ServerNameFromEnvironment(); }

  TJackPlayer* Player;
};

class TJackStream final : public TSampleStream {
 public:
  explicit TJackStream(TJackPlayer* player)
      : Player_(player), Period_(int(player->Lib.BufferSize(player->Client))),
        Rate_(int(player->Lib.SampleRate(player->Client))) {}
  ~TJackStream() override {
    Player_->Release();
    TJackPlayer::Close(Player_);
  }

  // The ports, the callbacks, the activation and the connections: the calls that wait on
  // the server. On the opening's own thread: works on the player alone.
  static Expected<void> Start(TJackPlayer& p) {
    TQuietStderr quiet;
    const TJackLibrary& lib = p.Lib;
    p.Left = lib.PortRegister(p.Client, "out_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    p.Right = lib.PortRegister(p.Client, "out_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (p.Left == nullptr || p.Right == nullptr)
      return MakeUnexpected(-1, "No sound: the JACK server refused the output ports");
    lib.SetProcess(p.Client, &TJackStream::Process, &p);
    lib.SetXrun(p.Client, &TJackStream::Xrun, &p);
    lib.OnShutdown(p.Client, &TJackStream::Shutdown, &p);
    if (lib.Activate(p.Client) != 0) return MakeUnexpected(-1, "No sound: the JACK server would not start the client");
    p.Active = true;
    // The system's playback ports, as a patchbay would connect a player; none (a server
    // without a card) leaves the ports for the user to connect.
    if (const char** playback = lib.GetPorts(p.Client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)) {
      if (playback[0] != nullptr) {
        lib.Connect(p.Client, lib.PortName(p.Left), playback[0]);
        lib.Connect(p.Client, lib.PortName(p.Right), playback[1] != nullptr ? playback[1] : playback[0]);
      }
      lib.Free(playback);
    }
    return {};
  }
  // From now on the callbacks pull `source` and tell the watcher.
  void Play(TSampleSource& source) {
    Player_->Stream.store(this);
    Player_->Source.store(&source);
  }

  std::string Description() const override { return "JACK server " + ServerNameFromEnvironment(); }
  std::int64_t FramesPulled() const override { return Player_->Frames.load(std::memory_order_relaxed); }
  double DeviceLatency() const override { return double(Period_) / Rate_; }
  int DevicePeriod() const override { return Period_; }
  std::int64_t Underruns() const override { return Player_->Xruns.load(std::memory_order_relaxed); }
  std::string Fault() const override {
    return Player_->Stopped.load(std::memory_order_acquire) ? "the JACK server stopped" : std::string();
  }

 private:
  // The callbacks count themselves in Busy before they look at what they reach, so that
  // Release, which clears it first, knows when none can reach it any more.
  static int Process(jack_nframes_t frames, void* arg) noexcept {
    auto* p = static_cast<TJackPlayer*>(arg);
    p->Busy.fetch_add(1);
    auto* left = static_cast<jack_default_audio_sample_t*>(p->Lib.PortBuffer(p->Left, frames));
    auto* right = static_cast<jack_default_audio_sample_t*>(p->Lib.PortBuffer(p->Right, frames));
    TSampleSource* source = p->Source.load();
    for (jack_nframes_t done = 0; done < frames;) {
      const std::size_t n = std::min<std::size_t>(frames - done, MaxFrames);
      if (source != nullptr) source->Pull(std::span<std::int16_t>(p->Mono.data(), n));
      else std::fill_n(p->Mono.begin(), n, std::int16_t(0));
      for (std::size_t i = 0; i < n; ++i) left[done + i] = right[done + i] = float(p->Mono[i]) / 32768.0f;
      done += jack_nframes_t(n);
    }
    if (source != nullptr) p->Frames.fetch_add(std::int64_t(frames), std::memory_order_relaxed);
    p->Busy.fetch_sub(1);
    return 0;
  }
  static int Xrun(void* arg) noexcept {
    static_cast<TJackPlayer*>(arg)->Xruns.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  static void Shutdown(void* arg) noexcept {
    auto* p = static_cast<TJackPlayer*>(arg);
    p->Busy.fetch_add(1);
    p->Stopped.store(true, std::memory_order_release);
    if (TJackStream* stream = p->Stream.load()) stream->TellWatcher();
    p->Busy.fetch_sub(1);
  }

  TJackPlayer* Player_;
  int Period_, Rate_;
};

}  // namespace

Expected<std::unique_ptr<TJackConnection>> ConnectJack(const std::string& clientName) {
  const TJackLibrary& lib = JackLibrary();
  if (!lib.Missing.empty()) return MakeUnexpected(-1, "No sound through JACK: " + lib.Missing);
  const std::optional<jack_client_t*> client = OpenJackClient(lib, clientName);
  if (!client) return NotAnswering();
  if (*client == nullptr)
    return MakeUnexpected(-1, "No sound through JACK: no JACK server answers (server " + ServerNameFromEnvironment() + ")");
  auto* player = new TJackPlayer(lib);
  player->Client = *client;
  return std::unique_ptr<TJackConnection>(std::make_unique<TJackClient>(player));
}

Expected<std::unique_ptr<TSampleStream>> OpenJackStream(std::unique_ptr<TJackConnection> connection,
                                                        TSampleSource& source) {
  auto* client = static_cast<TJackClient*>(connection.get());
  TJackPlayer* player = std::exchange(client->Player, nullptr);
  connection.reset();
  // Past the deadline the player goes to the starting call, which closes it when it is done.
  const std::optional<Expected<void>> started = CallInto<Expected<void>>(
      JackLibraryName, [player] { return TJackStream::Start(*player); },
      [player](Expected<void>) { TJackPlayer::Close(player); });
  if (!started) return NotAnswering();
  auto stream = std::make_unique<TJackStream>(player);
  if (!*started) return MakeUnexpected(started->error());
  stream->Play(source);
  return std::unique_ptr<TSampleStream>(std::move(stream));
}

// platform/midi/midi_sources.cpp: the sources --midi names, and the feeds of other programs'
// MIDI: the ALSA sequencer through RtMidi, JACK MIDI through the JACK client library.
//
// Both libraries are loaded only when a source of theirs is asked for (librtmidi.so.6 from
// Debian's librtmidi6, libjack.so.0 from libjack-jackd2-0), never by the tools. JACK MIDI
// uses the JACK library itself rather than RtMidi's JACK side: RtMidi 5 sets no shutdown
// callback, so its input would fall silent without a sign when the server stops, and it
// tries to use a client it could not open. Both print their complaints on fd 2; it points at
// /dev/null while they are called from here, and JACK's own messages go to a handler that
// drops them. Every JACK call that waits on the server is bounded, as for JACK audio
// (platform/audio/jack_stream.cpp): a server that does not answer is a source refused.
//
// A feed delivers each message the library hands over, as bytes, into the pipe the input
// reads (midi_feed.h).
#include <jack/jack.h>
#include <jack/midiport.h>
#include <rtmidi/rtmidi_c.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/midi/midi_input.h"
#include "platform/os/bounded_call.h"
#include "platform/os/jack_library.h"
#include "platform/os/quiet_stderr.h"
#include "platform/os/shared_library.h"

namespace {

constexpr const char* PortName = "Timbrix";
constexpr const char* SequencerClient = "Timbrix";
constexpr const char* JackClient = "Timbrix MIDI";

// --- the ALSA sequencer, through RtMidi -----------------------------------------------------

struct TRtMidiLibrary {
  decltype(&rtmidi_in_create) InCreate = nullptr;
  decltype(&rtmidi_in_free) InFree = nullptr;
  decltype(&rtmidi_get_port_count) PortCount = nullptr;
  decltype(&rtmidi_get_port_name) PortName = nullptr;
  decltype(&rtmidi_open_port) OpenPort = nullptr;
  decltype(&rtmidi_open_virtual_port) OpenVirtualPort = nullptr;
  decltype(&rtmidi_in_set_callback) SetCallback = nullptr;
  decltype(&rtmidi_in_cancel_callback) CancelCallback = nullptr;
  decltype(&rtmidi_in_ignore_types) IgnoreTypes = nullptr;
  std::string Missing;
};

const TRtMidiLibrary& RtMidiLibrary() {
  static std::once_flag once;
  static TRtMidiLibrary lib;
  std::call_once(once, [] {
    static TSharedLibrary so("librtmidi.so.6");
    const bool all = so.Take("rtmidi_in_create", lib.InCreate) && so.Take("rtmidi_in_free", lib.InFree) &&
                     so.Take("rtmidi_get_port_count", lib.PortCount) &&
                     so.Take("rtmidi_get_port_name", lib.PortName) && so.Take("rtmidi_open_port", lib.OpenPort) &&
                     so.Take("rtmidi_open_virtual_port", lib.OpenVirtualPort) &&
                     so.Take("rtmidi_in_set_callback", lib.SetCallback) &&
                     so.Take("rtmidi_in_cancel_callback", lib.CancelCallback) &&
                     so.Take("rtmidi_in_ignore_types", lib.IgnoreTypes);
    if (!all) lib.Missing = so.Missing();
  });
  return lib;
}

// A sequencer port as RtMidi names it: "client:port C:P", with the numbers last.
struct TSequencerPort {
  unsigned Index = 0;                 // RtMidi's
  std::string Client, Port;           // names
  int ClientNumber = -1, PortNumber = -1;

  // Kernel clients (16 to 127) are the cards' ports: a keyboard on USB or a MIDI socket.
  // 14 is Midi Through, which only echoes.
  bool Hardware() const { return ClientNumber >= 16 && ClientNumber < 128; }
  bool Matches(const std::string& client, const std::string& port) const {
    const bool c = client == Client || client == std::to_string(ClientNumber);
    const bool p = port == Port || port == std::to_string(PortNumber);
    return c && p;
  }
};

std::optional<TSequencerPort> ParseSequencerPort(unsigned index, const std::string& name) {
  TSequencerPort p;
  p.Index = index;
  const auto blank = name.rfind(' ');
  if (blank == std::string::npos) return std::nullopt;
  if (std::sscanf(name.c_str() + blank + 1, "%d:%d", &p.ClientNumber, &p.PortNumber) != 2) return std::nullopt;
  const std::string names = name.substr(0, blank);
  const auto colon = names.find(':');
  p.Client = names.substr(0, colon);
  p.Port = colon == std::string::npos ? "" : names.substr(colon + 1);
  return p;
}

class TSequencerFeed final : public TMidiFeed {
 public:
  TSequencerFeed(const TRtMidiLibrary& lib, RtMidiInPtr in) : Lib_(lib), In_(in) {}
  ~TSequencerFeed() override {
    TQuietStderr quiet;
    Lib_.CancelCallback(In_);
    Lib_.InFree(In_);
  }

  std::vector<TSequencerPort> Ports() {
    TQuietStderr quiet;
    std::vector<TSequencerPort> ports;
    const unsigned count = Lib_.PortCount(In_);
    for (unsigned i = 0; i < count; ++i) {
      char name[512] = {};
      int length = sizeof name;
      if (Lib_.PortName(In_, i, name, &length) < 0) continue;
      if (auto p = ParseSequencerPort(i, name)) ports.push_back(*p);
    }
    return ports;
  }

  void Listen() {
    Lib_.IgnoreTypes(In_, true, true, true);
    Lib_.SetCallback(In_, &TSequencerFeed::Message, this);
  }
  bool OpenPort(const TSequencerPort& port) {
    TQuietStderr quiet;
    Lib_.OpenPort(In_, port.Index, PortName);
    return In_->ok;
  }
  bool OpenVirtualPort() {
    TQuietStderr quiet;
    Lib_.OpenVirtualPort(In_, PortName);
    return In_->ok;
  }
  // A named source is watched: once it is gone from the sequencer, the input ends.
  void Watch(TSequencerPort port) { Watched_ = std::move(port); }

  std::string Gone() override {
    if (!Watched_) return {};
    for (const TSequencerPort& p : Ports())
      if (p.ClientNumber == Watched_->ClientNumber && p.PortNumber == Watched_->PortNumber) return {};
    return "the MIDI source " + Watched_->Client + ":" + Watched_->Port + " went away";
  }

 private:
  static void Message(double, const unsigned char* bytes, size_t size, void* self) {
    static_cast<TSequencerFeed*>(self)->Deliver(bytes, size);
  }

  const TRtMidiLibrary& Lib_;
  RtMidiInPtr In_;
  std::optional<TSequencerPort> Watched_;
};

// The sequencer's client, or why there is none (no device, the library missing, no port).
Expected<std::unique_ptr<TSequencerFeed>> SequencerFeed() {
  const TRtMidiLibrary& lib = RtMidiLibrary();
  if (!lib.Missing.empty()) return MakeUnexpected(-1, "cannot use the ALSA sequencer: " + lib.Missing);
  RtMidiInPtr in = nullptr;
  {
    TQuietStderr quiet;
    in = lib.InCreate(RTMIDI_API_LINUX_ALSA, SequencerClient, 1024);
  }
  if (in == nullptr) return MakeUnexpected(-1, "cannot open the ALSA sequencer");
  if (!in->ok) {
    lib.InFree(in);
    return MakeUnexpected(-1, "cannot open the ALSA sequencer");
  }
  auto feed = std::make_unique<TSequencerFeed>(lib, in);
  if (!feed->Ready()) return MakeUnexpected(-1, "cannot read the ALSA sequencer (no pipe)");
  feed->Listen();
  return feed;
}

// --- JACK MIDI, through the JACK client library ------------------------------------------------

Unexpected<TError> NotAnswering() {
  return MakeUnexpected(TError{ETIMEDOUT, "the JACK server does not answer", "the JACK server does not answer"});
}

class TJackMidiFeed;

// The client and what its callbacks reach. Owned by the feed, and at the end by the call that
// closes the client: freed once the client is closed, never while the server may still call
// back.
struct TJackMidiPort {
  const TJackLibrary& Lib;
  jack_client_t* Client;
  jack_port_t* Port = nullptr;
  bool Active = false;
  std::atomic<TJackMidiFeed*> Feed{nullptr};   // delivered to while set
  std::atomic<int> Busy{0};                    // callbacks under way
  std::atomic<bool> Stopped{false};            // the server shut the client down

  TJackMidiPort(const TJackLibrary& lib, jack_client_t* client) : Lib(lib), Client(client) {}
  // Deactivates and closes the client, within the deadline; past it (or with the library
  // stuck) the call goes on by itself and `port` goes with it.
  static void Close(TJackMidiPort* port) {
    const bool closed = CloseJackClient(
        port->Lib, port->Client, [port] { return port->Active && !port->Stopped.load(std::memory_order_acquire); },
        [port] { delete port; });
    if (closed) delete port;
  }
};

class TJackMidiFeed final : public TMidiFeed {
 public:
  explicit TJackMidiFeed(TJackMidiPort* port) : Port_(port) {}
  ~TJackMidiFeed() override {
    // No callback delivers into the pipe from now on (it closes with the feed).
    Port_->Feed.store(nullptr);
    while (Port_->Busy.load() != 0) std::this_thread::yield();
    TJackMidiPort::Close(Port_);
  }

  // The port and the activation, within the deadline: nullopt past it (the port goes to the
  // call, which closes it when it is done).
  static std::optional<bool> Start(TJackMidiPort* p) {
    return CallInto<bool>(
        JackLibraryName,
        [p] {
          TQuietStderr quiet;
          p->Port = p->Lib.PortRegister(p->Client, PortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
          if (p->Port == nullptr) return false;
          p->Lib.SetProcess(p->Client, &TJackMidiFeed::Process, p);
          p->Lib.OnShutdown(p->Client, &TJackMidiFeed::Shutdown, p);
          p->Active = p->Lib.Activate(p->Client) == 0;
          return p->Active;
        },
        [p](bool) { TJackMidiPort::Close(p); });
  }
  void Listen() { Port_->Feed.store(this); }

  std::string OurPort() const { return Port_->Lib.PortName(Port_->Port); }
  // Connecting waits on the server; past the deadline, as refused.
  bool ConnectFrom(const std::string& source) {
    const TJackLibrary& lib = Port_->Lib;
    jack_client_t* client = Port_->Client;
    const std::string ours = OurPort();
    return CallInto<bool>(JackLibraryName, [&lib, client, source, ours] {
             TQuietStderr quiet;
             return lib.Connect(client, source.c_str(), ours.c_str()) == 0;
           }).value_or(false);
  }
  // The first physical MIDI output: a keyboard the server's backend (or a bridge) shows.
  std::optional<std::string> FirstKeyboard() {
    const TJackLibrary& lib = Port_->Lib;
    const char** ports = lib.GetPorts(Port_->Client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput | JackPortIsPhysical);
    if (ports == nullptr) return std::nullopt;
    std::optional<std::string> first;
    if (ports[0] != nullptr) first = ports[0];
    lib.Free(ports);
    return first;
  }
  void Watch(std::string source) { Watched_ = std::move(source); }

  std::string Gone() override {
    if (Port_->Stopped.load(std::memory_order_acquire)) return "the JACK server stopped";
    if (!Watched_.empty() && Port_->Lib.PortByName(Port_->Client, Watched_.c_str()) == nullptr)
      return "the MIDI source " + Watched_ + " went away";
    return {};
  }

 private:
  // The callbacks count themselves in Busy before they look at the feed, so that the feed,
  // which clears it first, knows when none can reach it any more.
  static int Process(jack_nframes_t frames, void* arg) noexcept {
    auto* p = static_cast<TJackMidiPort*>(arg);
    p->Busy.fetch_add(1);
    if (TJackMidiFeed* feed = p->Feed.load()) {
      void* buffer = p->Lib.PortBuffer(p->Port, frames);
      const std::uint32_t count = p->Lib.EventCount(buffer);
      for (std::uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (p->Lib.EventGet(&event, buffer, i) == 0) feed->Deliver(event.buffer, event.size);
      }
    }
    p->Busy.fetch_sub(1);
    return 0;
  }
  static void Shutdown(void* arg) noexcept {
    static_cast<TJackMidiPort*>(arg)->Stopped.store(true, std::memory_order_release);
  }

  TJackMidiPort* Port_;
  std::string Watched_;
};

// A JACK client with our MIDI port, or why there is none: no server, one that does not
// answer (ETIMEDOUT), a refused port.
Expected<std::unique_ptr<TJackMidiFeed>> JackMidiFeed() {
  const TJackLibrary& lib = JackLibrary();
  if (!lib.Missing.empty()) return MakeUnexpected(-1, "cannot use JACK: " + lib.Missing);
  const std::optional<jack_client_t*> client = OpenJackClient(lib, JackClient);
  if (!client) return NotAnswering();
  if (*client == nullptr) return MakeUnexpected(-1, "no JACK server answers");
  auto* port = new TJackMidiPort(lib, *client);
  const std::optional<bool> started = TJackMidiFeed::Start(port);
  if (!started) return NotAnswering();
  auto feed = std::make_unique<TJackMidiFeed>(port);
  if (!feed->Ready() || !*started) return MakeUnexpected(-1, "the JACK server refused the MIDI port");
  feed->Listen();
  return feed;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// "auto" on the sequencer: our port, and the first keyboard into it. Refused: nullptr.
std::unique_ptr<TMidiInput> AutoSequencer() {
  auto feed = SequencerFeed();
  if (!feed) return nullptr;
  std::string what = "ALSA sequencer port " + std::string(SequencerClient) + ":" + PortName;
  for (const TSequencerPort& p : (*feed)->Ports()) {
    if (!p.Hardware()) continue;
    if ((*feed)->OpenPort(p)) what += " (with " + p.Client + ":" + p.Port + ")";
    break;
  }
  if (!(*feed)->OpenVirtualPort()) return nullptr;
  auto input = TMidiInput::FromFeed(what, std::move(*feed));
  return input ? std::move(*input) : nullptr;
}

// "auto" on JACK: our port, and the first keyboard into it. Refused: nullptr; a server that
// does not answer is said in *notice.
std::unique_ptr<TMidiInput> AutoJack(std::string* notice) {
  auto feed = JackMidiFeed();
  if (!feed) {
    if (feed.error().Code == ETIMEDOUT && notice != nullptr) *notice = "JACK server does not answer: no MIDI input from JACK";
    return nullptr;
  }
  std::string what = "JACK port " + (*feed)->OurPort();
  if (const auto keyboard = (*feed)->FirstKeyboard(); keyboard && (*feed)->ConnectFrom(*keyboard))
    what += " (with " + *keyboard + ")";
  auto input = TMidiInput::FromFeed(what, std::move(*feed));
  return input ? std::move(*input) : nullptr;
}

Expected<std::unique_ptr<TMidiInput>> NamedSequencerPort(const std::string& name) {
  const auto colon = name.rfind(':');
  const std::string client = name.substr(0, colon), port = name.substr(colon + 1);
  auto feed = SequencerFeed();
  if (!feed) return MakeUnexpected(feed.error());
  for (const TSequencerPort& p : (*feed)->Ports()) {
    if (!p.Matches(client, port)) continue;
    if (!(*feed)->OpenPort(p)) return MakeUnexpected(-1, "cannot connect to the ALSA sequencer port " + name);
    (*feed)->Watch(p);
    return TMidiInput::FromFeed("ALSA sequencer port " + p.Client + ":" + p.Port, std::move(*feed));
  }
  return MakeUnexpected(-1, "no ALSA sequencer port " + name);
}

Expected<std::unique_ptr<TMidiInput>> NamedJackPort(const std::string& name) {
  auto feed = JackMidiFeed();
  if (!feed) return MakeUnexpected(feed.error());
  if (!(*feed)->ConnectFrom(name)) {
    if (LibraryStuck(JackLibraryName)) return NotAnswering();
    return MakeUnexpected(-1, "no JACK MIDI port " + name + " to connect to");
  }
  (*feed)->Watch(name);
  std::string what = "JACK port " + (*feed)->OurPort() + " (with " + name + ")";
  return TMidiInput::FromFeed(std::move(what), std::move(*feed));
}

}  // namespace

Expected<std::unique_ptr<TMidiInput>> TMidiInput::OpenSource(const std::string& source, const TMidiPlaces& places,
                                                             std::string* notice) {
  if (source == "none") return std::unique_ptr<TMidiInput>();
  if (StartsWith(source, "alsa:")) return NamedSequencerPort(source.substr(5));
  if (StartsWith(source, "jack:")) return NamedJackPort(source.substr(5));
  if (source != "auto") return Open(source);
  if (Exists(places.Sequencer))
    if (auto input = AutoSequencer()) return input;
  if (auto input = AutoJack(notice)) return input;
  if (const auto device = FindDevice(places.RawDevices)) return Open(*device);
  return std::unique_ptr<TMidiInput>();
}

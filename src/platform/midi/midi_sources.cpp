// platform/midi/midi_sources.cpp: the sources --midi names, and the feeds of other programs'
// MIDI: the ALSA sequencer through RtMidi, JACK MIDI through the JACK client library.
//
// Both libraries are loaded only when a source of theirs is asked for (librtmidi.so.6 from
// Debian's librtmidi6, libjack.so.0 from libjack-jackd2-0), never by the tools. JACK MIDI
// uses the JACK library itself rather than RtMidi's JACK side: RtMidi 5 sets no shutdown
// callback, so its input would fall silent without a sign when the server stops, and it
// tries to use a client it could not open. Both print their complaints on fd 2; it points at
// /dev/null while they are called from here, and JACK's own messages go to a handler that
// drops them.
//
// A feed delivers each message the library hands over, as bytes, into the pipe the input
// reads (midi_feed.h).
#include <jack/jack.h>
#include <jack/midiport.h>
#include <rtmidi/rtmidi_c.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/midi/midi_input.h"
#include "platform/os/quiet_stderr.h"
#include "platform/os/sigpipe_kept.h"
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

void QuietJack(const char*) {}

struct TJackLibrary {
  decltype(&jack_client_open) ClientOpen = nullptr;
  decltype(&jack_client_close) ClientClose = nullptr;
  decltype(&jack_port_register) PortRegister = nullptr;
  decltype(&jack_port_get_buffer) PortBuffer = nullptr;
  decltype(&jack_port_name) PortName = nullptr;
  decltype(&jack_port_by_name) PortByName = nullptr;
  decltype(&jack_set_process_callback) SetProcess = nullptr;
  decltype(&jack_on_shutdown) OnShutdown = nullptr;
  decltype(&jack_activate) Activate = nullptr;
  decltype(&jack_deactivate) Deactivate = nullptr;
  decltype(&jack_get_ports) GetPorts = nullptr;
  decltype(&jack_connect) Connect = nullptr;
  decltype(&jack_free) Free = nullptr;
  decltype(&jack_midi_get_event_count) EventCount = nullptr;
  decltype(&jack_midi_event_get) EventGet = nullptr;
  decltype(&jack_set_error_function) SetErrorFunction = nullptr;
  decltype(&jack_set_info_function) SetInfoFunction = nullptr;
  std::string Missing;
};

const TJackLibrary& JackLibrary() {
  static std::once_flag once;
  static TJackLibrary lib;
  std::call_once(once, [] {
    static TSharedLibrary so("libjack.so.0");
    const bool all =
        so.Take("jack_client_open", lib.ClientOpen) && so.Take("jack_client_close", lib.ClientClose) &&
        so.Take("jack_port_register", lib.PortRegister) && so.Take("jack_port_get_buffer", lib.PortBuffer) &&
        so.Take("jack_port_name", lib.PortName) && so.Take("jack_port_by_name", lib.PortByName) &&
        so.Take("jack_set_process_callback", lib.SetProcess) && so.Take("jack_on_shutdown", lib.OnShutdown) &&
        so.Take("jack_activate", lib.Activate) && so.Take("jack_deactivate", lib.Deactivate) &&
        so.Take("jack_get_ports", lib.GetPorts) && so.Take("jack_connect", lib.Connect) &&
        so.Take("jack_free", lib.Free) && so.Take("jack_midi_get_event_count", lib.EventCount) &&
        so.Take("jack_midi_event_get", lib.EventGet) && so.Take("jack_set_error_function", lib.SetErrorFunction) &&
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

class TJackMidiFeed final : public TMidiFeed {
 public:
  TJackMidiFeed(const TJackLibrary& lib, jack_client_t* client) : Lib_(lib), Client_(client) {}
  ~TJackMidiFeed() override {
    if (Active_ && !Stopped_.load(std::memory_order_acquire)) Lib_.Deactivate(Client_);
    Lib_.ClientClose(Client_);
  }

  bool Start() {
    Port_ = Lib_.PortRegister(Client_, PortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (Port_ == nullptr) return false;
    Lib_.SetProcess(Client_, &TJackMidiFeed::Process, this);
    Lib_.OnShutdown(Client_, &TJackMidiFeed::Shutdown, this);
    Active_ = Lib_.Activate(Client_) == 0;
    return Active_;
  }
  std::string OurPort() const { return Lib_.PortName(Port_); }
  bool ConnectFrom(const std::string& source) { return Lib_.Connect(Client_, source.c_str(), Lib_.PortName(Port_)) == 0; }
  // The first physical MIDI output: a keyboard the server's backend (or a bridge) shows.
  std::optional<std::string> FirstKeyboard() {
    const char** ports = Lib_.GetPorts(Client_, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput | JackPortIsPhysical);
    if (ports == nullptr) return std::nullopt;
    std::optional<std::string> first;
    if (ports[0] != nullptr) first = ports[0];
    Lib_.Free(ports);
    return first;
  }
  void Watch(std::string source) { Watched_ = std::move(source); }

  std::string Gone() override {
    if (Stopped_.load(std::memory_order_acquire)) return "the JACK server stopped";
    if (!Watched_.empty() && Lib_.PortByName(Client_, Watched_.c_str()) == nullptr)
      return "the MIDI source " + Watched_ + " went away";
    return {};
  }

 private:
  static int Process(jack_nframes_t frames, void* self) noexcept {
    auto* feed = static_cast<TJackMidiFeed*>(self);
    void* buffer = feed->Lib_.PortBuffer(feed->Port_, frames);
    const std::uint32_t count = feed->Lib_.EventCount(buffer);
    for (std::uint32_t i = 0; i < count; ++i) {
      jack_midi_event_t event;
      if (feed->Lib_.EventGet(&event, buffer, i) == 0) feed->Deliver(event.buffer, event.size);
    }
    return 0;
  }
  static void Shutdown(void* self) noexcept {
    static_cast<TJackMidiFeed*>(self)->Stopped_.store(true, std::memory_order_release);
  }

  const TJackLibrary& Lib_;
  jack_client_t* Client_;
  jack_port_t* Port_ = nullptr;
  bool Active_ = false;
  std::atomic<bool> Stopped_{false};
  std::string Watched_;
};

Expected<std::unique_ptr<TJackMidiFeed>> JackMidiFeed() {
  const TJackLibrary& lib = JackLibrary();
  if (!lib.Missing.empty()) return MakeUnexpected(-1, "cannot use JACK: " + lib.Missing);
  jack_client_t* client = nullptr;
  {
    TQuietStderr quiet;
    TSigpipeKept kept;
    client = lib.ClientOpen(JackClient, JackNoStartServer, nullptr);
    if (client != nullptr) kept.Release();
  }
  if (client == nullptr) return MakeUnexpected(-1, "no JACK server answers");
  auto feed = std::make_unique<TJackMidiFeed>(lib, client);
  if (!feed->Ready() || !feed->Start()) return MakeUnexpected(-1, "the JACK server refused the MIDI port");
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

std::unique_ptr<TMidiInput> AutoJack() {
  auto feed = JackMidiFeed();
  if (!feed) return nullptr;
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
  if (!(*feed)->ConnectFrom(name)) return MakeUnexpected(-1, "no JACK MIDI port " + name + " to connect to");
  (*feed)->Watch(name);
  std::string what = "JACK port " + (*feed)->OurPort() + " (with " + name + ")";
  return TMidiInput::FromFeed(std::move(what), std::move(*feed));
}

}  // namespace

Expected<std::unique_ptr<TMidiInput>> TMidiInput::OpenSource(const std::string& source, const TMidiPlaces& places) {
  if (source == "none") return std::unique_ptr<TMidiInput>();
  if (StartsWith(source, "alsa:")) return NamedSequencerPort(source.substr(5));
  if (StartsWith(source, "jack:")) return NamedJackPort(source.substr(5));
  if (source != "auto") return Open(source);
  if (Exists(places.Sequencer))
    if (auto input = AutoSequencer()) return input;
  if (auto input = AutoJack()) return input;
  if (const auto device = FindDevice(places.RawDevices)) return Open(*device);
  return std::unique_ptr<TMidiInput>();
}

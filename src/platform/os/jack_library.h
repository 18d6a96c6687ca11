// platform/os/jack_library.h: the JACK client library, loaded when first wanted.
//
// The sound (platform/audio) and the MIDI input (platform/midi) both talk to a JACK server
// through it; neither links it, so a program that never asks for JACK never maps it. Its
// error and info messages are kept off the terminal. Every call into it that may wait on a
// server goes through CallInto(JackLibraryName, ...) (bounded_call.h), so that one library
// has one mark of being stuck, whichever part left a call behind in it.
#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>

#include <functional>
#include <optional>
#include <string>

inline constexpr const char* JackLibraryName = "libjack.so.0";

struct TJackLibrary {
  decltype(&jack_client_open) ClientOpen = nullptr;
  decltype(&jack_client_close) ClientClose = nullptr;
  decltype(&jack_get_sample_rate) SampleRate = nullptr;
  decltype(&jack_get_buffer_size) BufferSize = nullptr;
  decltype(&jack_port_register) PortRegister = nullptr;
  decltype(&jack_port_get_buffer) PortBuffer = nullptr;
  decltype(&jack_port_name) PortName = nullptr;
  decltype(&jack_port_by_name) PortByName = nullptr;
  decltype(&jack_set_process_callback) SetProcess = nullptr;
  decltype(&jack_set_xrun_callback) SetXrun = nullptr;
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
  std::string Missing;   // why the library cannot be used ("" when it can)
};

// The library, loaded at the first call (from any thread).
const TJackLibrary& JackLibrary();

// Opens a client named `name` of the server JACK_DEFAULT_SERVER names (never starting one),
// within the bounded call's deadline: the client, nullptr when no server answers, nothing
// when the server does not answer in time (or the library is stuck). A client that opens
// after the deadline is nobody's and is closed there and then.
std::optional<jack_client_t*> OpenJackClient(const TJackLibrary& lib, const std::string& name);

// Deactivates `client` (where `deactivate` says so when the call runs) and closes it, within
// the bounded call's deadline. True when that is done; false when the call was left behind
// (or the library is stuck): it then goes on by itself and calls `late` once it is done, so
// that what the client's callbacks reach is freed only after them.
bool CloseJackClient(const TJackLibrary& lib, jack_client_t* client, std::function<bool()> deactivate,
                     std::function<void()> late);

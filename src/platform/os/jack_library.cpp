// platform/os/jack_library.cpp: its functions taken from the library, and a bounded close.
#include "platform/os/jack_library.h"

#include <mutex>

#include "platform/os/bounded_call.h"
#include "platform/os/quiet_stderr.h"
#include "platform/os/shared_library.h"
#include "platform/os/sigpipe_kept.h"

namespace {

// Loads the JACK functions into one table for the whole process, and opens and closes clients
// through it as bounded calls. JackLibrary fills the table once; OpenJackClient and
// CloseJackClient call through it without looking at Missing, so a caller must find that empty
// first. A bounded call can outlast its caller, so what its closures capture must live on after
// the return.
void QuietJack(const char*) {}

}  // namespace

const TJackLibrary& JackLibrary() {
  static std::once_flag once;
  static TJackLibrary lib;
  std::call_once(once, [] {
    static TSharedLibrary so(JackLibraryName);
    // The chain stops at the first Take that fails, so the members after it stay null.
    const bool all =
        so.Take("jack_client_open", lib.ClientOpen) && so.Take("jack_client_close", lib.ClientClose) &&
        so.Take("jack_get_sample_rate", lib.SampleRate) && so.Take("jack_get_buffer_size", lib.BufferSize) &&
        so.Take("jack_port_register", lib.PortRegister) && so.Take("jack_port_get_buffer", lib.PortBuffer) &&
        so.Take("jack_port_name", lib.PortName) && so.Take("jack_port_by_name", lib.PortByName) &&
        so.Take("jack_set_process_callback", lib.SetProcess) && so.Take("jack_set_xrun_callback", lib.SetXrun) &&
        so.Take("jack_on_shutdown", lib.OnShutdown) && so.Take("jack_activate", lib.Activate) &&
        so.Take("jack_deactivate", lib.Deactivate) && so.Take("jack_get_ports", lib.GetPorts) &&
        so.Take("jack_connect", lib.Connect) && so.Take("jack_free", lib.Free) &&
        so.Take("jack_midi_get_event_count", lib.EventCount) && so.Take("jack_midi_event_get", lib.EventGet) &&
        so.Take("jack_set_error_function", lib.SetErrorFunction) &&
        so.Take("jack_set_info_function", lib.SetInfoFunction);
    if (!all) {
      lib.Missing = so.Missing();
      return;
    }
    // Set before any caller gets the table, so even the first client opens with both handlers in
    // place.
    lib.SetErrorFunction(QuietJack);
    lib.SetInfoFunction(QuietJack);
  });
  return lib;
}

std::optional<jack_client_t*> OpenJackClient(const TJackLibrary& lib, const std::string& name) {
  const auto open = lib.ClientOpen;
  const auto close = lib.ClientClose;
  return CallInto<jack_client_t*>(
      JackLibraryName,
      [open, name] {
        TQuietStderr quiet;
        TSigpipeKept kept;
        jack_client_t* c = open(name.c_str(), JackNoStartServer, nullptr);
        if (c != nullptr) kept.Release();
        return c;
      },
      [close](jack_client_t* late) {
        TQuietStderr quiet;
        // A late open may have failed too, and then there is nothing to close.
        if (late != nullptr) close(late);
      });
}

bool CloseJackClient(const TJackLibrary& lib, jack_client_t* client, std::function<bool()> deactivate,
                     std::function<void()> late) {
  // The call holds lib by reference, which suits JackLibrary's static table but not a
  // shorter-lived copy. Neither function may be empty: calling an empty std::function throws.
  return CallInto<bool>(
             JackLibraryName,
             [&lib, client, deactivate = std::move(deactivate)] {
               TQuietStderr quiet;
               if (deactivate()) lib.Deactivate(client);
               lib.ClientClose(client);
               return true;
             },
             [late = std::move(late)](bool) { late(); }, TIfStuck::Leave)
      .has_value();
}

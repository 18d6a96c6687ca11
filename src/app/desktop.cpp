// app/desktop.cpp: the editor on the terminal.
//
// Builds the sound path first (so nothing an audio library prints can land on the
// screen), then the terminal, then the application, whose constructor runs the start-up
// boxes. While the desktop is up only the terminal writes to the screen: a sound output
// that fails wakes the event loop, and the application shows why in a box. The application
// is gone, and every bank window with it, before the sound is finished (a WAV file put in
// place) and then the terminal restored. A WAV output that failed is told once more on
// stderr, and the exit status is 1. A signal that ended the run is raised again once all
// of that is done, so the shell sees how the program ended.
//
// MIDI input (--midi) is opened once the terminal is there: its thread wakes the event
// loop through the terminal. No device with --midi=auto means no MIDI and no message; a
// device or pipe that cannot be read is said in a box, and the editor goes on without.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/sound_system.h"
#include "app/timbre_app.h"
#include "app/tool_output.h"
#include "app/tools.h"
#include "platform/midi/midi_input.h"
#include "platform/os/clock.h"
#include "platform/terminal/posix_terminal.h"
#include "tv/message_box.h"

int RunDesktop(const TOptions& options) {
  auto sound = TSoundSystem::Create(options, SystemClock());
  if (!sound) {
    std::fprintf(stderr, "timbrix: %s\n", ShownText(sound.error().Message).c_str());
    return 2;
  }
  auto terminal = TPosixTerminal::Open(0, 1, ColorModeFor(std::getenv("TERM")));
  if (!terminal) {
    std::fprintf(stderr, "timbrix: %s\n", ShownText(terminal.error().Message).c_str());
    return 1;
  }
  TWakeOnOutputFault wake(**terminal);
  (*sound)->Output().Watch(&wake);

  std::unique_ptr<TMidiInput> midi;
  std::string midiError;
  if (options.Midi != "none") {
    const std::optional<std::string> path = options.Midi == "auto" ? TMidiInput::FindDevice() : options.Midi;
    if (path) {
      if (auto opened = TMidiInput::Open(*path)) {
        midi = std::move(*opened);
        midi->SetWake([t = terminal->get()] { t->Wake(); });
      } else {
        midiError = opened.error().Message;
      }
    }
  }

  int signal = -1;
  {
    TTimbreApp app(**terminal, SystemClock(),
                   TTimbreAppSetup{&(*sound)->FmUnit(), std::nullopt, &(*sound)->Output(), midi.get(),
                                   RecoveryDirectory(), (*sound)->CardHeard()});
    if (!(*sound)->NoSoundReason().empty() && !app.Terminated()) {
      // A WAV file that was asked for and may not be written is an error; no device is not.
      const std::uint16_t kind = options.Audio == TAudioChoice::Wav ? mfError : mfInformation;
      MessageBox((*sound)->NoSoundReason(), kind | mfOKButton);
    }
    if (!midiError.empty() && !app.Terminated())
      MessageBox("No MIDI input: %s.", {midiError}, mfError | mfOKButton);
    // What an earlier run could not save comes before the files asked for now.
    if (!app.Terminated()) app.OfferRecovery();
    if (!app.Terminated()) app.Files.OpenBankFiles(options.Files);
    if (!app.Terminated()) app.Run();
    signal = app.TerminateSignal();
  }
  const Expected<void> finished = (*sound)->Finish();   // the watcher is told nothing after this
  (*sound)->Output().Watch(nullptr);
  midi.reset();   // its thread wakes the terminal: gone first
  terminal->reset();
  sound->reset();
  if (signal > 0) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
  if (!finished) {
    std::fprintf(stderr, "timbrix: WAV output failed: %s\n", ShownText(finished.error().Message).c_str());
    return 1;
  }
  return 0;
}

// app/desktop.cpp: the editor on the terminal.
//
// Builds the sound path first, then the terminal, then the application, whose constructor
// runs the start-up boxes. The sound device opens, on a thread of its own, once the first
// frame is on the screen: the program is seen as soon as it would be without sound, and the
// card's first writes wait in the renderer's queue meanwhile. What the audio libraries print
// never reaches the screen (their stderr points at /dev/null while they are called). While the desktop is up only the terminal writes to the screen: a sound output
// that fails wakes the event loop, and the application shows why in a box. The application
// is gone, and every bank window with it, before the sound is finished (a WAV file put in
// place) and then the terminal restored. A WAV output that failed is told once more on
// stderr, and the exit status is 1. A signal that ended the run is raised again once all
// of that is done, so the shell sees how the program ended.
//
// MIDI input (--midi) opens on a thread of its own once the terminal is there, behind the
// first frame (midi_opening.h): its thread wakes the event loop through the terminal. Nothing
// found with --midi=auto means no MIDI and no message; a source that was named and cannot be
// had is said in a box, and the editor goes on without.
//
// No library holds the program for long (platform/os/bounded_call.h): a JACK server or
// library that does not answer holds up the About box (which waits for the sound device) for
// its deadline and nothing else, is said once in the status line (by the sound where it looks
// for JACK, else by MIDI), and a call that never came back is left behind, never waited for at
// the end.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/desktop.h"

#include "app/sound_system.h"
#include "app/timbre_app.h"
#include "tools/tool_output.h"
#include "platform/midi/midi_opening.h"
#include "platform/os/bounded_call.h"
#include "platform/os/clock.h"
#include "platform/os/directory.h"
#include "platform/os/file_io.h"
#include "platform/os/quiet_stderr.h"
#include "platform/terminal/posix_terminal.h"
#include "tv/message_box.h"

int RunDesktop(const TOptions& options) {
  auto sound = TSoundSystem::Create(options, SystemClock(), TDeviceStart::Later,
                                    JoinPath(UserStateDirectory(), "timbrix"));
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

  // MIDI opens behind the first frame: the program takes its source at once.
  std::unique_ptr<TMidiOpening> midi;
  if (options.Midi != "none") {
    midi = std::make_unique<TMidiOpening>(options.Midi);
    midi->SetWake([t = terminal->get()] { t->Wake(); });
  }

  int signal = -1;
  {
    TTimbreAppSetup setup{&(*sound)->FmUnit(), std::nullopt, &(*sound)->Output(), midi.get(),
                          RecoveryDirectory()};
    setup.CardHeard = [&] { return (*sound)->CardHeard(); };
    setup.FirstFrameShown = [&] { (*sound)->StartDevice(); };
    setup.SoundCare = [&] { return (*sound)->Care(); };
    setup.FillTerminal = true;
    setup.CoreName = options.Core;
    TTimbreApp app(**terminal, SystemClock(), std::move(setup));
    (*sound)->StartDevice();   // should no frame have been shown
    if (!(*sound)->NoSoundReason().empty() && !app.Terminated()) {
      // A WAV file that was asked for and may not be written is an error; no device is not.
      const std::uint16_t kind = options.Audio == TAudioChoice::Wav ? mfError : mfInformation;
      MessageBox((*sound)->NoSoundReason(), kind | mfOKButton);
    }
    if (midi && !app.Terminated()) {
      const TMidiOpening::TOutcome& opened = midi->Outcome();
      if (!opened.Error.empty()) MessageBox("No MIDI input: %s.", {opened.Error}, mfError | mfOKButton);
      if (!opened.Path.empty() && !app.Terminated()) app.Messages.Say("MIDI input from " + opened.Path);
      // Where the sound looks for JACK too, it says so itself.
      if (!opened.Notice.empty() && !(*sound)->AsksJack() && !app.Terminated()) app.Messages.Say(opened.Notice);
    }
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
  // A library call left behind may hold fd 2 quiet: the shell hears what is said now.
  TQuietStderr::Speak();
  if (signal > 0) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
  if (!finished)
    std::fprintf(stderr, "timbrix: WAV output failed: %s\n", ShownText(finished.error().Message).c_str());
  const int status = finished ? 0 : 1;
  if (AnyLibraryStuck()) {
    // A call left behind is still inside a library, which the exit handlers of the process
    // (the library's own among them) would take apart under it: the program, all its work
    // done, ends here.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

// app/desktop.cpp: the editor on the terminal.
//
// Builds the sound path first (so nothing an audio library prints can land on the
// screen), then the terminal, then the application, whose constructor runs the start-up
// boxes. The application is gone, and every bank window with it, before the terminal is
// restored and the card reset. A signal that ended the run is raised again once all of
// that is done, so the shell sees how the program ended.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/sound_system.h"
#include "app/timbre_app.h"
#include "app/tools.h"
#include "platform/os/clock.h"
#include "platform/terminal/posix_terminal.h"
#include "tv/message_box.h"

int RunDesktop(const TOptions& options) {
  auto sound = TSoundSystem::Create(options, SystemClock());
  if (!sound) {
    std::fprintf(stderr, "timbrix: %s\n", sound.error().Message.c_str());
    return 2;
  }
  auto terminal = TPosixTerminal::Open(0, 1, ColorModeFor(std::getenv("TERM")));
  if (!terminal) {
    std::fprintf(stderr, "timbrix: %s\n", terminal.error().Message.c_str());
    return 1;
  }

  int signal = -1;
  {
    TTimbreApp app(**terminal, SystemClock(), TTimbreAppSetup{&(*sound)->FmUnit()});
    if (!(*sound)->NoSoundReason().empty() && !app.Terminated())
      MessageBox((*sound)->NoSoundReason(), mfInformation | mfOKButton);
    if (!app.Terminated()) app.OpenBankFiles(options.Files);
    if (!app.Terminated()) app.Run();
    signal = app.TerminateSignal();
  }
  terminal->reset();
  sound->reset();
  if (signal > 0) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
  return 0;
}

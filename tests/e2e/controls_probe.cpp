// e2e/controls_probe.cpp: a test fixture, not part of the program. A desktop with one small
// window whose button opens the standard file dialog on the directory given as argv[2]; the
// file name the dialog returns ("cancelled" when it was cancelled) is written to argv[1],
// and the probe ends. It lets the end-to-end tests drive the framework's controls and
// dialogs with real keys and mouse reports before the program itself uses them.
#include <fstream>
#include <memory>

#include "platform/os/clock.h"
#include "platform/os/directory.h"
#include "platform/terminal/posix_terminal.h"
#include "tv/button.h"
#include "tv/desktop.h"
#include "tv/dialog.h"
#include "tv/file_dialog.h"
#include "tv/program.h"

namespace {

constexpr std::uint16_t cmShowFileDialog = 2000;

class TProbeApp : public TApplication {
 public:
  TProbeApp(TTerminal& terminal, std::string out) : TApplication(terminal, SystemClock()), Out_(std::move(out)) {
    auto window = std::make_unique<TDialog>(TRect(2, 2, 40, 8), "Controls probe");
    window->Insert(std::make_unique<TButton>(TRect(3, 2, 25, 4), "~F~ile dialog...", cmShowFileDialog, bfDefault));
    window->SelectNext(false);
    DeskTop->Insert(std::move(window));
  }

  void HandleEvent(TEvent& event) override {
    TApplication::HandleEvent(event);
    if (event.What != evCommand || event.Command != cmShowFileDialog) return;
    ClearEvent(event);
    auto dialog = std::make_unique<TFileDialog>("*.IBK", "Open a File", "~N~ame", fdOpenButton, 100);
    const std::uint16_t result = DeskTop->ExecView(dialog.get());
    std::ofstream(Out_) << (result == cmCancel ? std::string("cancelled") : dialog->GetFileName()) << "\n";
    PutEvent(MakeMessageEvent(evCommand, cmQuit));
  }

 private:
  std::string Out_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  if (!ChangeDirectory(argv[2])) return 3;
  auto terminal = TPosixTerminal::Open();
  if (!terminal) return 4;
  TProbeApp app(**terminal, argv[1]);
  app.Run();
  return 0;
}

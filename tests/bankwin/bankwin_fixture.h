// tests/bankwin/bankwin_fixture.h: bank windows on a headless program, with a sound card
// on a manual clock, bank files in a fresh temporary directory, and an application that
// records the commands the windows send it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bankwin/bank_commands.h"
#include "bankwin/bank_window.h"
#include "fm/fm_test_support.h"
#include "platform/terminal/headless_terminal.h"
#include "support/screen_text.h"
#include "tv/desktop.h"
#include "tv/program.h"
#include "tv/static_text.h"

// Records every command that reaches the application. cmSaveBank is answered (and runs
// OnSave) only while AnswerSave is true, as the real application does unless Save As was
// cancelled.
class TRecordingApp : public TApplication {
 public:
  struct TReceived {
    std::uint16_t Command;
    void* InfoPtr;
  };
  explicit TRecordingApp(THeadlessTerminal& t) : TApplication(t, t.Clock()) {}
  void HandleEvent(TEvent& e) override {
    if (e.What == evCommand) {
      Received.push_back({e.Command, e.InfoPtr});
      if (e.Command == cmSaveBank && AnswerSave) {
        if (OnSave) OnSave(static_cast<TBankWindow*>(e.InfoPtr));
        ClearEvent(e);
      } else if (e.Command == cmBankClosing) {
        // Still whole: its bank and its list are there to read.
        auto* w = static_cast<TBankWindow*>(e.InfoPtr);
        ClosingWasWhole.push_back(w->List != nullptr && w->List->List() != nullptr);
        ClearEvent(e);
      }
    }
    TApplication::HandleEvent(e);
  }
  int Count(std::uint16_t command, void* info) const {
    int n = 0;
    for (const TReceived& r : Received)
      if (r.Command == command && r.InfoPtr == info) ++n;
    return n;
  }
  std::vector<TReceived> Received;
  std::vector<bool> ClosingWasWhole;
  bool AnswerSave = true;
  std::function<void(TBankWindow*)> OnSave;
};

// What a message box showed: its title and its text.
struct TBoxSeen {
  std::string Title;
  std::string Text;
  bool Shown = false;
};

using testing_support::Cells;

class BankWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = std::filesystem::temp_directory_path() /
          ("timbrix-bankwin-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir);
    App = std::make_unique<TRecordingApp>(Term);
  }
  void TearDown() override {
    App.reset();
    std::filesystem::remove_all(Dir);
  }

  // A program runs once (it ends when its script has run out): a fresh one for each case.
  void Restart() {
    App.reset();
    App = std::make_unique<TRecordingApp>(Term);
  }

  // A bank file in the temporary directory whose timbre n is named names[n].
  std::string WriteBank(const std::string& fileName, const std::vector<std::string>& names = {}) {
    TBankImage image = TBankImage::New();
    for (std::size_t n = 0; n < names.size(); ++n) image.SetName(int(n), names[n]);
    return WriteImage(fileName, image);
  }
  std::string WriteImage(const std::string& fileName, const TBankImage& image) {
    const std::string path = (Dir / fileName).string();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.Bytes().data()), std::streamsize(image.Bytes().size()));
    return path;
  }

  // A window as the file commands make one: on the bank in `path` once it opened (or on a
  // new bank), then put on the desktop. Returns nullptr (no window made) when it did not.
  TBankWindow* Open(std::optional<std::string> path, const std::string& title = "A.IBK", int x = 2, int y = 1) {
    Expected<TBank> bank = path ? TBank::Open(*path) : Expected<TBank>(TBank());
    if (!bank) return nullptr;
    return App->DeskTop->Insert(std::make_unique<TBankWindow>(Rig.Unit, std::move(*bank), title, x, y));
  }

  // At the next read for input, notes the front-most dialog's title and text (a message
  // box is a dialog with a static text).
  void SeeBox(TBoxSeen& seen) {
    Term.Then([this, &seen] {
      auto* box = dynamic_cast<TDialog*>(App->DeskTop->First());
      if (box == nullptr || dynamic_cast<TBankWindow*>(box) != nullptr) return;
      seen.Shown = true;
      seen.Title = box->Title;
      for (int i = 0; i < box->SubviewCount(); ++i) {
        if (auto* text = dynamic_cast<TStaticText*>(box->At(i))) {
          seen.Text = text->Text;
          std::erase(seen.Text, '\x03');   // the centring mark of each line
        }
      }
    });
  }

  // The screen as the program would present it now (for Cells).
  const TCellBuffer& Painted() {
    App->Repaint();
    return Term.Screen();
  }

  // The screen cell of the window's cell (x, y).
  static TPoint At(TBankWindow* w, int x, int y) { return w->MakeGlobal(TPoint(x, y)); }

  std::filesystem::path Dir;
  THeadlessTerminal Term{80, 25};
  TFmRig Rig;
  std::unique_ptr<TRecordingApp> App;
};

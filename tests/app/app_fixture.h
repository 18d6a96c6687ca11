// tests/app/app_fixture.h: the real application on a headless terminal, with an emulated
// Sound Blaster at 0x220 (so the default port finds it through 0x388) whose register
// writes are counted, and a settings file of the test's own in a fresh directory.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/timbre_app.h"
#include "bank/timbre.h"
#include "card/emulated_card.h"
#include "platform/os/os_test_support.h"
#include "platform/terminal/headless_terminal.h"
#include "support/screen_text.h"
#include "tv/desktop.h"
#include "tv/static_text.h"

namespace testing_support {

// Counts the register writes that reach the chip: none means nothing sounded.
class TCountingSink final : public TRegisterSink {
 public:
  void Write(const TRegisterWrite&) override { ++Writes; }
  int Writes = 0;
};

class TAppTest : public ::testing::Test {
 protected:
  // The terminal, 80 columns by `rows`; a test that wants other than 25 rows says so
  // before Start.
  void UseRows(int rows) { Terminal = std::make_unique<THeadlessTerminal>(80, rows); }
  // A terminal of `columns` by `rows` whose whole size the program takes, as the program
  // run from the command line does; before Start.
  void UseWholeTerminal(int columns, int rows) {
    Terminal = std::make_unique<THeadlessTerminal>(columns, rows);
    FillTerminal = true;
  }
  THeadlessTerminal& Term() { return *Terminal; }

  // The application, built on the terminal with `settings` as the text of its settings
  // file. Its start-up boxes are answered with Enter: the About box, and the warning too
  // when no card answers at the port the settings give (`boxes` 2).
  TTimbreApp& Start(const std::string& settings = "", int boxes = 1) {
    WriteAll(SettingsPath(), std::string_view(settings));
    for (int i = 0; i < boxes; ++i) Term().Key(kbEnter);
    auto card = std::make_unique<TEmulatedCard>(Term().Clock(), Sink);
    TClock& pauses = PausesOnCardClock ? card->Clock() : Term().Clock();
    Bus = std::move(card);
    Fm = std::make_unique<TFmUnit>(*Bus, pauses, DefaultTimbre.Bytes);
    App = std::make_unique<TTimbreApp>(Term(), Term().Clock(),
                                       TTimbreAppSetup{.Fm = Fm.get(), .SettingsPath = SettingsPath(),
                                                       .Midi = Midi, .RecoveryDirectory = RecoveryDir,
                                                       .FillTerminal = FillTerminal});
    return *App;
  }

  // Runs the program on what is queued; it ends when the script runs out.
  void Run() {
    App->Run();
    EXPECT_TRUE(Term().ScriptDone());
  }

  // Where the application reads and saves its settings; a test may point it elsewhere
  // before Start.
  std::string SettingsPath() const { return SettingsFile.empty() ? Dir.File("TIMBRIX.INI") : SettingsFile; }
  std::string SettingsFile;
  std::string SettingsText() const {
    const Bytes bytes = ReadAll(SettingsPath());
    return std::string(bytes.begin(), bytes.end());
  }
  // Where the application keeps its recovery files; none (the default): it keeps none. A
  // test that wants them says where before Start.
  std::optional<std::string> RecoveryDir;
  // MIDI input for the application; none (the default): no MIDI. Set before Start.
  TMidiSource* Midi = nullptr;
  // Whether the driver pauses on the card's own clock, which runs ahead by the pauses, as
  // in the program; by default on the terminal's, so every pause moves the test's time on.
  // Set before Start.
  bool PausesOnCardClock = false;
  // Whether the screen takes the terminal's whole size (UseWholeTerminal).
  bool FillTerminal = false;
  // Whether the screen shows `text` now.
  bool Shows(std::string_view text) { return Find(Term().Screen(), text).X != -1; }
  // The text of the message box in front, when one is ("" otherwise).
  std::string BoxText() {
    std::string text;
    if (auto* box = dynamic_cast<TGroup*>(App->DeskTop->Current))
      box->ForEach([&](TView* v) {
        if (auto* t = dynamic_cast<TStaticText*>(v)) text = t->Text;
      });
    std::erase(text, '\x03');   // without the centring marks
    return text;
  }

  TTempDir Dir;
  TCountingSink Sink;
  std::unique_ptr<THeadlessTerminal> Terminal = std::make_unique<THeadlessTerminal>(80, 25);
  std::unique_ptr<TPortBus> Bus;
  std::unique_ptr<TFmUnit> Fm;
  std::unique_ptr<TTimbreApp> App;   // last: gone before what it stands on
};

}  // namespace testing_support

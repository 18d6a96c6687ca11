// app/timbre_app.h: TTimbreApp, the program's one application object.
//
// It starts the program (menu bar, settings, screen mode, the FM card's port and its
// detection, the about box), owns what lives for the whole run (the settings store, the
// list of open banks, the cascade, the bank-window factory and the file commands) and
// dispatches every menu, hot-key and status-line command: it carries out the ones that are
// its own (Clear Desktop, Save Setup, the bookkeeping of closing banks), and hands the
// others to the file commands, the song commands, the options dialog, the about box and the
// copy dialog. It closes every window when it is destroyed.
//
// Everything it stands on is handed in (terminal, clock, FM unit, where the settings
// live), so tests build it on a headless terminal with a manual clock and an emulated card.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_commands.h"
#include "app/bank_window_factory.h"
#include "app/file_commands.h"
#include "app/open_banks.h"
#include "app/recovery_keeper.h"
#include "app/song_commands.h"
#include "app/status_messages.h"
#include "app/wav_export.h"
#include "app/window_cascade.h"
#include "chip/opl2_core.h"
#include "fm/fm_unit.h"
#include "platform/midi/midi_source.h"
#include "play/audition.h"
#include "play/midi_player.h"
#include "sound/audio_output.h"
#include "tv/menu.h"
#include "tv/program.h"
#include "util/settings.h"

// The FM base port used when the settings give none (the card's FM chip at 0x388/0x389).
constexpr std::uint16_t DefaultFMPort = 0x0380;
// The FMADDR setting as a port: leading blanks, an optional sign, decimal digits or "$"
// and hexadecimal digits, taken to its low 16 bits. Nothing (use the default port) when
// the text is not such a number or its low 16 bits are 0.
std::optional<std::uint16_t> PortFromSetting(const std::string& text);

// What the application is built on.
struct TTimbreAppSetup {
  TFmUnit* Fm = nullptr;   // required
  // The settings file to read and save; none: TIMBRIX.INI where the program keeps it.
  std::optional<std::string> SettingsPath;
  // Where the card's sound goes, when its failure is to be shown (once, in a box, as soon
  // as the event loop learns of it: see TWakeOnOutputFault); none: nothing is watched.
  const TAudioOutput* Sound = nullptr;
  // MIDI input, read on its own thread (which must wake the terminal when messages start
  // waiting); its notes play through the audition from Idle; none: no MIDI.
  TMidiSource* Midi = nullptr;
  // Where modified banks are kept for recovery (recovery_keeper.h); none: they are not.
  std::optional<std::string> RecoveryDirectory;
  // Whether anything hears the card (a sound device, a WAV file, a real card); where
  // nothing does (--audio=none), the about box's fanfare does not hold the program up.
  // Asked when the fanfare is about to play (a device may still be opening until then).
  std::function<bool()> CardHeard = [] { return true; };
  // Called once, as soon as the first frame is on the screen (the sound device opens then,
  // so that it never holds up the first sight of the program).
  std::function<void()> FirstFrameShown;
  // Called from Idle when the sound output asked for care (TWakeOnOutputFault wakes the
  // loop for it): a non-empty answer goes into the status line.
  std::function<std::string()> SoundCare;
  // Whether the screen takes the terminal's whole size (the program does); false: the
  // screen mode's 80 columns by 25, 43 or 50 lines alone, whatever the terminal's size.
  bool FillTerminal = false;
  // The OPL2 core that renders Export WAV and the oscilloscope (--core).
  std::string CoreName = "nuked";
};

class TTimbreApp : public TApplication {
 public:
  // The whole start-up: screen, menus, settings, screen mode, FM port, Save and Save as
  // disabled, the card detected once, the about box, and the warning when no card answered.
  // The about box and the warning run modally before the constructor returns.
  TTimbreApp(TTerminal& terminal, TClock& clock, TTimbreAppSetup setup);
  // Closes every window (each modified bank asks whether to save), then the framework's.
  ~TTimbreApp() override;

  void HandleEvent(TEvent& event) override;
  // The framework's; F1 shows the "Keys" box instead, in whatever loop asks (a dialog's, a
  // menu's), and the song's commands (F9 Play/Pause, Ctrl-F9 Stop) act there too. Once a
  // signal has ended the run, what recovery holds back is written first.
  void GetEvent(TEvent& event) override;
  // The framework's, then the MIDI messages that came (a share of them at a time, see
  // TakeMidi; notes dropped for a flood and the end of the input each said once, in a box),
  // then the sound output's failure, should it have failed since, a recovery file that
  // could not be written, and a bank just opened that another running copy of the program
  // has open too; last, what the screen shows of the song.
  void Idle() override;

  // MIDI messages taken in one turn of the event loop, at most, so that keys, the screen and
  // signals have their turn between shares however fast MIDI comes.
  static constexpr int MidiShare = 256;
  // MIDI waits while the card's writes run this far ahead of the clock (the driver's pauses
  // not yet waited out): the loop sleeps until they are half that, instead of the card
  // holding it up at its own limit (TEmulatedCard::MaxLeadMicros), so a flood is played at
  // the card's pace, each note in its place in time, and a key pressed meanwhile acts at
  // once.
  static constexpr std::int64_t MidiLeadMicros = 20'000;

  // Screen mode: 1 is 43/50 lines, anything else 25 lines. 43/50 lines show while the
  // terminal has at least 43 rows; on a smaller one the screen keeps 25 lines until it grows
  // (and goes back to 25 when it shrinks again), the mode staying as chosen.
  void SetVideoMode(std::uint16_t mode);
  // Sends cmClose to every view of the desktop, front-most first.
  void ClearDesktop();
  // The front-most bank window (the one that answers cmActiveBank), or nullptr.
  TView* CurrentBankWindow();
  // At start, the questions about the banks an earlier run left unsaved (recovery_offer.h).
  void OfferRecovery();
  // The "Keys" box, modal, over everything.
  void ShowKeys();
  // The window list (Alt-0): the bank picked there comes to the front.
  void ShowWindowList();

  TSettings Settings;
  // What the status line says after a save, an undo, a copy or Save Setup.
  TStatusMessages Messages{*this};
  TOpenBanks OpenBanks;   // one entry per bank window, in the order they were opened
  TFmUnit& Fm;
  // How every window, the editor, the keyboard piano and MIDI input sound a timbre, on the
  // program's loop.
  TAudition Audition{Fm, TAuditionLoop{&Timers(), &KeyReleases()}};
  // The Song menu: a song played through the banks of the desktop, on the program's loop.
  TSongCommands Songs{*this, Fm, Audition, OpenBanks, Messages};
  std::uint16_t VideoMode = 0;   // 0: 25 lines, 1: 43/50 lines
  TWindowCascade Cascade;        // where the next bank window goes
  TBankWindowFactory Windows{*this, Fm, Cascade, Audition};
  TFileCommands Files{*this, OpenBanks, Cascade, Windows};
  // Export WAV, from the bank windows and EDIT TIMBRE.
  TWavExport WavExport;
  // Keeps every modified bank in a recovery file; nullptr without a recovery directory.
  std::unique_ptr<TRecoveryKeeper> Recovery;

 protected:
  std::unique_ptr<TView> InitMenuBar(const TRect& extent) override;

  // The about box, with its fanfare when the card answered (waited for where it is heard).
  void ShowAbout();
  // "Sound Blaster/Adlib FM Card Not Found at %X (hex)" with the FM unit's port.
  void WarnNoCard();
  // Export WAV of the timbre focused in `source` (a bank window; anything else does
  // nothing), at middle C.
  void ExportTimbre(TView* source);
  // Copy Timbre: copies the timbre focused in `source` (a bank window; anything else does
  // nothing) with its name into the bank and slot that the user picks, which then shows it
  // focused and is marked modified. Cancel copies nothing.
  void CopyTimbre(TView* source);
  // Options: runs the Set Options dialog and applies it: a new screen mode at once (and
  // VMODE), the port as FMADDR, the card probed at a new port (with the warning when none
  // answers there). Cancel changes nothing.
  void SetOptions();

 private:
  void TakeMidi();
  // "WHAT: REASON." in a box, unless that reason has been told already.
  void TellStopped(const std::string& what, const std::string& reason);

  const TAudioOutput* Sound_;
  bool SoundFaultShown_ = false;
  std::function<void()> FirstFrameShown_;
  std::function<std::string()> SoundCare_;
  TMidiSource* Midi_;
  bool MidiEndShown_ = false;
  bool MidiDropShown_ = false;
  TTimerId MidiTimer_ = 0;   // brings the loop back for MIDI that waits on the card
  std::string ToldStop_;
  TMidiPlayer MidiPlayer_;
  std::unique_ptr<TOpl2Core> ScopeCore_;   // renders EDIT TIMBRE's oscilloscope
  bool KeysShown_ = false;
  std::function<bool()> CardHeard_;
};

// Wakes the terminal's event loop when a sound output fails or asks for care, so that Idle
// sees to it at once.
class TWakeOnOutputFault final : public TOutputWatcher {
 public:
  explicit TWakeOnOutputFault(TTerminal& terminal) : Terminal_(terminal) {}
  void OutputFailed() noexcept override { Terminal_.Wake(); }
  void OutputNeedsCare() noexcept override { Terminal_.Wake(); }

 private:
  TTerminal& Terminal_;
};

// The menu tree of the application, as InitMenuBar builds it.
TMenu TimbreAppMenu();

// app/song_commands.h: TSongCommands, the Song menu and what the desktop shows of the song.
//
// Open Song... reads a MIDI or MUS file (a file that is not a song, a MIDI file of type 2,
// a broken one: a box with the reason, and the song before stays); Play/Pause (F9, also in
// the status line while a song is open, and from inside EDIT TIMBRE), Stop (Ctrl-F9) and
// Loop (its state beside it in the menu); Percussion... picks the drums among the open
// windows (song_banks.h). The song plays through the banks being edited: the edits of the
// EDIT TIMBRE dialog are heard in it as they are made (through the audition's TimbreChanged,
// for the slot under edit), and every change of a slot that plays (an edit taken, a copy, an
// undo) on the notes that sound it at once and at its next notes.
//
// What the user sees: while a song is open, the status line names the Play/Pause key and
// shows the song's name, its position and length, whether it loops, and the drums; bank
// windows that play mark the timbres that sound, the muted ones and the one soloed (S and M
// in a bank window, cmSoloTimbre and cmMuteTimbre). Refresh brings all that up to date and
// costs next to nothing when nothing changed, so the loop calls it at every turn.
//
// Single-threaded: the event loop's.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>

#include "app/app_commands.h"
#include "app/open_banks.h"
#include "app/song_banks.h"
#include "app/status_messages.h"
#include "bankwin/bank_window.h"
#include "fm/fm_unit.h"
#include "play/audition.h"
#include "play/live_song.h"
#include "tv/program.h"
#include "tv/screen_text.h"

class TSongCommands {
 public:
  // `program`: its desktop holds the bank windows, its timers serve the song, its status
  // line shows it, its command set has the song's commands. `audition` is the one the
  // EDIT TIMBRE dialog tells its changes to.
  TSongCommands(TProgram& program, TFmUnit& fm, TAudition& audition, const TOpenBanks& banks,
                TStatusMessages& messages);
  // Lets go of the audition; the song stops.
  ~TSongCommands();
  TSongCommands(const TSongCommands&) = delete;
  TSongCommands& operator=(const TSongCommands&) = delete;

  // Carries out a song command (the menu's, F9, Ctrl-F9, S and M from a bank window); false
  // for any other event.
  bool HandleCommand(const TEvent& event);

  // The Song menu
  void OpenSong();   // the "Open a Song" dialog, then OpenSongFile
  // True when the song opened; a failure has shown its box ("Couldn't open Song: %s." and
  // the reason) and the song before stays.
  bool OpenSongFile(const std::string& fileName);
  void PlayPause();
  void Stop();
  void ToggleLoop();
  void ChoosePercussion();
  // The focused timbre of `window` soloed (again: the solo ends) or muted (again: heard) in
  // the song; said on the status line.
  void Solo(const TBankWindow& window);
  void Mute(const TBankWindow& window);

  // Editing, as the bank windows report it: slot `slot` of `window` is in the EDIT TIMBRE
  // dialog from EditStarted to EditEnded (accepted: OK, the bank takes the result next).
  void EditStarted(const TBankWindow& window, int slot, const TSongInstrument& instrument);
  void EditEnded(bool accepted);
  // A slot of `window`'s bank has changed (the bank's listener).
  void SlotChanged(const TBankWindow& window, int slot);
  // `window` is closing: a percussion chosen there is forgotten, and said.
  void WindowClosing(const TView* window);

  // The status line and the bank windows' marks, as the song stands now.
  void Refresh();

  TLiveSong& Song() { return Song_; }
  TSongBanks& Banks() { return Banks_; }
  // The status line's text of the song ("" while none is open).
  std::string InfoText() const;

 private:
  void EditChanged(const TSongInstrument& instrument);
  void Changed(const TBankWindow& window, int slot);
  void RefreshStatusLine();
  void RefreshMarks();
  // The title under which `window` is listed (its frame's).
  std::string TitleOf(const TBankWindow* window) const;
  // "Trumpet (timbre 56)"; the name as the screen shows it.
  std::string TimbreText(const TBankWindow& window, int slot) const;
  std::optional<TInstrumentRef> FocusedRef(const TBankWindow& window);
  void Say(const std::string& glyphs) { Messages_.Say(TScreenText::Glyphs(glyphs)); }

  TProgram& Program_;
  TFmUnit& Fm_;
  TAudition& Audition_;
  const TOpenBanks& OpenBanks_;
  TStatusMessages& Messages_;
  TSongBanks Banks_;
  TLiveSong Song_;
  struct TEditing {
    const TBankWindow* Window;
    int Slot;
    TSongInstrument Instrument;
  };
  std::optional<TEditing> Editing_;
  bool SongHasDrums_ = false;   // the song strikes notes on the percussion channel
  // What Refresh last showed, and where.
  const TView* ShownLine_ = nullptr;
  bool ShownOpen_ = false;
  bool ShownPlaying_ = false;
  bool ShownLoop_ = false;
  struct TMarksShown {
    TSongSynth::TSounding Sounding;
    std::bitset<128> MutedMelodic, MutedPercussion;
    std::optional<TInstrumentRef> Solo;
    const TBankWindow* Melodic = nullptr;
    const TBankWindow* Drums = nullptr;
    bool OwnDrums = false;
    bool operator==(const TMarksShown&) const = default;
  };
  TMarksShown MarksShown_;
};

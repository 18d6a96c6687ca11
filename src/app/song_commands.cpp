// app/song_commands.cpp: the Song menu, the percussion picker and the song on the screen.
#include "app/song_commands.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "app/pick_line.h"
#include "bankwin/bank_commands.h"
#include "platform/os/directory.h"
#include "tv/desktop.h"
#include "tv/file_dialog.h"
#include "tv/format_str.h"
#include "tv/menu_view.h"
#include "tv/message_box.h"
#include "tv/status_line.h"
#include "util/text.h"

namespace {

constexpr std::uint8_t OpenSongHistory = 110;
constexpr const char* SongFilesWildcard = "*.MID;*.MIDI;*.MUS;*.KAR";
constexpr std::size_t NameShown = 24;   // of a song's file name in the status line

// "1:05", "12:00", "1:02:03".
std::string Clock(std::int64_t micros) {
  const std::int64_t s = std::max<std::int64_t>(0, micros) / 1'000'000;
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
  return text;
}

std::vector<TStatusDef> SongStatusDefs(bool open, bool playing) {
  std::vector<TStatusDef> defs = DefaultStatusDefs();
  std::vector<TStatusItem>& items = defs.front().Items;
  // Hidden while no song is open, and greyed then anyway: the command is disabled.
  items.insert(items.begin() + 1, TStatusItem{open ? (playing ? "~F9~ Pause" : "~F9~ Play") : "", kbF9, cmSongPlay});
  items.push_back({"", kbCtrlF9, cmSongStop});
  return defs;
}

TMenuItem* FindItem(std::vector<TMenuItem>& items, std::uint16_t command) {
  for (TMenuItem& item : items) {
    if (item.IsSubMenu()) {
      if (TMenuItem* found = FindItem(item.Items, command)) return found;
    } else if (!item.IsLine() && item.Command == command) {
      return &item;
    }
  }
  return nullptr;
}

}  // namespace

TSongCommands::TSongCommands(TProgram& program, TFmUnit& fm, TAudition& audition, const TOpenBanks& banks,
                             TStatusMessages& messages)
    : Program_(program), Fm_(fm), Audition_(audition), OpenBanks_(banks), Messages_(messages), Banks_(program),
      Song_(fm, program.Timers(), Banks_) {
  program.DisableCommands(SongCommands);
  audition.TimbreChanged = [this](const TSound& sound) { EditChanged(sound.Instrument()); };
  RefreshStatusLine();
}

TSongCommands::~TSongCommands() { Audition_.TimbreChanged = nullptr; }

bool TSongCommands::HandleCommand(const TEvent& event) {
  if (event.What != evCommand) return false;
  switch (event.Command) {
    case cmSongOpen: OpenSong(); break;
    case cmSongPlay: PlayPause(); break;
    case cmSongStop: Stop(); break;
    case cmSongLoop: ToggleLoop(); break;
    case cmSongPercussion: ChoosePercussion(); break;
    case cmSoloTimbre:
      if (const TBankWindow* window = PayloadOf<cmSoloTimbre>(event)) Solo(*window);
      break;
    case cmMuteTimbre:
      if (const TBankWindow* window = PayloadOf<cmMuteTimbre>(event)) Mute(*window);
      break;
    default:
      return false;
  }
  Refresh();
  return true;
}

// --- The song ----------------------------------------------------------------------------

void TSongCommands::OpenSong() {
  TFileDialog dialog(SongFilesWildcard, "Open a Song", "~N~ame", fdOpenButton, OpenSongHistory);
  if (Program_.DeskTop->ExecView(&dialog) == cmCancel) return;
  OpenSongFile(dialog.GetFileName());
}

bool TSongCommands::OpenSongFile(const std::string& fileName) {
  Expected<void> opened = Song_.Open(fileName);
  if (!opened) {
    std::string text = FormatStr("Couldn't open Song: %s.", {fileName});
    if (!opened.error().Message.empty()) text += "\n" + UpperFirst(opened.error().Message);
    MessageBox(text, mfError | mfOKButton);
    return false;
  }
  Program_.EnableCommands(SongCommands);
  const TSong& song = Song_.Song();
  SongHasDrums_ = std::any_of(song.Events.begin(), song.Events.end(), [](const TSongEvent& e) {
    return e.Message.Channel() == PercussionChannel && e.Message.NoteOn();
  });
  Messages_.Say("Opened " + NamePart(fileName) + " (" + std::string(SongFormatName(song.Format)) + ", " +
                Clock(song.LengthMicros) + ")");
  Refresh();
  return true;
}

void TSongCommands::PlayPause() {
  if (!Song_.IsOpen()) return;
  if (Song_.Playing()) {
    Song_.Pause();
    return;
  }
  if (!Song_.Play()) {
    Messages_.Say("No FM card: the song has nothing to play on");
    return;
  }
  if (Banks_.Melodic() == nullptr && Banks_.Percussion().Window == nullptr)
    Messages_.Say("No bank open: the song plays through the front bank");
  else if (SongHasDrums_ && Banks_.Choice() == TSongBanks::TChoice::Auto && Banks_.Percussion().Window == nullptr)
    Messages_.Say("No drums: Song > Percussion... picks a bank for them");
}

void TSongCommands::Stop() { Song_.Stop(); }

void TSongCommands::ToggleLoop() {
  Song_.SetLoop(!Song_.Loop());
  Messages_.Say(Song_.Loop() ? "The song loops" : "The song plays once");
}

void TSongCommands::ChoosePercussion() {
  std::vector<std::string> lines = {"The front bank's own percussion set (OP2, WOPL)", "None"};
  std::vector<TBankWindow*> windows;
  int focus = Banks_.Choice() == TSongBanks::TChoice::None ? 1 : 0;
  for (int i = 0; i < OpenBanks_.Count(); ++i) {
    const TBankEntry* entry = OpenBanks_.EntryAt(i);
    if (entry == nullptr || entry->Window == nullptr || !entry->Window->GetState(sfVisible)) continue;
    if (Banks_.Choice() == TSongBanks::TChoice::Window && Banks_.Chosen() == entry->Window)
      focus = int(lines.size());
    lines.push_back(entry->Title + (TSongBanks::HasOwnPercussion(*entry->Window) ? "  its percussion set"
                                                                                  : "  slots 0-46 as keys 35-81"));
    windows.push_back(entry->Window);
  }
  const int picked = PickLine(*Program_.DeskTop, {"Percussion", "The song's drums (MIDI channel 10) play from:"},
                              std::move(lines), focus);
  if (picked < 0) return;
  if (picked == 0) {
    Banks_.ChooseAuto();
    Messages_.Say("Percussion: the front bank's own set, where it has one");
  } else if (picked == 1) {
    Banks_.ChooseNone();
    Messages_.Say("Percussion: none");
  } else {
    TBankWindow* window = windows[std::size_t(picked - 2)];
    Banks_.ChooseWindow(window);
    Say("Percussion: " + TitleOf(window));
  }
  // The drums that sound now go on as they were struck; the next take the new set.
}

// --- Solo and mute -------------------------------------------------------------------------

std::optional<TInstrumentRef> TSongCommands::FocusedRef(const TBankWindow& window) {
  if (!Song_.IsOpen()) {
    Messages_.Say("No song is open (Song > Open Song...)");
    return std::nullopt;
  }
  const std::vector<TInstrumentRef> refs = Banks_.RefsOf(&window, window.FocusedSlot());
  if (refs.empty()) {
    Messages_.Say("This timbre does not play in the song");
    return std::nullopt;
  }
  return refs.front();
}

void TSongCommands::Solo(const TBankWindow& window) {
  const std::optional<TInstrumentRef> ref = FocusedRef(window);
  if (!ref) return;
  TSongSynth& synth = Song_.Synth();
  const bool again = synth.Solo() == ref;
  synth.SetSolo(again ? std::nullopt : ref);
  Say(again ? "Solo off: every timbre plays" : "Solo in the song: " + TimbreText(window, window.FocusedSlot()));
}

void TSongCommands::Mute(const TBankWindow& window) {
  const std::optional<TInstrumentRef> ref = FocusedRef(window);
  if (!ref) return;
  TSongSynth& synth = Song_.Synth();
  const bool muted = !synth.Muted(*ref);
  synth.SetMuted(*ref, muted);
  Say((muted ? "Muted in the song: " : "Heard in the song again: ") + TimbreText(window, window.FocusedSlot()));
}

// --- Edits -----------------------------------------------------------------------------------

void TSongCommands::EditStarted(const TBankWindow& window, int slot, const TSongInstrument& instrument) {
  Editing_ = TEditing{&window, slot, instrument};
  Banks_.SetEdit(&window, slot, instrument);
}

void TSongCommands::EditChanged(const TSongInstrument& instrument) {
  if (!Editing_ || Editing_->Instrument == instrument) return;
  Editing_->Instrument = instrument;
  Banks_.SetEdit(Editing_->Window, Editing_->Slot, instrument);
  Changed(*Editing_->Window, Editing_->Slot);
}

void TSongCommands::EditEnded(bool accepted) {
  if (!Editing_) return;
  const TEditing ended = *Editing_;
  Editing_.reset();
  Banks_.ClearEdit();
  // Taken: the bank's own change follows at once, and is heard through SlotChanged.
  // Cancelled: the slot sounds as its bank has it again.
  if (!accepted) Changed(*ended.Window, ended.Slot);
}

void TSongCommands::SlotChanged(const TBankWindow& window, int slot) { Changed(window, slot); }

void TSongCommands::Changed(const TBankWindow& window, int slot) {
  for (const TInstrumentRef& ref : Banks_.RefsOf(&window, slot)) Song_.InstrumentChanged(ref);
}

void TSongCommands::WindowClosing(const TView* window) {
  if (Editing_ && Editing_->Window == window) Editing_.reset();
  // Only by its entry: what closes may be anything that says it does.
  const TBankEntry* entry = OpenBanks_.FindBankEntry(window);
  if (Banks_.WindowClosing(window) && Song_.IsOpen() && entry != nullptr)
    Say("Percussion: " + entry->Title + " closed");
}

// --- What the desktop shows ------------------------------------------------------------------

std::string TSongCommands::TitleOf(const TBankWindow* window) const {
  if (window == nullptr) return {};
  if (const TBankEntry* entry = OpenBanks_.FindBankEntry(window)) return entry->Title;
  return window->Title;
}

std::string TSongCommands::TimbreText(const TBankWindow& window, int slot) const {
  const std::string name = window.Bank().Name(slot);
  return (name.empty() ? std::string("timbre ") : name + " (timbre ") + std::to_string(slot) + (name.empty() ? "" : ")");
}

std::string TSongCommands::InfoText() const {
  if (!Song_.IsOpen()) return {};
  std::string name = TScreenText(NamePart(Song_.Path())).Str();
  if (name.size() > NameShown) name = name.substr(0, NameShown - 1) + '\xAF';   // »
  std::string info = "\x0D " + name + " " + Clock(Song_.PositionMicros()) + "/" + Clock(Song_.LengthMicros());
  if (Song_.State() == TSongPlayer::TState::Paused) info += " paused";
  if (Song_.Loop()) info += " loop";
  const TSongBanks::TPercussion drums = Banks_.Percussion();
  info += drums.Window != nullptr ? " drums " + TitleOf(drums.Window) : std::string(" no drums");
  return info;
}

void TSongCommands::RefreshStatusLine() {
  auto* status = dynamic_cast<TStatusLine*>(Program_.StatusLine);
  if (status == nullptr) return;
  const bool open = Song_.IsOpen(), playing = Song_.Playing();
  if (status != ShownLine_ || open != ShownOpen_ || playing != ShownPlaying_) {
    status->Defs = SongStatusDefs(open, playing);
    ShownLine_ = status;
    ShownOpen_ = open;
    ShownPlaying_ = playing;
    status->DrawView();
  }
  status->SetInfo(InfoText());
  if (Song_.Loop() != ShownLoop_) {
    ShownLoop_ = Song_.Loop();
    if (auto* bar = dynamic_cast<TMenuBar*>(Program_.MenuBar))
      if (TMenuItem* loop = FindItem(bar->Menu.Items, cmSongLoop)) loop->Param = ShownLoop_ ? "on" : "off";
  }
}

void TSongCommands::RefreshMarks() {
  const bool open = Song_.IsOpen();
  const TSongSynth& synth = Song_.Synth();
  const TSongSynth::TSounding sounding = synth.Sounding();
  const std::optional<TInstrumentRef> solo = synth.Solo();
  const TBankWindow* melodic = open ? Banks_.Melodic() : nullptr;
  const TSongBanks::TPercussion drums = open ? Banks_.Percussion() : TSongBanks::TPercussion{};
  if (Program_.DeskTop == nullptr) return;
  // The lines change only with what sounds, is muted or soloed, and which windows play:
  // the loop asks at every turn, and mostly nothing has.
  TMarksShown now{sounding, {}, {}, solo, melodic, drums.Window, drums.OwnSet};
  for (int n = 0; n < 128; ++n) {
    now.MutedMelodic[std::size_t(n)] = synth.Muted({TInstrumentSet::Melodic, std::uint8_t(n)});
    now.MutedPercussion[std::size_t(n)] = synth.Muted({TInstrumentSet::Percussion, std::uint8_t(n)});
  }
  if (now == MarksShown_) return;
  MarksShown_ = now;
  Program_.DeskTop->ForEach([&](TView* view) {
    auto* window = dynamic_cast<TBankWindow*>(view);
    if (window == nullptr) return;
    if (window != melodic && window != drums.Window) {
      window->SetSongMarks(TSongMarks{});
      return;
    }
    const int slots = window->Bank().SlotCount();
    TSongMarks marks(slots);
    for (int n = 0; n < slots; ++n) {
      const std::size_t i = std::size_t(n);
      for (const TInstrumentRef& ref : TSongBanks::RefsOf(window, n, melodic, drums)) {
        marks.Sounding[i] = marks.Sounding[i] || sounding.Has(ref);
        marks.Muted[i] = marks.Muted[i] || synth.Muted(ref);
        marks.Solo[i] = marks.Solo[i] || solo == ref;
      }
    }
    window->SetSongMarks(marks);
  });
}

void TSongCommands::Refresh() {
  RefreshStatusLine();
  RefreshMarks();
}

// app/timbre_app.cpp: start-up, the menu tree and command dispatch.
#include "app/timbre_app.h"

#include <algorithm>

#include "app/about_box.h"
#include "app/keys_box.h"
#include "app/options_dialog.h"
#include "app/recovery_offer.h"
#include "app/window_list.h"
#include "tools/timbre_render.h"
#include "bankwin/bank_window.h"
#include "bankwin/copy_dialog.h"
#include "bankwin/timbre_lines.h"
#include "tv/data_record.h"
#include "tv/desktop.h"
#include "tv/menu_view.h"
#include "tv/message_box.h"
#include "tv/status_line.h"
#include "util/number_text.h"
#include "util/text.h"

namespace {

TSettings OpenSettings(const std::optional<std::string>& path) {
  if (path) return TSettings(*path);
  return TSettings::Init("TIMBRIX.INI");
}

// Why the sound output stopped; empty while it plays, and where nothing is watched.
std::string SoundFault(const TAudioOutput* sound) {
  const TSampleStream* stream = sound ? sound->Stream() : nullptr;
  return stream ? stream->Fault() : std::string();
}

}  // namespace

std::optional<std::uint16_t> PortFromSetting(const std::string& text) {
  const std::optional<std::int32_t> number = ParseNumber(text);
  if (!number) return std::nullopt;
  const auto port = static_cast<std::uint16_t>(static_cast<std::uint32_t>(*number) & 0xFFFF);
  if (port == 0) return std::nullopt;
  return port;
}

TMenu TimbreAppMenu() {
  return NewMenu({
      NewSubMenu("~≡~", hcNoContext,
                 {NewItem("~A~bout", "", kbNoKey, cmAbout, hcNoContext),
                  NewItem("~C~lear Desktop", "", kbNoKey, cmClear, hcNoContext)}),
      NewSubMenu("~F~ile", hcNoContext,
                 {NewItem("~O~pen...", "F3", kbF3, cmOpenBank, hcNoContext),
                  NewItem("~N~ew", "", kbNoKey, cmNewBank, hcNoContext),
                  NewItem("~S~ave", "F2", kbF2, cmSaveBank, hcNoContext),
                  NewItem("S~a~ve as...   ", "", kbNoKey, cmSaveBankAs, hcNoContext),
                  NewLine(),
                  NewItem("~C~hange Dir...", "", kbNoKey, cmChDir, hcNoContext),
                  NewItem("E~x~it", "Alt-X", kbAltX, cmQuit, hcNoContext)}),
      NewSubMenu("~C~onfig", hcNoContext,
                 {NewItem("~O~ptions...", "", kbNoKey, cmOptions, hcNoContext),
                  NewItem("~S~ave Setup", "", kbNoKey, cmSaveSetup, hcNoContext)}),
      NewSubMenu("~W~indow", hcNoContext,
                 {NewItem("~Z~oom", "F5", kbF5, cmZoom, hcNoContext),
                  NewItem("~S~ize/Move", "Ctrl-F5", kbCtrlF5, cmResize, hcNoContext),
                  NewItem("~N~ext", "F6", kbF6, cmNext, hcNoContext),
                  NewItem("~P~revious", "Shift-F6", kbShiftF6, cmPrev, hcNoContext),
                  NewItem("~C~lose", "Alt-F3", kbAltF3, cmClose, hcNoContext),
                  NewLine(),
                  NewItem("~L~ist...", "Alt-0", kbAlt0, cmWindowList, hcNoContext)}),
      NewSubMenu("~S~ong", hcNoContext,
                 {NewItem("~O~pen Song...", "", kbNoKey, cmSongOpen, hcNoContext),
                  NewItem("~P~lay/Pause", "F9", kbF9, cmSongPlay, hcNoContext),
                  NewItem("~S~top", "Ctrl-F9", kbCtrlF9, cmSongStop, hcNoContext),
                  NewItem("~L~oop", "off", kbNoKey, cmSongLoop, hcNoContext),
                  NewLine(),
                  NewItem("P~e~rcussion...", "", kbNoKey, cmSongPercussion, hcNoContext)}),
  });
}

TTimbreApp::TTimbreApp(TTerminal& terminal, TClock& clock, TTimbreAppSetup setup)
    : TApplication(terminal, clock), Settings(OpenSettings(setup.SettingsPath)), Fm(*setup.Fm),
      WavExport(*this, OpenBanks, setup.CoreName),
      Sound_(setup.Sound), FirstFrameShown_(std::move(setup.FirstFrameShown)),
      SoundCare_(std::move(setup.SoundCare)), Midi_(setup.Midi),
      MidiPlayer_(Audition, TMidiPlayer::THooks{
                                [this]() -> std::optional<TSound> {
                                  auto* window = dynamic_cast<TBankWindow*>(CurrentBankWindow());
                                  if (window == nullptr || window->List == nullptr) return std::nullopt;
                                  return window->FocusedSound();
                                },
                                [this](int program) {
                                  auto* window = dynamic_cast<TBankWindow*>(CurrentBankWindow());
                                  if (window == nullptr || window->List == nullptr) return;
                                  window->List->FocusItem(program);
                                  window->List->DrawView();
                                }}),
      CardHeard_(setup.CardHeard) {
  if (setup.RecoveryDirectory) {
    Recovery = std::make_unique<TRecoveryKeeper>(*this, TRecoveryStore(*setup.RecoveryDirectory));
    Windows.SetRecovery(Recovery.get());
  }
  Windows.SetMessages(&Messages);
  Windows.SetSongs(&Songs);
  Files.Tell = [this](const std::string& text) { Messages.Say(TScreenText::Glyphs(text)); };
  WavExport.Tell = [this](const std::string& text) { Messages.Say(text); };
  Windows.SetExport(&WavExport);
  // The oscilloscope's note, rendered by the render tool's engine on a core of its own, the
  // one the program plays with. A core that cannot be made shows no oscilloscope.
  static_assert(ScopeRate == TimbreRenderRate);
  if (auto core = MakeOpl2Core(setup.CoreName, TimbreRenderRate)) {
    ScopeCore_ = std::move(*core);
    Windows.SetScope([core = ScopeCore_.get()](const TSongInstrument& sound, int note, int velocity, double fromMs,
                                               int count) {
      return RenderHeldNote(sound, note, velocity, fromMs, count, *core);
    });
  }
  SetFillTerminal(setup.FillTerminal);
  // The framework built the screen, the desktop and the status line; the menu bar is ours.
  // The settings were read by the member initialiser.
  InitProgram();
  // 43/50 lines are kept on a terminal that has not the rows yet: the screen follows as
  // soon as it has them.
  const std::optional<std::string> vmode = Settings.GetValue("VMODE");
  if (vmode && *vmode == "43/50Lines") {
    VideoMode = 1;
    SetVideoMode(1);
  } else {
    VideoMode = 0;
  }
  std::uint16_t port = DefaultFMPort;
  if (const std::optional<std::string> fmaddr = Settings.GetValue("FMADDR"))
    port = PortFromSetting(*fmaddr).value_or(DefaultFMPort);
  // Nothing to save until a bank window opens.
  DisableCommands(BankCommands);
  // The card is looked for once; the about box comes at every start.
  Fm.InitFmCard(port);
  ShowAbout();
  if (!Fm.FmCardPresent()) WarnNoCard();
}

TTimbreApp::~TTimbreApp() {
  // Ended by a signal, the banks still modified are written as they stand, first.
  if (Recovery) Recovery->WritePending();
  ClearDesktop();
  // Windows that stay until the framework destroys them let go of the audition first.
  DestroyClosed();
  if (DeskTop != nullptr)
    DeskTop->ForEach([](TView* view) {
      if (auto* window = dynamic_cast<TBankWindow*>(view)) window->SetAudition(nullptr);
    });
}

std::unique_ptr<TView> TTimbreApp::InitMenuBar(const TRect& extent) {
  TRect r = extent;
  r.B.Y = r.A.Y + 1;
  return std::make_unique<TMenuBar>(r, TimbreAppMenu());
}

void TTimbreApp::SetVideoMode(std::uint16_t mode) {
  // The 8x8 font asks for 43/50 lines; the screen has them whenever the terminal does.
  SetScreenMode(mode == 1 ? smCO80 + smFont8x8 : smCO80);
}

void TTimbreApp::ClearDesktop() {
  if (DeskTop == nullptr) return;
  DeskTop->ForEach([](TView* view) { Message(view, evCommand, cmClose, nullptr); });
}

TView* TTimbreApp::CurrentBankWindow() {
  if (DeskTop == nullptr) return nullptr;
  return Message(DeskTop, evBroadcast, cmActiveBank, nullptr);
}

void TTimbreApp::HandleEvent(TEvent& event) {
  if (event.What == evCommand) {
    switch (event.Command) {
      case cmAbout:
        ShowAbout();
        break;
      case cmOpenBank:
        Files.OpenBank();
        ClearEvent(event);
        break;
      case cmBankClosing:
        Songs.WindowClosing(PayloadOf<cmBankClosing>(event));
        OpenBanks.RemoveBank(PayloadOf<cmBankClosing>(event));
        if (OpenBanks.Count() == 0) DisableCommands(BankCommands);
        ClearEvent(event);
        break;
      case cmNewBank:
        Files.NewBank();
        EnableCommands(BankCommands);
        ClearEvent(event);
        break;
      case cmSaveBank: {
        // A bank window's close prompt names itself; the menu and F2 mean the current one.
        TBankWindow* target = PayloadOf<cmSaveBank>(event);
        if (target == nullptr) target = dynamic_cast<TBankWindow*>(CurrentBankWindow());
        if (target != nullptr && Files.SaveBankCommand(*target) != cmCancel) ClearEvent(event);
        break;
      }
      case cmSaveBankAs: {
        auto* target = dynamic_cast<TBankWindow*>(CurrentBankWindow());
        if (target != nullptr && Files.SaveBankAs(*target) != cmCancel) ClearEvent(event);
        break;
      }
      case cmQuit:
        // The program ends only when no modified bank is to stay open.
        if (!Files.ConfirmQuit()) ClearEvent(event);
        break;
      case cmChDir:
        ClearEvent(event);
        Files.ChangeDir();
        break;
      case cmCopyTimbre:
        CopyTimbre(CurrentBankWindow());
        ClearEvent(event);
        break;
      case cmExportWav:
        ExportTimbre(CurrentBankWindow());
        ClearEvent(event);
        break;
      case cmClear:
        ClearDesktop();
        ClearEvent(event);
        break;
      case cmOptions:
        SetOptions();
        break;
      case cmSaveSetup:
        // The store stays as it is either way; the user learns that the file did not change.
        if (!Settings.Save())
          MessageBox("Couldn't Save File: %s.", {Settings.FileName}, mfError | mfOKButton);
        else
          Messages.Say("Setup saved to " + Settings.FileName);
        break;
      case cmWindowList:
        ShowWindowList();
        ClearEvent(event);
        break;
      default:
        if (Songs.HandleCommand(event)) ClearEvent(event);
        break;
    }
  }
  TApplication::HandleEvent(event);
}

void TTimbreApp::OfferRecovery() {
  if (Recovery) OfferRecoveredBanks(*this, *Recovery, Files, OpenBanks);
}

void TTimbreApp::GetEvent(TEvent& event) {
  TApplication::GetEvent(event);
  // A hang-up or a kill: what the throttle still holds back is written now, on the loop.
  if (Terminated() && Recovery) Recovery->WritePending();
  if (event.What == evKeyDown && event.KeyCode == kbF1 && !KeysShown_) {
    ClearEvent(event);
    ShowKeys();
  }
  // Here, so that F9 plays and pauses the song from inside a dialog (EDIT TIMBRE) as well.
  if (Songs.HandleCommand(event)) ClearEvent(event);
}

void TTimbreApp::ShowKeys() {
  KeysShown_ = true;
  std::unique_ptr<TDialog> box = MakeKeysBox();
  ExecView(box.get());
  KeysShown_ = false;
}

void TTimbreApp::TakeMidi() {
  if (Midi_ == nullptr) return;
  const TClock& card = Fm.Driver().PauseClock();
  const auto lead = [&] { return card.NowMicros() - Clock().NowMicros(); };
  int taken = 0;
  bool waiting = true;   // as far as we know; the source wakes us when more come
  for (; taken < MidiShare && lead() < MidiLeadMicros; ++taken) {
    const std::optional<TMidiSource::TTimed> next = Midi_->Next();
    if (!next) {
      waiting = false;
      break;
    }
    MidiPlayer_.Handle(next->Message);
  }
  if (waiting) {
    if (taken < MidiShare) {
      // Held back by the card: come back once it is no more than half the limit ahead.
      if (MidiTimer_ == 0) {
        const std::int64_t wait = lead() - MidiLeadMicros / 2;
        MidiTimer_ = SetTimer(int(std::max<std::int64_t>(1, (wait + 999) / 1000)), [this] { MidiTimer_ = 0; });
      }
    } else {
      Terminal().Wake();   // the next turn takes the next share, after the keys
    }
  }
  if (!MidiDropShown_ && Midi_->DroppedNotes() > 0) {
    // Said once; the latest notes go on playing.
    MidiDropShown_ = true;
    MessageBox("MIDI came too fast to play: the oldest notes were dropped.",
               mfWarning | mfOKButton);
  }
  if (MidiEndShown_) return;
  if (const std::string ended = Midi_->Ended(); !ended.empty()) {
    // Said once; the program goes on without MIDI. A server that stops ends the sound as
    // well: one box says so for both.
    MidiEndShown_ = true;
    Audition.AllNotesOff();
    const bool soundToo = !SoundFaultShown_ && SoundFault(Sound_) == ended;
    if (soundToo) SoundFaultShown_ = true;
    TellStopped(soundToo ? "Sound and MIDI input stopped" : "MIDI input ended", ended);
  }
}

void TTimbreApp::Idle() {
  TApplication::Idle();
  TakeMidi();
  if (SoundCare_) {
    if (std::string notice = SoundCare_(); !notice.empty())
      if (auto* status = dynamic_cast<TStatusLine*>(StatusLine)) status->SetNotice(std::move(notice));
  }
  if (Recovery) {
    if (const std::string fault = Recovery->TakeFault(); !fault.empty())
      MessageBox(fault, mfError | mfOKButton);
    for (std::string notice = Recovery->TakeNotice(); !notice.empty(); notice = Recovery->TakeNotice())
      MessageBox(notice, mfWarning | mfOKButton);
  }
  if (!SoundFaultShown_) {
    // Said once, in whatever loop runs now; the program goes on without the sound.
    if (const std::string fault = SoundFault(Sound_); !fault.empty()) {
      SoundFaultShown_ = true;
      TellStopped("Sound stopped", fault);
    }
  }
  Songs.Refresh();
}

void TTimbreApp::TellStopped(const std::string& what, const std::string& reason) {
  // One cause, one box, also when the second part learns of it a moment later.
  if (reason == ToldStop_) return;
  ToldStop_ = reason;
  MessageBox(what + ": %s.", {reason}, mfError | mfOKButton);
}

void TTimbreApp::ShowAbout() {
  if (DeskTop == nullptr) return;
  // The fanfare holds the program for over a second: let the desktop show meanwhile.
  Repaint();
  if (FirstFrameShown_) std::exchange(FirstFrameShown_, nullptr)();
  ::ShowAbout(*DeskTop, Fm, Clock(), !CardHeard_ || CardHeard_());
}

void TTimbreApp::WarnNoCard() {
  MessageBox("Sound Blaster/Adlib FM Card Not Found at %X (hex)", {long(Fm.FmBasePort())},
             mfWarning | mfOKButton);
}

// --- Copy Timbre and Options --------------------------------------------------------------

void TTimbreApp::ExportTimbre(TView* sourceView) {
  auto* source = dynamic_cast<TBankWindow*>(sourceView);
  if (source == nullptr || source->List == nullptr || source->List->Range <= 0) return;
  const int slot = source->List->Focused;
  WavExport.Export(source->FocusedSound(), source->Bank().Image().Name(slot), slot, TAudition::AuditionNote,
                   TAudition::AuditionVelocity);
}

void TTimbreApp::CopyTimbre(TView* sourceView) {
  auto* source = dynamic_cast<TBankWindow*>(sourceView);
  if (source == nullptr || source->List == nullptr || source->List->Range <= 0) return;
  const int from = source->List->Focused;
  const std::string name = source->Bank().Name(from);
  // An IBK entry without its zero shows its first 8 characters, as the list does.
  TCopyDialog dialog(source->Bank().HoldsInstruments() ? name : name.substr(0, BankNameSize - 1), &OpenBanks);
  if (DeskTop->ExecView(&dialog) == cmCancel) return;
  TBankWindow* target = nullptr;
  std::uint16_t to = 0;
  dialog.GetTarget(target, to);
  if (target == nullptr || target->List == nullptr || to >= target->Bank().SlotCount()) return;
  // The bank re-formats the target line through its window; the window stays where it is
  // in the stack, with the copy focused.
  const TLosses lost = target->Bank().CopySlot(source->Bank(), from, to);
  target->List->FocusItem(to);
  target->Redraw();
  const TBankEntry* entry = OpenBanks.FindBankEntry(target);
  const std::string title = entry != nullptr ? entry->Title : target->Title;
  std::string slot = target->Bank().HoldsInstruments() ? SlotNumber(target->Bank().Place(to)) : std::to_string(to);
  slot.erase(0, slot.find_first_not_of(' '));
  const std::string what = name.empty() ? SlotWords(source->Bank(), from) : name;
  Messages.Say(TScreenText::Glyphs("Copied " + what + " to slot " + slot + " of " + title));
  // What the target cannot hold of it, said once.
  if (!lost.empty()) {
    std::string text = "Copied to " + title + " without what it cannot hold:";
    for (const TLoss& loss : lost) text += "\n" + UpperFirst(loss.What);
    MessageBox(TScreenText::Glyphs(text), mfInformation | mfOKButton);
  }
}

void TTimbreApp::ShowWindowList() {
  if (DeskTop == nullptr) return;
  if (TBankWindow* picked = PickBankWindow(*DeskTop, OpenBanks, CurrentBankWindow())) {
    picked->MakeFirst();
    picked->Select();
  }
}

void TTimbreApp::SetOptions() {
  std::unique_ptr<TDialog> dialog = MakeOptionsDialog();
  TOptionsData data;
  data.Mode = VideoMode;
  data.Port.Assign(FormatPortText(Fm.FmBasePort()));
  SetDataFrom(*dialog, data);
  if (DeskTop->ExecView(dialog.get()) == cmCancel) return;
  data = GetDataAs<TOptionsData>(*dialog);
  dialog.reset();

  if (data.Mode != VideoMode) {
    VideoMode = data.Mode;
    Settings.SetValue("VMODE", VideoMode == 1 ? "43/50Lines" : "25 Lines");
    SetVideoMode(VideoMode);
    // The desktop has moved its windows inside; the next one goes where it can be seen.
    Cascade.FitCascade(TPoint(TBankWindow::Width, TBankWindow::Height), GetExtent().B);
  }

  // The dialog refused any other text, so this is "$" and hexadecimal digits.
  const std::optional<std::string> setting = PortSettingOf(data.Port.Str());
  if (!setting) return;
  Settings.SetValue("FMADDR", *setting);
  const auto port = static_cast<std::uint16_t>(ParseNumber(*setting).value_or(0));
  // Silence alone would not tell the user that nothing answers at the new port.
  if (port != Fm.FmBasePort() && !Fm.InitFmCard(port)) WarnNoCard();
}

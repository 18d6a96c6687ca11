// bankwin/bank_window.cpp: the window of one open bank.
#include "bankwin/bank_window.h"

#include "bankwin/bank_commands.h"
#include "platform/os/directory.h"
#include "tv/button.h"
#include "tv/format_str.h"
#include "tv/message_box.h"
#include "tv/scroll_bar.h"
#include "tv/view_host.h"

TBankWindow::TBankWindow(TFmUnit& fm, std::optional<std::string> fileName, TScreenText title,
                         int x, int y)
    : TBankWindow(fm, fileName ? std::make_unique<TBank>(*fileName) : std::make_unique<TBank>(),
                  std::move(title), x, y) {}

void ShowOpenFailure(const std::string& fileName, const std::string& reason) {
  std::string text = FormatStr("Couldn't open File: %s.", {fileName});
  if (!reason.empty()) text += "\n" + reason;
  MessageBox(text, mfError | mfOKButton);
}

TBankWindow::TBankWindow(TFmUnit& fm, std::unique_ptr<TBank> bank, TScreenText title, int x, int y)
    : TDialog(TRect(x, y, x + Width, y + Height), std::move(title)), Bank(std::move(bank)), Fm_(fm) {
  EventMask |= evBroadcast;
  if (Bank->Status != 0) {
    // A bank fails only to load, so its file name is the one this window was given.
    ShowOpenFailure(Bank->FileName, Bank->LoadError);
    return;
  }

  auto items = std::make_unique<TCollection>(BankTimbreCount, 0);
  for (int n = 0; n < BankTimbreCount; ++n) {
    auto item = std::make_unique<TTimbreItem>();
    FormatTimbreItem(Bank->Image.Names[std::size_t(n)], n, *item);
    items->AtInsert(n, std::move(item));
  }

  auto* scrollBar = Insert(std::make_unique<TScrollBar>(TRect(31, 2, 32, 10)));
  List = Insert(std::make_unique<TTimbreListBox>(TRect(2, 2, 31, 10), 2, scrollBar));
  List->NewList(std::move(items));
  Bank->AddListener([this](const TBankChange& change) {
    if (change.Slot >= 0) UpdateTimbreLine(change.Slot);
  });
  History = std::make_unique<TUndoHistory>(*Bank);

  Insert(std::make_unique<TButton>(TRect(33, 2, 43, 4), "~E~dit", cmEditTimbre, bfDefault));
  Insert(std::make_unique<TButton>(TRect(33, 4, 43, 6), "~C~opy", cmCopyTimbre, bfNormal));
  Insert(std::make_unique<TButton>(TRect(33, 8, 43, 10), "C~l~ose", cmClose, bfNormal));
  SelectNext(false);
}

void TBankWindow::SetAudition(TAudition* audition) {
  Piano_.reset();   // it plays through the one it was made with
  Footer.clear();
  Audition_ = audition;
}

TAudition& TBankWindow::Audition() {
  if (Audition_ != nullptr) return *Audition_;
  if (!OwnAudition_) OwnAudition_ = std::make_unique<TAudition>(Fm_);
  if (!OwnAudition_->HasLoop())
    if (TViewHost* host = Host()) OwnAudition_->SetLoop({&host->Timers(), &host->KeyReleases()});
  return *OwnAudition_;
}

TKeyboardPiano& TBankWindow::Piano() {
  if (!Piano_) {
    Piano_ = std::make_unique<TKeyboardPiano>(Audition(), [this] { return FocusedTimbre(); }, [this] {
      Footer = Piano_ != nullptr && Piano_->On() ? Piano_->Indicator() : std::string();
      DrawView();
    });
  }
  return *Piano_;
}

const TTimbre& TBankWindow::FocusedTimbre() const {
  const int n = List != nullptr && List->Focused >= 0 && List->Focused < BankTimbreCount ? List->Focused : 0;
  return Bank->Image.Timbres[std::size_t(n)];
}

// Space on the list, and the piano's keys.
bool TBankWindow::HearKey(const TEvent& event) {
  if (List == nullptr) return false;
  if (Piano().HandleKey({event.What == evKeyUp, event.KeyCode, event.CharCode, event.ShiftState})) return true;
  const bool space = event.CharCode == ' ' && !(event.ShiftState & (kbAltShift | kbCtrlShift));
  if (event.What == evKeyDown && space && Current == List) {
    SpaceHeld_ = true;
    Audition().KeyPressed(FocusedTimbre(), TAudition::AuditionNote, TAudition::AuditionVelocity);
    return true;
  }
  if (event.What == evKeyUp && space && SpaceHeld_) {
    SpaceHeld_ = false;
    Audition().KeyReleased(TAudition::AuditionNote);
    return true;
  }
  return false;
}

TBankWindow::~TBankWindow() {
  Piano_.reset();
  // Only an inserted window has an application to tell; the creator of one that never
  // made it onto the desktop drops its entry itself.
  if (Owner != nullptr) Message<cmBankClosing>(TopView(), evCommand, this);
  if (List != nullptr) List->NewList(std::unique_ptr<TCollection>());
  Followers.clear();
  History.reset();
  Bank.reset();
}

void TBankWindow::HandleEvent(TEvent& event) {
  if ((event.What == evKeyDown || event.What == evKeyUp) && HearKey(event)) ClearEvent(event);
  if (event.What == evKeyDown) {
    // Whatever has the focus in the window: the keys are the window's (the piano leaves
    // Alt keys alone).
    if (event.KeyCode == kbAltBack || event.KeyCode == kbAltU) {
      Undo();
      ClearEvent(event);
    } else if (event.KeyCode == kbAltR) {
      Redo();
      ClearEvent(event);
    }
  } else if (event.What == evCommand) {
    switch (event.Command) {
      case cmEditTimbre:
      case cmListItemChosen:
        EditTimbre();
        ClearEvent(event);
        break;
      case cmClose:
        if (!ConfirmClose()) {
          ClearEvent(event);
        } else if (Modified()) {
          // No: the changes are dropped, and nothing is left to recover of them.
          Bank->SetModified(false);
        }
        // The window closes on cmClose only for a nil InfoPtr; whoever sent it (the Close
        // button sends itself), an answered prompt lets the close go ahead.
        event.InfoPtr = nullptr;
        break;
      default:
        break;
    }
  } else if (event.What == evBroadcast && GetState(sfVisible)) {
    // A closed window stays, hidden, until the event that closed it is over; it is no
    // longer an open bank by then.
    switch (event.Command) {
      case cmActiveBank:
        ClearEvent(event);
        break;
      case cmFindBank:
        if (const std::string* fileName = PayloadOf<cmFindBank>(event); fileName != nullptr && HoldsFile(*fileName)) {
          MakeFirst();
          Select();
          ClearEvent(event);
        }
        break;
      default:
        break;
    }
  }
  TDialog::HandleEvent(event);
}

bool TBankWindow::ConfirmClose() {
  if (!Modified()) return true;
  constexpr std::uint16_t options = mfWarning | mfYesButton | mfNoButton | mfCancelButton;
  const std::uint16_t answer =
      Bank->FileName.empty()
          ? MessageBox("New File is Modified.  Save it?", options)
          : MessageBox("File has Changed: %s.  Save it?", {Bank->FileName}, options);
  switch (answer) {
    case cmYes:
      // Unhandled: the user cancelled Save As. Handled but still modified: the save failed
      // (and has shown its error).
      if (Message<cmSaveBank>(TopView(), evCommand, this) == nullptr) return false;
      return !Modified();
    case cmNo:
      return true;
    default:
      return false;
  }
}

void TBankWindow::UpdateTimbreLine(int n) {
  if (List == nullptr || List->List() == nullptr || n < 0 || n >= List->List()->Count()) return;
  if (auto* item = dynamic_cast<TTimbreItem*>(List->List()->At(n))) {
    FormatTimbreItem(Bank->Image.Names[std::size_t(n)], n, *item);
  }
  List->DrawView();
}

bool TBankWindow::Undo() {
  if (History == nullptr) return false;
  const int slot = History->Undo();
  FocusChanged(slot);
  return slot >= 0;
}

bool TBankWindow::Redo() {
  if (History == nullptr) return false;
  const int slot = History->Redo();
  FocusChanged(slot);
  return slot >= 0;
}

void TBankWindow::FocusChanged(int slot) {
  if (slot < 0 || List == nullptr) return;
  List->FocusItem(slot);
  List->DrawView();
}

bool TBankWindow::HoldsFile(const std::string& fileName) const {
  return Bank != nullptr && IsSameFile(Bank->FileName, fileName);
}

void TBankWindow::EditTimbre() {
  if (List == nullptr || List->Range <= 0) return;
  const int n = List->Focused;
  std::string name = Bank->Image.Name(n);
  Bank->EditBuffer = Bank->Image.Timbres[std::size_t(n)];
  const std::uint16_t result = Editor ? Editor(n, name, Bank->EditBuffer) : cmCancel;
  if (result != cmCancel) Bank->SetSlot(n, Bank->EditBuffer, name);
  Audition().Silence();
}

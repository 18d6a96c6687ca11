// bankwin/bank_window.cpp: the window of one open bank.
#include "bankwin/bank_window.h"

#include <algorithm>
#include <cctype>

#include "bankwin/bank_commands.h"
#include "platform/os/directory.h"
#include "tv/button.h"
#include "tv/format_str.h"
#include "tv/frame.h"
#include "tv/message_box.h"
#include "tv/scroll_bar.h"
#include "tv/view_host.h"

TBankWindow::TBankWindow(TFmUnit& fm, TBank bank, TScreenText title, int x, int y)
    : TDialog(TRect(x, y, x + Width, y + Height), std::move(title)), Bank_(std::move(bank)), Fm_(fm) {
  EventMask |= evBroadcast;
  Flags |= wfGrow | wfZoom;
  NumberWidth_ = SlotNumberWidth(Bank_);
  auto items = std::make_unique<TCollection>(Bank_.SlotCount(), 0);
  for (int n = 0; n < Bank_.SlotCount(); ++n) items->AtInsert(n, std::make_unique<TTimbreItem>(ClassicLine(n)));

  auto* scrollBar = Insert(std::make_unique<TScrollBar>(TRect(31, 2, 32, 10)));
  List = Insert(std::make_unique<TTimbreListBox>(TRect(2, 2, 31, 10), 2, scrollBar));
  List->GrowMode = gfGrowHiX | gfGrowHiY;
  List->NewList(std::move(items));
  Bank_.AddListener([this](const TBankChange& change) {
    if (change.Slot >= 0) {
      LastChange_ = change;
      // A longer name than the list's names' field widens it.
      if (Layout_.Kind != TTimbreLineKind::Classic && int(Bank_.Name(change.Slot).size()) > Layout_.NameWidth)
        Relayout();
      UpdateTimbreLine(change.Slot);
    }
    if (change.WasModified != change.Modified && Frame != nullptr) Frame->DrawView();
  });
  History = std::make_unique<TUndoHistory>(Bank_);

  TButton* buttons[] = {
      Insert(std::make_unique<TButton>(TRect(33, 2, 43, 4), "~E~dit", cmEditTimbre, bfDefault)),
      Insert(std::make_unique<TButton>(TRect(33, 4, 43, 6), "~C~opy", cmCopyTimbre, bfNormal)),
      Insert(std::make_unique<TButton>(TRect(33, 8, 43, 10), "C~l~ose", cmClose, bfNormal)),
      // In the row that Copy and Close leave free; after them in the order of Tab, which
      // keeps the three where they were.
      Insert(std::make_unique<TButton>(TRect(33, 6, 43, 8), "~W~AV...", cmExportWav, bfNormal))};
  // The buttons keep to the right edge as the window grows.
  for (TButton* button : buttons) button->GrowMode = gfGrowLoX | gfGrowHiX;
  // After the controls, so that Tab and the data records never meet them; the search line
  // is drawn over the frame's bottom edge.
  Heading_ = Insert(std::make_unique<TListHeading>(TRect(2, 1, 31, 2), *List));
  Find_ = Insert(std::make_unique<TFindLine>(*this));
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
    Piano_ = std::make_unique<TKeyboardPiano>(Audition(), [this] { return FocusedSound(); }, [this] {
      Footer = Piano_ != nullptr && Piano_->On() ? Piano_->Indicator() : std::string();
      DrawView();
    });
  }
  return *Piano_;
}

int TBankWindow::FocusedSlot() const {
  return List != nullptr && List->Focused >= 0 && List->Focused < Bank_.SlotCount() ? List->Focused : 0;
}

const TTimbre& TBankWindow::FocusedTimbre() const { return Bank_.Timbre(FocusedSlot()); }

TSound TBankWindow::FocusedSound() const {
  if (!Bank_.HoldsInstruments()) return FocusedTimbre();
  // A blank place of a WOPL set holds no instrument: its voice of zeros sounds nothing.
  const auto whole = SongInstrumentOf(Bank_.Instrument(FocusedSlot()));
  return whole ? TSound(*whole) : TSound(FocusedTimbre());
}

std::string TBankWindow::NumberText(int n) const {
  std::string number = Bank_.HoldsInstruments() ? SlotNumber(Bank_.Place(n)) : std::to_string(n);
  if (int(number.size()) < NumberWidth_) number.insert(0, std::size_t(NumberWidth_) - number.size(), ' ');
  return number;
}

std::string TBankWindow::ClassicLine(int n) const {
  if (!Bank_.HoldsInstruments()) {
    TTimbreItem item;
    FormatTimbreItem(Bank_.Image().Names[std::size_t(n)], n, item);
    return item.Text;
  }
  return TimbreLine(NumberText(n), Bank_.Name(n), Bank_.Timbre(n), TTimbreListLayout{});
}

void TBankWindow::SetSongMarks(const TSongMarks& marks) {
  if (marks == Marks_) return;
  Marks_ = marks;
  if (List == nullptr) return;
  if (!List->LineMark) List->LineMark = [this](int n) { return SongMark(Marks_, n); };
  List->MarkAt = std::size_t(NumberWidth_);
  List->DrawView();
}

// Space on the list, and the piano's keys.
bool TBankWindow::HearKey(const TEvent& event) {
  if (List == nullptr) return false;
  if (Piano().HandleKey({event.What == evKeyUp, event.KeyCode, event.CharCode, event.ShiftState})) return true;
  const bool space = event.CharCode == ' ' && !(event.ShiftState & (kbAltShift | kbCtrlShift));
  if (event.What == evKeyDown && space && Current == List) {
    SpaceHeld_ = true;
    Audition().KeyPressed(FocusedSound(), TAudition::AuditionNote, TAudition::AuditionVelocity);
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
  // The bank goes last, after whatever follows it.
  Followers.clear();
  History.reset();
}

void TBankWindow::HandleEvent(TEvent& event) {
  // The open search line has the keys first; one that ends it goes on from here.
  if (Find_ != nullptr && Find_->IsOpen() && (event.What == evKeyDown || event.What == evMouseDown) &&
      Find_->HandleOpen(event))
    ClearEvent(event);
  const bool finding = Find_ != nullptr && Find_->IsOpen();
  if (!finding && (event.What == evKeyDown || event.What == evKeyUp) && HearKey(event)) ClearEvent(event);
  if (event.What == evKeyDown) {
    const bool plain = !(event.ShiftState & (kbAltShift | kbCtrlShift));
    const bool slash = event.CharCode == '/' && plain;
    const char letter = plain ? char(std::toupper(static_cast<unsigned char>(event.CharCode))) : 0;
    if (!finding && List != nullptr && Current == List && (letter == 'S' || letter == 'M')) {
      if (letter == 'S') Message<cmSoloTimbre>(TopView(), evCommand, this);
      else Message<cmMuteTimbre>(TopView(), evCommand, this);
      ClearEvent(event);
    }
    // Whatever has the focus in the window: the keys are the window's (the piano leaves
    // Alt keys alone).
    if (Find_ != nullptr && !finding && List != nullptr && (slash || event.KeyCode == GetCtrlCode('f'))) {
      Find_->Open(LastFind_);
      ClearEvent(event);
    } else if (event.KeyCode == kbAltBack || event.KeyCode == kbAltU) {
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
          // No: the changes are dropped.
          DropChanges();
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
      case cmFindTimbres:
        // Every other bank adds its own: the broadcast goes on.
        if (TTimbreSearch* search = PayloadOf<cmFindTimbres>(event); search != nullptr && search->From != this &&
                                                                      List != nullptr) {
          for (int n = 0; n < Bank_.SlotCount(); ++n) {
            std::string name = Bank_.Name(n);
            if (NameHolds(name, search->Text)) search->Found.push_back({this, n, std::move(name)});
          }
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
      Bank_.FileName().empty()
          ? MessageBox("New File is Modified.  Save it?", options)
          : MessageBox("File has Changed: %s.  Save it?", {Bank_.FileName()}, options);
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
  if (auto* item = dynamic_cast<TTimbreItem*>(List->List()->At(n))) item->Text = ClassicLine(n);
  List->DrawView();
}

bool TBankWindow::Undo() {
  if (History == nullptr) return false;
  LastChange_.reset();
  const int slot = History->Undo();
  FocusChanged(slot);
  SayStep("Undone", "Nothing to undo", slot);
  return slot >= 0;
}

bool TBankWindow::Redo() {
  if (History == nullptr) return false;
  LastChange_.reset();
  const int slot = History->Redo();
  FocusChanged(slot);
  SayStep("Redone", "Nothing to redo", slot);
  return slot >= 0;
}

void TBankWindow::SayStep(const char* done, const char* nothing, int slot) {
  if (!Tell) return;
  if (slot < 0) {
    Tell(nothing);
    return;
  }
  // The bank told the step as it put it back: from what it was to what it is now.
  if (LastChange_ && LastChange_->Slot == slot)
    Tell(std::string(done) + ": " + DescribeSlotChange(SlotWords(Bank_, slot), LastChange_->Before, LastChange_->After));
  else
    Tell(std::string(done) + ": " + SlotWords(Bank_, slot));
}

void TBankWindow::SetState(std::uint16_t state, bool enable) {
  // A search is over once the window is no longer the one in front.
  if ((state & sfSelected) && !enable && Find_ != nullptr && Find_->IsOpen()) Find_->End(true);
  TDialog::SetState(state, enable);
}

void TBankWindow::SizeLimits(TPoint& min, TPoint& max) const {
  TDialog::SizeLimits(min, max);
  min = TPoint(Width, Height);
}

void TBankWindow::ChangeBounds(const TRect& bounds) {
  TDialog::ChangeBounds(bounds);
  Relayout();
}

std::uint8_t TBankWindow::FrameFlags() const {
  if (Size == TPoint(Width, Height) && Owner != nullptr && Owner->Size.X <= ClassicDesktopColumns)
    return Flags & std::uint8_t(~(wfGrow | wfZoom));
  return Flags;
}

char TBankWindow::TitleMark() const { return Modified() ? '*' : 0; }

int TBankWindow::LongestName() const {
  std::size_t longest = 0;
  for (int n = 0; n < Bank_.SlotCount(); ++n) longest = std::max(longest, Bank_.Name(n).size());
  return int(longest);
}

void TBankWindow::Relayout() {
  if (List == nullptr) return;
  Layout_ = LayoutTimbreList(List->Size, LongestName(), Bank_.SlotCount(), NumberWidth_);
  List->NumCols = Layout_.Columns;
  Heading_->SetText(Layout_.Kind == TTimbreLineKind::Fields ? TimbreListHeading(Layout_, NumberWidth_) : std::string());
  if (Layout_.Kind == TTimbreLineKind::Classic) {
    List->LineText = nullptr;
  } else {
    List->LineText = [this](int n) {
      if (!Bank_.HoldsInstruments()) return TimbreLine(n, Bank_.Name(n), Bank_.Timbre(n), Layout_);
      const TOplInstrument instrument = Bank_.Instrument(n);
      // A blank place of a WOPL set has no fields to show.
      if (instrument.Blank && Layout_.Kind == TTimbreLineKind::Fields) return NumberText(n);
      std::string line = TimbreLine(NumberText(n), instrument.Name(), instrument.Voices[0].Timbre, Layout_);
      if (instrument.FourOperator && Layout_.Kind == TTimbreLineKind::Fields)
        line.replace(line.size() - KeyFieldsWidth, KeyFieldsWidth, TimbreKeyFields(instrument.Voices[0].Timbre, true));
      return line;
    };
  }
  // The focus stays in view, from the list's first page where it is there.
  List->TopItem = 0;
  List->FocusItem(List->Focused);
  Redraw();
}

int TBankWindow::FindName(const std::string& text, int from) const {
  const int count = Bank_.SlotCount();
  for (int i = 0; i < count; ++i) {
    const int n = ((from + i) % count + count) % count;
    if (NameHolds(Bank_.Name(n), text)) return n;
  }
  return -1;
}

std::vector<TFoundTimbre> TBankWindow::FindElsewhere(const std::string& text) {
  TTimbreSearch search{text, this, {}};
  if (Owner != nullptr) Message<cmFindTimbres>(Owner, evBroadcast, &search);
  return search.Found;
}

void TBankWindow::ShowFound(int slot, const std::string& text) {
  LastFind_ = text;
  MakeFirst();
  Select();
  if (List == nullptr) return;
  List->FocusItem(slot);
  List->DrawView();
}

void TBankWindow::FocusChanged(int slot) {
  if (slot < 0 || List == nullptr) return;
  List->FocusItem(slot);
  List->DrawView();
}

bool TBankWindow::HoldsFile(const std::string& fileName) const {
  return IsSameFile(Bank_.FileName(), fileName);
}

void TBankWindow::EditTimbre() {
  if (List == nullptr || List->Range <= 0) return;
  const int n = List->Focused;
  if (Bank_.HoldsInstruments()) {
    EditInstrument(n);
  } else {
    std::string name = Bank_.Image().Name(n);
    TTimbre timbre = Bank_.Image().Timbres[std::size_t(n)];
    const std::uint16_t result = Editor ? Editor(n, name, timbre) : cmCancel;
    if (result != cmCancel) Bank_.SetSlot(n, timbre, name);
  }
  Audition().Silence();
}

void TBankWindow::EditInstrument(int n) {
  TOplInstrument instrument = Bank_.Instrument(n);
  std::uint16_t result = cmCancel;
  if (InstrumentEditor) {
    result = InstrumentEditor(Bank_.Place(n), instrument);
  } else if (Editor) {
    std::string name = instrument.Name();
    result = Editor(n, name, instrument.Voices[0].Timbre);
    if (name != instrument.Name()) instrument.SetName(name);
  }
  if (result == cmCancel) return;
  // An edit of a blank place of a WOPL set makes an instrument of it.
  instrument.Blank = false;
  Bank_.SetInstrument(n, instrument);
}

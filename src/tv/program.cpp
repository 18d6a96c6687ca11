// tv/program.cpp: the screen, the event queue, the loop's timers and the command set.
#include "tv/program.h"

#include <algorithm>
#include <optional>

#include "tv/desktop.h"
#include "tv/message_box.h"
#include "tv/status_line.h"

namespace {
constexpr int LogicalColumns = 80;
}  // namespace

TProgram::TProgram(TTerminal& terminal, TClock& clock)
    : TGroup(TRect(0, 0, LogicalColumns, 25)), Terminal_(terminal), Clock_(clock), Timers_(clock),
      KeyReleases_(terminal), Mouse_(clock) {
  State = sfVisible | sfSelected | sfFocused | sfActive | sfExposed;
  Commands_ = TCommandSet::All();
  Commands_ -= TCommandSet{cmZoom, cmClose, cmResize, cmNext, cmPrev};
  const TRect r = ScreenRect();
  SetBounds(r);
  Screen_.Resize(r.Width(), r.Height());
  InitProgram();
}

TProgram::~TProgram() {
  DestroyClosed();
  // Boxes no longer open here (a program made after this one keeps its own desktop).
  if (DeskTop != nullptr && MessageBoxDesktop() == DeskTop) SetMessageBoxDesktop(nullptr);
  // From here on the views find no program, as views outside one: they send and draw
  // nothing as they go. They go before the program's own parts, so what they hold of
  // those (timers, key releases) is given back to them whole.
  Ending_ = true;
  DeskTop = nullptr;
  MenuBar = nullptr;
  StatusLine = nullptr;
  DestroySubviews();
  Timers_.Clear();
}

void TProgram::InitProgram() {
  if (DeskTop != nullptr && MessageBoxDesktop() == DeskTop) SetMessageBoxDesktop(nullptr);
  for (TView** slot : {reinterpret_cast<TView**>(&DeskTop), &MenuBar, &StatusLine}) {
    if (*slot != nullptr) Destroy(*slot);
    *slot = nullptr;
  }
  const TRect extent = GetExtent();
  if (auto status = InitStatusLine(extent)) StatusLine = Insert(std::move(status));
  if (auto menu = InitMenuBar(extent)) MenuBar = Insert(std::move(menu));
  if (auto desk = InitDeskTop(extent)) DeskTop = Insert(std::move(desk));
  if (DeskTop != nullptr) SetCurrent(DeskTop);
  SetMessageBoxDesktop(DeskTop);
}

std::unique_ptr<TView> TProgram::InitStatusLine(const TRect& extent) { return NewDefaultStatusLine(extent); }
std::unique_ptr<TView> TProgram::InitMenuBar(const TRect&) { return nullptr; }

std::unique_ptr<TDesktop> TProgram::InitDeskTop(const TRect& extent) {
  TRect r = extent;
  r.A.Y += 1;
  r.B.Y -= 1;
  return std::make_unique<TDesktop>(r);
}

// --- Screen ------------------------------------------------------------------------------

TRect TProgram::ScreenRect() const {
  int rows = 25;
  if ((ScreenMode_ & smFont8x8) && HiResScreen()) rows = Terminal_.Rows() >= 50 ? 50 : 43;
  if (!FillTerminal_) return TRect(0, 0, LogicalColumns, rows);
  return TRect(0, 0, std::max(LogicalColumns, Terminal_.Columns()), std::max(rows, Terminal_.Rows()));
}

bool TProgram::HiResScreen() const { return Terminal_.Rows() >= 43; }

void TProgram::SetScreenMode(std::uint16_t mode) {
  ScreenMode_ = mode;
  ApplyScreenSize();
  Terminal_.Invalidate();
}

void TProgram::SetFillTerminal(bool fill) {
  if (fill == FillTerminal_) return;
  FillTerminal_ = fill;
  ApplyScreenSize();
  Terminal_.Invalidate();
}

void TProgram::ApplyScreenSize() {
  const TRect r = ScreenRect();
  if (r == GetBounds() && Screen_.Height() == r.Height() && Screen_.Width() == r.Width()) return;
  Screen_.Resize(r.Width(), r.Height());
  SetBounds(r);
  const int w = r.Width();
  const int h = r.Height();
  if (MenuBar != nullptr)
    MenuBar->ChangeBounds(TRect(0, MenuBar->Origin.Y, w, MenuBar->Origin.Y + MenuBar->Size.Y));
  if (StatusLine != nullptr) StatusLine->ChangeBounds(TRect(0, h - StatusLine->Size.Y, w, h));
  if (DeskTop != nullptr) DeskTop->ChangeBounds(TRect(0, 1, w, h - 1));
  Dirty_ = true;
}

bool TProgram::ScreenHidden() const {
  return Terminal_.Columns() < Screen_.Width() || Terminal_.Rows() < Screen_.Height();
}

TCursorState TProgram::CursorState() {
  TCursorState cursor;
  TView* v = this;
  while (auto* g = dynamic_cast<TGroup*>(v)) {
    if (g->Current == nullptr) break;
    v = g->Current;
  }
  if (v == this || !(v->State & sfCursorVis) || !(v->State & sfFocused)) return cursor;
  if (!v->GetClipRect().Contains(v->Cursor)) return cursor;
  const TPoint g = v->MakeGlobal(v->Cursor);
  // Hidden when a view in front of it, or of any of its owners, covers the cell.
  for (TView* p = v; p->Owner != nullptr; p = p->Owner) {
    for (TView* q = p->NextView(); q != nullptr; q = q->NextView())
      if (q->ContainsMouse(TEvent{evMouseDown, g})) return cursor;
  }
  cursor.X = g.X;
  cursor.Y = g.Y;
  cursor.Visible = true;
  cursor.Block = (v->State & sfCursorIns) != 0;
  return cursor;
}

void TProgram::Repaint() {
  Screen_.Fill(TCell{' ', 0x07});
  PaintInto(Screen_, TRect(0, 0, Screen_.Width(), Screen_.Height()));
  Terminal_.Present(Screen_, CursorState());
  Dirty_ = false;
}

// --- Events ------------------------------------------------------------------------------

void TProgram::PutEvent(const TEvent& event) { Pending_.push_back(event); }

void TProgram::GetEvent(TEvent& event) {
  for (;;) {
    if (!Pending_.empty()) {
      event = Pending_.front();
      Pending_.pop_front();
    } else if (!Input_.empty()) {
      event = Input_.front();
      Input_.pop_front();
    } else {
      if (Terminated()) {
        event = TEvent{};
        return;
      }
      Idle();
      // What Idle did (a box it showed, ended by a signal) may have ended the run.
      if (!Pending_.empty() || Terminated()) continue;
      Repaint();
      ReadTerminal(WaitTimeoutMs());
      RunTimers();
      if (Input_.empty() && Pending_.empty())
        if (std::optional<TEvent> repeat = Mouse_.TakeAutoRepeat()) Input_.push_back(*repeat);
      continue;
    }
    if (event.What == evCommand && !CommandEnabled(event.Command)) continue;
    break;
  }
  if (StatusLine != nullptr && (StatusLine->State & sfVisible) &&
      ((event.What & evKeyDown) || ((event.What & evMouseDown) && StatusLine->ContainsMouse(event)))) {
    TDispatchScope scope(this);
    StatusLine->HandleEvent(event);
  }
}

bool TProgram::EventAvail() {
  if (!Pending_.empty() || !Input_.empty()) return true;
  ReadTerminal(0);
  return !Input_.empty();
}

int TProgram::WaitTimeoutMs() const {
  std::optional<std::int64_t> due = Timers_.NextDueMicros();
  if (const std::optional<std::int64_t> repeat = Mouse_.NextAutoMicros()) due = due ? std::min(*due, *repeat) : *repeat;
  if (!due) return -1;
  const std::int64_t wait = std::max<std::int64_t>(0, *due - Clock_.NowMicros());
  return int((wait + 999) / 1000);
}

void TProgram::ReadTerminal(int timeoutMs) {
  std::vector<TInputEvent> input;
  Terminal_.ReadInput(input, timeoutMs);
  for (const TInputEvent& in : input) QueueTerminalInput(in);
}

void TProgram::ReleaseMouse() {
  if (std::optional<TEvent> up = Mouse_.Release()) Input_.push_back(*up);
}

void TProgram::QueueTerminalInput(const TInputEvent& in) {
  using K = TInputEvent::TKind;
  // A key's release still comes through: it only ends what its press started.
  if (in.Kind != K::Resize && in.Kind != K::Terminate && in.Kind != K::KeyUp && ScreenHidden()) return;
  TEvent e;
  switch (in.Kind) {
    case K::Key:
      e = MakeKeyEvent(in.KeyCode, in.Shift);
      if (in.CharCode != 0) e.CharCode = in.CharCode;
      break;
    case K::MouseDown:
    case K::MouseUp:
    case K::MouseMove:
    case K::MouseWheel:
      e = Mouse_.Translate(in);
      break;
    case K::Resize:
      ApplyScreenSize();
      Terminal_.Invalidate();
      // A drag or a held button cannot go on out of sight: it ends where it was.
      if (ScreenHidden()) ReleaseMouse();
      return;
    case K::Terminate:
      TerminateSignal_ = in.Signal;
      ReleaseMouse();
      return;
    case K::KeyUp:
      e = MakeKeyEvent(in.KeyCode, in.Shift);
      e.What = evKeyUp;
      if (in.CharCode != 0) e.CharCode = in.CharCode;
      break;
    case K::ModeReport:   // the terminal's own business, answered to the terminal
    case K::DeviceAttributes:
    case K::KeyboardFlags:
    case K::TerminalName:
      return;
    case K::Wake:
      return;   // the loop goes round, and Idle looks at what changed
  }
  Input_.push_back(e);
}

void TProgram::HandleEvent(TEvent& event) {
  if (event.What == evKeyDown) {
    const char c = GetAltChar(event.KeyCode);
    if (c >= '1' && c <= '9' && DeskTop != nullptr) {
      TEvent b = MakeMessageEvent<cmSelectWindowNum>(evBroadcast, std::uint16_t(c - '0'));
      DeskTop->HandleEvent(b);
      if (b.What == evNothing) {
        ClearEvent(event);
        return;
      }
    }
  }
  TGroup::HandleEvent(event);
  if (event.What == evCommand && event.Command == cmQuit) {
    EndModal(cmQuit);
    ClearEvent(event);
  }
}

void TProgram::Idle() {
  if (CommandsChanged_) {
    CommandsChanged_ = false;
    Message(this, evBroadcast, cmCommandSetChanged, nullptr);
  }
}

void TProgram::Run() {
  SetState(sfModal, true);
  Execute();
  SetState(sfModal, false);
}

// --- Timers ------------------------------------------------------------------------------

TTimerId TProgram::SetTimer(int ms, std::function<void()> callback, int repeatMs) {
  return Timers_.Set(ms, std::move(callback), repeatMs);
}

void TProgram::KillTimer(TTimerId id) { Timers_.Kill(id); }

void TProgram::RunTimers() {
  // Each callback is a dispatch of its own: a window it closes goes when it returns.
  Timers_.RunDue([this](const std::function<void()>& callback) {
    TDispatchScope scope(this);
    callback();
  });
}

// --- Commands ----------------------------------------------------------------------------

void TProgram::EnableCommands(const TCommandSet& commands) {
  TCommandSet s = Commands_;
  s += commands;
  SetCommands(s);
}

void TProgram::DisableCommands(const TCommandSet& commands) {
  TCommandSet s = Commands_;
  s -= commands;
  SetCommands(s);
}

void TProgram::SetCommands(const TCommandSet& commands) {
  if (commands == Commands_) return;
  Commands_ = commands;
  CommandsChanged_ = true;
  Dirty_ = true;
}

// --- Closing views -----------------------------------------------------------------------

void TProgram::EndDispatch() {
  if (--DispatchDepth_ == 0) DestroyClosed();
}

void TProgram::DestroyLater(TView* view) {
  if (view == nullptr) return;
  if (std::find(Closed_.begin(), Closed_.end(), view) != Closed_.end()) return;
  view->Hide();
  Closed_.push_back(view);
}

void TProgram::DestroyClosed() {
  while (!Closed_.empty()) {
    TView* v = Closed_.front();
    Closed_.erase(Closed_.begin());
    if (v->Owner != nullptr && v->Owner->Contains(v)) v->Owner->Destroy(v);
  }
}

// --- TApplication ------------------------------------------------------------------------

TApplication::TApplication(TTerminal& terminal, TClock& clock) : TProgram(terminal, clock) {}
TApplication::~TApplication() = default;

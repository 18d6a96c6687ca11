// platform/terminal/posix_terminal.cpp: termios, signals, poll and the one write per frame.
//
// The signal handlers need the terminal's descriptors, its saved termios and the restore
// string without any lock or allocation, so those live in one static record below, filled in
// before the handlers are installed and cleared after they are removed. The handlers touch
// nothing else.
#include "platform/terminal/posix_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/terminal/key_codes.h"

namespace {

// ---- what the signal handlers see ------------------------------------------------------

struct TSignalRecord {
  std::atomic<int> WakeFd{-1};
  std::atomic<int> TerminateSignal{0};   // a signal not yet reported as Terminate
  std::atomic<bool> Winch{false};
  std::atomic<bool> Stop{false};
  std::atomic<bool> Continued{false};
  // Crash path: valid while Armed.
  std::atomic<bool> Armed{false};
  std::atomic<bool> KeyboardPushed{false};   // our keyboard protocol flags are on its stack
  int InFd = -1;
  int OutFd = -1;
  termios Saved{};
  std::array<char, 128> Restore{};
  std::size_t RestoreLength = 0;
};

TSignalRecord Record;   // the signal handlers' only view of the terminal
std::atomic<bool> TerminalOpen{false};

void Wake() {
  const int fd = Record.WakeFd.load();
  if (fd < 0) return;
  const char byte = 0;
  [[maybe_unused]] auto n = write(fd, &byte, 1);   // a full pipe already holds a wake-up
}

// Async-signal-safe: write(2) and tcsetattr only.
void WriteForCrash(const char* data, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = write(Record.OutFd, data + done, length - done);
    if (n > 0) done += std::size_t(n);
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
}

// Pops our keyboard protocol flags (on the alternate screen, whose stack they are on).
constexpr char KeyboardPop[] = "\x1b[<u";

void RestoreForCrash() {
  if (!Record.Armed.exchange(false)) return;
  if (Record.KeyboardPushed.exchange(false)) WriteForCrash(KeyboardPop, sizeof KeyboardPop - 1);
  std::size_t done = 0;
  while (done < Record.RestoreLength) {
    const ssize_t n = write(Record.OutFd, Record.Restore.data() + done, Record.RestoreLength - done);
    if (n > 0) done += std::size_t(n);
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
  tcsetattr(Record.InFd, TCSANOW, &Record.Saved);
}

void OnCrash(int sig) {
  RestoreForCrash();
  // SA_RESETHAND put the default action back and SA_NODEFER lets it act right now.
  raise(sig);
}

void OnTerminate(int sig) {
  const int saved = errno;
  if (Record.TerminateSignal.exchange(sig) != 0) {
    // The program has not even read the first one: it is stuck, so end it the hard way.
    RestoreForCrash();
    signal(sig, SIG_DFL);
    raise(sig);
  }
  Wake();
  errno = saved;
}

void OnEvent(int sig) {
  const int saved = errno;
  if (sig == SIGWINCH) Record.Winch.store(true);
  else if (sig == SIGTSTP) Record.Stop.store(true);
  else if (sig == SIGCONT) Record.Continued.store(true);
  Wake();
  errno = saved;
}

constexpr std::array<int, 6> CrashSignals = {SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// The other signals whose default action ends the program on the spot (the real-time ones
// too, below); they take the crash path.
constexpr int OtherFatalSignals[] = {
    SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGSYS, SIGTRAP, SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
constexpr std::array<int, 3> TerminateSignals = {SIGINT, SIGTERM, SIGHUP};
constexpr std::array<int, 3> EventSignals = {SIGWINCH, SIGTSTP, SIGCONT};
constexpr std::size_t MaxHandled = 96;   // every signal number there is, with room to spare

struct TSavedHandlers {
  std::array<int, MaxHandled> Signals{};
  std::array<struct sigaction, MaxHandled> Old{};
  std::size_t Count = 0;
};
TSavedHandlers SavedHandlers;   // touched only by Open and the destructor, never by a handler

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  auto& saved = SavedHandlers;
  if (saved.Count < MaxHandled && sigaction(sig, &sa, &saved.Old[saved.Count]) == 0)
    saved.Signals[saved.Count++] = sig;
}

// Only where the default action still stands: an ignore the program inherited (nohup, a
// shell's background job) or chose (SIGXFSZ, so that a write past the file size limit fails
// instead), and a handler a library installed, are left as they are.
void InstallOverDefault(int sig, void (*handler)(int), int flags) {
  struct sigaction current {};
  if (sigaction(sig, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
      current.sa_handler == SIG_DFL)
    Install(sig, handler, flags);
}

void InstallHandlers() {
  SavedHandlers.Count = 0;
  for (int sig : CrashSignals) Install(sig, OnCrash, SA_RESETHAND | SA_NODEFER);
  for (int sig : OtherFatalSignals) InstallOverDefault(sig, OnCrash, SA_RESETHAND | SA_NODEFER);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) InstallOverDefault(sig, OnCrash, SA_RESETHAND | SA_NODEFER);
  for (int sig : TerminateSignals) Install(sig, OnTerminate, SA_RESTART);
  for (int sig : EventSignals) Install(sig, OnEvent, SA_RESTART);
}

void RemoveHandlers() {
  auto& saved = SavedHandlers;
  while (saved.Count > 0) {
    --saved.Count;
    sigaction(saved.Signals[saved.Count], &saved.Old[saved.Count], nullptr);
  }
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n > 0) {
      done += std::size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return false;
    }
  }
  return true;
}

void WriteAll(int fd, const std::string& s) { WriteAll(fd, s.data(), s.size()); }

termios RawFrom(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~tcflag_t(OPOST);
  // ISIG off: Ctrl-C, Ctrl-Z and Ctrl-\ come as bytes, for the tty would make them signals
  // even inside a paste, where they are text. Typed, they keep their usual meaning: the
  // terminal sends the signals itself (TPosixTerminal::TakeReports).
  raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | IEXTEN | ISIG);
  raw.c_cflag &= ~tcflag_t(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// The signal that the tty's modes give the control character a key typed (the interrupt,
// quit and suspend characters, ^C, ^\ and ^Z unless the user chose others), or 0. The key
// comes as the legacy byte or as the keyboard protocol's report of Ctrl + the key.
int SignalOf(const TInputEvent& e, const termios& modes) {
  if (e.Kind != TInputEvent::TKind::Key || !(e.Shift & kbCtrlShift) || (e.Shift & kbAltShift)) return 0;
  std::uint8_t control = 0;
  if (e.CharCode > 0 && e.CharCode < 0x20) control = e.CharCode;
  else if (e.CharCode >= 0x40 && e.CharCode < 0x80) control = e.CharCode & 0x1F;
  if (control == 0) return 0;
  if (control == modes.c_cc[VINTR]) return SIGINT;
  if (control == modes.c_cc[VQUIT]) return SIGQUIT;
  if (control == modes.c_cc[VSUSP]) return SIGTSTP;
  return 0;
}

// As the tty does it: to the terminal's foreground process group, which is ours while we
// read it (a wrapper script in the same group stops or ends with us); only to ourselves on
// a terminal that is not our controlling one.
void SendSignal(int fd, int sig) {
  const pid_t group = tcgetpgrp(fd);
  if (group > 0 && group == getpgrp()) kill(-group, sig);
  else raise(sig);
}

}  // namespace

const char* CrashRestoreSequence() {
  static const std::string sequence = TVtWriter::LeaveSequence();
  return sequence.c_str();
}

std::string KeyboardProtocolQuery() { return "\x1b[?u"; }
// Disambiguate (1), event types (2), every key as an escape code (8: only then do the keys
// that type report their releases) with the text it types (16).
std::string KeyboardProtocolPush() { return "\x1b[>27u"; }
std::string KeyboardProtocolPop() { return KeyboardPop; }

TColorMode ColorModeFor(const char* term) {
  if (term == nullptr) return TColorMode::Colors16;
  for (const char* old : {"vt100", "vt102", "vt220", "ansi", "dumb"})
    if (std::strcmp(term, old) == 0) return TColorMode::Colors8;
  return TColorMode::Colors16;
}

// ---- TRawTerminal ------------------------------------------------------------------------

Expected<TRawTerminal> TRawTerminal::Open(int inFd, int outFd) {
  if (!isatty(inFd)) return MakeUnexpected(ENOTTY, "Timbrix needs a terminal: its input is not one");
  termios saved{};
  if (tcgetattr(inFd, &saved) != 0) return MakeUnexpected(MakeSystemError(errno, "Cannot read the terminal's modes"));
  TRawTerminal modes(inFd, outFd, saved, RawFrom(saved));
  if (tcsetattr(inFd, TCSANOW, &modes.Raw_) != 0) {
    const int code = errno;
    modes.InFd_ = -1;   // nothing changed, nothing to undo
    return MakeUnexpected(MakeSystemError(code, "Cannot set the terminal's modes"));
  }
  WriteAll(outFd, TVtWriter::EnterSequence());
  modes.Entered_ = true;
  return modes;
}

TRawTerminal::TRawTerminal(int inFd, int outFd, const termios& saved, const termios& raw)
    : InFd_(inFd), OutFd_(outFd), Saved_(saved), Raw_(raw) {}

TRawTerminal::TRawTerminal(TRawTerminal&& other) noexcept
    : InFd_(other.InFd_), OutFd_(other.OutFd_), Saved_(other.Saved_), Raw_(other.Raw_),
      Entered_(other.Entered_) {
  other.InFd_ = -1;
  other.Entered_ = false;
}

TRawTerminal::~TRawTerminal() { Leave(); }

void TRawTerminal::Leave() {
  if (!Entered_ || InFd_ < 0) return;
  WriteAll(OutFd_, TVtWriter::LeaveSequence());
  tcsetattr(InFd_, TCSADRAIN, &Saved_);
  Entered_ = false;
}

void TRawTerminal::Enter() {
  if (InFd_ < 0) return;
  // The shell may have put its own modes in place while we were stopped: save them afresh,
  // so that leaving gives back what the user has now.
  termios current{};
  if (!Entered_ && tcgetattr(InFd_, &current) == 0) {
    Saved_ = current;
    Raw_ = RawFrom(current);
  }
  tcsetattr(InFd_, TCSANOW, &Raw_);
  WriteAll(OutFd_, TVtWriter::EnterSequence());
  Entered_ = true;
}

void TRawTerminal::Refresh() {
  if (InFd_ < 0 || !Entered_) return;
  tcsetattr(InFd_, TCSANOW, &Raw_);
  WriteAll(OutFd_, TVtWriter::ReenterSequence());
}

// ---- TPosixTerminal ----------------------------------------------------------------------

Expected<std::unique_ptr<TPosixTerminal>> TPosixTerminal::Open(int inFd, int outFd, TColorMode colors) {
  if (TerminalOpen.exchange(true)) return MakeUnexpected(EBUSY, "The terminal is already in use");
  int pipeFds[2];
  if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
    TerminalOpen = false;
    return MakeUnexpected(MakeSystemError(errno, "Cannot create the terminal's signal pipe"));
  }
  auto modes = TRawTerminal::Open(inFd, outFd);
  if (!modes) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    TerminalOpen = false;
    return MakeUnexpected(modes.error());
  }
  std::unique_ptr<TPosixTerminal> terminal(
      new TPosixTerminal(std::move(*modes), pipeFds[0], pipeFds[1], colors));
  return terminal;
}

TPosixTerminal::TPosixTerminal(TRawTerminal modes, int wakeRead, int wakeWrite, TColorMode colors)
    : WakeRead_(wakeRead), WakeWrite_(wakeWrite), Modes_(std::move(modes)), Writer_(colors),
      Clock_(SystemClock()) {
  Record.InFd = Modes_.InFd();
  Record.OutFd = Modes_.OutFd();
  Record.Saved = Modes_.Saved();
  const char* restore = CrashRestoreSequence();
  Record.RestoreLength = std::min(std::strlen(restore), Record.Restore.size());
  std::memcpy(Record.Restore.data(), restore, Record.RestoreLength);
  Record.TerminateSignal = 0;
  Record.Winch = Record.Stop = Record.Continued = false;
  Record.WakeFd = WakeWrite_;
  Record.Armed = true;
  InstallHandlers();
  QuerySize();
  Decoder_.SetPasteMode(true);   // the enter sequence asked for bracketed paste
  // Frames are drawn at once, unsynchronized; the answer, when one comes, turns it on.
  // So with the keyboard protocol: only a terminal that answers its query gets pushed to.
  // Frames use REP as far as TERM and TERM_PROGRAM name a terminal that has it, until the
  // answers say more. The device attributes query goes last: every terminal answers it,
  // after the others.
  TermRepeat_ = TVtWriter::RepeatForTerm(std::getenv("TERM"), std::getenv("TERM_PROGRAM"));
  Writer_.SetRepeat(TermRepeat_);
  WriteAll(Modes_.OutFd(), TVtWriter::SynchronizedOutputQuery() + KeyboardProtocolQuery() +
                               TVtWriter::TerminalNameQuery() + TVtWriter::DeviceAttributesQuery());
}

void TPosixTerminal::ReportKeyReleases(bool on) {
  ReleasesWanted_ = on;
  SetKeyboardPushed(on && KeyboardProtocol_);
}

void TPosixTerminal::SetKeyboardPushed(bool pushed) {
  if (pushed == KeyboardPushed_) return;
  // Marked before the push goes out and cleared after the pop, so that a signal between
  // the two never leaves the flags on the terminal's stack.
  if (pushed) Record.KeyboardPushed = true;
  WriteAll(Modes_.OutFd(), pushed ? KeyboardProtocolPush() : KeyboardProtocolPop());
  if (!pushed) Record.KeyboardPushed = false;
  KeyboardPushed_ = pushed;
}

TPosixTerminal::~TPosixTerminal() {
  SetKeyboardPushed(false);
  RemoveHandlers();
  Record.Armed = false;
  Record.WakeFd = -1;
  Modes_.Leave();
  close(WakeRead_);
  close(WakeWrite_);
  TerminalOpen = false;
}

void TPosixTerminal::QuerySize() {
  winsize ws{};
  if (ioctl(Modes_.OutFd(), TIOCGWINSZ, &ws) != 0 && ioctl(Modes_.InFd(), TIOCGWINSZ, &ws) != 0) return;
  if (ws.ws_col == 0 || ws.ws_row == 0) return;   // a pty nobody sized: keep the default
  Columns_ = ws.ws_col;
  Rows_ = ws.ws_row;
}

void TPosixTerminal::Write(const std::string& bytes) {
  LastFrameBytes_ = bytes.size();
  if (bytes.empty()) return;
  WriteAll(Modes_.OutFd(), bytes);
}

void TPosixTerminal::AwaitAnswers() {
  const std::int64_t deadline = Clock_.NowMicros() + AnswerWaitMicros;
  while (!Answered_ && !InputClosed_) {
    const std::int64_t left = deadline - Clock_.NowMicros();
    if (left <= 0) return;
    pollfd fd{Modes_.InFd(), POLLIN, 0};
    const int count = poll(&fd, 1, int((left + 999) / 1000));
    if (count < 0 && errno != EINTR) return;
    if (count <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(Modes_.InFd(), buffer, sizeof buffer);
    if (n <= 0) return;   // ReadInput finds out what happened
    Decoder_.Feed(std::string_view(buffer, std::size_t(n)), Clock_.NowMicros(), Early_);
    TakeReports(Early_, 0);
  }
}

void TPosixTerminal::Present(const TCellBuffer& screen, const TCursorState& cursor) {
  // The first frame, the costliest, waits a moment for the answers that decide how frames
  // are written; keys typed meanwhile are kept for ReadInput.
  if (!Presented_) AwaitAnswers();
  Presented_ = true;
  if (Columns_ >= screen.Width() && Rows_ >= screen.Height()) {
    Write(Writer_.Frame(screen, cursor));
    return;
  }
  // Too small for the screen: a line that says so, until the terminal grows. Words that do
  // not fit go on to the next line, so the sizes stay readable in a narrow window.
  TCellBuffer notice(std::max(Columns_, 1), std::max(Rows_, 1));
  const std::string text = "Timbrix needs at least " + std::to_string(screen.Width()) + "x" +
                           std::to_string(screen.Height()) + " (this terminal: " + std::to_string(Columns_) +
                           "x" + std::to_string(Rows_) + ")";
  int x = 0, y = 0;
  std::size_t pos = 0;
  while (pos < text.size() && y < notice.Height()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    const int length = int(end - pos);
    if (x > 0 && x + length > notice.Width()) x = 0, ++y;
    for (std::size_t i = pos; i < end; ++i, ++x) {
      if (x >= notice.Width()) x = 0, ++y;
      notice.Put(x, y, TCell{std::uint8_t(text[i]), 0x07});
    }
    ++x;   // the space
    pos = end + 1;
  }
  Write(Writer_.Frame(notice, TCursorState{}));
}

void TPosixTerminal::Suspend() {
  // Whatever runs while we are stopped, the shell first, gets the keyboard as it was.
  const bool pushed = KeyboardPushed_;
  SetKeyboardPushed(false);
  Modes_.Leave();
  Decoder_.SetPasteMode(false);
  // Stop the way the shell expects, with the default action, then carry on from here.
  struct sigaction ours {}, dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &ours);
  Record.Armed = false;
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  Modes_.Enter();
  Decoder_.SetPasteMode(true);
  Record.Saved = Modes_.Saved();
  Record.Armed = true;
  SetKeyboardPushed(pushed);
}

void TPosixTerminal::HandleSignals(std::vector<TInputEvent>& out) {
  char drain[64];
  while (read(WakeRead_, drain, sizeof drain) > 0) {
  }
  bool repaint = false;
  if (Record.Stop.exchange(false)) {
    Suspend();
    repaint = true;
  }
  if (Record.Continued.exchange(false)) {
    // Stopped from outside (SIGSTOP) or just resumed: whatever ran meanwhile may have changed
    // the modes, so put ours back and draw everything again.
    if (!repaint) {
      Modes_.Refresh();
      // Our flags, set again on top of the stack without pushing another entry.
      if (KeyboardPushed_) WriteAll(Modes_.OutFd(), "\x1b[=27;1u");
    }
    repaint = true;
  }
  if (Record.Winch.exchange(false)) repaint = true;
  if (repaint) {
    QuerySize();
    Writer_.Invalidate();
    TInputEvent e;
    e.Kind = TInputEvent::TKind::Resize;
    out.push_back(e);
  }
  if (const int sig = Record.TerminateSignal.exchange(0)) {
    TInputEvent e;
    e.Kind = TInputEvent::TKind::Terminate;
    e.Signal = sig;
    out.push_back(e);
  }
  if (Woken_.exchange(false)) {
    TInputEvent e;
    e.Kind = TInputEvent::TKind::Wake;
    out.push_back(e);
  }
}

void TPosixTerminal::Wake() noexcept {
  Woken_.store(true);
  const char byte = 0;
  [[maybe_unused]] auto n = write(WakeWrite_, &byte, 1);   // a full pipe already holds a wake-up
}

void TPosixTerminal::TakeReports(std::vector<TInputEvent>& out, std::size_t from) {
  std::size_t keep = from;
  for (std::size_t i = from; i < out.size(); ++i) {
    const TInputEvent& e = out[i];
    if (e.Kind == TInputEvent::TKind::KeyboardFlags) {
      KeyboardProtocol_ = true;
      if (ReleasesWanted_) SetKeyboardPushed(true);
    } else if (e.Kind == TInputEvent::TKind::ModeReport) {
      if (TVtWriter::SupportsSynchronizedOutput(e)) Writer_.SetSynchronized(true);
    } else if (e.Kind == TInputEvent::TKind::DeviceAttributes || e.Kind == TInputEvent::TKind::TerminalName) {
      if (e.Kind == TInputEvent::TKind::DeviceAttributes) {
        Answered_ = true;
        ClassRepeat_ = TVtWriter::RepeatFor(e);
      } else {
        NameRepeat_ = TVtWriter::RepeatForName(e.Text);
      }
      // The terminal that answers by name is the one that draws (a multiplexer answers for
      // itself, whatever TERM says); else the most that the others promise.
      Writer_.SetRepeat(NameRepeat_ ? *NameRepeat_ : std::max(TermRepeat_, ClassRepeat_));
    } else if (const int sig = SignalOf(e, Modes_.Saved())) {
      // A signal key typed (a pasted one never comes as a key): the signal the tty would
      // have sent, to the same processes.
      SendSignal(Modes_.InFd(), sig);
    } else {
      out[keep++] = e;
    }
  }
  out.resize(keep);
}

void TPosixTerminal::ReadInput(std::vector<TInputEvent>& out, int timeoutMs) {
  if (!Early_.empty()) {
    out.insert(out.end(), Early_.begin(), Early_.end());
    Early_.clear();
    return;
  }
  const std::size_t before = out.size();
  const std::int64_t start = Clock_.NowMicros();
  for (;;) {
    HandleSignals(out);
    std::int64_t now = Clock_.NowMicros();
    Decoder_.Expire(now, out);
    TakeReports(out, before);
    // A wake-up or a signal does not end the read before what was typed is read too: a
    // program woken again and again (MIDI played a share at a time) still gets its keys.
    const bool ready = out.size() > before;

    int wait = -1;
    if (timeoutMs >= 0) wait = int(std::max<std::int64_t>(0, timeoutMs - (now - start) / 1000));
    if (const std::int64_t deadline = Decoder_.Deadline(); deadline >= 0) {
      const int escWait = int(std::max<std::int64_t>(1, (deadline - now + 999) / 1000));
      wait = wait < 0 ? escWait : std::min(wait, escWait);
    }
    if (ready) wait = 0;
    std::array<pollfd, 2> fds = {pollfd{WakeRead_, POLLIN, 0}, pollfd{Modes_.InFd(), POLLIN, 0}};
    const int count = poll(fds.data(), InputClosed_ ? 1 : 2, wait);
    if (count < 0 && errno != EINTR) return;
    if (count > 0 && !InputClosed_ && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buffer[4096];
      const ssize_t n = read(Modes_.InFd(), buffer, sizeof buffer);
      if (n > 0) {
        Decoder_.Feed(std::string_view(buffer, std::size_t(n)), Clock_.NowMicros(), out);
        TakeReports(out, before);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The terminal went away: nobody can answer any more, so ask the program to end.
        InputClosed_ = true;
        TInputEvent e;
        e.Kind = TInputEvent::TKind::Terminate;
        e.Signal = SIGHUP;
        out.push_back(e);
      }
    }
    if (out.size() > before) return;
    now = Clock_.NowMicros();
    if (timeoutMs >= 0 && now - start >= std::int64_t(timeoutMs) * 1000) {
      Decoder_.Expire(now, out);
      TakeReports(out, before);
      return;
    }
  }
}

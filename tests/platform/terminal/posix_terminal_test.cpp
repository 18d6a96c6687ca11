// The real terminal on a pty: modes entered and undone, input through poll, signals as
// events, wake-ups from other threads, and the restore before a signal ends the program.
#include "platform/terminal/posix_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/terminal/key_codes.h"

namespace {

// A pty pair with cooked modes on the slave, as a shell leaves it.
struct TPty {
  int Master = -1;
  int Slave = -1;
  TPty() {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    EXPECT_EQ(openpty(&Master, &Slave, nullptr, nullptr, &ws), 0);
    fcntl(Master, F_SETFL, O_NONBLOCK);
  }
  ~TPty() {
    close(Master);
    close(Slave);
  }
  termios Modes() const {
    termios t{};
    tcgetattr(Slave, &t);
    return t;
  }
  // Everything the program side has written so far.
  std::string Drain() const {
    std::string out;
    char buffer[4096];
    for (;;) {
      pollfd p{Master, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) return out;
      const ssize_t n = read(Master, buffer, sizeof buffer);
      if (n <= 0) return out;
      out.append(buffer, std::size_t(n));
    }
  }
  void Type(std::string_view bytes) const { ASSERT_EQ(write(Master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // Bytes typed that the program side has not read yet.
  int Pending() const {
    int n = 0;
    ioctl(Slave, FIONREAD, &n);
    return n;
  }
};

std::string Printable(const std::string& s) {
  std::string p;
  for (unsigned char c : s) p += c == 0x1B ? std::string("\\e") : std::string(1, char(c));
  return p;
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

TEST(RawTerminal, EntersRawModeAndUndoesExactlyWhatItChanged) {
  TPty pty;
  const termios before = pty.Modes();
  {
    auto modes = TRawTerminal::Open(pty.Slave, pty.Slave);
    ASSERT_TRUE(modes) << modes.error().Message;
    const termios raw = pty.Modes();
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | IEXTEN));
    EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON));
    EXPECT_FALSE(raw.c_oflag & OPOST);
    // Ctrl-C, Ctrl-Z and Ctrl-\ come as bytes, so that a paste can hold them as text;
    // typed, TPosixTerminal makes them the signals they were.
    EXPECT_FALSE(raw.c_lflag & ISIG);
    EXPECT_EQ(pty.Drain(), TVtWriter::EnterSequence());
    TRawTerminal moved(std::move(*modes));   // the moved-from one must not undo anything
  }
  EXPECT_TRUE(SameModes(pty.Modes(), before));
  EXPECT_EQ(pty.Drain(), TVtWriter::LeaveSequence());
}

TEST(RawTerminal, RefusesAnythingButATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto modes = TRawTerminal::Open(fds[0], fds[1]);
  ASSERT_FALSE(modes);
  EXPECT_NE(modes.error().Message.find("not"), std::string::npos);
  close(fds[0]);
  close(fds[1]);
}

TEST(PosixTerminal, ReadsKeysAndReportsSignalsAsEvents) {
  TPty pty;
  const termios before = pty.Modes();
  struct sigaction oldInt {};
  sigaction(SIGINT, nullptr, &oldInt);
  {
    auto opened = TPosixTerminal::Open(pty.Slave, pty.Slave);
    ASSERT_TRUE(opened) << opened.error().Message;
    auto& terminal = **opened;
    EXPECT_FALSE(TPosixTerminal::Open(pty.Slave, pty.Slave));   // one at a time
    EXPECT_EQ(terminal.Columns(), 80);
    EXPECT_EQ(terminal.Rows(), 25);
    pty.Drain();

    std::vector<TInputEvent> events;
    terminal.ReadInput(events, 0);
    EXPECT_TRUE(events.empty());

    pty.Type("\x1b[15;5~\x1bx");
    terminal.ReadInput(events, 2000);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].KeyCode, kbCtrlF5);
    EXPECT_EQ(events[1].KeyCode, kbAltX);

    // A lone Esc: ReadInput waits out the short timeout by itself.
    events.clear();
    pty.Type("\x1b");
    terminal.ReadInput(events, -1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].KeyCode, kbEsc);

    events.clear();
    winsize ws{};
    ws.ws_col = 100;
    ws.ws_row = 40;
    ioctl(pty.Master, TIOCSWINSZ, &ws);
    raise(SIGWINCH);
    terminal.ReadInput(events, 2000);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Kind, TInputEvent::TKind::Resize);
    EXPECT_EQ(terminal.Columns(), 100);
    EXPECT_EQ(terminal.Rows(), 40);

    events.clear();
    raise(SIGTERM);
    terminal.ReadInput(events, 2000);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Kind, TInputEvent::TKind::Terminate);
    EXPECT_EQ(events[0].Signal, SIGTERM);

    // A frame goes out in one piece; an unchanged one costs nothing.
    TCellBuffer screen(80, 25);
    terminal.Present(screen, {});
    EXPECT_EQ(pty.Drain().size(), terminal.LastFrameBytes());
    terminal.Present(screen, {});
    EXPECT_EQ(terminal.LastFrameBytes(), 0u);
  }
  EXPECT_TRUE(SameModes(pty.Modes(), before));
  struct sigaction nowInt {};
  sigaction(SIGINT, nullptr, &nowInt);
  EXPECT_EQ(nowInt.sa_handler, oldInt.sa_handler);   // handlers given back
  EXPECT_TRUE(TPosixTerminal::Open(pty.Slave, pty.Slave));   // and the terminal free again
}

TEST(PosixTerminal, AsksForBracketedPasteAndTypesWhatIsPasted) {
  TPty pty;
  auto opened = TPosixTerminal::Open(pty.Slave, pty.Slave);
  ASSERT_TRUE(opened);
  EXPECT_NE(pty.Drain().find("\x1b[?2004h"), std::string::npos);
  // The pasted line break presses nothing; the Enter typed after the paste does.
  pty.Type("\x1b[200~a\rb\x1b[201~\r");
  std::vector<TInputEvent> events;
  for (int i = 0; i < 10 && events.size() < 3; ++i) (*opened)->ReadInput(events, 200);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].CharCode, 'a');
  EXPECT_EQ(events[1].CharCode, 'b');
  EXPECT_EQ(events[2].KeyCode, kbEnter);
}

// On a terminal that is the program's own (a session of its own in a child, as a shell
// gives it): Ctrl-C inside a bracketed paste is pasted text, dropped as every control
// character of a paste is, and the program runs on (the tty made it a SIGINT); typed, it
// is the SIGINT it always was.
TEST(PosixTerminal, CtrlCInAPasteIsTextAndTypedIsTheSignal) {
  TPty pty;
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    setsid();
    if (ioctl(pty.Slave, TIOCSCTTY, 0) != 0) _exit(100);
    auto opened = TPosixTerminal::Open(pty.Slave, pty.Slave);
    if (!opened) _exit(101);
    [[maybe_unused]] auto n = write(report[1], "r", 1);
    for (;;) {
      std::vector<TInputEvent> events;
      (*opened)->ReadInput(events, -1);
      for (const TInputEvent& e : events) {
        if (e.Kind == TInputEvent::TKind::Terminate) {
          opened->reset();
          _exit(50 + e.Signal);
        }
        if (e.Kind == TInputEvent::TKind::Key && e.CharCode >= 0x20) n = write(report[1], &e.CharCode, 1);
      }
    }
  }
  close(report[1]);
  struct TReap {
    pid_t Pid;
    ~TReap() {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
  } reap{pid};
  const auto readReport = [&](std::size_t count) {
    std::string got;
    while (got.size() < count) {
      pollfd p{report[0], POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      char c;
      if (read(report[0], &c, 1) != 1) break;
      got += c;
    }
    return got;
  };
  ASSERT_EQ(readReport(1), "r");
  pty.Type("\x1b[200~a\x03" "b\x1a" "c\x1c" "d\x1b[201~e");
  EXPECT_EQ(readReport(5), "abcde");
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the paste ended the program";
  pty.Type("\x03");
  for (int i = 0; i < 5000 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 50 + SIGINT);
  close(report[0]);
}

TEST(PosixTerminal, SynchronizesFramesOnlyOnceTheTerminalSaysItCan) {
  struct TCase {
    const char* What;
    const char* Answer;   // what the terminal replies to the query, before the second frame
    bool Synchronized;
  } cases[] = {
      {"no answer (tmux 3.3)", "", false},
      {"mode unknown (libvterm)", "\x1b[?2026;0$y", false},
      {"mode reset", "\x1b[?2026;2$y", true},
      {"mode set", "\x1b[?2026;1$y", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TPty pty;
    auto opened = TPosixTerminal::Open(pty.Slave, pty.Slave);
    ASSERT_TRUE(opened);
    auto& terminal = **opened;
    EXPECT_NE(pty.Drain().find("\x1b[?2026$p"), std::string::npos);   // asked at start
    // The first frame waits only a moment for answers, and none has come.
    TCellBuffer screen(80, 25, TCell{'.', 0x17});
    terminal.Present(screen, {});
    EXPECT_EQ(pty.Drain().find("\x1b[?2026h"), std::string::npos);
    // The answer is the terminal's: no event reaches the program, and no 'y' key either.
    pty.Type(std::string(c.Answer) + "z");
    std::vector<TInputEvent> events;
    terminal.ReadInput(events, 2000);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].KeyCode, 0x2C7A);
    screen.Put(3, 3, TCell{'#', 0x1F});
    terminal.Present(screen, {});
    const std::string frame = pty.Drain();
    EXPECT_EQ(frame.rfind("\x1b[?2026h", 0) == 0, c.Synchronized) << frame;
    EXPECT_EQ(frame.size() >= 8 && frame.substr(frame.size() - 8) == "\x1b[?2026l", c.Synchronized);
  }
}

// REP as far as TERM, TERM_PROGRAM, the terminal's name or its answer to the device
// attributes query say the terminal repeats, decided before the first frame; keys typed
// before the answer still arrive.
TEST(PosixTerminal, RepeatsRunsOfCellsOnlyWhereTheTerminalSaysItCan) {
  struct TCase {
    const char* What;
    const char* Term;
    const char* Program;   // TERM_PROGRAM
    const char* Answer;    // typed before the first frame
    bool DotsRepeated, ShadesRepeated;
  } cases[] = {
      {"xterm by its name", "xterm-256color", nullptr, "q\x1bP>|XTerm(390)\x1b\\\x1b[?64;1;2;6;9;15;18;21;22c", true,
       true},
      {"a VT420 by its class alone", "xterm-256color", nullptr, "q\x1b[?64;1;2;6;9;15;18;21;22c", true, false},
      {"VTE (VT525)", "xterm-256color", nullptr, "q\x1b[?65;1;9c", true, false},
      {"tmux 3.3 answering as a VT220", "screen", nullptr, "q\x1bP>|tmux 3.3a\x1b\\\x1b[?62;22c", true, false},
      {"tmux, whatever TERM says", "xterm-kitty", nullptr, "q\x1bP>|tmux 3.3a\x1b\\\x1b[?1;2c", true, false},
      {"a VT100 class terminal", "xterm-256color", nullptr, "q\x1b[?1;2c", false, false},
      {"the Linux console", "linux", nullptr, "q\x1b[?6c", false, false},
      {"tmux, which repeats only ASCII", "tmux-256color", nullptr, "q\x1b[?1;2c", true, false},
      {"tmux by TERM_PROGRAM", "screen", "tmux", "q\x1b[?1;2c", true, false},
      {"kitty by its name, not answering", "xterm-kitty", nullptr, "q", true, true},
      {"no answer at all", "xterm-256color", nullptr, "q", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    setenv("TERM", c.Term, 1);
    if (c.Program) setenv("TERM_PROGRAM", c.Program, 1);
    else unsetenv("TERM_PROGRAM");
    TPty pty;
    auto opened = TPosixTerminal::Open(pty.Slave, pty.Slave);
    ASSERT_TRUE(opened);
    auto& terminal = **opened;
    EXPECT_NE(pty.Drain().find("\x1b[c"), std::string::npos);   // asked at start
    pty.Type(c.Answer);
    TCellBuffer screen(80, 25, TCell{'.', 0x17});
    for (int x = 0; x < 80; ++x) screen.Put(x, 5, TCell{0xB1, 0x17});   // a line of shade
    const auto start = std::chrono::steady_clock::now();
    terminal.Present(screen, {});
    const auto waited = std::chrono::steady_clock::now() - start;
    const std::string frame = pty.Drain();
    EXPECT_EQ(frame.find(".\x1b[79b") != std::string::npos, c.DotsRepeated) << frame.size();
    EXPECT_EQ(frame.find("\xe2\x96\x92\x1b[79b") != std::string::npos, c.ShadesRepeated) << frame.size();
    // An answer ends the wait at once; without one the frame goes out after the wait.
    if (std::string(c.Answer).size() > 1) EXPECT_LT(waited, std::chrono::milliseconds(2000));
    else EXPECT_GE(waited, std::chrono::microseconds(TPosixTerminal::AnswerWaitMicros));
    std::vector<TInputEvent> events;
    terminal.ReadInput(events, 2000);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].KeyCode, 0x1071);   // the q typed before the answer
  }
  unsetenv("TERM");
  unsetenv("TERM_PROGRAM");
}

TEST(PosixTerminal, ShowsANoticeInATerminalTooSmallForTheScreen) {
  TPty pty;
  winsize ws{};
  ws.ws_col = 30;
  ws.ws_row = 10;
  ioctl(pty.Master, TIOCSWINSZ, &ws);
  auto opened = TPosixTerminal::Open(pty.Slave, pty.Slave);
  ASSERT_TRUE(opened);
  pty.Drain();
  TCellBuffer screen(80, 25, TCell{'#', 0x17});
  (*opened)->Present(screen, TCursorState{1, 1, true, false});
  const std::string out = pty.Drain();
  EXPECT_EQ(out.find('#'), std::string::npos);
  EXPECT_NE(out.find("needs"), std::string::npos);
  EXPECT_NE(out.find("30x10)"), std::string::npos);   // wrapped, not cut off
  EXPECT_EQ(out.find("\x1b[?25h"), std::string::npos);
}

// Sends `sig` to `pid` and waits until it is no longer pending there, so that a second one
// is a signal of its own instead of merging with the first.
void SendAndWaitDelivered(pid_t pid, int sig) {
  kill(pid, sig);
  const std::string status = "/proc/" + std::to_string(pid) + "/status";
  for (int waited = 0; waited < 5000; ++waited) {
    std::ifstream in(status);
    std::string line;
    bool pending = false;
    while (std::getline(in, line))
      if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
        pending = pending || ((std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1);
    if (!pending) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The signals that end the program at once, sent to a child that holds the terminal: the
// restore string and the saved modes must be back before the signal's default action ends
// it. Before, a SIGPIPE or a SIGUSR1 (or SIGXFSZ from a save past ulimit -f) left the
// terminal on the alternate screen with mouse reports on.
TEST(PosixTerminal, RestoresTheTerminalBeforeDyingOfAnySignalThatEndsTheProgram) {
  EXPECT_STREQ(CrashRestoreSequence(), TVtWriter::LeaveSequence().c_str());
  struct TCase {
    const char* Name;
    int Signal;
    int Sends = 1;             // SIGTERM twice, unread: the program is stuck and must end anyway
    bool IgnoredBefore = false;   // an ignore the program inherited stays: TERM twice ends it
  } cases[] = {{"SEGV", SIGSEGV},          {"ABRT", SIGABRT},
               {"BUS", SIGBUS},            {"FPE", SIGFPE},
               {"QUIT", SIGQUIT},          {"ILL", SIGILL},
               {"TERM twice", SIGTERM, 2}, {"PIPE", SIGPIPE},
               {"ALRM", SIGALRM},          {"USR1", SIGUSR1},
               {"USR2", SIGUSR2},          {"VTALRM", SIGVTALRM},
               {"PROF", SIGPROF},          {"XCPU", SIGXCPU},
               {"XFSZ", SIGXFSZ},          {"SYS", SIGSYS},
               {"TRAP", SIGTRAP},          {"IO", SIGIO},
               {"PWR", SIGPWR},            {"RTMIN+3", SIGRTMIN + 3},
               {"RTMAX", SIGRTMAX},        {"USR1 ignored by nohup", SIGUSR1, 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TPty pty;
    const termios before = pty.Modes();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      if (c.IgnoredBefore) signal(c.Signal, SIG_IGN);
      auto opened = TPosixTerminal::Open(pty.Slave, pty.Slave);
      if (!opened) _exit(100);
      [[maybe_unused]] auto n = write(ready[1], "r", 1);
      for (;;) pause();   // ended only by a signal
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    for (int i = 0; i < c.Sends; ++i) SendAndWaitDelivered(pid, c.Signal);
    if (c.IgnoredBefore) {
      SendAndWaitDelivered(pid, SIGTERM);
      SendAndWaitDelivered(pid, SIGTERM);
    }
    int status = 0;
    std::string out;
    while (waitpid(pid, &status, WNOHANG) == 0) out += pty.Drain();
    out += pty.Drain();
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.IgnoredBefore ? SIGTERM : c.Signal);
    const std::string leave = TVtWriter::LeaveSequence();
    ASSERT_GE(out.size(), leave.size());
    EXPECT_EQ(out.substr(out.size() - leave.size()), leave);
    EXPECT_TRUE(SameModes(pty.Modes(), before));
  }
}

// Key releases: the keyboard protocol is pushed only on a terminal that answered its
// query, only while releases are wanted, and never left pushed: popped when no longer
// wanted, on exit, around a suspend, and before a signal ends the program.
TEST(PosixTerminal, PushesTheKeyboardProtocolOnlyWhereAnsweredAndNeverLeavesItPushed) {
  const std::string push = KeyboardProtocolPush(), pop = KeyboardProtocolPop();
  const auto count = [](const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  {
    TPty pty;
    auto opened = TPosixTerminal::Open(pty.Slave, pty.Slave);
    ASSERT_TRUE(opened);
    auto& terminal = **opened;
    EXPECT_NE(pty.Drain().find(KeyboardProtocolQuery()), std::string::npos);   // asked at start
    terminal.ReportKeyReleases(true);
    EXPECT_FALSE(terminal.KeyReleasesReported());   // no answer yet: nothing pushed
    EXPECT_EQ(pty.Drain().find(push), std::string::npos);
    pty.Type("\x1b[?0u");
    std::vector<TInputEvent> events;
    terminal.ReadInput(events, 200);
    EXPECT_TRUE(events.empty());   // the answer is the terminal's
    EXPECT_TRUE(terminal.KeyReleasesReported());
    EXPECT_EQ(pty.Drain(), push);
    // A press and a release of Z; Ctrl-C, reported as a key, is the SIGINT it always was.
    pty.Type("\x1b[122u\x1b[122;1:3u");
    for (int i = 0; i < 10 && events.size() < 2; ++i) terminal.ReadInput(events, 200);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].Kind, TInputEvent::TKind::KeyUp);
    events.clear();
    pty.Type("\x1b[99;5u");
    for (int i = 0; i < 10 && events.empty(); ++i) terminal.ReadInput(events, 200);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Kind, TInputEvent::TKind::Terminate);
    EXPECT_EQ(events[0].Signal, SIGINT);
    terminal.ReportKeyReleases(false);
    EXPECT_EQ(pty.Drain(), pop);
    EXPECT_FALSE(terminal.KeyReleasesReported());
    terminal.ReportKeyReleases(true);
    EXPECT_EQ(pty.Drain(), push);
    opened->reset();   // exit: popped before the modes are left
    const std::string out = pty.Drain();
    EXPECT_EQ(out.rfind(pop + TVtWriter::LeaveSequence(), 0), 0u) << Printable(out);
  }
  {
    // A terminal that never answers is never pushed to.
    TPty pty;
    auto opened = TPosixTerminal::Open(pty.Slave, pty.Slave);
    ASSERT_TRUE(opened);
    (*opened)->ReportKeyReleases(true);
    std::vector<TInputEvent> events;
    pty.Type("z");
    (*opened)->ReadInput(events, 200);
    opened->reset();
    EXPECT_EQ(count(pty.Drain(), push), 0);
  }
  // In a child: Ctrl-Z pops before the shell gets the terminal and pushes again on return;
  // a crash pops before the restore string.
  TPty pty;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // A group of its own whose parent is in the session: a Ctrl-Z stops it wherever the
    // tests run (a stop is ignored in an orphaned group).
    setpgid(0, 0);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    auto opened = TPosixTerminal::Open(pty.Slave, pty.Slave);
    if (!opened) _exit(100);
    (*opened)->ReportKeyReleases(true);
    std::vector<TInputEvent> events;
    while (!(*opened)->KeyReleasesReported()) (*opened)->ReadInput(events, 100);
    [[maybe_unused]] auto n = write(ready[1], "r", 1);
    for (;;) (*opened)->ReadInput(events, -1);   // ended only by a signal
  }
  // However the checks below end, the child does not outlive the test.
  struct TReap {
    pid_t Pid;
    ~TReap() {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
  } reap{pid};
  close(ready[1]);
  pty.Type("\x1b[?0u");
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  std::string out = pty.Drain();
  EXPECT_EQ(count(out, push), 1) << Printable(out);
  pty.Type("\x1b[122;5u");   // Ctrl-Z, as the protocol reports it
  int status = 0;
  for (int i = 0; i < 20000 && waitpid(pid, &status, WUNTRACED | WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(WIFSTOPPED(status));
  out = pty.Drain();
  EXPECT_EQ(out.rfind(pop + TVtWriter::LeaveSequence(), 0), 0u) << Printable(out);
  kill(pid, SIGCONT);
  for (int i = 0; i < 100 && out.find(push) == std::string::npos; ++i) out += pty.Drain();
  EXPECT_NE(out.find(TVtWriter::EnterSequence() + push), std::string::npos) << Printable(out);
  SendAndWaitDelivered(pid, SIGSEGV);
  out.clear();
  while (waitpid(pid, &status, WNOHANG) == 0) out += pty.Drain();
  out += pty.Drain();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(out.rfind(pop + CrashRestoreSequence()), out.size() - pop.size() - std::strlen(CrashRestoreSequence()))
      << Printable(out);
}

// Another thread (a sound output that failed) wakes a ReadInput that waits for ever.
TEST(PosixTerminal, WakeFromAnotherThreadEndsAWaitWithAWakeEvent) {
  TPty pty;
  auto opened = TPosixTerminal::Open(pty.Slave, pty.Slave);
  ASSERT_TRUE(opened);
  auto& terminal = **opened;
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    terminal.Wake();
  });
  std::vector<TInputEvent> events;
  terminal.ReadInput(events, -1);
  waker.join();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Kind, TInputEvent::TKind::Wake);
  events.clear();
  terminal.ReadInput(events, 0);   // told once
  EXPECT_TRUE(events.empty());
  // Woken and typed to at once: the keys come with the wake-up, so a program that is woken
  // again and again still reads them.
  for (int round = 0; round < 3; ++round) {
    pty.Type("z");
    for (int i = 0; i < 100 && pty.Pending() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    terminal.Wake();
    events.clear();
    terminal.ReadInput(events, -1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Kind, TInputEvent::TKind::Wake);
    EXPECT_EQ(events[1].KeyCode, 0x2C7A);
  }
}

}  // namespace

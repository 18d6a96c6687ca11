// e2e/support/vterm_session.cpp: forkpty, the read loop and the process's end.
#include "e2e/support/vterm_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// The child side of JobControl: keeps the pty's session, runs the program in a process group
// of its own in the foreground, and resumes it whenever it stops. Only async-signal-safe calls
// between fork and exec.
[[noreturn]] void RunAsJob(char* const* argv, char* const* envp) {
  signal(SIGTTOU, SIG_IGN);
  const pid_t job = fork();
  if (job == 0) {
    signal(SIGTTOU, SIG_DFL);
    setpgid(0, 0);
    while (tcgetpgrp(0) != getpid()) usleep(1000);
    execve(argv[0], argv, envp);
    _exit(127);
  }
  setpgid(job, job);
  tcsetpgrp(0, job);
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) < 0) _exit(126);
    if (WIFSTOPPED(status)) {
      static const char stopped[] = "[stopped]\r\n";
      [[maybe_unused]] auto n = write(1, stopped, sizeof stopped - 1);
      usleep(300 * 1000);
      tcsetpgrp(0, job);
      kill(-job, SIGCONT);
      continue;
    }
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    signal(WTERMSIG(status), SIG_DFL);
    kill(getpid(), WTERMSIG(status));
    _exit(128 + WTERMSIG(status));
  }
}

using TClock = std::chrono::steady_clock;

int Elapsed(TClock::time_point start) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count());
}

}  // namespace

std::unique_ptr<TVtermSession> TVtermSession::Start(const TConfig& config, std::string* error) {
  if (config.Argv.empty()) {
    if (error) *error = "no program given";
    return nullptr;
  }
  // Everything the child needs is built before fork: it only calls exec.
  std::vector<std::string> env;
  bool haveTerm = false;
  for (const auto& e : config.Env) haveTerm |= e.rfind("TERM=", 0) == 0;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("TMUX", 0) == 0 || entry.rfind("LINES=", 0) == 0 || entry.rfind("COLUMNS=", 0) == 0) continue;
    // The terminal here is libvterm, whatever the one the tests run in calls itself.
    if (entry.rfind("TERM=", 0) == 0 || entry.rfind("TERM_PROGRAM", 0) == 0) continue;
    env.push_back(entry);
  }
  if (!haveTerm) env.push_back("TERM=xterm-256color");
  for (const auto& e : config.Env) env.push_back(e);
  std::vector<char*> envp, argv;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = config.Argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(config.Columns);
  ws.ws_row = static_cast<unsigned short>(config.Rows);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    if (error) *error = std::string("forkpty: ") + std::strerror(errno);
    return nullptr;
  }
  if (pid == 0) {
    if (!config.WorkingDirectory.empty() && chdir(config.WorkingDirectory.c_str()) != 0) _exit(126);
    if (config.JobControl) RunAsJob(argv.data(), envp.data());
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  return std::unique_ptr<TVtermSession>(new TVtermSession(master, pid, config.Columns, config.Rows));
}

TVtermSession::TVtermSession(int master, pid_t pid, int columns, int rows)
    : Master_(master), Pid_(pid), Screen_(columns, rows) {}

TVtermSession::~TVtermSession() {
  if (!Status_) {
    kill(Pid_, SIGKILL);
    int status = 0;
    waitpid(Pid_, &status, 0);
  }
  close(Master_);
}

void TVtermSession::Pump(int ms) {
  const auto start = TClock::now();
  bool got = false;
  for (;;) {
    const int left = ms - Elapsed(start);
    if (left <= 0) return;
    pollfd p{Master_, POLLIN, 0};
    // Once output has come, a short quiet spell ends the pump: the frame is complete.
    const int r = poll(&p, 1, got ? std::min(left, 30) : left);
    if (r <= 0) {
      if (got) return;
      continue;
    }
    char buffer[8192];
    const ssize_t n = read(Master_, buffer, sizeof buffer);
    if (n <= 0) return;   // EIO: the program closed the terminal
    got = true;
    Output_.append(buffer, std::size_t(n));
    Screen_.Write(std::string_view(buffer, std::size_t(n)));
    Flush();   // answers to queries, if the program made any
  }
}

bool TVtermSession::WaitFor(const std::function<bool()>& done, int timeoutMs) {
  const auto start = TClock::now();
  while (!done()) {
    if (Elapsed(start) >= timeoutMs) return done();
    Pump(50);
  }
  return true;
}

bool TVtermSession::WaitForText(std::string_view text, int timeoutMs) {
  return WaitFor([&] { return Screen_.Text().find(text) != std::string::npos; }, timeoutMs);
}

bool TVtermSession::WaitForQuiet(int quietMs, int timeoutMs) {
  const auto start = TClock::now();
  while (Elapsed(start) < timeoutMs) {
    pollfd p{Master_, POLLIN, 0};
    if (poll(&p, 1, quietMs) == 0) return true;
    Pump(quietMs);
  }
  return false;
}

void TVtermSession::Flush() { SendBytes(Screen_.TakeOutput()); }

void TVtermSession::SendBytes(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(Master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += std::size_t(n);
    else if (errno != EINTR) return;
  }
}

void TVtermSession::SendKey(VTermKey key, VTermModifier mod) {
  Screen_.Key(key, mod);
  Flush();
}

void TVtermSession::Paste(std::string_view text) {
  Screen_.Paste(text);
  Flush();
}

void TVtermSession::SendChar(std::uint32_t c, VTermModifier mod) {
  Screen_.Char(c, mod);
  Flush();
}

void TVtermSession::MouseMove(int x, int y) {
  MouseX_ = x;
  MouseY_ = y;
  Screen_.MouseMove(x, y);
  Flush();
}

void TVtermSession::MouseDown(int x, int y, int button) {
  if (x != MouseX_ || y != MouseY_) MouseMove(x, y);
  Screen_.MouseButton(button, true);
  Flush();
}

void TVtermSession::MouseUp(int x, int y, int button) {
  if (x != MouseX_ || y != MouseY_) MouseMove(x, y);
  Screen_.MouseButton(button, false);
  Flush();
}

void TVtermSession::Click(int x, int y, int button) {
  MouseDown(x, y, button);
  MouseUp(x, y, button);
}

void TVtermSession::Resize(int columns, int rows) {
  Screen_.Resize(columns, rows);
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  ioctl(Master_, TIOCSWINSZ, &ws);   // the kernel signals the foreground group ...
  kill(Pid_, SIGWINCH);              // ... and this covers a program outside it
}

void TVtermSession::Signal(int sig) { kill(Pid_, sig); }

std::optional<int> TVtermSession::WaitExit(int timeoutMs) {
  const auto start = TClock::now();
  while (!Status_) {
    int status = 0;
    const pid_t r = waitpid(Pid_, &status, WNOHANG);
    if (r == Pid_) {
      Status_ = status;
      break;
    }
    if (Elapsed(start) >= timeoutMs) return std::nullopt;
    Pump(20);
  }
  Pump(50);   // the last bytes written before the end
  return Status_;
}

bool TVtermSession::WaitStopped(int timeoutMs) {
  const auto start = TClock::now();
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(Pid_, &status, WNOHANG | WUNTRACED);
    if (r == Pid_ && WIFSTOPPED(status)) return true;
    if (r == Pid_) {
      Status_ = status;
      return false;
    }
    if (Elapsed(start) >= timeoutMs) return false;
    Pump(20);
  }
}

// e2e/support/tmux_session.cpp: driving tmux through its command line.
#include "e2e/support/tmux_session.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/optional_tools.h"

std::string ShellQuote(std::string_view arg) {
  std::string q = "'";
  for (char c : arg) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

int TTmuxSession::Tmux(const std::vector<std::string>& args, std::string* out) const {
  std::vector<std::string> all = {"tmux", "-L", Socket_, "-f", Dir_ + "/tmux.conf"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    close(pipeFds[0]);
    close(pipeFds[1]);
    unsetenv("TMUX");
    execvp("tmux", argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) text.append(buffer, std::size_t(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::unique_ptr<TTmuxSession> TTmuxSession::Start(const std::vector<std::string>& argv, int columns, int rows,
                                                  std::string* error) {
  if (!testing_support::TmuxAskedByThisTest())
    ADD_FAILURE() << "A test that starts tmux begins with TIMBRIX_SKIP_WITHOUT_TMUX(), so that it is skipped "
                     "where tmux is missing";
  char dirTemplate[] = "/tmp/timbrix-tmux-XXXXXX";
  if (!mkdtemp(dirTemplate)) {
    if (error) *error = "mkdtemp failed";
    return nullptr;
  }
  const std::string dir = dirTemplate;
  {
    std::ofstream conf(dir + "/tmux.conf");
    conf << "set -g remain-on-exit on\n"
            "set -g status off\n"
            "set -g escape-time 10\n";
  }
  std::string command;
  for (const auto& a : argv) command += (command.empty() ? "" : " ") + ShellQuote(a);
  const std::string socket = "timbrix-e2e-" + std::to_string(getpid()) + "-" + dir.substr(dir.size() - 6);
  std::unique_ptr<TTmuxSession> session(new TTmuxSession(socket, dir));
  const int status = session->Tmux({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows),
                                    "-s", "e2e", command});
  if (status != 0) {
    if (error) *error = "tmux new-session failed with status " + std::to_string(status);
    return nullptr;
  }
  return session;
}

TTmuxSession::~TTmuxSession() {
  Tmux({"kill-server"});
  std::remove((Dir_ + "/tmux.conf").c_str());
  rmdir(Dir_.c_str());
}

std::string TTmuxSession::Capture() const {
  std::string out;
  Tmux({"capture-pane", "-p", "-t", "e2e"}, &out);
  return out;
}

bool TTmuxSession::WaitFor(const std::function<bool(const std::string&)>& done, int timeoutMs) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (done(Capture())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done(Capture());
}

bool TTmuxSession::WaitForText(std::string_view text, int timeoutMs) const {
  return WaitFor([text](const std::string& screen) { return screen.find(text) != std::string::npos; }, timeoutMs);
}

void TTmuxSession::SendKeys(const std::vector<std::string>& keys, bool literal) const {
  std::vector<std::string> args = {"send-keys", "-t", "e2e"};
  if (literal) args.push_back("-l");
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

void TTmuxSession::Resize(int columns, int rows) const {
  Tmux({"resize-window", "-t", "e2e", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

void TTmuxSession::Paste(const std::string& text) const {
  Tmux({"set-buffer", "-b", "e2e", "--", text});
  Tmux({"paste-buffer", "-p", "-d", "-b", "e2e", "-t", "e2e"});
}

std::optional<long> TTmuxSession::PanePid() const {
  std::string out;
  if (Tmux({"display-message", "-p", "-t", "e2e", "#{pane_pid}"}, &out) != 0) return std::nullopt;
  long pid = 0;
  if (std::sscanf(out.c_str(), "%ld", &pid) != 1 || pid <= 1) return std::nullopt;
  return pid;
}

void TTmuxSession::KillSession() const { Tmux({"kill-session", "-t", "e2e"}); }

std::optional<int> TTmuxSession::WaitExit(int timeoutMs) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    // tmux marks the pane dead when the pty closes, which may be before it has reaped the
    // process: the status counts only once it is there (an exit code, or 128 + a signal).
    // tmux built with utempter can miss the SIGCHLD altogether (the helper that it forks on
    // the pty's close puts in a handler of its own for a moment), and the program then stays
    // a zombie with no status; another SIGCHLD to our own server makes it look again.
    std::string out;
    Tmux({"display-message", "-p", "-t", "e2e", "#{pane_dead}:#{pane_dead_status}:#{pane_dead_signal}:#{pid}"}, &out);
    int dead = 0, status = -1, signal = -1;
    long server = 0;
    if (std::sscanf(out.c_str(), "%d:%d:", &dead, &status) == 2 && dead == 1) return status;
    if (std::sscanf(out.c_str(), "%d::%d:", &dead, &signal) == 2 && dead == 1) return 128 + signal;
    if (dead == 1 && std::sscanf(out.c_str(), "%d:::%ld", &dead, &server) == 2 && server > 1)
      kill(pid_t(server), SIGCHLD);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < end);
  return std::nullopt;
}

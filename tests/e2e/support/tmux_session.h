// e2e/support/tmux_session.h: a program in a detached tmux window, as a second real terminal.
//
// Each session runs its own tmux server on a private socket (-L) with an empty configuration,
// so it never touches a user's tmux. The pane stays after the program ends, so its exit
// status can be read; the destructor kills the server.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TTmuxSession {
 public:
  // Runs `argv` in a new detached session of the given size; nullptr when tmux cannot start.
  static std::unique_ptr<TTmuxSession> Start(const std::vector<std::string>& argv, int columns = 80,
                                             int rows = 25, std::string* error = nullptr);
  ~TTmuxSession();
  TTmuxSession(const TTmuxSession&) = delete;
  TTmuxSession& operator=(const TTmuxSession&) = delete;

  // The pane's text, one line per row (capture-pane -p).
  std::string Capture() const;
  bool WaitForText(std::string_view text, int timeoutMs = 15000) const;
  // Polls the pane until `done` holds for its text; false on timeout.
  bool WaitFor(const std::function<bool(const std::string&)>& done, int timeoutMs = 15000) const;
  // Keys in tmux's names: "F10", "M-x", "Enter", "Down", or plain text with literal = true.
  void SendKeys(const std::vector<std::string>& keys, bool literal = false) const;
  // Makes the window `columns` x `rows`, as a user resizing the terminal would.
  void Resize(int columns, int rows) const;
  // Pastes `text` as tmux pastes a buffer: bracketed when the program asked for it.
  void Paste(const std::string& text) const;
  // The process id of the program in the pane (its first process), or nullopt.
  std::optional<long> PanePid() const;
  // Kills the session as closing its terminal window would: tmux closes the pane's pty,
  // and the program is hung up on (SIGHUP).
  void KillSession() const;
  // The program's exit status once its pane is dead and tmux has reaped it (128 + the signal
  // when a signal ended it), or nullopt on timeout.
  std::optional<int> WaitExit(int timeoutMs = 15000) const;

 private:
  explicit TTmuxSession(std::string socket, std::string dir) : Socket_(std::move(socket)), Dir_(std::move(dir)) {}
  // Runs tmux with our socket; returns its exit status and fills *out with its stdout.
  int Tmux(const std::vector<std::string>& args, std::string* out = nullptr) const;

  std::string Socket_;
  std::string Dir_;
};

// Quotes one argument for a POSIX shell.
std::string ShellQuote(std::string_view arg);

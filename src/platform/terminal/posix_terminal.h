// platform/terminal/posix_terminal.h: the real terminal, on a POSIX tty.
//
// TRawTerminal enters and leaves the terminal's modes (termios raw mode, alternate screen,
// hidden cursor, mouse reports, bracketed paste) as one RAII object. TPosixTerminal builds
// the TTerminal on it: TVtWriter for output, TInputDecoder for input, and the signal
// handling that keeps the terminal usable whatever happens. At start it asks the terminal
// whether it knows synchronized output (DECRQM), its name (XTVERSION) and what kind of
// terminal it is (DA1): frames are synchronized from the moment a terminal says it can, and
// runs of equal cells go out with REP as far as the terminal is known to repeat them
// (TVtWriter::RepeatForName by the name it answers, else the most that TERM and
// TERM_PROGRAM or the DA1 answer promise). The first frame waits up to
// AnswerWaitMicros for the answers (they come at once from a local terminal); keys typed
// meanwhile are kept. It also asks whether the terminal knows the progressive keyboard
// protocol (CSI ? u); while key releases are asked for (ReportKeyReleases) on a terminal
// that answered, its flags are pushed (CSI > 27 u), and popped (CSI < u) when they are no
// longer wanted, on exit, on suspend (pushed again on return) and by the restore that goes
// out before a signal ends the program. Ctrl-C, Ctrl-Z and Ctrl-\ (the terminal's interrupt,
// suspend and quit characters) come as keys, the tty's own signal keys being off so that a
// paste can hold them as text; typed, they are turned into the signals the tty would have
// sent, to the terminal's foreground process group. Signals:
//   INT, TERM, HUP   reported as a Terminate event; the program ends normally and every
//                    destructor restores what it changed (a second one before the first was
//                    read ends the program at once, restoring the terminal first);
//   QUIT, SEGV, ABRT, BUS, FPE, ILL, and every other signal whose default action ends the
//   program (PIPE, ALRM, USR1, USR2, VTALRM, PROF, XCPU, XFSZ, SYS, TRAP, IO, STKFLT, PWR and
//   the real-time ones) where that default still stands when the terminal opens
//                    a prebuilt restore string goes out with write(2), termios is put back,
//                    and the signal is raised again with its default action;
//   TSTP (Ctrl-Z)    the modes are left, the process stops, and on its return the modes are
//                    entered again and the next frame is drawn in full;
//   WINCH            a Resize event with the new size.
// The handlers only record the signal and write a byte to a self-pipe; ReadInput acts on it.
// One TPosixTerminal at a time per process.
#pragma once

#include <termios.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/os/clock.h"
#include "platform/os/expected.h"
#include "platform/terminal/input_decoder.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/vt_writer.h"

class TRawTerminal {
 public:
  // Saves the termios of `inFd` (which must be a terminal), puts it in raw mode (no echo, no
  // line editing, no flow control, 8-bit, and the signal keys read as bytes, so that a paste
  // can hold them: TPosixTerminal sends their signals) and writes the enter sequence to
  // `outFd`.
  static Expected<TRawTerminal> Open(int inFd, int outFd);
  // Undoes exactly what Open changed, in reverse: the leave sequence, then the saved termios.
  ~TRawTerminal();
  TRawTerminal(TRawTerminal&& other) noexcept;
  TRawTerminal(const TRawTerminal&) = delete;
  TRawTerminal& operator=(const TRawTerminal&) = delete;
  TRawTerminal& operator=(TRawTerminal&&) = delete;

  // Leaves the modes for a while (suspend) and enters them again; both are idempotent.
  void Leave();
  void Enter();
  // Puts our modes back while still entered, when something else may have changed them.
  void Refresh();
  bool Entered() const { return Entered_; }

  int InFd() const { return InFd_; }
  int OutFd() const { return OutFd_; }
  const termios& Saved() const { return Saved_; }

 private:
  TRawTerminal(int inFd, int outFd, const termios& saved, const termios& raw);

  int InFd_ = -1;
  int OutFd_ = -1;
  termios Saved_{};
  termios Raw_{};
  bool Entered_ = false;
};

class TPosixTerminal final : public TTerminal {
 public:
  // Opens the terminal on the given descriptors (standard input and output by default) and
  // installs the signal handlers. Fails when `inFd` is not a terminal or another
  // TPosixTerminal is open.
  static Expected<std::unique_ptr<TPosixTerminal>> Open(int inFd = 0, int outFd = 1,
                                                        TColorMode colors = TColorMode::Colors16);
  // Removes the handlers, then the modes, then the self-pipe: Open in reverse.
  ~TPosixTerminal() override;

  int Columns() const override { return Columns_; }
  int Rows() const override { return Rows_; }
  void Present(const TCellBuffer& screen, const TCursorState& cursor) override;
  void Invalidate() override { Writer_.Invalidate(); }
  void ReadInput(std::vector<TInputEvent>& out, int timeoutMs) override;
  // Through the self-pipe the signal handlers use.
  void Wake() noexcept override;
  void ReportKeyReleases(bool on) override;
  bool KeyReleasesReported() const override { return KeyboardPushed_; }

  // Bytes sent by the last Present (for measurements).
  std::size_t LastFrameBytes() const { return LastFrameBytes_; }
  static constexpr std::int64_t AnswerWaitMicros = 100'000;

 private:
  TPosixTerminal(TRawTerminal modes, int wakeRead, int wakeWrite, TColorMode colors);
  void QuerySize();
  void Write(const std::string& bytes);
  void HandleSignals(std::vector<TInputEvent>& out);
  // Acts on the terminal's answers among out[from...] and removes them: they are ours.
  void TakeReports(std::vector<TInputEvent>& out, std::size_t from);
  void Suspend();
  // Reads input until the terminal has answered DA1 or AnswerWaitMicros have passed.
  void AwaitAnswers();
  void SetKeyboardPushed(bool pushed);

  int WakeRead_ = -1;
  int WakeWrite_ = -1;
  TRawTerminal Modes_;
  TVtWriter Writer_;
  TInputDecoder Decoder_;
  TClock& Clock_;
  int Columns_ = 80;
  int Rows_ = 25;
  bool InputClosed_ = false;
  bool KeyboardProtocol_ = false;   // the terminal answered the keyboard protocol's query
  bool ReleasesWanted_ = false;
  bool KeyboardPushed_ = false;
  std::size_t LastFrameBytes_ = 0;
  bool Presented_ = false;
  bool Answered_ = false;              // DA1 has been answered
  // What each source promises of REP: TERM and TERM_PROGRAM, the DA1 answer, the name.
  TRepeat TermRepeat_ = TRepeat::None;
  TRepeat ClassRepeat_ = TRepeat::None;
  std::optional<TRepeat> NameRepeat_;
  std::vector<TInputEvent> Early_;     // input that came while the first frame waited
  std::atomic<bool> Woken_{false};
};

// The restore string the crash path writes: the leave sequence, prebuilt. While the
// keyboard protocol's flags are pushed, KeyboardProtocolPop() goes out before it.
const char* CrashRestoreSequence();

// The keyboard protocol: its query, and the push and pop of the flags key releases need.
std::string KeyboardProtocolQuery();
std::string KeyboardProtocolPush();
std::string KeyboardProtocolPop();

// Colours for a terminal type: 8 + bold for the few that lack the bright ones.
TColorMode ColorModeFor(const char* term);

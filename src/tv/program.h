// tv/program.h: TProgram and TApplication, the root of the view tree and the event loop.
//
// The program owns the screen buffer (the logical screen: 80x25, or 80x43/80x50 in the
// 43/50-line mode; with FillTerminal, the terminal's whole size, never less than that), the
// desktop, the menu bar and status line slots, the one event queue, the timer queue
// (platform/os/timer_queue.h), the key releases asked of the terminal and the command set.
// Before it waits for input it repaints the view tree into the screen buffer, back to
// front, and hands it to TTerminal::Present, which sends only the changes. It turns the
// terminal's input into TEvents, the mouse's timed by a TMouseTranslator (double-clicks and
// evMouseAuto) on the TClock.
//
// It is the host of the views in its tree (view_host.h): they reach it through their owner
// chain, never through a global. Its subviews are destroyed before its own parts, so that
// what they hold of those (timers, key releases) can be given back.
//
// Closing views: a window that closes while an event is being handled (or a Message
// delivered) is hidden at once and destroyed when that outermost dispatch has returned,
// so no view is destroyed while its own HandleEvent is on the stack.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/timer_queue.h"
#include "platform/terminal/cell_buffer.h"
#include "platform/terminal/key_releases.h"
#include "platform/terminal/terminal.h"
#include "tv/group.h"
#include "tv/mouse_translator.h"
#include "tv/view_host.h"

class TDesktop;

// Screen modes.
constexpr std::uint16_t smBW80 = 0x0002;
constexpr std::uint16_t smCO80 = 0x0003;
constexpr std::uint16_t smMono = 0x0007;
constexpr std::uint16_t smFont8x8 = 0x0100;   // with smCO80: 43/50 lines

class TProgram : public TGroup, public TViewHost {
 public:
  // Builds the screen for the terminal's size and, through InitProgram, the status line,
  // menu bar and desktop. A derived program that overrides InitStatusLine, InitMenuBar or
  // InitDeskTop calls InitProgram() again at the start of its constructor.
  TProgram(TTerminal& terminal, TClock& clock);
  ~TProgram() override;

  TDesktop* DeskTop = nullptr;   // subviews of the program, owned by it
  TView* MenuBar = nullptr;
  TView* StatusLine = nullptr;

  // The loop.
  void Run();   // Execute until cmQuit (or a Terminate from the terminal)
  bool Terminated() const override { return TerminateSignal_ >= 0; }
  int TerminateSignal() const { return TerminateSignal_; }   // -1 while running normally
  void GetEvent(TEvent& event) override;
  void PutEvent(const TEvent& event) override;
  void HandleEvent(TEvent& event) override;
  virtual void Idle();   // before each wait for input: broadcasts cmCommandSetChanged when due
  bool EventAvail() override;   // an event is queued or waiting at the terminal (polls it)

  // Timers, served by the loop while it waits for input. The callback runs inside
  // GetEvent; it may PutEvent. A repeating timer (repeatMs > 0) runs until killed.
  TTimerQueue& Timers() override { return Timers_; }
  TTimerId SetTimer(int ms, std::function<void()> callback, int repeatMs = 0);
  void KillTimer(TTimerId id);

  // Key releases (evKeyUp): asked of the terminal while at least one part wants them.
  TKeyReleases& KeyReleases() override { return KeyReleases_; }

  // Commands.
  bool CommandEnabled(std::uint16_t command) const { return Commands_.Has(command); }
  void EnableCommands(const TCommandSet& commands);
  void DisableCommands(const TCommandSet& commands);
  const TCommandSet& GetCommands() const override { return Commands_; }
  void SetCommands(const TCommandSet& commands) override;

  // Screen.
  void SetScreenMode(std::uint16_t mode);
  std::uint16_t ScreenMode() const { return ScreenMode_; }
  bool HiResScreen() const;   // the terminal has at least 43 rows
  // Whether the screen takes the terminal's whole width and height (false, the default:
  // the screen mode's logical screen alone). The mode's screen stays the least there is:
  // a terminal smaller than that shows the notice (ScreenHidden).
  void SetFillTerminal(bool fill);
  bool FillTerminal() const { return FillTerminal_; }
  int ScreenWidth() const { return Screen_.Width(); }
  int ScreenHeight() const { return Screen_.Height(); }
  const TCellBuffer& Screen() const { return Screen_; }
  // The terminal is smaller than the screen, so it shows a notice instead of the screen
  // (terminal.h). Meanwhile keys and the mouse are discarded: they would answer dialogs and
  // prompts that the user cannot see. Resize and Terminate still come through.
  bool ScreenHidden() const;
  void Repaint();   // paints the tree and presents it now (the loop does this by itself)
  void Invalidate() override { Dirty_ = true; }

  TClock& Clock() { return Clock_; }
  TTerminal& Terminal() { return Terminal_; }

  // Views closed during a dispatch wait here until it is over (see the top of this file).
  void DestroyLater(TView* view) override;
  void DestroyClosed();
  int DispatchDepth() const override { return DispatchDepth_; }
  void BeginDispatch() override { ++DispatchDepth_; }
  void EndDispatch() override;

 protected:
  void InitProgram();
  virtual std::unique_ptr<TView> InitStatusLine(const TRect& extent);   // default: "~Alt-X~ Exit" (status_line.h)
  virtual std::unique_ptr<TView> InitMenuBar(const TRect& extent);      // default: none
  virtual std::unique_ptr<TDesktop> InitDeskTop(const TRect& extent);   // between the two
  TViewHost* AsViewHost() override { return Ending_ ? nullptr : this; }
  const TViewHost* AsViewHost() const override { return Ending_ ? nullptr : this; }

 private:
  TTerminal& Terminal_;
  TClock& Clock_;
  TCellBuffer Screen_;
  std::uint16_t ScreenMode_ = smCO80;
  bool FillTerminal_ = false;
  TCommandSet Commands_;
  bool CommandsChanged_ = false;
  bool Dirty_ = true;
  int TerminateSignal_ = -1;
  std::deque<TEvent> Pending_;   // PutEvent
  std::deque<TEvent> Input_;     // the terminal's input, as events
  TTimerQueue Timers_;
  TKeyReleases KeyReleases_;
  TMouseTranslator Mouse_;
  int DispatchDepth_ = 0;
  std::vector<TView*> Closed_;
  bool Ending_ = false;   // being destroyed: no longer its views' host

  TRect ScreenRect() const;
  void ApplyScreenSize();
  void ReadTerminal(int timeoutMs);
  // What the terminal reported, as the events it means, at the end of Input_ (nothing for
  // its replies and wake-ups); a resize or the end of the run acts at once.
  void QueueTerminalInput(const TInputEvent& in);
  void ReleaseMouse();   // a mouse-up for a button held, at its last place
  void RunTimers();
  int WaitTimeoutMs() const;
  TCursorState CursorState();
};

class TApplication : public TProgram {
 public:
  TApplication(TTerminal& terminal, TClock& clock);
  ~TApplication() override;
};

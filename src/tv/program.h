// tv/program.h: TProgram and TApplication, the root of the view tree and the event loop.
//
// The program owns the screen buffer (the logical screen: 80x25, or 80x43/80x50 in the
// 43/50-line mode; with FillTerminal, the terminal's whole size, never less than that), the desktop, the menu bar and status line slots, the one event queue,
// the timers and the command set. Before it waits for input it repaints the view tree into
// the screen buffer, back to front, and hands it to TTerminal::Present, which sends only
// the changes. It turns the terminal's input into TEvents: double-clicks (two presses at
// one cell within 400 ms) and evMouseAuto (a held button, after 400 ms, every 50 ms) are
// timed here on the TClock.
//
// Only one program runs at a time; TProgram::Application points at it while it exists.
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
#include "platform/terminal/cell_buffer.h"
#include "platform/terminal/terminal.h"
#include "tv/group.h"

class TDesktop;

// Screen modes.
constexpr std::uint16_t smBW80 = 0x0002;
constexpr std::uint16_t smCO80 = 0x0003;
constexpr std::uint16_t smMono = 0x0007;
constexpr std::uint16_t smFont8x8 = 0x0100;   // with smCO80: 43/50 lines

using TTimerId = int;

class TProgram : public TGroup {
 public:
  // Builds the screen for the terminal's size and, through InitProgram, the status line,
  // menu bar and desktop. A derived program that overrides InitStatusLine, InitMenuBar or
  // InitDeskTop calls InitProgram() again at the start of its constructor.
  TProgram(TTerminal& terminal, TClock& clock);
  ~TProgram() override;

  static TProgram* Application;   // the program that exists, or nullptr

  TDesktop* DeskTop = nullptr;   // subviews of the program, owned by it
  TView* MenuBar = nullptr;
  TView* StatusLine = nullptr;

  // The loop.
  void Run();   // Execute until cmQuit (or a Terminate from the terminal)
  bool Terminated() const { return TerminateSignal_ >= 0; }
  int TerminateSignal() const { return TerminateSignal_; }   // -1 while running normally
  void GetEvent(TEvent& event) override;
  void PutEvent(const TEvent& event) override;
  void HandleEvent(TEvent& event) override;
  virtual void Idle();   // before each wait for input: broadcasts cmCommandSetChanged when due
  bool EventAvail();     // an event is queued or waiting at the terminal (polls it)

  // Timers, served by the loop while it waits for input. The callback runs inside
  // GetEvent; it may PutEvent. A repeating timer (repeatMs > 0) runs until killed.
  TTimerId SetTimer(int ms, std::function<void()> callback, int repeatMs = 0);
  void KillTimer(TTimerId id);
  // Shows the screen as it stands, then waits ms on the clock; no event is handled meanwhile.
  void Delay(int ms);

  // Key releases (evKeyUp): asked of the terminal while at least one caller wants them
  // (each WantKeyReleases(true) is undone by one WantKeyReleases(false)). KeyReleases says
  // whether they come: only a terminal that can report them does.
  void WantKeyReleases(bool want);
  bool KeyReleases() const { return Terminal_.KeyReleasesReported(); }

  // Commands.
  bool CommandEnabled(std::uint16_t command) const { return Commands_.Has(command); }
  void EnableCommands(const TCommandSet& commands);
  void DisableCommands(const TCommandSet& commands);
  const TCommandSet& GetCommands() const { return Commands_; }
  void SetCommands(const TCommandSet& commands);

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
  void Invalidate() { Dirty_ = true; }

  TClock& Clock() { return Clock_; }
  TTerminal& Terminal() { return Terminal_; }

  // Views closed during a dispatch wait here until it is over (see the top of this file).
  void DestroyLater(TView* view);
  void DestroyClosed();
  int DispatchDepth() const { return DispatchDepth_; }
  struct TDispatchScope {   // marks a dispatch in progress (Message and the loop use it)
    explicit TDispatchScope(TProgram* p);
    ~TDispatchScope();
    TProgram* Program;
  };

 protected:
  void InitProgram();
  virtual std::unique_ptr<TView> InitStatusLine(const TRect& extent);   // default: "~Alt-X~ Exit" (status_line.h)
  virtual std::unique_ptr<TView> InitMenuBar(const TRect& extent);      // default: none
  virtual std::unique_ptr<TDesktop> InitDeskTop(const TRect& extent);   // between the two

 private:
  void ReleaseMouse();   // a mouse-up for a button held, at its last place

  struct TTimer {
    TTimerId Id;
    std::int64_t DueMicros;
    int RepeatMs;
    std::function<void()> Callback;
  };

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
  std::deque<TEvent> Input_;     // converted terminal input
  std::vector<TTimer> Timers_;
  TTimerId NextTimerId_ = 1;
  int DispatchDepth_ = 0;
  int KeyReleasesWanted_ = 0;
  std::vector<TView*> Closed_;
  // Mouse state for double-clicks and auto-repeat.
  std::uint8_t MouseButtons_ = 0;
  TPoint MouseWhere_;
  std::int64_t LastDownMicros_ = -1;
  TPoint LastDownWhere_;
  std::uint8_t LastDownButtons_ = 0;
  bool LastDownWasDouble_ = false;
  std::int64_t NextAutoMicros_ = 0;

  TRect ScreenRect() const;
  void ApplyScreenSize();
  void ReadTerminal(int timeoutMs);
  void Convert(const TInputEvent& in);
  void RunTimers();
  int WaitTimeoutMs() const;
  TCursorState CursorState();
};

class TApplication : public TProgram {
 public:
  TApplication(TTerminal& terminal, TClock& clock);
  ~TApplication() override;
};

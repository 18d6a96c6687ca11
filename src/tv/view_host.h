// tv/view_host.h: TViewHost, what the root of a view tree does for the views in it.
//
// Views reach the program they run in only through their owner chain: the view at its root
// (the program) is their host, and a view that is not in a program's tree has none, so it
// draws nothing, gets no events and sends none. The program is the one host (program.h);
// this interface is what views may ask of it, so that the view, the group and the program
// do not need each other's headers.
#pragma once

#include "platform/os/timer_queue.h"
#include "platform/terminal/key_releases.h"
#include "tv/command_set.h"
#include "tv/event.h"

class TView;

class TViewHost {
 public:
  // The event queue: the next event (which waits for input), one to act after the current
  // one, whether one is waiting; Terminated once a signal or the terminal ended the run.
  virtual void GetEvent(TEvent& event) = 0;
  virtual void PutEvent(const TEvent& event) = 0;
  virtual bool EventAvail() = 0;
  virtual bool Terminated() const = 0;

  // The screen is painted again before the loop next waits for input.
  virtual void Invalidate() = 0;

  // The enabled commands (command_set.h).
  virtual const TCommandSet& GetCommands() const = 0;
  virtual void SetCommands(const TCommandSet& commands) = 0;

  // Dispatch: a view closed while an event is handled is hidden now and destroyed when the
  // outermost dispatch is over (TDispatchScope marks one).
  virtual void BeginDispatch() = 0;
  virtual void EndDispatch() = 0;
  virtual int DispatchDepth() const = 0;
  virtual void DestroyLater(TView* view) = 0;

  // What plays sound needs of the loop: its timers, and key releases from the terminal.
  virtual TTimerQueue& Timers() = 0;
  virtual TKeyReleases& KeyReleases() = 0;

  // Marks a dispatch in progress on `host` (nullptr: none) for its lifetime.
  struct TDispatchScope {
    explicit TDispatchScope(TViewHost* host) : Host(host) {
      if (Host != nullptr) Host->BeginDispatch();
    }
    ~TDispatchScope() {
      if (Host != nullptr) Host->EndDispatch();
    }
    TDispatchScope(const TDispatchScope&) = delete;
    TDispatchScope& operator=(const TDispatchScope&) = delete;
    TViewHost* Host;
  };

 protected:
  ~TViewHost() = default;
};

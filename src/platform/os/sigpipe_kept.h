// platform/os/sigpipe_kept.h: what SIGPIPE does, kept across a call into a library that may
// change it. The JACK library blocks SIGPIPE in the calling thread as it tries a server,
// since a server that goes away must not end its clients; when no server answered, the
// program's own disposition and mask are put back (a broken pipe ends the program, as it
// did).
#pragma once

#include <pthread.h>
#include <signal.h>

class TSigpipeKept {
 public:
  TSigpipeKept() {
    sigset_t mask;
    Saved_ = sigaction(SIGPIPE, nullptr, &Old_) == 0 && pthread_sigmask(SIG_BLOCK, nullptr, &mask) == 0;
    Blocked_ = Saved_ && sigismember(&mask, SIGPIPE) == 1;
  }
  // Puts the old disposition and mask back, unless Release was called (the library's stay).
  ~TSigpipeKept() {
    if (!Saved_) return;
    sigaction(SIGPIPE, &Old_, nullptr);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(Blocked_ ? SIG_BLOCK : SIG_UNBLOCK, &pipe, nullptr);
  }
  void Release() { Saved_ = false; }
  TSigpipeKept(const TSigpipeKept&) = delete;
  TSigpipeKept& operator=(const TSigpipeKept&) = delete;

 private:
  struct sigaction Old_ {};
  bool Saved_ = false, Blocked_ = false;
};

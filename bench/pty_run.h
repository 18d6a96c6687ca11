// bench/pty_run.h: a program run on a pty as a terminal would run it, for the benchmarks
// that measure what a user meets: start-up, bytes on the wire, key to sound.
//
// A thread reads everything the program writes, with the time it came, and answers the
// terminal queries the program makes as xterm does (device attributes: a VT420). Keys go in
// with Send. The program's CPU time and page faults come from wait4 when it ends.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

inline std::int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class TPtyRun {
 public:
  struct TEnd {
    int Status = -1;
    double CpuSeconds = 0;
    long MinorFaults = 0;
  };

  // Starts `argv` with `env` added to the environment (NAME=value). `answerQueries`: reply
  // to DA1 as xterm does; otherwise the program hears nothing back, as from a dumb pipe.
  TPtyRun(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          bool answerQueries = true)
      : Answer_(answerQueries) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    Start_ = NowMicros();
    Pid_ = forkpty(&Master_, nullptr, nullptr, &ws);
    if (Pid_ == 0) {
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    Reader_ = std::thread([this] { Read(); });
  }

  ~TPtyRun() {
    if (Pid_ > 0 && !Ended_) {
      kill(Pid_, SIGKILL);
      Wait();
    }
    Stop_ = true;
    if (Reader_.joinable()) Reader_.join();
    if (Master_ >= 0) close(Master_);
  }

  void Send(const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = write(Master_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;
      done += std::size_t(n);
    }
  }

  // Tells the program its terminal changed size (to the same 80x25): it redraws in full.
  void Resize() {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    ioctl(Master_, TIOCSWINSZ, &ws);
    kill(Pid_, SIGWINCH);
  }

  pid_t Pid() const { return Pid_; }
  std::int64_t StartMicros() const { return Start_; }
  std::string Output() const {
    std::lock_guard lock(Mutex_);
    return Output_;
  }
  std::size_t Bytes() const {
    std::lock_guard lock(Mutex_);
    return Output_.size();
  }
  std::int64_t LastOutputMicros() const { return LastOutput_.load(); }

  // The clock time at which `text` first appeared in the output (from byte `from` of it on),
  // waiting up to `timeoutMs`.
  std::optional<std::int64_t> WaitForText(const std::string& text, int timeoutMs = 10000, std::size_t from = 0) {
    const std::int64_t deadline = NowMicros() + std::int64_t(timeoutMs) * 1000;
    while (NowMicros() < deadline) {
      {
        std::lock_guard lock(Mutex_);
        const auto at = Output_.find(text, from);
        if (at != std::string::npos) {
          for (const auto& [offset, micros] : Arrivals_)
            if (offset + 1 > at + text.size() - 1) return micros;   // the chunk that completed it
          return LastOutput_.load();
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return std::nullopt;
  }

  // Waits until nothing has been written for `quietMs`.
  void WaitQuiet(int quietMs, int timeoutMs = 10000) {
    const std::int64_t deadline = NowMicros() + std::int64_t(timeoutMs) * 1000;
    while (NowMicros() < deadline && NowMicros() - LastOutput_.load() < std::int64_t(quietMs) * 1000)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  // Sends `bytes`, waits for the program to answer with output and then to fall quiet;
  // returns how many bytes it wrote.
  std::size_t SendAndSettle(const std::string& bytes, int quietMs = 100, int timeoutMs = 10000) {
    const std::size_t before = Bytes();
    Send(bytes);
    const std::int64_t deadline = NowMicros() + std::int64_t(timeoutMs) * 1000;
    while (Bytes() == before && NowMicros() < deadline) std::this_thread::sleep_for(std::chrono::microseconds(200));
    WaitQuiet(quietMs, timeoutMs);
    return Bytes() - before;
  }

  TEnd Wait(int timeoutMs = 10000) {
    const std::int64_t deadline = NowMicros() + std::int64_t(timeoutMs) * 1000;
    TEnd end;
    for (;;) {
      int status = 0;
      rusage usage{};
      const pid_t got = wait4(Pid_, &status, WNOHANG, &usage);
      if (got == Pid_) {
        Ended_ = true;
        end.Status = status;
        end.CpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        end.MinorFaults = usage.ru_minflt;
        return end;
      }
      if (NowMicros() > deadline) {
        kill(Pid_, SIGKILL);
        timeoutMs = 1000000;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  void Read() {
    char buffer[16384];
    std::string pending;   // the tail of the output, for queries cut between reads
    while (!Stop_) {
      pollfd p{Master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = read(Master_, buffer, sizeof buffer);
      if (n <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      const std::int64_t now = NowMicros();
      {
        std::lock_guard lock(Mutex_);
        Output_.append(buffer, std::size_t(n));
        Arrivals_.emplace_back(Output_.size() - 1, now);
      }
      LastOutput_.store(now);
      if (!Answer_) continue;
      pending.append(buffer, std::size_t(n));
      for (auto at = pending.find("\x1b[c"); at != std::string::npos; at = pending.find("\x1b[c", at + 1))
        Send("\x1b[?64;1;2;6;9;15;18;21;22c");
      if (pending.size() > 2) pending.erase(0, pending.size() - 2);
    }
  }

  bool Answer_;
  int Master_ = -1;
  pid_t Pid_ = -1;
  std::int64_t Start_ = 0;
  bool Ended_ = false;
  std::atomic<bool> Stop_{false};
  std::atomic<std::int64_t> LastOutput_{0};
  mutable std::mutex Mutex_;
  std::string Output_;
  std::vector<std::pair<std::size_t, std::int64_t>> Arrivals_;   // last offset of each read, its time
  std::thread Reader_;
};

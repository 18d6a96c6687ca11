// tests/support/jack_peer.h: a JACK server of the test's own and a client that plays the
// other programs of a studio: it sends MIDI from its port "midi_out" and records what
// reaches its audio port "in".
//
// The server is jackd2 with its dummy backend (no sound card needed), under a name of its
// own per test, and JACK_DEFAULT_SERVER names it for the programs the test starts. It is
// stopped when the object goes (or by Stop, to see a program live through it).
//
// A name of its own is not enough for servers to leave each other alone: the JACK library
// keeps one metadata store for all the servers of a user (/dev/shm/jack_db-UID, not one a
// server), and a server that stops removes it, under the feet of the others' clients, whose
// next open then waits a quarter of a minute on a store half made; they also share one
// registry of servers and shared memory (/dev/shm/jack-shm-registry). So the tests' servers
// run one at a time on the machine, whatever run of the tests they belong to: each holds a
// lock (/dev/shm/timbrix-jack-tests-UID.lock) from before it starts until it has gone, and
// clears a store left empty by such a race before it starts.
#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/sigpipe_kept.h"

namespace testing_support {

// The machine's lock on the tests' JACK servers, held while any server of this process runs
// (a process's second server shares its hold).
class TJackServerLock {
 public:
  // Waits up to `seconds` for the lock; Held() says whether it came.
  explicit TJackServerLock(int seconds = 300) {
    std::lock_guard lock(Mutex());
    if (Holders()++ > 0) {
      Held_ = Fd() >= 0;
      return;
    }
    const std::string path = "/dev/shm/timbrix-jack-tests-" + std::to_string(geteuid()) + ".lock";
    Fd() = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    for (int i = 0; Fd() >= 0 && i < seconds * 20; ++i) {
      if (flock(Fd(), LOCK_EX | LOCK_NB) == 0) {
        Held_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~TJackServerLock() {
    std::lock_guard lock(Mutex());
    if (--Holders() > 0 || Fd() < 0) return;
    close(Fd());   // and the lock with it
    Fd() = -1;
  }
  TJackServerLock(const TJackServerLock&) = delete;
  TJackServerLock& operator=(const TJackServerLock&) = delete;
  bool Held() const { return Held_; }

 private:
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static int& Holders() {
    static int n = 0;
    return n;
  }
  static int& Fd() {
    static int fd = -1;
    return fd;
  }
  bool Held_ = false;
};

class TJackServer {
 public:
  // Starts `jackd -n NAME -d dummy -r 48000 -p PERIOD` and waits until it answers;
  // Running() says whether it did, Why() why not. Sets JACK_DEFAULT_SERVER in this process.
  explicit TJackServer(int period = 256) {
    if (!Lock_.Held()) {
      Why_ = "another test's JACK server kept the machine's lock for five minutes";
      return;
    }
    ClearEmptyStore();
    static std::atomic<int> serial{0};
    Name_ = "timbrix-test-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    const std::string p = std::to_string(period);
    std::vector<std::string> args = {"jackd", "-n", Name_, "-d", "dummy", "-r", "48000", "-p", p};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    Pid_ = fork();
    if (Pid_ == 0) {
      // The server goes with the test, also when the test dies.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execvp("jackd", argv.data());
      _exit(127);
    }
    if (Pid_ < 0) {
      Why_ = "cannot start jackd";
      return;
    }
    setenv("JACK_DEFAULT_SERVER", Name_.c_str(), 1);
    // The library's complaints while the server is not up yet are not the test's news.
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    for (int i = 0; i < 100; ++i) {
      jack_status_t status{};
      TSigpipeKept kept;
      if (jack_client_t* c = jack_client_open("timbrix-probe", jack_options_t(JackNoStartServer | JackServerName),
                                              &status, Name_.c_str())) {
        jack_client_close(c);
        Running_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    int status = 0;
    Why_ = waitpid(Pid_, &status, WNOHANG) == Pid_ ? "jackd does not run (scripts/setup installs jackd2)"
                                                  : "jackd started but never answered";
  }
  ~TJackServer() { Stop(); }
  TJackServer(const TJackServer&) = delete;
  TJackServer& operator=(const TJackServer&) = delete;

  bool Running() const { return Running_; }
  const std::string& Why() const { return Why_; }
  const std::string& Name() const { return Name_; }
  std::string Env() const { return "JACK_DEFAULT_SERVER=" + Name_; }

  // The server stopped (SIGSTOP) and going on again: stopped, it still takes connections,
  // and every request to it waits for ever, as a server that hangs does.
  void Pause() {
    if (Pid_ > 0) kill(Pid_, SIGSTOP);
  }
  void Resume() {
    if (Pid_ > 0) kill(Pid_, SIGCONT);
  }

  // SIGTERM, on which the server cleans up after itself; one that is not gone within 5 s is
  // killed.
  void Stop() {
    if (Pid_ <= 0) return;
    kill(Pid_, SIGCONT);   // a paused server takes its SIGTERM only once it runs
    kill(Pid_, SIGTERM);
    int status = 0;
    bool gone = false;
    for (int i = 0; i < 250 && !gone; ++i) {
      gone = waitpid(Pid_, &status, WNOHANG) == Pid_;
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!gone) {
      kill(Pid_, SIGKILL);
      waitpid(Pid_, &status, 0);
    }
    Pid_ = -1;
    Running_ = false;
    // What the server's clients leave in /dev/shm when it goes first.
    std::error_code e;
    for (const auto& f : std::filesystem::directory_iterator("/dev/shm", e))
      if (f.path().filename().string().find("_" + Name_ + "_") != std::string::npos) std::filesystem::remove(f.path(), e);
  }

 private:
  // An empty region file is never a store any opener can join (the library retries for 18 s
  // on each open, in every program of the user): a server that stopped while another made it
  // left it so. With the lock held no test's server uses it.
  static void ClearEmptyStore() {
    const std::filesystem::path store = "/dev/shm/jack_db-" + std::to_string(geteuid());
    std::error_code e;
    if (std::filesystem::exists(store / "__db.001", e) && std::filesystem::file_size(store / "__db.001", e) == 0)
      std::filesystem::remove_all(store, e);
  }

  TJackServerLock Lock_;
  std::string Name_, Why_;
  pid_t Pid_ = -1;
  bool Running_ = false;
};

class TJackPeer {
 public:
  static constexpr std::size_t MaxSeconds = 60;

  explicit TJackPeer(const std::string& server, const std::string& name = "timbrix-peer") {
    jack_status_t status{};
    // The library blocks SIGPIPE in this thread; the programs the test starts would inherit
    // that, and a broken pipe must still end them as it does anywhere else.
    TSigpipeKept kept;
    Client_ = jack_client_open(name.c_str(), jack_options_t(JackNoStartServer | JackServerName), &status,
                               server.c_str());
    if (Client_ == nullptr) return;
    Rate_ = int(jack_get_sample_rate(Client_));
    Recorded_.resize(std::size_t(Rate_) * MaxSeconds);
    Out_ = jack_port_register(Client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    In_ = jack_port_register(Client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(Client_, &TJackPeer::Process, this);
    jack_on_shutdown(Client_, [](void* self) { static_cast<TJackPeer*>(self)->Gone_ = true; }, this);
    if (jack_activate(Client_) != 0) {
      jack_client_close(Client_);
      Client_ = nullptr;
    }
  }
  ~TJackPeer() { Close(); }
  TJackPeer(const TJackPeer&) = delete;
  TJackPeer& operator=(const TJackPeer&) = delete;

  bool Ok() const { return Client_ != nullptr; }
  int Rate() const { return Rate_; }
  std::string MidiOut() const { return jack_port_name(Out_); }
  std::string In() const { return jack_port_name(In_); }
  void Close() {
    if (Client_ == nullptr) return;
    if (!Gone_) jack_deactivate(Client_);
    jack_client_close(Client_);
    Client_ = nullptr;
  }

  bool HasPort(const std::string& port) const { return jack_port_by_name(Client_, port.c_str()) != nullptr; }
  // Waits up to `ms` for `port` to exist.
  bool WaitForPort(const std::string& port, int ms = 10000) const {
    for (int i = 0; i < ms / 20; ++i) {
      if (HasPort(port)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool Connect(const std::string& from, const std::string& to) {
    const int e = jack_connect(Client_, from.c_str(), to.c_str());
    return e == 0 || e == EEXIST;
  }
  // The ports that `port` is connected to.
  std::vector<std::string> Connections(const std::string& port) const {
    std::vector<std::string> names;
    jack_port_t* p = jack_port_by_name(Client_, port.c_str());
    if (p == nullptr) return names;
    if (const char** all = jack_port_get_all_connections(Client_, p)) {
      for (const char** n = all; *n != nullptr; ++n) names.push_back(*n);
      jack_free(all);
    }
    return names;
  }

  // Sent at the start of the next cycle.
  void Send(std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(Mutex_);
    Pending_.push_back(std::move(bytes));
  }

  // What "in" received so far, from the moment the peer was activated.
  std::size_t Frames() const { return Count_.load(); }
  std::vector<float> Recorded(std::size_t from = 0) const {
    const std::size_t n = Count_.load();
    return std::vector<float>(Recorded_.begin() + std::ptrdiff_t(std::min(from, n)), Recorded_.begin() + std::ptrdiff_t(n));
  }

  // The JACK clock (microseconds, as jack_get_time) at which the first sample beyond
  // `level` reaches "in" after Arm(time): the start of its cycle plus its place in it.
  jack_time_t Now() const { return jack_get_time(); }
  void Arm(jack_time_t after) {
    First_.store(0);
    Armed_.store(after);
  }
  jack_time_t FirstSound() const { return First_.load(); }
  // The latency the server reports for a system port, in frames.
  void PlaybackLatency(const std::string& port, jack_latency_range_t& range) const {
    if (jack_port_t* p = jack_port_by_name(Client_, port.c_str())) jack_port_get_latency_range(p, JackPlaybackLatency, &range);
  }
  // The server's period in frames.
  int Period() const { return int(jack_get_buffer_size(Client_)); }

 private:
  static int Process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<TJackPeer*>(arg);
    void* out = jack_port_get_buffer(self->Out_, frames);
    jack_midi_clear_buffer(out);
    if (self->Mutex_.try_lock()) {
      for (const auto& bytes : self->Pending_) jack_midi_event_write(out, 0, bytes.data(), bytes.size());
      self->Pending_.clear();
      self->Mutex_.unlock();
    }
    const auto* in = static_cast<const float*>(jack_port_get_buffer(self->In_, frames));
    const std::size_t at = self->Count_.load();
    const std::size_t room = self->Recorded_.size() - at;
    const std::size_t n = std::min<std::size_t>(frames, room);
    std::copy(in, in + n, self->Recorded_.begin() + std::ptrdiff_t(at));
    self->Count_.store(at + n);
    const jack_time_t armed = self->Armed_.load();
    if (armed != 0 && self->First_.load() == 0) {
      jack_nframes_t cycleFrames = 0;
      jack_time_t cycleStart = 0, next = 0;
      float period = 0;
      jack_get_cycle_times(self->Client_, &cycleFrames, &cycleStart, &next, &period);
      for (jack_nframes_t i = 0; i < frames; ++i) {
        if (std::fabs(in[i]) < 1e-3f) continue;
        const jack_time_t t = cycleStart + jack_time_t(i) * 1'000'000 / jack_time_t(self->Rate_);
        if (t >= armed) self->First_.store(t);
        break;
      }
    }
    return 0;
  }

  jack_client_t* Client_ = nullptr;
  jack_port_t* Out_ = nullptr;
  jack_port_t* In_ = nullptr;
  int Rate_ = 48000;
  std::atomic<bool> Gone_{false};
  std::mutex Mutex_;
  std::vector<std::vector<std::uint8_t>> Pending_;
  std::vector<float> Recorded_;
  std::atomic<std::size_t> Count_{0};
  std::atomic<jack_time_t> Armed_{0}, First_{0};
};

// The frequency of a steady tone in `samples`, from its rising zero crossings.
inline double ToneFrequency(const std::vector<float>& samples, int rate) {
  int first = -1, last = -1, crossings = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      if (first < 0) first = int(i);
      last = int(i);
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return double(crossings - 1) * rate / double(last - first);
}

// The frequency of MIDI note `note` (A4 = 69 = 440 Hz).
inline double NoteFrequency(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

}  // namespace testing_support

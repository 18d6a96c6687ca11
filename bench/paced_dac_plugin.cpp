// paced_dac_plugin: an ALSA PCM plugin for bench_latency that behaves as a sound card's DAC
// does, and tells what it plays.
//
// The PCM takes 16-bit stereo at 48 kHz (nothing else, so that no conversion stands in
// front of it) into a ring of the buffer size the application asks for, as a card's buffer.
// Once started, a thread of its own plays the ring at the rate by the monotonic clock, one
// step of 16 frames at a time: the hardware pointer is what has been played, so the
// application's next period is due when one period of the ring has played, as on a card.
// Each step, the moment it has played, goes into the PCM's `file` (a pipe) as a record
// (paced_dac.h) stamped with the time its first frame began to play. A ring that runs dry
// while running is an underrun, as on a card: the pointer reports it (-EPIPE) and the
// application must prepare and start again. Draining, the ring simply plays out. At a
// prepare with hardware parameters other than the last, the ones the application settled on
// go into `file`.params, one line "period P buffer B" (frames), as a card's driver shows
// them in /proc/asound. Starting and stopping cost what they cost a card, next to nothing:
// the player's thread lives as long as the PCM, and waits while the DAC is stopped.
// Configured as
//   pcm_type.paced_dac { lib "/path/libasound_module_pcm_paced_dac.so" }
//   pcm.dac { type paced_dac file "/path/pipe" }
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "paced_dac.h"

namespace {

using paced_dac::Channels;
using paced_dac::Rate;
using paced_dac::Step;

std::int64_t Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct TDac {
  snd_pcm_ioplug_t Io{};
  int Out = -1;
  std::string Params;   // where the hardware parameters are told
  std::pair<snd_pcm_uframes_t, snd_pcm_uframes_t> Told{0, 0};   // the last told
  int Wake = -1;   // eventfd: readable when the ring may have gained room, or on an underrun
  std::vector<std::int16_t> Ring;
  std::atomic<std::uint64_t> Written{0}, Played{0};
  std::atomic<bool> Running{false}, Xrun{false};
  // The player: started once, then woken by Start and parked by Stop.
  std::thread Player;
  std::mutex Mutex;
  std::condition_variable Changed;
  bool Playing = false, Quit = false;   // under Mutex: what the player is told, and does
  bool Parked = true;

  std::uint64_t Room() const { return Io.buffer_size - (Written.load() - Played.load()); }

  void Signal() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto w = write(Wake, &one, sizeof one);
  }

  void Play() {
    std::int64_t start = Now();
    std::uint64_t played = Played.load();
    const std::uint64_t first = played;   // frame `first` begins to play at `start`
    paced_dac::TRecord record;
    while (Running.load()) {
      const std::uint64_t due =
          first + std::uint64_t((Now() - start) * std::int64_t(Rate) / 1'000'000'000);
      const std::uint64_t have = Written.load();
      if (due > played && have > played) {
        const std::uint64_t n = std::min({due, have, played + Step}) - played;
        record.PlayedAtNanos = start + std::int64_t((played - first) * 1'000'000'000 / Rate);
        record.Frames = std::uint32_t(n);
        for (std::uint64_t i = 0; i < n; ++i)
          std::memcpy(&record.Samples[i * Channels], &Ring[((played + i) % Io.buffer_size) * Channels],
                      Channels * sizeof(std::int16_t));
        played += n;
        Played.store(played);
        if (Out >= 0) [[maybe_unused]] auto w = write(Out, &record, sizeof record);
        if (Room() >= Io.period_size) Signal();
        continue;
      }
      if (due > played) {   // nothing left to play
        if (Io.state != SND_PCM_STATE_DRAINING) {
          Xrun.store(true);
          Signal();
          return;
        }
        start += std::int64_t((due - played) * 1'000'000'000 / Rate);   // played out: idle
      }
      const std::int64_t next = start + std::int64_t((played - first + Step) * 1'000'000'000 / Rate);
      const std::int64_t wait = next - Now();
      if (wait > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
    }
  }

  // The player's thread: plays while told to, parked (asleep) otherwise.
  void Run() {
    std::unique_lock lock(Mutex);
    for (;;) {
      Changed.wait(lock, [&] { return Quit || Playing; });
      if (Quit) return;
      Parked = false;
      lock.unlock();
      Play();
      lock.lock();
      Playing = false;
      Parked = true;
      Changed.notify_all();
    }
  }

  void Start() {
    std::unique_lock lock(Mutex);
    Changed.wait(lock, [&] { return Parked; });
    Xrun.store(false);
    Running.store(true);
    Playing = true;
    if (!Player.joinable()) {
      Player = std::thread([this] { Run(); });
      // Named, so that what the card's own playing costs can be told from the program's.
      pthread_setname_np(Player.native_handle(), "paced dac");
      // A card's DMA is never late, whatever else the machine does: the player runs at
      // real-time priority where the system allows it, so that a busy machine delays the
      // program, never the card.
      const sched_param realtime{sched_get_priority_max(SCHED_FIFO)};
      (void)pthread_setschedparam(Player.native_handle(), SCHED_FIFO, &realtime);
    }
    Changed.notify_all();
  }

  // Returns once the player has stopped touching the ring and its counters.
  void Stop() {
    std::unique_lock lock(Mutex);
    Running.store(false);
    Changed.wait(lock, [&] { return Parked && !Playing; });
  }

  void Close() {
    Stop();
    {
      std::lock_guard lock(Mutex);
      Quit = true;
    }
    Changed.notify_all();
    if (Player.joinable()) Player.join();
  }
};

TDac* Of(snd_pcm_ioplug_t* io) { return static_cast<TDac*>(io->private_data); }

int Start(snd_pcm_ioplug_t* io) {
  TDac* d = Of(io);
  d->Stop();
  d->Start();
  return 0;
}

int Stop(snd_pcm_ioplug_t* io) {
  Of(io)->Stop();
  return 0;
}

snd_pcm_sframes_t Pointer(snd_pcm_ioplug_t* io) {
  TDac* d = Of(io);
  if (d->Xrun.load()) return -EPIPE;
  return snd_pcm_sframes_t(d->Played.load() % io->buffer_size);
}

snd_pcm_sframes_t Transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                           snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
  TDac* d = Of(io);
  const auto* from = static_cast<const std::int16_t*>(areas[0].addr) + (areas[0].first / 16) +
                     offset * (areas[0].step / 16);
  std::uint64_t at = d->Written.load();
  for (snd_pcm_uframes_t i = 0; i < size; ++i, ++at)
    std::memcpy(&d->Ring[(at % io->buffer_size) * Channels], from + i * Channels,
                Channels * sizeof(std::int16_t));
  d->Written.store(at);
  return snd_pcm_sframes_t(size);
}

int Prepare(snd_pcm_ioplug_t* io) {
  TDac* d = Of(io);
  d->Stop();
  d->Xrun.store(false);
  d->Ring.assign(io->buffer_size * Channels, 0);
  if (!d->Params.empty() && d->Told != std::pair(io->period_size, io->buffer_size)) {
    d->Told = {io->period_size, io->buffer_size};
    const std::string line =
        "period " + std::to_string(io->period_size) + " buffer " + std::to_string(io->buffer_size) + "\n";
    const int fd = open(d->Params.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      [[maybe_unused]] auto w = write(fd, line.data(), line.size());
      close(fd);
    }
  }
  d->Written.store(0);
  d->Played.store(0);
  std::uint64_t drain = 0;
  [[maybe_unused]] auto r = read(d->Wake, &drain, sizeof drain);
  d->Signal();   // the empty ring has room
  return 0;
}

int PollRevents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds, unsigned short* revents) {
  TDac* d = Of(io);
  *revents = 0;
  if (nfds < 1 || !(pfd[0].revents & POLLIN)) return 0;
  if (d->Xrun.load()) {
    *revents = POLLERR;
    return 0;
  }
  if (d->Room() >= io->period_size) {
    *revents = POLLOUT;
  } else {
    std::uint64_t drain = 0;
    [[maybe_unused]] auto r = read(d->Wake, &drain, sizeof drain);
    if (d->Room() >= io->period_size) *revents = POLLOUT;   // played meanwhile
  }
  return 0;
}

int Close(snd_pcm_ioplug_t* io) {
  TDac* d = Of(io);
  d->Close();
  if (d->Out >= 0) close(d->Out);
  if (d->Wake >= 0) close(d->Wake);
  delete d;
  return 0;
}

const snd_pcm_ioplug_callback_t Callbacks = [] {
  snd_pcm_ioplug_callback_t c{};
  c.start = Start;
  c.stop = Stop;
  c.pointer = Pointer;
  c.transfer = Transfer;
  c.prepare = Prepare;
  c.poll_revents = PollRevents;
  c.close = Close;
  return c;
}();

}  // namespace

extern "C" {
SND_PCM_PLUGIN_DEFINE_FUNC(paced_dac) {
  (void)root;   // the plugin reads its own block of the configuration, conf, alone
  std::string file;
  snd_config_iterator_t i, next;
  snd_config_for_each(i, next, conf) {
    snd_config_t* n = snd_config_iterator_entry(i);
    const char* id = nullptr;
    if (snd_config_get_id(n, &id) < 0) continue;
    const std::string key = id;
    if (key == "comment" || key == "type" || key == "hint") continue;
    if (key == "file") {
      const char* value = nullptr;
      if (snd_config_get_string(n, &value) < 0) return -EINVAL;
      file = value;
      continue;
    }
    return -EINVAL;
  }
  if (stream != SND_PCM_STREAM_PLAYBACK) return -EINVAL;

  auto* d = new TDac();
  if (!file.empty()) {
    d->Out = open(file.c_str(), O_WRONLY | O_CLOEXEC);
    d->Params = file + ".params";
  }
  d->Wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  d->Io.version = SND_PCM_IOPLUG_VERSION;
  d->Io.name = "paced DAC";
  d->Io.poll_fd = d->Wake;
  d->Io.poll_events = POLLIN;
  d->Io.mmap_rw = 0;
  d->Io.callback = &Callbacks;
  d->Io.private_data = d;
  int e = snd_pcm_ioplug_create(&d->Io, name, stream, mode);
  if (e < 0) {
    if (d->Out >= 0) close(d->Out);
    close(d->Wake);
    delete d;
    return e;
  }
  // Mapped access too, as a card offers it: PortAudio then writes through the mapping,
  // and fills the whole buffer with silence before it starts the DAC, as on a card.
  const unsigned access[] = {SND_PCM_ACCESS_MMAP_INTERLEAVED, SND_PCM_ACCESS_RW_INTERLEAVED};
  const unsigned format[] = {SND_PCM_FORMAT_S16_LE};
  if ((e = snd_pcm_ioplug_set_param_list(&d->Io, SND_PCM_IOPLUG_HW_ACCESS, 2, access)) < 0 ||
      (e = snd_pcm_ioplug_set_param_list(&d->Io, SND_PCM_IOPLUG_HW_FORMAT, 1, format)) < 0 ||
      (e = snd_pcm_ioplug_set_param_minmax(&d->Io, SND_PCM_IOPLUG_HW_CHANNELS, Channels, Channels)) < 0 ||
      (e = snd_pcm_ioplug_set_param_minmax(&d->Io, SND_PCM_IOPLUG_HW_RATE, Rate, Rate)) < 0 ||
      (e = snd_pcm_ioplug_set_param_minmax(&d->Io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0) {
    snd_pcm_ioplug_delete(&d->Io);
    return e;
  }
  *pcmp = d->Io.pcm;
  return 0;
}

SND_PCM_PLUGIN_SYMBOL(paced_dac)
}  // extern "C"

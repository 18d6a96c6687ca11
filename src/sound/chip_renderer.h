// sound/chip_renderer.h: renders a core and applies time-stamped register writes
// at their sample positions.
//
// The producer (the thread that drives the card) calls Write; the consumer (the audio
// callback, a WAV thread or an offline renderer) calls Render. A write stamped at clock
// time t lands on sample (t - Origin) * rate / 1e6 + Delay, so the relative timing of
// writes is kept to the sample; one whose sample has already been rendered lands on the
// first sample of the next block, and none is dropped or reordered.
//
// While every key is off and the output has stayed within +-SilenceLevel (about -58 dB:
// a silent OPL2 operator still gives -1 on half its cycle, -2 after the output gain, and
// eighteen of them add up) for IdleAfterSilence, the core is not run at all and the output
// is 0 (silence costs no CPU); the next write wakes it. Everything that sounds is what the
// core alone would give for the same writes at the same samples, except that a note after
// such a rest finds the chip's vibrato and tremolo where they stopped.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>

#include "card/register_sink.h"
#include "chip/opl2_core.h"
#include "sound/spsc_queue.h"

class TChipRenderer final : public TRegisterSink {
 public:
  // More than a tremolo cycle (3.7 Hz), so a tremolo dip cannot pass for silence.
  static constexpr std::chrono::milliseconds IdleAfterSilence{350};
  static constexpr std::int16_t SilenceLevel = 40;
  static constexpr std::size_t QueueCapacity = 1 << 14;

  static constexpr std::chrono::milliseconds DefaultStall{1000};

  // `stall`: how long a write waits for room in a full ring before the consumer is taken
  // for stopped (see Write).
  explicit TChipRenderer(TOpl2Core& core, std::chrono::milliseconds stall = DefaultStall);
  // Renders `core` instead, at its rate, from the first Render on: for the consumer before it
  // has rendered anything (a device whose rate is known only once it opens). Writes already
  // queued keep their times.
  void UseCore(TOpl2Core& core);

  // Producer side: queues one write. Should the ring be full, waits for room rather than
  // drop the write; only after the stall time without any room (the consumer has stopped,
  // a device gone) is the write counted in DroppedWrites and lost.
  void Write(const TRegisterWrite& write) override;
  std::int64_t DroppedWrites() const { return DroppedWrites_.load(std::memory_order_relaxed); }

  // Consumer side. The clock time of sample 0 and the delay in samples added to every
  // write's position. Set before the first Render, or from the consumer thread.
  void SetOrigin(std::int64_t originMicros, std::int64_t delaySamples);
  std::int64_t OriginMicros() const { return Origin_.load(std::memory_order_acquire); }
  // Renders the next out.size() mono samples. noexcept, no locks, no allocation.
  void Render(std::span<std::int16_t> out) noexcept;
  // Sample position of a clock time, as Render places writes.
  std::int64_t PositionOf(std::int64_t micros) const;

  // Inspection (consumer thread)
  std::int64_t Position() const { return Position_; }
  bool Idle() const { return Idle_; }
  std::int64_t LateWrites() const { return LateWrites_; }
  std::int64_t CoreSamples() const { return CoreSamples_; }
  TOpl2Core& Core() { return *Core_; }

 private:
  void Apply(const TRegisterWrite& w) noexcept;
  // `out` holds the samples from `position` on.
  void RunCore(std::span<std::int16_t> out, std::int64_t position) noexcept;

  TOpl2Core* Core_;
  TSpscQueue<TRegisterWrite, QueueCapacity> Queue_;
  std::atomic<std::int64_t> Origin_{0};
  std::atomic<std::int64_t> Delay_{0};
  std::int64_t Rate_;
  std::int64_t IdleAfterSamples_;
  std::int64_t StallWaits_;   // 100 us waits before a write is given up

  // Consumer state
  std::int64_t Position_ = 0;
  std::int64_t ZeroRun_ = 0;
  bool Idle_ = false;
  std::uint16_t KeysOn_ = 0;   // bit v: key-on of voice v; bit 9: any percussion key
  std::int64_t LateWrites_ = 0;
  std::atomic<std::int64_t> DroppedWrites_{0};   // producer side
  bool Stalled_ = false;                          // producer side
  std::int64_t CoreSamples_ = 0;
};

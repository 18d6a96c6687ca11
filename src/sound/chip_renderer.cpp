// sound/chip_renderer.cpp: sample-exact placement of register writes.
#include "sound/chip_renderer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// floor(a / b) for b > 0, also for negative a.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace

TChipRenderer::TChipRenderer(TOpl2Core& core, std::chrono::milliseconds stall)
    : Core_(&core),
      Rate_(core.SampleRate()),
      IdleAfterSamples_(Rate_ * IdleAfterSilence.count() / 1000),
      StallWaits_(std::int64_t(stall.count()) * 10) {}

void TChipRenderer::UseCore(TOpl2Core& core) {
  Core_ = &core;
  Rate_ = core.SampleRate();
  IdleAfterSamples_ = Rate_ * IdleAfterSilence.count() / 1000;
}

void TChipRenderer::Write(const TRegisterWrite& write) {
  // A full ring means the consumer is behind: wait for it. Only a consumer that has stopped
  // altogether (a device that went away) makes us give up, rather than hang the program.
  for (std::int64_t waited = 0; !Queue_.TryPush(write); ++waited) {
    if (Stalled_ || waited >= StallWaits_) {
      Stalled_ = true;   // until the ring takes a write again: no more waiting
      DroppedWrites_.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  Stalled_ = false;
}

void TChipRenderer::SetOrigin(std::int64_t originMicros, std::int64_t delaySamples) {
  Origin_.store(originMicros, std::memory_order_release);
  Delay_.store(delaySamples, std::memory_order_release);
}

std::int64_t TChipRenderer::PositionOf(std::int64_t micros) const {
  const std::int64_t since = micros - Origin_.load(std::memory_order_acquire);
  return FloorDiv(since * Rate_, 1'000'000) + Delay_.load(std::memory_order_acquire);
}

void TChipRenderer::Apply(const TRegisterWrite& w) noexcept {
  Core_->Write(w.Reg, w.Value);
  if (w.Reg >= 0xB0 && w.Reg <= 0xB8) {
    const std::uint16_t bit = std::uint16_t(1u << (w.Reg - 0xB0));
    KeysOn_ = (w.Value & 0x20) ? (KeysOn_ | bit) : (KeysOn_ & ~bit);
  } else if (w.Reg == 0xBD) {
    const bool drums = (w.Value & 0x20) && (w.Value & 0x1F);
    KeysOn_ = drums ? (KeysOn_ | 0x200) : (KeysOn_ & ~0x200);
  }
  // Any write may make a silent chip audible (a level raised during a long release), so
  // the core runs again until it has been silent for a while.
  Idle_ = false;
  ZeroRun_ = 0;
}

void TChipRenderer::RunCore(std::span<std::int16_t> out, std::int64_t position) noexcept {
  // In pieces, so that a long stretch without writes (an offline render) goes idle as soon
  // as it falls silent, as a device's short blocks do. The pieces are cut at fixed sample
  // positions, so the sound does not depend on how the output was asked for: in one block,
  // in a device's periods or in a tool's blocks.
  constexpr std::int64_t Piece = 1024;
  for (std::size_t at = 0; at < out.size();) {
    const std::int64_t toCut = Piece - (position + std::int64_t(at)) % Piece;
    const std::span<std::int16_t> piece =
        out.subspan(at, std::min(std::size_t(toCut), out.size() - at));
    at += piece.size();
    if (Idle_) {
      std::fill(piece.begin(), piece.end(), std::int16_t(0));
      continue;
    }
    Core_->Generate(piece);
    CoreSamples_ += std::int64_t(piece.size());
    const auto lastSound = std::find_if(piece.rbegin(), piece.rend(), [](std::int16_t s) {
      return s > SilenceLevel || s < -SilenceLevel;
    });
    if (lastSound == piece.rend()) ZeroRun_ += std::int64_t(piece.size());
    else ZeroRun_ = lastSound - piece.rbegin();
    if (KeysOn_ == 0 && ZeroRun_ >= IdleAfterSamples_) Idle_ = true;
  }
}

void TChipRenderer::Render(std::span<std::int16_t> out) noexcept {
  const std::int64_t start = Position_;
  const std::int64_t end = start + std::int64_t(out.size());
  std::int64_t at = start;
  // At least once, so that an empty block still applies the writes that are due.
  do {
    std::int64_t next = end;
    while (const TRegisterWrite* w = Queue_.Front()) {
      const std::int64_t p = PositionOf(w->TimeMicros);
      if (p > at) {
        next = std::min(p, end);
        break;
      }
      if (p < at) ++LateWrites_;
      Apply(*w);
      Queue_.Pop();
    }
    RunCore(out.subspan(std::size_t(at - start), std::size_t(next - at)), at);
    at = next;
  } while (at < end);
  Position_ = end;
}

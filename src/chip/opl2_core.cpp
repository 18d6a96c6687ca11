// chip/opl2_core.cpp: the cores of libadplug behind TOpl2Core.
//
// What we found, core by core (one full-level operator, sine, 49716 Hz):
//  - nuked: Nuked OPL3 in OPL2-compatible mode, the exact one (bit-level model of the
//    chip's ROMs). One operator peaks at 4085; we take its unclipped 32-bit mix (the chip
//    struct's mixbuff), double it and limit it ourselves (see Limited). It runs only at
//    the chip's own rate; we resample linearly to the output rate. It ignores the
//    waveform-select enable bit, which the card applies.
//  - mame: MAME's fmopl as a single YM3812 (not CEmuopl, whose default is two chips mixed
//    6 dB down). One operator peaks at 8192 and it clips inside at 16 bits, so from four
//    full-level operators at once its peaks flatten whatever we do; taken as it is
//    to match nuked. Renders at any rate itself. CTemuopl wraps this same code.
//  - woody: the OPLChipClass emulator (OPL3 build, used here in OPL2 mode). One operator
//    peaks at 4096; clips inside from eight full-level operators on; doubled.
// Not offered: Ken Silverman's adlibemu (CKemuopl), whose decay runs several times too fast
// (decay rate 4 reaches the sustain level in about 50 ms where the chip takes 400) and which
// keeps its state in globals; CNemuopl (Nuked behind a write queue that smears the
// writes' timing); CEmuopl (two chips) and CTemuopl (the same fmopl as "mame").
#include "chip/opl2_core.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

extern "C" {
#include <adplug/fmopl.h>
#include <adplug/nukedopl.h>
}
#include <adplug/woodyopl.h>

namespace {

// Output gains as a fraction of 1/32, chosen so that every core gives one full-level
// operator the same peak, 8170 (-12 dBFS): loud enough to hear at a normal volume, and a
// six-note chord of ordinary timbres stays in the linear range.
//
// Headroom: above the knee a soft limiter rounds the peaks off instead of clipping them,
// so even nine additive voices at full level in phase (eighteen operators, about 147000
// before limiting) come out below full scale without the harsh edges of a clip. Below the
// knee the output is the core's, scaled, sample for sample.
constexpr std::int32_t LimiterKnee = 24576;

std::int16_t Limited(std::int32_t v) {
  if (v >= -LimiterKnee && v <= LimiterKnee) return std::int16_t(v);
  constexpr double room = 32767.0 - LimiterKnee;
  const double over = (std::abs(double(v)) - LimiterKnee) / room;
  const auto magnitude = std::int32_t(std::floor(LimiterKnee + room * std::tanh(over)));
  return std::int16_t(v < 0 ? -std::min(magnitude, 32766) : std::min(magnitude, 32766));
}

std::int16_t Scaled(std::int32_t sample, std::int32_t gain32nds) {
  return Limited(sample * gain32nds / 32);
}

class TNukedCore final : public TOpl2Core {
 public:
  explicit TNukedCore(int rate) : Rate_(rate), Chip_(std::make_unique<opl3_chip>()) { Reset(); }

  void Reset() override {
    OPL3_Reset(Chip_.get(), Opl2NativeRate);
    Prev_ = Cur_ = 0;
    Pos_ = 0;
  }
  void Write(std::uint8_t reg, std::uint8_t value) override {
    OPL3_WriteReg(Chip_.get(), reg, value);
  }
  void Generate(std::span<std::int16_t> out) override {
    for (std::int16_t& sample : out) {
      // Linear interpolation between the chip's own samples; Pos_ counts in 1/Rate_ of a
      // chip sample, so the arithmetic is exact and the output deterministic.
      while (Pos_ >= Rate_) {
        Prev_ = Cur_;
        Cur_ = NextChipSample();
        Pos_ -= Rate_;
      }
      const std::int64_t mixed =
          (std::int64_t(Prev_) * (Rate_ - Pos_) + std::int64_t(Cur_) * Pos_) / Rate_;
      sample = Scaled(std::int32_t(mixed), 64);
      Pos_ += Opl2NativeRate;
    }
  }
  int SampleRate() const override { return Rate_; }
  std::string_view Name() const override { return "nuked"; }

 private:
  std::int32_t NextChipSample() {
    Bit16s frame[2];
    OPL3_Generate(Chip_.get(), frame);
    return Chip_->mixbuff[0];   // the mix before the core clips it to 16 bits
  }

  int Rate_;
  std::unique_ptr<opl3_chip> Chip_;
  std::int32_t Prev_ = 0, Cur_ = 0;
  std::int64_t Pos_ = 0;
};

class TMameCore final : public TOpl2Core {
 public:
  explicit TMameCore(int rate) : Rate_(rate), Chip_(OPLCreate(OPL_TYPE_YM3812, 3579545, rate)) {}
  ~TMameCore() override { OPLDestroy(Chip_); }
  TMameCore(const TMameCore&) = delete;
  TMameCore& operator=(const TMameCore&) = delete;

  void Reset() override { OPLResetChip(Chip_); }
  void Write(std::uint8_t reg, std::uint8_t value) override {
    OPLWrite(Chip_, 0, reg);
    OPLWrite(Chip_, 1, value);
  }
  void Generate(std::span<std::int16_t> out) override {
    if (out.empty()) return;
    YM3812UpdateOne(Chip_, out.data(), int(out.size()));
    for (std::int16_t& s : out) s = Scaled(s, 32);
  }
  int SampleRate() const override { return Rate_; }
  std::string_view Name() const override { return "mame"; }

 private:
  int Rate_;
  FM_OPL* Chip_;
};

class TWoodyCore final : public TOpl2Core {
 public:
  explicit TWoodyCore(int rate) : Rate_(rate), Chip_(std::make_unique<OPLChipClass>()) {
    Reset();
  }
  void Reset() override { Chip_->adlib_init(Bit32u(Rate_), 1, 2); }
  void Write(std::uint8_t reg, std::uint8_t value) override { Chip_->adlib_write(reg, value); }
  void Generate(std::span<std::int16_t> out) override {
    // It renders in blocks of its own size at most.
    for (std::size_t done = 0; done < out.size();) {
      const std::size_t n = std::min<std::size_t>(out.size() - done, BLOCKBUF_SIZE);
      Chip_->adlib_getsample(out.data() + done, Bits(n));
      done += n;
    }
    for (std::int16_t& s : out) s = Scaled(s, 64);
  }
  int SampleRate() const override { return Rate_; }
  std::string_view Name() const override { return "woody"; }

 private:
  int Rate_;
  std::unique_ptr<OPLChipClass> Chip_;
};

}  // namespace

std::vector<std::string> Opl2CoreNames() { return {"nuked", "mame", "woody"}; }

Expected<std::unique_ptr<TOpl2Core>> MakeOpl2Core(std::string_view name, int sampleRate) {
  if (sampleRate < 8000 || sampleRate > 192000)
    return MakeUnexpected(-1, "OPL2 core: sample rate " + std::to_string(sampleRate) +
                                  " is out of range (8000 to 192000)");
  if (name == "nuked") return std::unique_ptr<TOpl2Core>(new TNukedCore(sampleRate));
  if (name == "mame") return std::unique_ptr<TOpl2Core>(new TMameCore(sampleRate));
  if (name == "woody") return std::unique_ptr<TOpl2Core>(new TWoodyCore(sampleRate));
  std::string known;
  for (const auto& n : Opl2CoreNames()) known += (known.empty() ? "" : ", ") + n;
  return MakeUnexpected(-1, "unknown OPL2 core '" + std::string(name) + "' (" + known + ")");
}

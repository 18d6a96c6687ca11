// sound/audio_output.cpp: the renderer between the card and a sample stream.
//
// A WAV stream's periods are due by our own clock from the moment it says it starts; the
// renderer places every write one period after the clock time it was made at, so that
// writes made while a period renders still find their sample in the next one, and the
// file keeps every write's timing to the sample.
//
// A device's periods come when the device wants them, and what a user hears is what
// counts there: a write is heard in the first period not yet rendered, with no period's
// delay of its own. Each pull starts its block at the clock time of the pull: a write made
// before the pull lands on the block's first sample, however early or late the pull came,
// so a key waits at most one period for its block. Writes made ahead of the clock (the
// emulated card's pauses) keep their spacing from there.
#include "sound/audio_output.h"

#include "sound/chip_renderer.h"

namespace {

// A WAV file's output: sample 0 is where the stream starts, on our clock.
class TStreamedOutput final : public TAudioOutput, public TSampleSource, public TOutputWatcher {
 public:
  TStreamedOutput(TOpl2Core& core, const TAudioConfig& config) : Renderer_(core), Config_(config) {
    Config_.SampleRate = core.SampleRate();
  }
  // The stream goes first: it pulls from the renderer until it stops.
  ~TStreamedOutput() override { Stream_.reset(); }

  const TAudioConfig& Config() const { return Config_; }
  void SetStream(std::unique_ptr<TSampleStream> stream) {
    Stream_ = std::move(stream);
    Stream_->Watch(this);
  }

  TRegisterSink& Sink() override { return Renderer_; }
  TSampleStream* Stream() const override { return Stream_.get(); }
  // The stream's failure is the output's.
  void OutputFailed() noexcept override { TellWatcher(); }
  void Starts(std::int64_t micros) noexcept override {
    Renderer_.SetOrigin(micros, Config_.FramesPerBuffer);
  }
  void Pull(std::span<std::int16_t> out) noexcept override { Renderer_.Render(out); }

 private:
  TChipRenderer Renderer_;
  TAudioConfig Config_;
  std::unique_ptr<TSampleStream> Stream_;
};

class TFollowingOutput final : public TDeviceOutput, public TSampleSource, public TOutputWatcher {
 public:
  TFollowingOutput(TOpl2Core& core, TClock& clock) : Renderer_(core), Clock_(clock), Rate_(core.SampleRate()) {}
  ~TFollowingOutput() override { Stream_.reset(); }

  TRegisterSink& Sink() override { return Gate_; }
  TSampleSource& Source() override { return *this; }
  void UseCore(TOpl2Core& core) override {
    Renderer_.UseCore(core);
    Rate_ = core.SampleRate();
  }
  TSampleStream* Stream() const override { return Active(); }
  void OutputFailed() noexcept override { TellWatcher(); }
  void OutputNeedsCare() noexcept override { AskForCare(); }

  void Attach(Expected<std::unique_ptr<TSampleStream>> stream) override {
    Detach();
    if (!stream) {
      Dropping_.store(true, std::memory_order_release);
      return;
    }
    Stream_ = std::move(*stream);
    Stream_->Watch(this);
    Active_.store(Stream_.get(), std::memory_order_release);
  }
  void Detach() override {
    Active_.store(nullptr, std::memory_order_release);
    Stream_.reset();
    // No pull runs now; the next stream learns the silence afresh, and says so.
    SilentSamples_ = 0;
    Silent_.store(false, std::memory_order_release);
  }
  bool MayRest() const override { return Silent_.load(std::memory_order_acquire); }
  std::int64_t LastWriteMicros() const override { return Gate_.Last; }

  void Pull(std::span<std::int16_t> out) noexcept override {
    FollowClock();
    Renderer_.Render(out);
    // Silent long enough to rest: a pause inside a phrase keeps the device running, since
    // a device that starts again plays a buffer of silence before the note (the start
    // itself takes well under a period: bench_latency).
    SilentSamples_ = Renderer_.Idle() ? SilentSamples_ + std::int64_t(out.size()) : 0;
    const bool silent = SilentSamples_ >= Rate_ * RestAfterSilenceMs / 1000;
    if (silent != Silent_.load(std::memory_order_relaxed)) {
      Silent_.store(silent, std::memory_order_release);
      if (silent) AskForCare();
    }
  }

 private:
  TSampleStream* Active() const { return Active_.load(std::memory_order_acquire); }

  // The block this pull asks for starts now (see the top of the file).
  void FollowClock() noexcept {
    const std::int64_t now = Clock_.NowMicros();
    Renderer_.SetOrigin(now - Renderer_.Position() * 1'000'000 / Rate_, 0);
  }

  struct TGate final : TRegisterSink {
    explicit TGate(TFollowingOutput& output) : Output(output) {}
    void Write(const TRegisterWrite& write) override {
      if (Output.Dropping_.load(std::memory_order_acquire)) return;
      if (TSampleStream* stream = Output.Active(); stream != nullptr && stream->Resting()) {
        Output.Silent_.store(false, std::memory_order_release);
        Output.SilentSamples_ = 0;   // the device's thread is not running
        stream->Resume();
      }
      Last = write.TimeMicros;
      Output.Renderer_.Write(write);
    }
    TFollowingOutput& Output;
    std::int64_t Last = 0;
  };

  TChipRenderer Renderer_;
  TClock& Clock_;
  std::int64_t Rate_;
  TGate Gate_{*this};
  std::atomic<bool> Dropping_{false};
  std::atomic<bool> Silent_{false};
  std::int64_t SilentSamples_ = 0;   // the device's thread
  std::atomic<TSampleStream*> Active_{nullptr};
  std::unique_ptr<TSampleStream> Stream_;
};

class TSilentOutput final : public TAudioOutput {
 public:
  TRegisterSink& Sink() override { return Sink_; }
  TSampleStream* Stream() const override { return nullptr; }

 private:
  TNullRegisterSink Sink_;
};

}  // namespace

std::unique_ptr<TDeviceOutput> MakeDeviceOutput(TOpl2Core& core, TClock& clock) {
  return std::make_unique<TFollowingOutput>(core, clock);
}

Expected<std::unique_ptr<TAudioOutput>> OpenDeviceOutput(TOpl2Core& core, TClock& clock,
                                                         const TAudioConfig& config) {
  auto output = MakeDeviceOutput(core, clock);
  TAudioConfig c = config;
  c.SampleRate = core.SampleRate();
  auto stream = OpenDeviceStream(output->Source(), c);
  if (!stream) return MakeUnexpected(stream.error());
  output->Attach(std::move(stream));
  return std::unique_ptr<TAudioOutput>(std::move(output));
}

Expected<std::unique_ptr<TAudioOutput>> OpenWavOutput(const std::string& path, TOpl2Core& core,
                                                      TClock& clock, const TAudioConfig& config,
                                                      TOutputRules rules) {
  auto output = std::make_unique<TStreamedOutput>(core, config);
  auto stream = OpenWavStream(path, *output, clock, output->Config(), std::move(rules));
  if (!stream) return MakeUnexpected(stream.error());
  output->SetStream(std::move(*stream));
  return std::unique_ptr<TAudioOutput>(std::move(output));
}

std::unique_ptr<TAudioOutput> MakeSilentOutput() { return std::make_unique<TSilentOutput>(); }

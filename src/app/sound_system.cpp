// app/sound_system.cpp: picks the core, the output and the card from the options.
#include "app/sound_system.h"

#include "card/emulated_card.h"
#include "card/real_ports.h"

Expected<std::unique_ptr<TSoundSystem>> TSoundSystem::Create(const TOptions& options,
                                                             TClock& clock) {
  std::unique_ptr<TSoundSystem> sound(new TSoundSystem());
  TAudioConfig config;
  config.LatencySeconds = options.LatencyMs / 1000.0;
  auto core = MakeOpl2Core(options.Core, config.SampleRate);
  if (!core) return MakeUnexpected(core.error());
  sound->Core_ = std::move(*core);

  const bool emulated =
      options.Card == TCardChoice::SoundBlaster || options.Card == TCardChoice::AdLib;
  if (!emulated || options.Audio == TAudioChoice::None) {
    // Nothing will be written to the emulated chip, or nobody is to hear it.
    sound->Output_ = MakeSilentOutput();
  } else if (options.Audio == TAudioChoice::Wav) {
    TOutputRules rules;
    rules.Keep = options.Files;
    rules.KeepReason = "it is a bank named on the command line";
    auto wav = OpenWavOutput(options.WavPath, *sound->Core_, clock, config, std::move(rules));
    if (wav) {
      sound->Output_ = std::move(*wav);
      sound->CardHeard_ = true;
    } else {
      sound->NoSoundReason_ = "No sound: " + wav.error().Message;
      sound->Finished_ = MakeUnexpected(wav.error());
      sound->Output_ = MakeSilentOutput();
    }
  } else {
    auto device = OpenDeviceOutput(*sound->Core_, clock, config);
    if (device) {
      sound->Output_ = std::move(*device);
      sound->CardHeard_ = true;
    } else {
      // The card is still there (detection, the driver, everything but the sound), and
      // the user can still hear it later from a file.
      sound->NoSoundReason_ =
          device.error().Message + ". To hear the card, start with --audio=wav:FILE and play FILE.";
      sound->Output_ = MakeSilentOutput();
    }
  }

  // The driver pauses on the clock of the card it drives: an emulated card's own, which
  // moves on without waiting; real ports wait for real.
  TClock* pauses = &clock;
  switch (options.Card) {
    case TCardChoice::SoundBlaster:
    case TCardChoice::AdLib: {
      auto card = std::make_unique<TEmulatedCard>(
          clock, sound->Output_->Sink(),
          options.Card == TCardChoice::AdLib ? TCardKind::AdLib : TCardKind::SoundBlaster);
      pauses = &card->Clock();
      sound->Bus_ = std::move(card);
      break;
    }
    case TCardChoice::None:
      sound->Bus_ = std::make_unique<TEmptyBus>();
      break;
    case TCardChoice::Ports:
      if (auto ports = OpenRealPorts()) {
        sound->Bus_ = std::move(*ports);
        sound->CardHeard_ = true;   // by its own loudspeaker
      } else {
        sound->NoSoundReason_ = "No sound: " + ports.error().Message;
        sound->Bus_ = std::make_unique<TEmptyBus>();
      }
      break;
  }
  sound->Unit_ = std::make_unique<TFmUnit>(*sound->Bus_, *pauses);
  return sound;
}

Expected<void> TSoundSystem::Finish() {
  if (FinishDone_) return Finished_;
  FinishDone_ = true;
  if (Unit_) Unit_->DoneFmCard();
  // The card's last writes (the reset) are rendered before the output stops.
  if (Output_)
    if (auto r = Output_->Finish(); !r && Finished_) Finished_ = r;
  return Finished_;
}

TSoundSystem::~TSoundSystem() {
  (void)Finish();
  // Members go in reverse: the unit, the card, then the output and last the core it renders.
}

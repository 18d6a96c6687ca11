// app/sound_system.cpp: picks the core, the output and the card from the options.
#include "app/sound_system.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <utility>

#include "bank/timbre.h"
#include "card/emulated_card.h"
#include "card/real_ports.h"
#include "platform/os/directory.h"
#include "platform/os/file_io.h"

namespace {

constexpr const char* JackClientName = "Timbrix";
constexpr const char* BuffersFile = "sound-buffers";

// Silence before the device may rest: longer than the renderer's own wait for silence
// (so that a write it has not applied yet keeps the device awake), well under its second.
constexpr std::int64_t RestAfterWriteMicros = 250'000;

std::string BufferText(int periodFrames, int rate) {
  char text[96];
  std::snprintf(text, sizeof text, "2 x %d frames (%.1f ms)", periodFrames, 2000.0 * periodFrames / rate);
  return text;
}

}  // namespace

TAudioConfig LatencyConfig(int latencyMs, int sampleRate) {
  TAudioConfig config;
  config.SampleRate = sampleRate;
  const double frames = latencyMs * sampleRate / 1000.0;
  int period = SmallestPeriodFrames;
  while (period < LargestPeriodFrames && std::abs(2.0 * period - frames / 2) < std::abs(double(period) - frames / 2))
    period *= 2;
  config.FramesPerBuffer = period;
  // PortAudio adds the period being filled to the latency it is asked for.
  config.LatencySeconds = std::max(double(period), frames - period) / sampleRate;
  return config;
}

int RememberedPeriod(const std::string& directory, const std::string& device) {
  if (directory.empty()) return 0;
  const TFileContents file = ReadFileBytes(JoinPath(directory, BuffersFile), 64 * 1024);
  std::istringstream lines(std::string(file.Bytes.begin(), file.Bytes.end()));
  std::string line;
  while (std::getline(lines, line)) {
    const auto blank = line.find(' ');
    if (blank == std::string::npos || line.substr(blank + 1) != device) continue;
    const int frames = std::atoi(line.substr(0, blank).c_str());
    if (frames >= SmallestPeriodFrames && frames <= LargestPeriodFrames) return frames;
  }
  return 0;
}

Expected<void> RememberPeriod(const std::string& directory, const std::string& device, int frames) {
  if (directory.empty()) return {};
  if (auto made = CreateDirectories(directory, 0700); !made) return made;
  const std::string path = JoinPath(directory, BuffersFile);
  const TFileContents file = ReadFileBytes(path, 64 * 1024);
  std::istringstream lines(std::string(file.Bytes.begin(), file.Bytes.end()));
  std::string kept, line;
  while (std::getline(lines, line)) {
    const auto blank = line.find(' ');
    if (blank != std::string::npos && line.substr(blank + 1) != device) kept += line + "\n";
  }
  kept += std::to_string(frames) + " " + device + "\n";
  return WriteFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(kept.data()), kept.size()));
}

Expected<std::unique_ptr<TSoundSystem>> TSoundSystem::Create(const TOptions& options, TClock& clock,
                                                             TDeviceStart start, std::string stateDirectory) {
  std::unique_ptr<TSoundSystem> sound(new TSoundSystem());
  sound->Clock_ = &clock;
  sound->LatencyMs_ = options.LatencyMs;
  sound->StateDirectory_ = std::move(stateDirectory);
  sound->Audio_ = options.Audio;
  sound->CoreName_ = options.Core;
  const bool emulated =
      options.Card == TCardChoice::SoundBlaster || options.Card == TCardChoice::AdLib;

  // At the usual rate: a JACK server that answers later with another has the core made again
  // at its own before anything is rendered.
  const int rate = TAudioConfig().SampleRate;
  auto core = MakeOpl2Core(options.Core, rate);
  if (!core) return MakeUnexpected(core.error());
  sound->Core_ = std::move(*core);

  if (!emulated || options.Audio == TAudioChoice::None) {
    // Nothing will be written to the emulated chip, or nobody is to hear it.
    sound->Output_ = MakeSilentOutput();
  } else if (options.Audio == TAudioChoice::Wav) {
    TOutputRules rules;
    rules.Keep = options.Files;
    rules.KeepReason = "it is a bank named on the command line";
    TAudioConfig config;
    config.SampleRate = rate;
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
    auto output = MakeDeviceOutput(*sound->Core_, clock);
    sound->Device_ = output.get();
    sound->Output_ = std::move(output);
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
  sound->Unit_ = std::make_unique<TFmUnit>(*sound->Bus_, *pauses, DefaultTimbre.Bytes);
  if (start == TDeviceStart::Now && sound->Device_ != nullptr) {
    sound->DeviceStarted_ = true;
    sound->OpenDevice();
  }
  return sound;
}

void TSoundSystem::StartDevice() {
  if (DeviceStarted_ || Device_ == nullptr) return;
  DeviceStarted_ = true;
  Opener_ = std::thread([this] { OpenDevice(); });
}

void TSoundSystem::WaitForDevice() {
  if (Opener_.joinable()) Opener_.join();
}

Expected<std::unique_ptr<TSampleStream>> TSoundSystem::OpenAlsaStream(int periodFrames) {
  TAudioConfig config = LatencyMs_ > 0 ? LatencyConfig(LatencyMs_, Core_->SampleRate()) : TAudioConfig();
  config.SampleRate = Core_->SampleRate();
  if (LatencyMs_ == 0) {
    config.FramesPerBuffer = periodFrames;
    config.LatencySeconds = 0;
  }
  PeriodFrames_ = config.FramesPerBuffer;
  return OpenDeviceStream(Device_->Source(), config);
}

// The stream through a server that answered, the core made again at the server's rate
// where it differs. A server that stops answering meanwhile fails with ETIMEDOUT.
Expected<std::unique_ptr<TSampleStream>> TSoundSystem::OpenJackStream(std::unique_ptr<TJackConnection> jack) {
  if (const int rate = jack->SampleRate(); rate != Core_->SampleRate()) {
    auto core = MakeOpl2Core(CoreName_, rate);
    if (!core) return MakeUnexpected(-1, "No sound through JACK: " + core.error().Message);
    Device_->UseCore(**core);
    Core_ = std::move(*core);
  }
  return ::OpenJackStream(std::move(jack), Device_->Source());
}

// On the opener's thread, or the program's with TDeviceStart::Now: nothing else touches the
// output's stream meanwhile.
void TSoundSystem::OpenDevice() {
  // With auto, a server that is not there is passed over in silence, one that does not
  // answer with a word; one that answers and then refuses us has the last word.
  bool jackSilent = false;
  if (Audio_ != TAudioChoice::Alsa) {
    auto jack = ConnectJack(JackClientName);
    Expected<std::unique_ptr<TSampleStream>> stream =
        jack ? OpenJackStream(std::move(*jack)) : Expected<std::unique_ptr<TSampleStream>>(MakeUnexpected(jack.error()));
    jackSilent = !stream && stream.error().Code == ETIMEDOUT;
    if (stream || Audio_ == TAudioChoice::Jack || (jack && !jackSilent)) {
      if (!stream) NoSoundReason_ = stream.error().Message + ".";
      Device_->Attach(std::move(stream));
      DeviceOpened_.store(true);
      return;
    }
  }
  // The device that ALSA calls default is the one whose buffer is remembered; what it is
  // (a card, a sound server) is the ALSA configuration's business.
  const int remembered = RememberedPeriod(StateDirectory_, "alsa:default");
  auto stream = OpenAlsaStream(remembered > 0 ? remembered : SmallestPeriodFrames);
  if (!stream) {
    // The card is still there (detection, the driver, everything but the sound), and the
    // user can still hear it later from a file.
    NoSoundReason_ = stream.error().Message + ". To hear the card, start with --audio=wav:FILE and play FILE.";
  }
  if (jackSilent) Notice_ = stream ? "JACK server does not answer: sound through ALSA" : "JACK server does not answer";
  Device_->Attach(std::move(stream));
  DeviceOpened_.store(true);
}

bool TSoundSystem::CardHeard() {
  if (Device_ == nullptr) return CardHeard_;
  WaitForDevice();
  return NoSoundReason_.empty();
}

const std::string& TSoundSystem::NoSoundReason() {
  WaitForDevice();
  return NoSoundReason_;
}

std::string TSoundSystem::Care() {
  if (Device_ == nullptr) return {};
  if (Opener_.joinable()) {
    if (!DeviceOpened_.load()) return {};
    Opener_.join();
  }
  if (!Notice_.empty()) return std::exchange(Notice_, {});
  TSampleStream* stream = Device_->Stream();
  if (stream == nullptr) return {};
  const std::int64_t underruns = stream->Underruns();
  if (underruns > UnderrunsSeen_ && LatencyMs_ == 0 && stream->DeviceName() != "" &&
      PeriodFrames_ < LargestPeriodFrames) {
    // At once, and for good: a device that ran dry once will again.
    const int period = PeriodFrames_ * 2;
    Device_->Detach();
    auto reopened = OpenAlsaStream(period);
    if (!reopened) {
      NoSoundReason_ = reopened.error().Message;
      Device_->Attach(std::move(reopened));
      return "Sound stopped: " + NoSoundReason_;
    }
    Device_->Attach(std::move(reopened));
    UnderrunsSeen_ = 0;
    std::string said = "Sound buffer raised to " + BufferText(period, Core_->SampleRate()) + " after an underrun";
    if (auto kept = RememberPeriod(StateDirectory_, "alsa:default", period); !kept)
      said += " (not remembered: " + kept.error().Message + ")";
    return said;
  }
  UnderrunsSeen_ = underruns;
  if (!stream->Resting() && Device_->MayRest() &&
      Clock_->NowMicros() - Device_->LastWriteMicros() > RestAfterWriteMicros)
    stream->Rest();
  return {};
}

Expected<void> TSoundSystem::Finish() {
  if (FinishDone_) return Finished_;
  FinishDone_ = true;
  WaitForDevice();
  if (Unit_) Unit_->DoneFmCard();
  // The card's last writes (the reset) are rendered before the output stops.
  if (TSampleStream* stream = Output_ ? Output_->Stream() : nullptr)
    if (auto r = stream->Finish(); !r && Finished_) Finished_ = r;
  return Finished_;
}

TSoundSystem::~TSoundSystem() {
  (void)Finish();
  WaitForDevice();
  // Members go in reverse: the unit, the card, then the output and last the core it renders.
}

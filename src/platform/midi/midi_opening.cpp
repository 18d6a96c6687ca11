// platform/midi/midi_opening.cpp
#include "platform/midi/midi_opening.h"

#include <vector>

TMidiOpening::TMidiOpening(std::string source, TMidiPlaces places) {
  Opener_ = std::thread([this, source = std::move(source), places = std::move(places)] { Open(source, places); });
}

TMidiOpening::~TMidiOpening() {
  Opener_.join();
  Input_.reset();   // its thread, the only one that relays from now on, stops first
}

void TMidiOpening::Open(const std::string& source, const TMidiPlaces& places) {
  TOutcome outcome;
  std::unique_ptr<TMidiInput> input;
  if (auto opened = TMidiInput::OpenSource(source, places, &outcome.Notice)) input = std::move(*opened);
  else outcome.Error = opened.error().Message;
  if (input) outcome.Path = input->Path();
  Input_ = std::move(input);
  if (Input_) {
    Input_->SetWake([this] { Relay(); });
    Relay();   // what came before the wake was set
  }
  std::lock_guard lock(Mutex_);
  Outcome_ = std::move(outcome);
  Done_ = true;
  Opened_.notify_all();
}

const TMidiOpening::TOutcome& TMidiOpening::Outcome() {
  std::unique_lock lock(Mutex_);
  Opened_.wait(lock, [this] { return Done_; });
  return Outcome_;
}

void TMidiOpening::Relay() {
  // One relay at a time (the input's thread, and the opener's first one), so that the
  // messages keep their order.
  std::lock_guard lock(RelayMutex_);
  std::vector<TTimed> messages;
  while (const auto m = Input_->Next()) messages.push_back(*m);
  Deliver(messages);
  if (EndRelayed_) return;
  if (const std::string ended = Input_->Ended(); !ended.empty()) {
    EndRelayed_ = true;
    End(ended);
  }
}

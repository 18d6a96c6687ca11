// platform/midi/midi_source.cpp
#include "platform/midi/midi_source.h"

void TMidiSource::SetWake(std::function<void()> wake) {
  std::lock_guard lock(Mutex_);
  Wake_ = std::move(wake);
}

void TMidiSource::Wake() {
  std::function<void()> wake;
  {
    std::lock_guard lock(Mutex_);
    wake = Wake_;
  }
  if (wake) wake();
}

std::optional<TMidiSource::TTimed> TMidiSource::Next() {
  std::lock_guard lock(Mutex_);
  return Queue_.Pop();
}

std::int64_t TMidiSource::DroppedNotes() const {
  std::lock_guard lock(Mutex_);
  return Queue_.DroppedNotes();
}

std::string TMidiSource::Ended() const {
  std::lock_guard lock(Mutex_);
  return Ended_;
}

void TMidiSource::Deliver(std::span<const TTimed> messages) {
  if (messages.empty()) return;
  bool first = false;
  {
    std::lock_guard lock(Mutex_);
    first = Queue_.Size() == 0;
    for (const TTimed& m : messages) Queue_.Push(m);
  }
  if (first) Wake();
}

void TMidiSource::End(const std::string& why) {
  {
    std::lock_guard lock(Mutex_);
    Ended_ = why;
  }
  Wake();
}

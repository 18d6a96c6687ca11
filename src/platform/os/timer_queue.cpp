// platform/os/timer_queue.cpp
#include "platform/os/timer_queue.h"

#include <algorithm>

TTimerId TTimerQueue::Set(int ms, std::function<void()> callback, int repeatMs) {
  const TTimerId id = NextId_++;
  Timers_.push_back(TTimer{id, Clock_.NowMicros() + std::int64_t(ms) * 1000, repeatMs, std::move(callback)});
  return id;
}

std::vector<TTimerQueue::TTimer>::iterator TTimerQueue::Find(TTimerId id) {
  return std::find_if(Timers_.begin(), Timers_.end(), [id](const TTimer& t) { return t.Id == id; });
}

void TTimerQueue::Kill(TTimerId id) {
  if (const auto it = Find(id); it != Timers_.end()) Timers_.erase(it);
}

void TTimerQueue::Clear() { Timers_.clear(); }

std::optional<std::int64_t> TTimerQueue::NextDueMicros() const {
  std::optional<std::int64_t> due;
  for (const TTimer& t : Timers_) due = due ? std::min(*due, t.DueMicros) : t.DueMicros;
  return due;
}

void TTimerQueue::RunDue(const TRunner& run) {
  const std::int64_t now = Clock_.NowMicros();
  std::vector<std::pair<std::int64_t, TTimerId>> due;
  for (const TTimer& t : Timers_)
    if (t.DueMicros <= now) due.emplace_back(t.DueMicros, t.Id);
  std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [when, id] : due) {
    const auto it = Find(id);
    if (it == Timers_.end()) continue;   // killed by an earlier callback
    std::function<void()> callback = it->Callback;
    if (it->RepeatMs > 0) {
      it->DueMicros = std::max(it->DueMicros + std::int64_t(it->RepeatMs) * 1000, now + 1);
    } else {
      Timers_.erase(it);
    }
    if (run) {
      run(callback);
    } else {
      callback();
    }
  }
}

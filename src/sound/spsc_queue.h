// sound/spsc_queue.h: a lock-free ring for one producer thread and one consumer
// thread. Fixed capacity, no allocation after construction, and no work for the room it
// has not used: a slot's bytes are first written by the push that fills it (a renderer is
// made for every timbre of a batch render, and its ring is 256 KB).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

template <class T, std::size_t Capacity>
class TSpscQueue {
  static_assert((Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");
  static_assert(std::is_trivially_copyable_v<T>, "items are copied as bytes");

 public:
  // Provided, so that even a value-initialised ring leaves its slots alone.
  TSpscQueue() {}

  // Producer side. False when the ring is full; nothing is written then.
  bool TryPush(const T& item) {
    const std::size_t head = Head_.load(std::memory_order_relaxed);
    if (head - Tail_.load(std::memory_order_acquire) == Capacity) return false;
    std::memcpy(Slots_[head & (Capacity - 1)].Bytes, &item, sizeof(T));
    Head_.store(head + 1, std::memory_order_release);
    return true;
  }

  // Consumer side: the oldest item, without taking it.
  const T* Front() const {
    const std::size_t tail = Tail_.load(std::memory_order_relaxed);
    if (Head_.load(std::memory_order_acquire) == tail) return nullptr;
    return std::launder(reinterpret_cast<const T*>(Slots_[tail & (Capacity - 1)].Bytes));
  }
  void Pop() { Tail_.store(Tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

  bool Empty() const {
    return Head_.load(std::memory_order_acquire) == Tail_.load(std::memory_order_acquire);
  }

 private:
  alignas(64) std::atomic<std::size_t> Head_{0};   // written by the producer
  alignas(64) std::atomic<std::size_t> Tail_{0};   // written by the consumer
  struct TSlot {
    alignas(T) unsigned char Bytes[sizeof(T)];
  };
  std::array<TSlot, Capacity> Slots_;   // left uninitialised until pushed
};

// platform/os/bounded_call.cpp: which libraries are stuck.
//
// Kept in storage that needs no destructor: a call that comes back while the process exits
// may still ask.
#include "platform/os/bounded_call.h"

#include <array>
#include <cstring>

namespace {

constexpr std::size_t MaxStuck = 8, MaxName = 64;

struct TStuckLibraries {
  std::mutex Mutex;
  std::array<std::array<char, MaxName>, MaxStuck> Names{};
  std::size_t Count = 0;
};

TStuckLibraries& Stuck() {
  static TStuckLibraries stuck;
  return stuck;
}

bool Listed(const TStuckLibraries& stuck, const char* library) {
  for (std::size_t i = 0; i < stuck.Count; ++i)
    if (std::strncmp(stuck.Names[i].data(), library, MaxName - 1) == 0) return true;
  return false;
}

}  // namespace

bool LibraryStuck(const char* library) {
  TStuckLibraries& stuck = Stuck();
  std::lock_guard lock(stuck.Mutex);
  return Listed(stuck, library);
}

void MarkLibraryStuck(const char* library) {
  TStuckLibraries& stuck = Stuck();
  std::lock_guard lock(stuck.Mutex);
  if (Listed(stuck, library) || stuck.Count == MaxStuck) return;
  std::strncpy(stuck.Names[stuck.Count].data(), library, MaxName - 1);
  ++stuck.Count;
}

bool AnyLibraryStuck() {
  TStuckLibraries& stuck = Stuck();
  std::lock_guard lock(stuck.Mutex);
  return stuck.Count > 0;
}

// platform/os/bounded_call.h: a call into a library that may never come back, waited for
// only so long.
//
// Some libraries block without bound when a server of theirs or their shared state has gone
// wrong: the JACK client library waits forever on a server that was stopped in the middle of
// a request, and for a quarter of a minute on a metadata store that another program left
// half made. A program that called them on its own thread would never draw or answer a key
// again. So such a call runs on a thread of its own, and the caller waits for it up to a
// deadline and then goes on without it. That thread is never joined: should the call come
// back after all, what it returns goes to a handler of the caller's, on that thread (to close
// what it opened, to free what it worked on), never to the caller.
//
// A library one of whose calls ran past its deadline is stuck for the rest of the process:
// its own locks are most likely held by the call that never came back, so every later call
// would hang as well. CallInto makes no further call into it, or leaves one to its thread
// without waiting.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

// How long the program waits on a library that may hang before it goes on without it: far
// longer than a library that answers takes (a JACK client opens in a few milliseconds on a
// loaded machine), short enough for a user to see the program come back at once.
constexpr std::chrono::milliseconds LibraryDeadline{2000};

// Runs `call` on a thread of its own and waits up to `deadline` for it. In time: its result.
// Late: nullopt, and the thread is left to finish; if it ever does, its result goes to
// `late` on that thread (or is simply destroyed there when there is no `late`). Whatever
// `call` and `late` use must stay valid until they run: the caller hands it over on nullopt.
// A thread that cannot be started counts as late (nothing runs, `late` neither).
template <class T>
std::optional<T> CallWithin(std::chrono::milliseconds deadline, std::function<T()> call,
                            std::function<void(T)> late = {});

// Whether a call into `library` (its soname, "libjack.so.0") ran past its deadline in this
// process. Any thread may ask.
bool LibraryStuck(const char* library);
void MarkLibraryStuck(const char* library);
// Whether any library is stuck: a call may still be under way in it as the process ends.
bool AnyLibraryStuck();

// What a call into a stuck library does.
enum class TIfStuck {
  Skip,    // is not made: nullopt at once (opening something)
  Leave,   // is made on its thread all the same, and not waited for (closing what is open)
};

// CallWithin(LibraryDeadline, ...) into `library`: a call that runs past the deadline makes
// the library stuck; into a stuck library, as `ifStuck` says.
template <class T>
std::optional<T> CallInto(const char* library, std::function<T()> call, std::function<void(T)> late = {},
                          TIfStuck ifStuck = TIfStuck::Skip);

// --- implementation --------------------------------------------------------------------------

template <class T>
std::optional<T> CallWithin(std::chrono::milliseconds deadline, std::function<T()> call,
                            std::function<void(T)> late) {
  struct TShared {
    std::mutex Mutex;
    std::condition_variable Done;
    std::optional<T> Result;
    bool Abandoned = false;
  };
  auto shared = std::make_shared<TShared>();
  try {
    std::thread([shared, call = std::move(call), late = std::move(late)]() mutable {
      T result = call();
      std::unique_lock lock(shared->Mutex);
      if (!shared->Abandoned) {
        shared->Result.emplace(std::move(result));
        shared->Done.notify_all();
        return;
      }
      lock.unlock();
      if (late) late(std::move(result));
    }).detach();
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  std::unique_lock lock(shared->Mutex);
  if (!shared->Done.wait_for(lock, deadline, [&] { return shared->Result.has_value(); })) {
    shared->Abandoned = true;
    return std::nullopt;
  }
  return std::move(shared->Result);
}

template <class T>
std::optional<T> CallInto(const char* library, std::function<T()> call, std::function<void(T)> late,
                          TIfStuck ifStuck) {
  const bool stuck = LibraryStuck(library);
  if (stuck && ifStuck == TIfStuck::Skip) return std::nullopt;
  auto result = CallWithin<T>(stuck ? std::chrono::milliseconds(0) : LibraryDeadline, std::move(call), std::move(late));
  if (!result) MarkLibraryStuck(library);
  return result;
}

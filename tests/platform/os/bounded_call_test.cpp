// A call into a library that may never come back: waited for up to its deadline, its late
// result handed to its own handler, its library then stuck; and fd 2 kept quiet by holders on
// several threads, in any order. The calls here block on a latch of the test's, so what is
// late and what is not never depends on the machine's speed.
#include "platform/os/bounded_call.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>

#include "platform/os/os_test_support.h"
#include "platform/os/quiet_stderr.h"

namespace {

using namespace std::chrono_literals;

// A call that blocks until Release, as a library waiting on a server that does not answer.
struct TLatch {
  std::promise<void> Open;
  std::shared_future<void> Opened = Open.get_future().share();
  void Release() { Open.set_value(); }
};

TEST(BoundedCall, InTimeTheResultIsTheCallersAndLateItGoesToTheLateHandler) {
  int lateCalls = 0;
  EXPECT_EQ(CallWithin<int>(10s, [] { return 7; }, [&](int) { ++lateCalls; }), std::optional<int>(7));

  // Late: the caller goes on; once the call comes back, what it made goes to the handler
  // (which frees it here), on the call's thread.
  auto latch = std::make_shared<TLatch>();
  std::promise<std::string> handed;
  auto* made = new std::string("a client that opened after all");
  const std::optional<std::string*> r = CallWithin<std::string*>(
      50ms,
      [latch, made] {
        latch->Opened.wait();
        return made;
      },
      [&handed](std::string* late) {
        handed.set_value(*late);
        delete late;
      });
  EXPECT_FALSE(r);
  latch->Release();
  auto got = handed.get_future();
  ASSERT_EQ(got.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(got.get(), "a client that opened after all");
  EXPECT_EQ(lateCalls, 0);
}

TEST(BoundedCall, ALibraryThatRanPastItsDeadlineIsStuckAndNotWaitedOnAgain) {
  const char* library = "libnever-answers.so.1";
  EXPECT_FALSE(LibraryStuck(library));
  EXPECT_EQ(CallInto<int>(library, [] { return 1; }), std::optional<int>(1));
  EXPECT_FALSE(LibraryStuck(library));

  auto latch = std::make_shared<TLatch>();
  std::promise<void> firstBack;
  EXPECT_FALSE(CallInto<int>(
      library, [latch] { latch->Opened.wait(); return 2; }, [&firstBack](int) { firstBack.set_value(); }));
  EXPECT_TRUE(LibraryStuck(library));
  EXPECT_TRUE(AnyLibraryStuck());
  EXPECT_FALSE(LibraryStuck("libanother.so.1"));

  // Opening something in it again: not even tried.
  std::atomic<int> tried{0};
  EXPECT_FALSE(CallInto<int>(library, [&] { return ++tried; }));
  // Closing what is open: left to its thread, which waits on the library's lock as the first
  // call holds it, and is not waited for.
  std::promise<int> closed;
  EXPECT_FALSE(CallInto<int>(
      library, [latch] { latch->Opened.wait(); return 3; }, [&closed](int v) { closed.set_value(v); },
      TIfStuck::Leave));
  latch->Release();
  auto done = closed.get_future();
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(done.get(), 3);
  ASSERT_EQ(firstBack.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(tried.load(), 0);
  EXPECT_TRUE(LibraryStuck(library));   // for the rest of the process
}

std::string Contents(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two threads' holders that end in the order they began: with each saving and restoring fd 2
// by itself, the second saved /dev/null and put it back last, and stderr was lost for good.
TEST(QuietStderr, HoldersOnTwoThreadsEndingInAnyOrderGiveFd2BackOnceTheLastGoes) {
  testing_support::TTempDir dir;
  const std::string file = dir.File("stderr");
  const int saved = dup(2);
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, 2);
  close(fd);
  const auto say = [](const char* text) { [[maybe_unused]] auto n = write(2, text, 1); };
  {
    auto first = std::make_unique<TQuietStderr>();
    say("a");
    auto second = std::async(std::launch::async, [] { return std::make_unique<TQuietStderr>(); }).get();
    first.reset();
    say("b");
    std::async(std::launch::async, [&] { second.reset(); }).get();
  }
  say("c");
  {
    // One that never lets go (a call that never came back) yields to Speak.
    auto held = std::make_unique<TQuietStderr>();
    say("d");
    TQuietStderr::Speak();
    say("e");
    held.reset();
  }
  dup2(saved, 2);
  close(saved);
  EXPECT_EQ(Contents(file), "ce");
}

}  // namespace

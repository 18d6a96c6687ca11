// Lock files: one holder at a time (also two within one process), free again when the
// holder lets go or ends, and a removal that no latecomer can slip through.
#include "platform/os/file_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/os/os_test_support.h"

namespace {

using testing_support::RunInChild;
using testing_support::TTempDir;

TEST(FileLock, OneHolderAtATimeUntilItLetsGo) {
  TTempDir dir;
  const std::string path = dir.File("x.lock");
  auto first = TFileLock::TryLock(path);
  ASSERT_TRUE(first) << first.error().Message;
  EXPECT_TRUE(first->Held());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto second = TFileLock::TryLock(path);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().Code, EWOULDBLOCK);
  // Another process is refused as well, and gets it once we let go.
  EXPECT_EQ(RunInChild([&] { return TFileLock::TryLock(path) ? 1 : 0; }), 0);

  TFileLock moved = std::move(*first);
  EXPECT_FALSE(TFileLock::TryLock(path));   // the move kept the lock
  moved.Release();
  EXPECT_FALSE(moved.Held());
  EXPECT_TRUE(std::filesystem::exists(path));   // letting go keeps the file
  EXPECT_EQ(RunInChild([&] { return TFileLock::TryLock(path) ? 1 : 0; }), 1);
  EXPECT_TRUE(TFileLock::TryLock(path));
}

TEST(FileLock, AHolderThatEndsLetsGo) {
  TTempDir dir;
  const std::string path = dir.File("x.lock");
  // The child takes the lock and is killed holding it: nothing is left to free by hand.
  EXPECT_EQ(RunInChild([&] {
              auto lock = TFileLock::TryLock(path);
              if (!lock) return 1;
              ::raise(SIGKILL);
              return 2;
            }),
            -1);
  EXPECT_TRUE(TFileLock::TryLock(path));
}

TEST(FileLock, RemoveTakesTheFileAwayAndALatecomerGetsANewOne) {
  TTempDir dir;
  const std::string path = dir.File("x.lock");
  auto lock = TFileLock::TryLock(path);
  ASSERT_TRUE(lock);
  lock->Remove();
  EXPECT_FALSE(lock->Held());
  EXPECT_FALSE(std::filesystem::exists(path));
  auto again = TFileLock::TryLock(path);
  ASSERT_TRUE(again);
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(FileLock, OnlyARegularFileIsALock) {
  TTempDir dir;
  std::filesystem::create_directory(dir.File("dir"));
  std::filesystem::create_symlink(dir.File("elsewhere"), dir.File("link"));
  EXPECT_FALSE(TFileLock::TryLock(dir.File("dir")));
  EXPECT_FALSE(TFileLock::TryLock(dir.File("link")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("elsewhere")));   // a link is not followed
  EXPECT_FALSE(TFileLock::TryLock(dir.File("missing/x.lock")));
}

// A lock taken in a directory stays with that directory: a link at its name is refused, and
// its removal takes the file from the directory it was taken in, wherever that has gone.
TEST(FileLock, ALockInADirectoryFollowsNoLinkAndIsRemovedFromThatDirectory) {
  TTempDir dir;
  std::filesystem::create_directory(dir.File("d"));
  std::filesystem::create_symlink(dir.File("elsewhere"), dir.File("d/link"));
  const int dirFd = ::open(dir.File("d").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dirFd, 0);
  auto refused = TFileLock::TryLockAt(dirFd, "link");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Code, ELOOP);
  EXPECT_FALSE(std::filesystem::exists(dir.File("elsewhere")));
  auto lock = TFileLock::TryLockAt(dirFd, "x.lock");
  ::close(dirFd);   // the lock keeps its own
  ASSERT_TRUE(lock);
  EXPECT_FALSE(TFileLock::TryLock(dir.File("d/x.lock")));   // the same lock by its path
  std::filesystem::rename(dir.File("d"), dir.File("moved"));
  std::filesystem::create_directory(dir.File("d"));
  testing_support::WriteAll(dir.File("d/x.lock"), "another");
  lock->Remove();
  EXPECT_FALSE(std::filesystem::exists(dir.File("moved/x.lock")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("d/x.lock")));
}

}  // namespace

// Directory listing and path handling on a fresh temporary tree.
#include "platform/os/directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class DirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/timbrix-dir-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    Root = templ;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(Root + "/locked", fs::perms::owner_all, ec);
    fs::remove_all(Root, ec);
  }
  void WriteFile(const std::string& name, std::size_t size) {
    std::ofstream(Root + "/" + name, std::ios::binary) << std::string(size, 'x');
  }
  std::string Root;
};

const TDirEntry* Find(const std::vector<TDirEntry>& entries, const std::string& name) {
  auto it = std::find_if(entries.begin(), entries.end(), [&](const TDirEntry& e) { return e.Name == name; });
  return it == entries.end() ? nullptr : &*it;
}

TEST_F(DirectoryTest, ListsNamesKindsSizesAndTimes) {
  WriteFile("Bank.IBK", 3204);
  WriteFile("a-very-long-file-name-that-dos-would-have-cut.ibk", 7);
  fs::create_directory(Root + "/Sub");
  ASSERT_EQ(symlink("nowhere", (Root + "/dangling").c_str()), 0);

  auto entries = ReadDirectory(Root);
  ASSERT_TRUE(entries) << entries.error().Message;
  EXPECT_EQ(entries->size(), 4u);   // no "." or ".."
  const TDirEntry* bank = Find(*entries, "Bank.IBK");
  ASSERT_NE(bank, nullptr);
  EXPECT_FALSE(bank->IsDirectory);
  EXPECT_EQ(bank->Size, 3204u);
  EXPECT_GT(bank->ModTime, 1'600'000'000);
  ASSERT_NE(Find(*entries, "a-very-long-file-name-that-dos-would-have-cut.ibk"), nullptr);
  const TDirEntry* sub = Find(*entries, "Sub");
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->IsDirectory);
  EXPECT_EQ(sub->Size, 0u);
  const TDirEntry* dangling = Find(*entries, "dangling");
  ASSERT_NE(dangling, nullptr);
  EXPECT_FALSE(dangling->IsDirectory);
}

TEST_F(DirectoryTest, UnreadableOrMissingDirectoryIsAnError) {
  auto missing = ReadDirectory(Root + "/none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Code, ENOENT);
  EXPECT_NE(missing.error().Message.find(Root + "/none"), std::string::npos);

  // Root reads a mode-000 directory; /proc/1/map_files still refuses a process without
  // CAP_SYS_ADMIN, so one of the two is unreadable on most machines.
  fs::create_directory(Root + "/locked");
  fs::permissions(Root + "/locked", fs::perms::none);
  for (const std::string& dir : {Root + "/locked", std::string("/proc/1/map_files")}) {
    auto listed = ReadDirectory(dir);
    if (listed) continue;
    EXPECT_EQ(listed.error().Code, EACCES);
    EXPECT_NE(listed.error().Message.find(dir), std::string::npos);
    return;
  }
  GTEST_SKIP() << "no unreadable directory on this machine";
}

TEST_F(DirectoryTest, ChangesAndReadsTheCurrentDirectory) {
  auto before = CurrentDirectory();
  ASSERT_TRUE(before);
  ASSERT_TRUE(ChangeDirectory(Root));
  auto now = CurrentDirectory();
  ASSERT_TRUE(now);
  EXPECT_EQ(*now, *CanonicalPath(Root));
  EXPECT_FALSE(ChangeDirectory(Root + "/none"));
  EXPECT_EQ(*CurrentDirectory(), *now);   // a failed change leaves it alone
  ASSERT_TRUE(ChangeDirectory(*before));
}

TEST_F(DirectoryTest, SameFileByIdentityOrByCanonicalPath) {
  WriteFile("a.ibk", 1);
  WriteFile("b.ibk", 1);
  fs::create_directory(Root + "/sub");
  fs::create_symlink(Root + "/a.ibk", Root + "/link.ibk");
  fs::create_hard_link(Root + "/a.ibk", Root + "/hard.ibk");
  struct Case { std::string a, b; bool same; } cases[] = {
      {Root + "/a.ibk", Root + "/a.ibk", true},
      {Root + "/a.ibk", Root + "/link.ibk", true},
      {Root + "/a.ibk", Root + "/hard.ibk", true},
      {Root + "/a.ibk", Root + "/sub/../a.ibk", true},
      {Root + "/a.ibk", Root + "/b.ibk", false},
      {Root + "/a.ibk", Root + "/none.ibk", false},
      // Neither exists: the same name reached two ways is still one file.
      {Root + "/none.ibk", Root + "/sub/../none.ibk", true},
      {Root + "/none.ibk", Root + "/other.ibk", false},
      {"", "", false},
      {Root + "/a.ibk", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " ~ " + c.b);
    EXPECT_EQ(IsSameFile(c.a, c.b), c.same);
  }
}

TEST(AbsolutePath, CleansLexically) {
  const char* home = std::getenv("HOME");
  const std::string h = home && *home ? home : HomeDirectory();
  struct Case { const char* path; const char* base; std::string expected; } cases[] = {
      {"x.ibk", "/a/b", "/a/b/x.ibk"},
      {"../x.ibk", "/a/b", "/a/x.ibk"},
      {"../../../..", "/a/b", "/"},
      {"./sub//Name.IBK", "/a", "/a/sub/Name.IBK"},
      {"/abs/./p/", "/ignored", "/abs/p"},
      {"", "/a/b/", "/a/b"},
      {"~", "/a", AbsolutePath(h, "/")},
      {"~/banks", "/a", AbsolutePath(h + "/banks", "/")},
      {"~x", "/a", "/a/~x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(AbsolutePath(c.path, c.base), c.expected);
  }
}

TEST(PathParts, SplitAndJoin) {
  EXPECT_EQ(DirectoryPart("/a/b/c.ibk"), "/a/b");
  EXPECT_EQ(NamePart("/a/b/c.ibk"), "c.ibk");
  EXPECT_EQ(DirectoryPart("/x"), "/");
  EXPECT_EQ(DirectoryPart("x"), ".");
  EXPECT_EQ(JoinPath("/", "x"), "/x");
  EXPECT_EQ(JoinPath("/a", "x"), "/a/x");
}

}  // namespace

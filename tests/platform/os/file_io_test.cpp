#include "platform/os/file_io.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>

#include "platform/os/os_test_support.h"

namespace {

using testing_support::Bytes;
using testing_support::FileBytes;
using testing_support::ModeOf;
using testing_support::ReadAll;
using testing_support::RunInChild;
using testing_support::RunChecksInChild;
using testing_support::TChildChecks;
using testing_support::TTempDir;
using testing_support::WriteAll;

TEST(ReadFileBytes, ReadsUpToTheLimitAndReportsErrno) {
  TTempDir dir;
  WriteAll(dir.File("f"), "0123456789");
  EXPECT_EQ(ReadFileBytes(dir.File("f")).Bytes, FileBytes("0123456789"));
  EXPECT_EQ(ReadFileBytes(dir.File("f"), 4).Bytes, FileBytes("0123"));
  EXPECT_EQ(ReadFileBytes(dir.File("f"), 4).Error, 0);
  EXPECT_EQ(ReadFileBytes(dir.File("none")).Error, ENOENT);
  EXPECT_EQ(ReadFileBytes(dir.Path()).Error, EISDIR);
  // Larger than one read chunk.
  const Bytes big(200'000, 0xA5);
  WriteAll(dir.File("big"), big);
  EXPECT_EQ(ReadFileBytes(dir.File("big")).Bytes, big);
  std::filesystem::create_symlink(dir.File("f"), dir.File("link"));
  EXPECT_EQ(ReadFileBytes(dir.File("link")).Bytes, FileBytes("0123456789"));
}

TEST(ReadFileBytes, RefusesWhatIsNoRegularFileUnread) {
  // A named pipe whose writer never writes, a device that never ends, and links to them:
  // each is refused at once instead of holding the program (or reading the user's keys,
  // for a link to the terminal). The child gives up after a few seconds.
  TTempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir.File("pipe"), dir.File("to-pipe"));
  std::filesystem::create_symlink("/dev/zero", dir.File("to-zero"));
  const std::string failures = RunChecksInChild([&](TChildChecks& check) {
    ::alarm(5);
    const int writer = ::open(dir.File("pipe").c_str(), O_RDWR);   // holds the pipe open, silent
    if (!check.That(writer >= 0, "the pipe opens")) return;
    for (const std::string& path : {dir.File("pipe"), dir.File("to-pipe"), dir.File("to-zero"),
                                    std::string("/dev/null")}) {
      const TFileContents contents = ReadFileBytes(path, 1 << 20);
      check.That(contents.Error == NotRegularFile && contents.Bytes.empty(), path + " is no regular file, and empty");
    }
  });
  EXPECT_EQ(failures, "");
  EXPECT_EQ(FileErrorText(NotRegularFile), "Not a regular file");
  EXPECT_EQ(FileErrorText(ENOENT), "No such file or directory");
}

TEST(WriteFileAtomically, ReplacesKeepingModeAndLeavesNoTemporaryFile) {
  TTempDir dir;
  const mode_t oldMask = ::umask(022);
  ASSERT_TRUE(WriteFileAtomically(dir.File("new"), FileBytes("fresh")));
  EXPECT_EQ(ModeOf(dir.File("new")), 0644u);
  ::umask(077);   // an existing file keeps its bits whatever the umask says
  WriteAll(dir.File("old"), "old contents that are longer");
  ::chmod(dir.File("old").c_str(), 0751);
  ASSERT_TRUE(WriteFileAtomically(dir.File("old"), FileBytes("short")));
  ::umask(oldMask);
  EXPECT_EQ(ReadAll(dir.File("old")), FileBytes("short"));
  EXPECT_EQ(ModeOf(dir.File("old")), 0751u);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"new", "old"}));
}

TEST(WriteFileAtomically, FollowsLinksToTheirTarget) {
  TTempDir dir;
  std::filesystem::create_directories(dir.File("a/b"));
  WriteAll(dir.File("a/b/target"), "before");
  std::filesystem::create_symlink("b/target", dir.File("a/rel"));     // relative to its own dir
  std::filesystem::create_symlink(dir.File("a/rel"), dir.File("abs"));  // a link to a link
  ASSERT_TRUE(WriteFileAtomically(dir.File("abs"), FileBytes("after")));
  EXPECT_EQ(ReadAll(dir.File("a/b/target")), FileBytes("after"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("abs")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("a/rel")));

  // A dangling link creates its target.
  std::filesystem::create_symlink("a/b/later", dir.File("dangling"));
  ASSERT_TRUE(WriteFileAtomically(dir.File("dangling"), FileBytes("born")));
  EXPECT_EQ(ReadAll(dir.File("a/b/later")), FileBytes("born"));

  std::filesystem::create_symlink("loop2", dir.File("loop1"));
  std::filesystem::create_symlink("loop1", dir.File("loop2"));
  auto loop = WriteFileAtomically(dir.File("loop1"), FileBytes("x"));
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().Code, ELOOP);
}

TEST(WriteFileAtomically, FailuresKeepTheOldFile) {
  TTempDir dir;
  std::filesystem::create_directory(dir.File("ro"));
  WriteAll(dir.File("ro/file"), "precious");
  ::chmod(dir.File("ro/file").c_str(), 0644);   // neither it nor its directory for others
  ::chmod(dir.File("ro").c_str(), 0555);
  const int code = RunInChild(
      [&] {
        auto written = WriteFileAtomically(dir.File("ro/file"), FileBytes("lost"));
        return written ? 0 : written.error().Code;
      },
      /*asOrdinaryUser=*/true);
  EXPECT_EQ(code, EACCES);
  EXPECT_EQ(ReadAll(dir.File("ro/file")), FileBytes("precious"));

  auto noDir = WriteFileAtomically(dir.File("none/file"), FileBytes("x"));
  ASSERT_FALSE(noDir);
  EXPECT_EQ(noDir.error().Code, ENOENT);
  EXPECT_NE(noDir.error().Message.find(dir.File("none/file")), std::string::npos);

  auto onDir = WriteFileAtomically(dir.File("ro"), FileBytes("x"));
  ASSERT_FALSE(onDir);
  EXPECT_EQ(onDir.error().Code, EISDIR);

  struct stat st {};
  if (::stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode)) {
    auto full = WriteFileAtomically("/dev/full", FileBytes("x"));
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().Code, ENOSPC);
  }
}

// A file that may be written in a directory that may not (as an ordinary user: root may
// write anywhere): no temporary file can be made beside it, so it is written where it is,
// keeping its inode, and a write that fails puts the old bytes back. The file-size limit
// stops the write part-way, after 1000 of the new bytes.
TEST(WriteFileAtomically, AWritableFileInAReadOnlyDirectoryIsWrittenInPlace) {
  TTempDir dir;
  std::filesystem::create_directory(dir.File("ro"));
  const Bytes big(3000, 0x5A), small(100, 0x11);
  const struct {
    const char* Name;
    Bytes Old;
    bool Head;    // ReplaceFileHead, else WriteFileAtomically
    Bytes New;
    bool Limited;   // under a file-size limit of 1000 bytes
    int Code;
    Bytes After;
  } cases[] = {
      {"shorter", FileBytes("old contents, longer"), false, FileBytes("new"), false, 0, FileBytes("new")},
      {"head", FileBytes("OLDtail"), true, FileBytes("new"), false, 0, FileBytes("newtail")},
      {"longer", FileBytes("old"), true, FileBytes("longer"), false, 0, FileBytes("longer")},
      {"over the limit", big, false, Bytes(3000, 0xA5), true, EFBIG, big},
      {"grows over the limit", small, true, Bytes(3000, 0xA5), true, EFBIG, small},
  };
  std::vector<ino_t> inodes;
  for (const auto& c : cases) {
    WriteAll(dir.File(std::string("ro/") + c.Name), c.Old);
    ::chmod(dir.File(std::string("ro/") + c.Name).c_str(), 0666);
    struct stat st {};
    ::stat(dir.File(std::string("ro/") + c.Name).c_str(), &st);
    inodes.push_back(st.st_ino);
  }
  ::chmod(dir.File("ro").c_str(), 0555);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.Name);
    const std::string path = dir.File(std::string("ro/") + c.Name);
    const int code = RunInChild(
        [&] {
          if (c.Limited) {
            ::signal(SIGXFSZ, SIG_IGN);   // so that the write fails with EFBIG instead
            const rlimit limit{1000, 1000};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
          }
          auto written = c.Head ? ReplaceFileHead(path, c.New) : WriteFileAtomically(path, c.New);
          return written ? 0 : written.error().Code;
        },
        /*asOrdinaryUser=*/true);
    EXPECT_EQ(code, c.Code);
    EXPECT_EQ(ReadAll(path), c.After);
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_ino, inodes[i]);
  }
  std::filesystem::permissions(dir.File("ro"), std::filesystem::perms::owner_all);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("ro")), {}),
            std::ptrdiff_t(std::size(cases)));   // no temporary file
}

// What lies beyond the head is copied, holes as holes: a file of 16 MB that is almost all
// hole stays small on the disk, and its data pieces arrive where they were.
TEST(ReplaceFileHead, CopiesTheRestWithItsHoles) {
  TTempDir dir;
  const std::string path = dir.File("sparse");
  constexpr off_t Size = 16 << 20;
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0640);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "HEADfirst", 9, 0), 9);
    ASSERT_EQ(::pwrite(fd, "middle", 6, Size / 2), 6);
    ASSERT_EQ(::pwrite(fd, "end", 3, Size - 3), 3);
    ::close(fd);
  }
  ASSERT_TRUE(ReplaceFileHead(path, FileBytes("head")));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, Size);
  EXPECT_EQ(ModeOf(path), 0640u);
  EXPECT_LT(st.st_blocks * 512, 4 << 20) << "the holes were filled";
  const Bytes after = ReadAll(path);
  ASSERT_EQ(after.size(), std::size_t(Size));
  EXPECT_EQ(Bytes(after.begin(), after.begin() + 9), FileBytes("headfirst"));
  EXPECT_EQ(Bytes(after.begin() + Size / 2, after.begin() + Size / 2 + 6), FileBytes("middle"));
  EXPECT_EQ(Bytes(after.end() - 3, after.end()), FileBytes("end"));
  EXPECT_EQ(std::count(after.begin(), after.end(), 0), Size - 18);

  // A file no longer than the head is simply replaced; a new one is made.
  WriteAll(dir.File("short"), "abc");
  ASSERT_TRUE(ReplaceFileHead(dir.File("short"), FileBytes("head")));
  EXPECT_EQ(ReadAll(dir.File("short")), FileBytes("head"));
  ASSERT_TRUE(ReplaceFileHead(dir.File("new"), FileBytes("head")));
  EXPECT_EQ(ReadAll(dir.File("new")), FileBytes("head"));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"new", "short", "sparse"}));
}

// The output rules of a test: never the bank, and only over a file that starts "OUT".
TOutputRules OutRules(const TTempDir& dir) {
  TOutputRules rules;
  rules.Keep = {dir.File("bank.ibk")};
  rules.KeepReason = "it is the bank itself";
  rules.KindName = "an OUT file";
  rules.IsOfKind = [](std::span<const std::uint8_t> start) {
    return start.size() >= 3 && std::string(start.begin(), start.begin() + 3) == "OUT";
  };
  return rules;
}

// Writes "OUT" + `text` to `path` by `rules`: "" or the error's message.
std::string Output(const std::string& path, const TOutputRules& rules, std::string_view text) {
  auto file = TOutputFile::Create(path, rules);
  if (!file) return file.error().Message;
  const std::string bytes = "OUT" + std::string(text);
  if (const int code = (*file)->Write(FileBytes(bytes))) return (*file)->ErrorFor(code).Message;
  auto committed = (*file)->Commit();
  return committed ? "" : committed.error().Message;
}

TEST(OutputFile, ReplacesOnlyWhatTheRulesAllowThroughLinksAndNeverTheBank) {
  TTempDir dir;
  const Bytes bank = FileBytes("IBK\x1a and the rest");
  WriteAll(dir.File("bank.ibk"), bank);
  std::filesystem::create_symlink("bank.ibk", dir.File("link.ibk"));
  WriteAll(dir.File("note.txt"), "not ours");
  WriteAll(dir.File("old.out"), "OUT old");
  WriteAll(dir.File("empty"), "");
  std::filesystem::create_directories(dir.File("a/b"));
  WriteAll(dir.File("a/b/target"), "OUT far");
  std::filesystem::create_symlink("a/b/target", dir.File("rel"));
  ::chmod(dir.File("old.out").c_str(), 0640);
  const std::vector<std::string> names = dir.Names();

  struct TCase {
    const char* Path;
    const char* Refusal;    // nullptr: written
    const char* Holder;     // where the bytes land
  } cases[] = {
      {"new.out", nullptr, "new.out"},
      {"old.out", nullptr, "old.out"},
      {"empty", nullptr, "empty"},                  // nothing there to lose
      {"rel", nullptr, "a/b/target"},               // through the link, which stays
      {"bank.ibk", "it is the bank itself", nullptr},
      {"link.ibk", "it is the bank itself", nullptr},
      {"a/../bank.ibk", "it is the bank itself", nullptr},
      {"note.txt", "it exists and is not an OUT file", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    const std::string message = Output(dir.File(c.Path), OutRules(dir), c.Path);
    if (c.Refusal) {
      EXPECT_EQ(message, "Cannot write " + dir.File(c.Path) + ": " + c.Refusal);
    } else {
      EXPECT_EQ(message, "");
      EXPECT_EQ(ReadAll(dir.File(c.Holder)), FileBytes("OUT" + std::string(c.Path)));
    }
  }
  EXPECT_EQ(ReadAll(dir.File("bank.ibk")), bank);
  EXPECT_EQ(ReadAll(dir.File("note.txt")), FileBytes("not ours"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("rel")));
  EXPECT_EQ(ModeOf(dir.File("old.out")), 0640u);
  std::vector<std::string> now = names;
  now.push_back("new.out");
  std::sort(now.begin(), now.end());
  EXPECT_EQ(dir.Names(), now);   // no temporary file anywhere
}

TEST(OutputFile, NothingChangesBeforeCommitAndAnAbandonedOutputLeavesNothing) {
  TTempDir dir;
  WriteAll(dir.File("old.out"), "OUT old");
  {
    auto file = TOutputFile::Create(dir.File("old.out"), OutRules(dir));
    ASSERT_TRUE(file);
    EXPECT_FALSE((*file)->InPlace());
    ASSERT_EQ((*file)->Write(FileBytes("OUT new, long")), 0);
    ASSERT_EQ((*file)->WriteAt(4, FileBytes("NEW")), 0);
    EXPECT_EQ(ReadAll(dir.File("old.out")), FileBytes("OUT old"));
  }
  EXPECT_EQ(ReadAll(dir.File("old.out")), FileBytes("OUT old"));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"old.out"});

  // A file that turns up while the output is being written is judged when it completes:
  // here a file of another kind, which stays.
  auto file = TOutputFile::Create(dir.File("late.out"), OutRules(dir));
  ASSERT_TRUE(file);
  ASSERT_EQ((*file)->Write(FileBytes("OUT mine")), 0);
  WriteAll(dir.File("late.out"), "someone else's");
  auto committed = (*file)->Commit();
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error().Message, "Cannot write " + dir.File("late.out") + ": it exists and is not an OUT file");
  file->reset();
  EXPECT_EQ(ReadAll(dir.File("late.out")), FileBytes("someone else's"));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"late.out", "old.out"}));
}

// A batch changes no target before its Commit, then puts every file in place in order; at
// the first it may not write, that one and those after it are dropped, and an abandoned
// batch leaves everything as it was, with no file behind.
TEST(OutputFile, ABatchPutsItsFilesInPlaceTogetherAtCommitAndStopsAtTheFirstRefusal) {
  TTempDir dir;
  std::filesystem::create_directories(dir.File("sub"));
  WriteAll(dir.File("one.out"), "OUT old");
  const auto add = [&](TOutputBatch& batch, const std::string& name) {
    auto file = TOutputFile::Create(dir.File(name), OutRules(dir));
    ASSERT_TRUE(file) << file.error().Message;
    ASSERT_EQ((*file)->Write(FileBytes("OUT " + name)), 0);
    batch.Add(std::move(*file));
  };
  const std::vector<std::string> names = {"one.out", "sub/two.out", "three.out", "four.out"};
  {
    TOutputBatch abandoned;
    for (const std::string& name : names) add(abandoned, name);
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"one.out", "sub"}));
  EXPECT_EQ(ReadAll(dir.File("one.out")), FileBytes("OUT old"));

  TOutputBatch batch;
  for (const std::string& name : names) add(batch, name);
  EXPECT_EQ(batch.Pending(), 4u);
  EXPECT_EQ(ReadAll(dir.File("one.out")), FileBytes("OUT old"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("sub/two.out")));
  // Meanwhile a file of another kind turns up where the third goes.
  WriteAll(dir.File("three.out"), "someone else's");
  auto committed = batch.Commit();
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error().Message, "Cannot write " + dir.File("three.out") + ": it exists and is not an OUT file");
  EXPECT_EQ(batch.Placed(), 2u);
  EXPECT_EQ(batch.Pending(), 0u);
  EXPECT_EQ(ReadAll(dir.File("one.out")), FileBytes("OUT one.out"));
  EXPECT_EQ(ReadAll(dir.File("sub/two.out")), FileBytes("OUT sub/two.out"));
  EXPECT_EQ(ReadAll(dir.File("three.out")), FileBytes("someone else's"));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"one.out", "sub", "three.out"}));

  // The same batch takes more after a Commit, and counts on.
  add(batch, "four.out");
  ASSERT_TRUE(batch.Commit());
  EXPECT_EQ(batch.Placed(), 3u);
  EXPECT_EQ(ReadAll(dir.File("four.out")), FileBytes("OUT four.out"));
}

TEST(OutputFile, DevicesAndPipesAreWrittenInPlaceNeverReplaced) {
  TTempDir dir;
  std::filesystem::create_symlink("/dev/null", dir.File("null-link"));
  for (const std::string& path : {std::string("/dev/null"), dir.File("null-link")}) {
    SCOPED_TRACE(path);
    auto file = TOutputFile::Create(path, OutRules(dir));
    ASSERT_TRUE(file) << file.error().Message;
    EXPECT_TRUE((*file)->InPlace());
    EXPECT_EQ((*file)->Write(FileBytes("OUT")), 0);
    EXPECT_TRUE((*file)->Commit());
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));   // as root, a rename would have replaced it
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("null-link")));

  struct stat st {};
  if (::stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode)) {
    auto full = TOutputFile::Create("/dev/full", {});
    ASSERT_TRUE(full);
    const int code = (*full)->Write(FileBytes("x"));
    EXPECT_EQ(code, ENOSPC);
    EXPECT_EQ((*full)->ErrorFor(code).Message, "Cannot write /dev/full: No space left on device");
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }

  // A terminal is written like any device, unless the rules refuse it.
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string tty = ::ttyname(slave);
  TOutputRules noTerminal;
  noTerminal.RefuseTerminals = true;
  EXPECT_TRUE(TOutputFile::Create(tty, {}));
  auto refused = TOutputFile::Create(tty, noTerminal);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message, "Cannot write " + tty + ": it is a terminal, not a file");
  ::close(master);
  ::close(slave);

  // A named pipe: without a reader at once ENXIO; once its reader has gone EPIPE, and the
  // program lives on (SIGPIPE's default action would end it).
  ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
  auto lonely = TOutputFile::Create(dir.File("pipe"), {});
  ASSERT_FALSE(lonely);
  EXPECT_EQ(lonely.error().Code, ENXIO);
  // Said as what it is: the system's words ("No such device or address") name no pipe.
  EXPECT_EQ(lonely.error().Message, "Cannot write " + dir.File("pipe") + ": Nothing is reading the named pipe");
  auto saved = WriteFileAtomically(dir.File("pipe"), FileBytes("bank"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().Message, "Cannot save " + dir.File("pipe") + ": Nothing is reading the named pipe");
  EXPECT_EQ(saved.error().Reason, "Nothing is reading the named pipe");   // for a box that names the file
  EXPECT_EQ(WriteErrorText(ENXIO, dir.File("pipe")), "Nothing is reading the named pipe");
  EXPECT_EQ(WriteErrorText(ENXIO, "/dev/null"), "No such device or address");
  EXPECT_EQ(WriteErrorText(ENOSPC, dir.File("pipe")), "No space left on device");
  const std::string pipeFailures = RunChecksInChild([&](TChildChecks& check) {
    ::alarm(5);
    ::signal(SIGPIPE, SIG_DFL);
    const int reader = ::open(dir.File("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    auto file = TOutputFile::Create(dir.File("pipe"), {});
    if (!check.That(reader >= 0 && file, "the pipe opens at both ends")) return;
    check.That((*file)->Write(FileBytes("first")) == 0, "the first write, with a reader, succeeds");
    ::close(reader);
    check.That((*file)->Write(FileBytes("second")) == EPIPE, "the write after the reader went says EPIPE");
    sigset_t pending;
    sigpending(&pending);
    check.That(!sigismember(&pending, SIGPIPE), "no SIGPIPE is raised");
  });
  EXPECT_EQ(pipeFailures, "");
}

// "-o -": the standard output, wherever the shell sent it, written where it stands.
TEST(OutputFile, TheStandardOutputIsWrittenWhereTheShellSentIt) {
  TTempDir dir;
  WriteAll(dir.File("bank"), FileBytes("BANK"));
  TOutputRules rules;
  rules.Keep = {dir.File("bank")};
  rules.KeepReason = "it is the bank";
  rules.RefuseTerminals = true;
  // Runs `body` with the standard output on `fd`, in a child, so the test's own stays.
  const auto withStdout = [](int fd, const std::function<void(TChildChecks&)>& body) {
    return RunChecksInChild([&](TChildChecks& check) {
      if (check.That(::dup2(fd, STDOUT_FILENO) >= 0, "the standard output is moved")) body(check);
    });
  };
  // A regular file the shell opened, already written to: the start is rewritten from where
  // the output began, and the program's standard output stays open after the commit.
  int fd = ::open(dir.File("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_EQ(::write(fd, "hi\n", 3), 3);
  EXPECT_EQ(withStdout(fd, [&](TChildChecks& check) {
              auto file = TOutputFile::StandardOutput(rules);
              if (!check.That(bool(file), "the standard output opens")) return;
              check.That((*file)->Path() == "standard output" && (*file)->InPlace(), "it is written in place");
              check.That((*file)->Write(FileBytes("xxxx body")) == 0 && (*file)->WriteAt(0, FileBytes("HEAD")) == 0,
                         "a write and a rewrite of its start succeed");
              check.That(bool((*file)->Commit()), "the commit succeeds");
              check.That(::write(STDOUT_FILENO, "!", 1) == 1, "the standard output stays open");
            }),
            "");
  ::close(fd);
  EXPECT_EQ(ReadAll(dir.File("out")), FileBytes("hi\nHEAD body!"));
  // Appended to (>>): every write goes to the end, so the start is never rewritten.
  fd = ::open(dir.File("out").c_str(), O_WRONLY | O_APPEND);
  EXPECT_EQ(withStdout(fd, [&](TChildChecks& check) {
              auto file = TOutputFile::StandardOutput(rules);
              if (!check.That(file && (*file)->Write(FileBytes("+more")) == 0, "a write to the end succeeds")) return;
              check.That((*file)->WriteAt(0, FileBytes("XXXX")) == ESPIPE, "a rewrite of the start says ESPIPE");
            }),
            "");
  ::close(fd);
  EXPECT_EQ(ReadAll(dir.File("out")), FileBytes("hi\nHEAD body!+more"));
  // A pipe: in place, no rewriting.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  EXPECT_EQ(withStdout(pipeFds[1], [&](TChildChecks& check) {
              auto file = TOutputFile::StandardOutput(rules);
              if (!check.That(file && (*file)->Write(FileBytes("piped")) == 0, "a write to the pipe succeeds")) return;
              check.That((*file)->WriteAt(0, FileBytes("P")) == ESPIPE, "a rewrite of the start says ESPIPE");
              check.That(bool((*file)->Commit()), "the commit succeeds");
            }),
            "");
  ::close(pipeFds[1]);
  char piped[16] = {};
  EXPECT_EQ(::read(pipeFds[0], piped, sizeof piped), 5);
  EXPECT_STREQ(piped, "piped");
  ::close(pipeFds[0]);
  // Refused: the bank itself (>> bank), and a terminal when the rules say so.
  fd = ::open(dir.File("bank").c_str(), O_WRONLY | O_APPEND);
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  for (const auto& [out, reason] : {std::pair{fd, "it is the bank"}, std::pair{slave, "it is a terminal, not a file"}}) {
    const std::string why = reason;   // clang before 16 lets no lambda capture a structured binding
    SCOPED_TRACE(why);
    EXPECT_EQ(withStdout(out, [&](TChildChecks& check) {
                auto file = TOutputFile::StandardOutput(rules);
                if (check.That(!file, "the standard output is refused"))
                  check.Equal(file.error().Message, "Cannot write standard output: " + why, "the reason");
              }),
              "");
  }
  ::close(fd);
  ::close(master);
  ::close(slave);
  EXPECT_EQ(ReadAll(dir.File("bank")), FileBytes("BANK"));
}

// ulimit -f: with SIGXFSZ ignored (as the program does), a write past the limit fails with
// EFBIG, and neither a save nor an output leaves its temporary file or touches the old one.
TEST(FileSizeLimit, AWritePastItFailsWithEfbigAndLeavesNoTemporaryFile) {
  TTempDir dir;
  WriteAll(dir.File("bank.ibk"), "old bank");
  WriteAll(dir.File("old.out"), "OUT old");
  const std::string failures = RunChecksInChild([&](TChildChecks& check) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{2048, 2048};
    if (!check.That(::setrlimit(RLIMIT_FSIZE, &limit) == 0, "the file size limit is set")) return;
    const Bytes big(3204, 0x42);
    auto saved = WriteFileAtomically(dir.File("bank.ibk"), big);
    check.That(!saved && saved.error().Code == EFBIG, "the save fails with EFBIG");
    auto file = TOutputFile::Create(dir.File("old.out"), OutRules(dir));
    if (!check.That(bool(file), "the output file opens")) return;
    check.That((*file)->Write(big) == EFBIG, "the output's write fails with EFBIG");
  });
  EXPECT_EQ(failures, "");
  EXPECT_EQ(ReadAll(dir.File("bank.ibk")), FileBytes("old bank"));
  EXPECT_EQ(ReadAll(dir.File("old.out")), FileBytes("OUT old"));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"bank.ibk", "old.out"}));
}

// The three ways a file is written whole: a save, a save that keeps the old file's rest, and
// an output written piece by piece (a WAV file).
const struct {
  const char* What;
  std::function<void(const std::string&, const Bytes&)> Write;
} Writers[] = {
    {"a save", [](const std::string& path, const Bytes& bytes) { (void)WriteFileAtomically(path, bytes); }},
    {"a save keeping the rest", [](const std::string& path, const Bytes& bytes) { (void)ReplaceFileHead(path, bytes); }},
    {"an output",
     [](const std::string& path, const Bytes& bytes) {
       auto file = TOutputFile::Create(path);
       if (!file) return;
       for (std::size_t at = 0; at < bytes.size(); at += 1000)
         (void)(*file)->Write(std::span(bytes).subspan(at, std::min<std::size_t>(1000, bytes.size() - at)));
       (void)(*file)->Commit();
     }},
};

// A program killed while it writes (SIGKILL from the handler of the signal that the file
// size limit raises, half-way through) leaves the old file as it was and nothing beside it:
// the new file had no name yet.
TEST(NewFile, AWriterKilledMidwayLeavesNothingBehind) {
  for (const auto& writer : Writers) {
    SCOPED_TRACE(writer.What);
    TTempDir dir;
    Bytes old(5000, 0x11);
    WriteAll(dir.File("bank.ibk"), old);
    const int result = RunInChild([&] {
      ::signal(SIGXFSZ, [](int) { ::raise(SIGKILL); });
      const rlimit limit{2048, 2048};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 20;
      writer.Write(dir.File("bank.ibk"), Bytes(3204, 0x42));
      return 21;   // not killed
    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(ReadAll(dir.File("bank.ibk")), old);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"bank.ibk"});
  }
}

// On a file system that makes no unnamed files (every O_TMPFILE refused, as by vfat), the
// named new files work as before and leave nothing behind, and what ended programs left
// beside a file goes at its next save: only this user's regular files of that exact name
// pattern from before the run.
TEST(NewFile, WithoutUnnamedFilesAWriteRemovesTheStaleTemporaryFilesOfItsFileAlone) {
  const bool root = testing_support::RunningAsRoot();
  for (const auto& writer : Writers) {
    SCOPED_TRACE(writer.What);
    TTempDir dir;
    WriteAll(dir.File("bank.ibk"), "old");
    ::chmod(dir.File("bank.ibk").c_str(), 0640);
    WriteAll(dir.File("victim"), "precious");
    const auto plant = [&](const std::string& name, bool old = true) {
      WriteAll(dir.File(name), "left");
      const timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
      if (old) ::utimensat(AT_FDCWD, dir.File(name).c_str(), hourAgo, AT_SYMLINK_NOFOLLOW);
    };
    plant(".bank.ibk.aB3dE6gH.tmp");        // stale: goes
    plant(".bank.ibk.zzzzzzzz.tmp");        // stale: goes
    plant(".bank.ibk.now12345.tmp", false);  // written since the run began: a save under way
    plant(".bank.ibk.short.tmp");
    plant(".bank.ibk.aB3d-6gH.tmp");
    plant(".other.ibk.aB3dE6gH.tmp");
    plant("bank.ibk.aB3dE6gH.tmp");
    std::filesystem::create_symlink(dir.File("victim"), dir.File(".bank.ibk.linkLINK.tmp"));
    std::filesystem::create_directory(dir.File(".bank.ibk.dirDIR00.tmp"));
    if (root) {
      plant(".bank.ibk.theirs00.tmp");
      ASSERT_EQ(::chown(dir.File(".bank.ibk.theirs00.tmp").c_str(), 65534, 65534), 0);
    }
    std::vector<std::string> kept = dir.Names();
    std::erase(kept, ".bank.ibk.aB3dE6gH.tmp");
    std::erase(kept, ".bank.ibk.zzzzzzzz.tmp");

    EXPECT_EQ(RunChecksInChild([&](TChildChecks& check) {
                if (!check.That(testing_support::RefuseUnnamedFiles(), "unnamed files are refused")) return;
                const bool refused = ::open(dir.Path().c_str(), O_TMPFILE | O_WRONLY, 0600) < 0 && errno == EOPNOTSUPP;
                if (!check.That(refused, "an unnamed file fails with EOPNOTSUPP")) return;
                writer.Write(dir.File("bank.ibk"), FileBytes("new bank"));
              }),
              "");
    EXPECT_EQ(ReadAll(dir.File("bank.ibk")), FileBytes("new bank"));
    EXPECT_EQ(ModeOf(dir.File("bank.ibk")), 0640u);
    EXPECT_EQ(dir.Names(), kept);
    EXPECT_EQ(ReadAll(dir.File("victim")), FileBytes("precious"));
  }
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : Name_(name) {
    if (const char* old = std::getenv(name)) Old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { Old_ ? ::setenv(Name_, Old_->c_str(), 1) : ::unsetenv(Name_); }
 private:
  const char* Name_;
  std::optional<std::string> Old_;
};

TEST(Places, UserConfigAndStateDirectoriesFollowXdgRules) {
  ScopedEnv home("HOME", "/home/someone");
  struct Case {
    const char* variable;
    std::string (*directory)();
    const char* fallback;
  };
  for (const Case& c : {Case{"XDG_CONFIG_HOME", UserConfigDirectory, "/home/someone/.config"},
                        Case{"XDG_STATE_HOME", UserStateDirectory, "/home/someone/.local/state"}}) {
    const std::pair<const char*, std::string> cases[] = {
        {"/xdg/dir", "/xdg/dir"},
        {"relative/dir", c.fallback},   // not absolute: ignored
        {"", c.fallback},
        {nullptr, c.fallback},
    };
    for (const auto& [xdg, expected] : cases) {
      SCOPED_TRACE(std::string(c.variable) + "=" + (xdg ? xdg : "(unset)"));
      ScopedEnv set(c.variable, xdg);
      EXPECT_EQ(c.directory(), expected);
    }
  }
  // A home of "/" gives no double slash.
  ScopedEnv root("HOME", "/");
  ScopedEnv unset("XDG_STATE_HOME", nullptr);
  EXPECT_EQ(UserStateDirectory(), "/.local/state");
}

TEST(Places, ProgramDirectoryWritabilityAndDirectoryCreation) {
  auto programDir = ProgramDirectory();
  ASSERT_TRUE(programDir);
  EXPECT_TRUE(std::filesystem::exists(*programDir + "/platform_os_tests"));

  TTempDir dir;
  EXPECT_TRUE(IsDirectoryWritable(dir.Path()));
  EXPECT_FALSE(IsDirectoryWritable(dir.File("none")));
  std::filesystem::create_directory(dir.File("ro"));
  ::chmod(dir.File("ro").c_str(), 0555);
  EXPECT_EQ(RunInChild([&] { return IsDirectoryWritable(dir.File("ro")) ? 1 : 0; }, true), 0);

  ASSERT_TRUE(CreateDirectories(dir.File("x/y/z")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("x/y/z")));
  EXPECT_TRUE(CreateDirectories(dir.File("x/y/z")));   // already there
  WriteAll(dir.File("plain"), "");
  EXPECT_FALSE(CreateDirectories(dir.File("plain/sub")));
  EXPECT_FALSE(CreateDirectories(dir.File("plain")));
}

}  // namespace

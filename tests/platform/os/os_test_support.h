// Test support for files: a fresh temporary directory, whole-file helpers, and running a
// piece of a test in a child process (for resource limits, or as an ordinary user when
// the tests run as root, since root writes where permissions say no).
#pragma once

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

class TTempDir {
 public:
  TTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "timbrix-test-XXXXXX").string();
    Path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    // Open to other users so that a child that dropped root can work in it.
    ::chmod(Path_.c_str(), 0755);
  }
  ~TTempDir() {
    std::error_code ec;
    for (auto& e : std::filesystem::recursive_directory_iterator(Path_, ec)) {
      if (!e.is_symlink()) std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                                        std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(Path_, ec);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::string& Path() const { return Path_; }
  std::string File(std::string_view name) const { return Path_ + "/" + std::string(name); }
  // Names in the directory, for checking that no temporary file was left behind.
  std::vector<std::string> Names() const { return Names(Path_); }
  // The same for any directory, sorted; none for a missing one.
  static std::vector<std::string> Names(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(path, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string Path_;
};

inline Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void WriteAll(const std::string& path, std::string_view text) {
  WriteAll(path, Bytes(text.begin(), text.end()));
}

inline Bytes FileBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline bool RunningAsRoot() { return ::geteuid() == 0; }

// The permission bits of `path` (links followed).
inline unsigned ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Runs `body` in a forked child and returns its result (0-255), or -1 when the child
// died. With `asOrdinaryUser`, a root child first becomes "nobody" (65534) so that file
// permissions apply to it.
inline int RunInChild(const std::function<int()>& body, bool asOrdinaryUser = false) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (asOrdinaryUser && ::geteuid() == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(250);
    }
    ::_exit(body() & 0xFF);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a child process finds wrong: every check that fails there, in the child's own words,
// for the parent to report (RunChecksInChild). A failed EXPECT in a child would be lost.
class TChildChecks {
 public:
  // Notes `what` as a failure unless `ok`; returns `ok`, so that a check the rest of the
  // child depends on can end it: if (!checks.That(file, "the file opens")) return;
  bool That(bool ok, std::string_view what) {
    if (!ok) Failures_ += std::string(what) + "\n";
    return ok;
  }
  // That(got == expected), saying both.
  bool Equal(std::string_view got, std::string_view expected, std::string_view what) {
    return That(got == expected,
                std::string(what) + ": \"" + std::string(got) + "\", expected \"" + std::string(expected) + "\"");
  }
  const std::string& Failures() const { return Failures_; }

 private:
  std::string Failures_;
};

// Runs `body` in a forked child (as RunInChild, also `asOrdinaryUser`) and returns what
// failed there: one line a failed check, then how the child ended if it did not end by
// returning from `body` (a signal, an exit of its own). Empty when nothing failed, so that
// EXPECT_EQ(RunChecksInChild(...), "") shows the failures.
inline std::string RunChecksInChild(const std::function<void(TChildChecks&)>& body, bool asOrdinaryUser = false) {
  int channel[2];
  if (::pipe(channel) != 0) return std::string("no pipe to a child: ") + std::strerror(errno);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(channel[0]);
    TChildChecks checks;
    if (!asOrdinaryUser || ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0)) body(checks);
    else checks.That(false, "the child could not become nobody");
    const std::string& said = checks.Failures();
    for (std::size_t at = 0; at < said.size();) {
      const ssize_t n = ::write(channel[1], said.data() + at, said.size() - at);
      if (n <= 0) break;
      at += std::size_t(n);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; pid > 0 && (n = ::read(channel[0], buffer, sizeof buffer)) != 0;)
    if (n > 0) said.append(buffer, std::size_t(n));
    else if (errno != EINTR) break;
  ::close(channel[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return said + "no child ran";
  if (WIFSIGNALED(status)) said += std::string("the child was ended by ") + ::strsignal(WTERMSIG(status));
  else if (WEXITSTATUS(status) != 0) said += "the child exited with status " + std::to_string(WEXITSTATUS(status));
  return said;
}

// From here on this process meets only file systems that make no unnamed files: every open
// with O_TMPFILE fails with EOPNOTSUPP, as on such a file system. For a child process (it
// cannot be undone). False when the system refused the filter.
inline bool RefuseUnnamedFiles() {
  constexpr std::uint32_t UnnamedBit = O_TMPFILE & ~O_DIRECTORY;
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),   // the flags' low half
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, UnnamedBit, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace testing_support

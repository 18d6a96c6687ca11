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
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

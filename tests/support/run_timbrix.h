// tests/app/run_timbrix.h: the real binary run with arguments, its output captured.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/os/os_test_support.h"

extern char** environ;

namespace testing_support {

struct TRun {
  int Exit = -1;   // -1 when a signal ended it
  std::string Out, Err;
  long MaxRssKb = 0;   // the most memory it held at once
};

// Runs build/timbrix with `args`, its stdout and stderr into files of `dir` (stdout into
// `stdoutPath` instead when one is given, such as /dev/full), and reads them back.
inline TRun RunTimbrix(const TTempDir& dir, const std::vector<std::string>& args,
                       const std::string& stdoutPath = "") {
  std::vector<std::string> all{TIMBRIX_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out = stdoutPath.empty() ? dir.File("stdout") : stdoutPath;
  const std::string err = dir.File("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  TRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, TIMBRIX_BINARY, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.MaxRssKb = usage.ru_maxrss;
  }
  posix_spawn_file_actions_destroy(&actions);
  if (stdoutPath.empty()) {
    const auto o = ReadAll(out);
    run.Out.assign(o.begin(), o.end());
  }
  const auto e = ReadAll(err);
  run.Err.assign(e.begin(), e.end());
  return run;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace testing_support

// tests/support/optional_tools.h: tools that some tests need and a machine may lack.
//
// A test that needs tmux begins with TIMBRIX_SKIP_WITHOUT_TMUX(): where no tmux is on the
// PATH it is skipped, for the one reason below, in every test alike; where tmux is there, a
// session that does not start is a failure, never a skip. A tmux session started by a test
// that did not begin so fails that test (TmuxAskedByThisTest), on every machine; the
// tests that begin so are the ones run without tmux by tests/e2e/without_tool.sh.
// (libvterm is found at configure time instead: see TIMBRIX_NO_VTERM in the build.)
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace testing_support {

inline constexpr const char* NoTmux = "tmux is not installed (scripts/setup installs it)";

// Whether an executable file `name` is in one of the PATH's directories.
inline bool OnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  for (;;) {
    const auto colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (dir.empty()) dir = ".";
    if (::access((dir + "/" + std::string(name)).c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// The test running now, as "Suite.Name".
inline std::string CurrentTestName() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return test ? std::string(test->test_suite_name()) + "." + test->name() : std::string();
}

// The last test that asked whether tmux is there.
inline std::string& TmuxAskedBy() {
  static std::string test;
  return test;
}

// Whether tmux is missing, noting that the test running now asked.
inline bool TmuxMissing() {
  TmuxAskedBy() = CurrentTestName();
  return !OnPath("tmux");
}

// Whether the test running now began with TIMBRIX_SKIP_WITHOUT_TMUX().
inline bool TmuxAskedByThisTest() { return TmuxAskedBy() == CurrentTestName(); }

}  // namespace testing_support

#define TIMBRIX_SKIP_WITHOUT_TMUX() \
  if (testing_support::TmuxMissing()) GTEST_SKIP() << testing_support::NoTmux

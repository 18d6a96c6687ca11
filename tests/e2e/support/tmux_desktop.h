// tests/e2e/support/tmux_desktop.h: the editor in tmux, started in a scratch directory and
// brought past its start-up boxes, and the pane read row by row.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "e2e/support/scratch_dir.h"
#include "e2e/support/tmux_session.h"

// `binary` with `audio` (no sound unless a test asks for it) and `args`, in the scratch
// directory with its environment, in a tmux pane of `columns` x `rows`. No MIDI input unless
// `args` name one: a test that is not about sound or MIDI never meets a sound server.
inline std::unique_ptr<TTmuxSession> StartEditorInTmux(const TScratch& scratch, const std::string& binary,
                                                       const std::vector<std::string>& args, int columns = 80,
                                                       int rows = 25, const std::string& audio = "--audio=none") {
  std::string command = "cd " + ShellQuote(scratch.Dir.string()) + " && exec env";
  for (const std::string& e : scratch.Env()) command += " " + ShellQuote(e);
  command += " " + ShellQuote(binary) + " " + ShellQuote(audio);
  if (std::none_of(args.begin(), args.end(), [](const std::string& a) { return a.rfind("--midi=", 0) == 0; }))
    command += " --midi=none";
  for (const std::string& a : args) command += " " + ShellQuote(a);
  std::string error;
  auto t = TTmuxSession::Start({"sh", "-c", command}, columns, rows, &error);
  EXPECT_TRUE(t) << error;
  return t;
}

// The About box (after its fanfare where the card is heard), and a card warning or a
// no-sound notice should one come: each answered with Enter until the desktop stands alone.
// A box after the About box is drawn in the frame that takes the About box away, so each
// change of the screen after an Enter shows what comes next.
inline void AnswerStartupBoxes(TTmuxSession& t) {
  ASSERT_TRUE(t.WaitForText("Timbrix Version", 15000)) << t.Capture();
  auto boxShown = [&t] {
    const std::string s = t.Capture();
    return s.find("Timbrix Version") != std::string::npos || s.find(" Warning ") != std::string::npos ||
           s.find(" Information ") != std::string::npos;
  };
  for (int box = 0; box < 4 && boxShown(); ++box) {
    const std::string before = t.Capture();
    t.SendKeys({"Enter"});
    ASSERT_TRUE(t.WaitFor([&](const std::string& now) { return now != before; }, 10000)) << before;
    std::string last;   // and settled: two captures alike
    ASSERT_TRUE(t.WaitFor([&](const std::string& now) { return std::exchange(last, now) == now; }, 10000)) << last;
  }
  ASSERT_FALSE(boxShown()) << t.Capture();
}

// Row `row` of a captured pane ("" past its end).
inline std::string PaneRow(const std::string& pane, int row) {
  std::size_t start = 0;
  for (int i = 0; i < row; ++i) {
    start = pane.find('\n', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  return pane.substr(start, pane.find('\n', start) - start);
}

// The real program when writing fails, as a user meets it under libvterm: a save past the
// file size limit, a WAV output that fills its limit while the desktop is up, a WAV output
// aimed at the bank being edited, and the signals whose default action ends the program.
// Each time the screen stays the program's own, the files on disk are as they were, and
// the terminal comes back whole.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/support/expect_restored.h"
#include "e2e/support/output_files.h"
#include "e2e/support/scratch_dir.h"
#include "e2e/support/vterm_session.h"

namespace {

using testing_support::ReadFile;

namespace fs = std::filesystem;

// The program in the scratch directory, started by a shell that first runs `prelude`
// (a ulimit, say), with `args` after the binary.
std::unique_ptr<TVtermSession> Start(const TScratch& scratch, const std::string& prelude,
                                     const std::vector<std::string>& args) {
  TVtermSession::TConfig config;
  config.Argv = {"/bin/sh", "-c", prelude + " && exec \"$0\" \"$@\"", TIMBRIX_BINARY, "--midi=none"};
  config.Argv.insert(config.Argv.end(), args.begin(), args.end());
  config.WorkingDirectory = scratch.Dir.string();
  config.Env = scratch.Env();
  std::string error;
  auto s = TVtermSession::Start(config, &error);
  EXPECT_TRUE(s) << error;
  return s;
}

bool Shows(const TVtermSession& s, const std::string& text) {
  return s.Screen().Text().find(text) != std::string::npos;
}

// A line of stderr on the primary screen, wrapped at the screen's width.
bool ShowsLine(const TVtermSession& s, const std::string& line) {
  std::string text = s.Screen().Text();
  std::erase(text, '\n');
  return text.find(line) != std::string::npos;
}

// Enter, then until the screen has changed and settled.
void Answer(TVtermSession& s) {
  const std::string before = s.Screen().Text();
  s.SendKey(VTERM_KEY_ENTER);
  EXPECT_TRUE(s.WaitFor([&] { return s.Screen().Text() != before; }, 10000)) << before;
  s.WaitForQuiet(100, 5000);
}

// The menu bar and the status line where the desktop keeps them: nothing has written
// over the screen or scrolled it.
void ExpectDesktopIntact(const TVtermSession& s) {
  EXPECT_NE(s.Screen().RowText(0).find("File"), std::string::npos) << s.Screen().Text();
  EXPECT_NE(s.Screen().RowText(24).find("Alt-X Exit"), std::string::npos) << s.Screen().Text();
  EXPECT_FALSE(Shows(s, "timbrix:")) << s.Screen().Text();
}

int ExitCode(TVtermSession& s) {
  const auto status = s.WaitExit();
  EXPECT_TRUE(status) << s.Screen().Text();
  if (!status) return -1;
  EXPECT_TRUE(WIFEXITED(*status)) << "signal " << WTERMSIG(*status);
  return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// Names in the directory that start with a dot: temporary files of a save or an output.
std::vector<std::string> Hidden(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename());
  return names;
}

// ulimit -f 2, New, Save As X.IBK: SIGXFSZ once ended the program on the spot, with the
// terminal on the alternate screen, mouse reports on, and a temporary file left behind.
TEST(OutputFaults, ASavePastTheFileSizeLimitIsReportedAndTheProgramRunsOn) {
  TScratch scratch;
  auto s = Start(scratch, "ulimit -f 2", {"--audio=none"});
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForText("Timbrix Version", 15000)) << s->Screen().Text();
  Answer(*s);
  s->SendChar('f', VTERM_MOD_ALT);
  ASSERT_TRUE(s->WaitForText("New"));
  s->SendChar('n');
  ASSERT_TRUE(s->WaitForText("NONAME.IBK")) << s->Screen().Text();
  s->SendChar('f', VTERM_MOD_ALT);
  ASSERT_TRUE(s->WaitForText("Save as"));
  s->SendChar('a');
  ASSERT_TRUE(s->WaitForText("Save File As")) << s->Screen().Text();
  for (char c : std::string("X.IBK")) s->SendChar(std::uint32_t(c));
  s->SendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(s->WaitForText("Couldn't Save File")) << s->Screen().Text();
  EXPECT_TRUE(s->Screen().AltScreen());
  ExpectDesktopIntact(*s);
  Answer(*s);
  EXPECT_FALSE(Shows(*s, "Couldn't Save File")) << s->Screen().Text();
  EXPECT_FALSE(fs::exists(scratch.Dir / "X.IBK"));
  EXPECT_EQ(Hidden(scratch.Dir), std::vector<std::string>{});
  s->SendChar('x', VTERM_MOD_ALT);
  EXPECT_EQ(ExitCode(*s), 0);
  ExpectRestored(*s);
}

// --audio=wav:out.wav under a limit of 256 KB, under three seconds of sound: the audio
// thread once printed "timbrix: Cannot write ..." over the screen, scrolling the menu bar
// away, and the program then ended with status 0 and no WAV. Now a box says so, once,
// without a key pressed; the program goes on; the exit status and stderr tell it again.
TEST(OutputFaults, AWavOutputThatFailsIsShownInABoxAndInTheExitStatus) {
  TScratch scratch;
  auto s = Start(scratch, "ulimit -f 256", {"--audio=wav:out.wav"});
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForText("Sound stopped", 20000)) << s->Screen().Text();
  ASSERT_TRUE(s->WaitForQuiet());
  EXPECT_TRUE(Shows(*s, "Sound stopped: Cannot write") && Shows(*s, "out.wav: File too large."))
      << s->Screen().Text();
  ExpectDesktopIntact(*s);
  Answer(*s);
  EXPECT_FALSE(Shows(*s, "Sound stopped")) << s->Screen().Text();
  while (Shows(*s, "Timbrix Version")) Answer(*s);   // the About box, when the fault came first
  ExpectDesktopIntact(*s);
  s->SendChar('x', VTERM_MOD_ALT);
  EXPECT_EQ(ExitCode(*s), 1);
  ExpectRestored(*s);
  EXPECT_TRUE(ShowsLine(*s, "timbrix: WAV output failed: Cannot write out.wav: File too large")) << s->Screen().Text();
  EXPECT_FALSE(fs::exists(scratch.Dir / "out.wav"));
  EXPECT_EQ(Hidden(scratch.Dir), std::vector<std::string>{});
}

// timbrix --audio=wav:mel.ibk mel.ibk, Alt-X: the bank once became a WAV file, with exit
// status 0 and no word.
TEST(OutputFaults, AWavOutputAimedAtTheBankBeingEditedIsRefused) {
  TScratch scratch;
  fs::copy_file(fs::path(TIMBRIX_BANKS_DIR) / "freedoom-melodic.ibk", scratch.Dir / "mel.ibk");
  const std::string bank = ReadFile(scratch.Dir / "mel.ibk");
  auto s = Start(scratch, "true", {"--audio=wav:mel.ibk", "mel.ibk"});
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForText("Timbrix Version", 15000)) << s->Screen().Text();
  Answer(*s);
  ASSERT_TRUE(s->WaitForText(" Error ")) << s->Screen().Text();
  EXPECT_TRUE(Shows(*s, "No sound: Cannot write mel.ibk: it") && Shows(*s, "is a bank named on the command"))
      << s->Screen().Text();
  Answer(*s);
  ASSERT_TRUE(s->WaitForText(" mel.ibk ")) << s->Screen().Text();   // the bank's window
  s->SendChar('x', VTERM_MOD_ALT);
  EXPECT_EQ(ExitCode(*s), 1);
  ExpectRestored(*s);
  EXPECT_TRUE(ShowsLine(*s, "timbrix: WAV output failed: Cannot write mel.ibk: it is a bank named on the command line"))
      << s->Screen().Text();
  EXPECT_EQ(ReadFile(scratch.Dir / "mel.ibk"), bank);
  EXPECT_EQ(Hidden(scratch.Dir), std::vector<std::string>{});
}

// Signals whose default action ends the program at once: it still ends by them, but the
// terminal is given back first. SIGXFSZ the program ignores, so that writes fail instead.
TEST(OutputFaults, SignalsThatEndTheProgramLeaveTheTerminalRestored) {
  for (int sig : {SIGUSR1, SIGPIPE, SIGALRM, SIGXCPU}) {
    SCOPED_TRACE(sig);
    TScratch scratch;
    auto s = Start(scratch, "true", {"--audio=none"});
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->WaitForText("Alt-X Exit", 10000)) << s->Screen().Text();
    s->Signal(sig);
    const auto status = s->WaitExit();
    ASSERT_TRUE(status) << s->Screen().Text();
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), sig);
    ExpectRestored(*s);
  }
  TScratch scratch;
  auto s = Start(scratch, "true", {"--audio=none"});
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->WaitForText("Timbrix Version", 15000)) << s->Screen().Text();
  s->Signal(SIGXFSZ);
  Answer(*s);
  ExpectDesktopIntact(*s);
  s->SendChar('x', VTERM_MOD_ALT);
  EXPECT_EQ(ExitCode(*s), 0);
  ExpectRestored(*s);
}

}  // namespace

// The install as a user meets it: cmake --install into a fresh prefix, then the README's
// commands typed as written, in a real terminal (tmux), with only that prefix's bin on the
// PATH: its conversions and renders, and its git set-up, after which git diff shows a
// changed bank as the changed timbre's dump lines. The manual page and the bash completion
// go in with the program, and bash completes from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/support/output_files.h"
#include "e2e/support/scratch_dir.h"
#include "e2e/support/tmux_session.h"
#include "support/optional_tools.h"

namespace {

using testing_support::ReadFile;

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The README's commands: the lines of its sh blocks and the `timbrix ...` examples in its
// text that name the repository's banks, each once, in order; those of the git set-up (the
// block under "Bank changes in git") apart. Left out: the scripts (the test is what built
// the program), a command that plays through a pipe to the sound device, and the editor's
// own runs with what feeds them (they end only when a user quits them): of the sh blocks,
// the tools' lines and the git set-up's are run.
struct TReadmeCommands {
  std::vector<std::string> Tools, GitSetUp;
};

TReadmeCommands ReadmeCommands() {
  TReadmeCommands commands;
  bool inBlock = false, shell = false, git = false;
  for (const std::string& line : Lines(ReadFile(fs::path(TIMBRIX_SOURCE_DIR) / "README.md"))) {
    if (line.starts_with("#")) git = line.find("Bank changes in git") != std::string::npos;
    const std::string trimmed = line.substr(std::min(line.find_first_not_of(' '), line.size()));
    if (trimmed.starts_with("```")) {
      shell = !inBlock && trimmed == "```sh";
      inBlock = !inBlock;
      continue;
    }
    auto add = [&](const std::string& command) {
      auto& into = git ? commands.GitSetUp : commands.Tools;
      if (command.find('|') == std::string::npos && std::find(into.begin(), into.end(), command) == into.end())
        into.push_back(command);
    };
    if (inBlock) {
      const bool tool = trimmed.starts_with("timbrix dump ") || trimmed.starts_with("timbrix convert ") ||
                        trimmed.starts_with("timbrix diff ") || trimmed.starts_with("timbrix render ");
      if (shell && (tool || git) && !trimmed.empty()) add(trimmed);
      continue;
    }
    for (std::size_t at = line.find("`timbrix "); at != std::string::npos; at = line.find("`timbrix ", at + 1)) {
      const std::size_t end = line.find('`', at + 1);
      const std::string command = line.substr(at + 1, end - at - 1);
      if (end != std::string::npos && command.find(" banks/") != std::string::npos) add(command);
    }
  }
  return commands;
}

TEST(InstallE2e, TheReadmesCommandsWorkAsWrittenAfterTheInstall) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "git is not installed";
  const TScratch scratch;
  const fs::path prefix = scratch.Dir / "prefix";
  const std::string install = ShellQuote(TIMBRIX_CMAKE) + " --install " + ShellQuote(TIMBRIX_BUILD_DIR) +
                              " --prefix " + ShellQuote(prefix.string()) + " >" +
                              ShellQuote((scratch.Dir / "install.log").string()) + " 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0) << ReadFile(scratch.Dir / "install.log");
  for (const char* file : {"bin/timbrix", "share/man/man1/timbrix.1", "share/bash-completion/completions/timbrix"})
    EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;

  const TReadmeCommands readme = ReadmeCommands();
  ASSERT_GE(readme.Tools.size(), 5u);
  ASSERT_EQ(readme.GitSetUp.size(), 2u);
  // The README's commands run from a clone's top directory, where banks/ is.
  const fs::path clone = scratch.Dir / "clone", repo = scratch.Dir / "repo";
  fs::create_directories(clone);
  fs::create_directory_symlink(fs::canonical(TIMBRIX_BANKS_DIR), clone / "banks");
  fs::create_directories(repo);
  // The bank as committed, and as changed afterwards: timbre 0's carrier Attack and name.
  std::string bank = ReadFile(fs::path(TIMBRIX_BANKS_DIR) / "freedoom-melodic.ibk");
  ASSERT_EQ(bank.size(), 3204u);
  std::ofstream(repo / "bank.ibk", std::ios::binary) << bank;
  bank[4 + 5] = char((bank[4 + 5] & 0x0F) | 0x20);   // carrier attack rate 2
  bank.replace(2052, 9, std::string("Piano 1\0\0", 9));
  std::ofstream(scratch.Dir / "changed.ibk", std::ios::binary) << bank;

  std::string script = "set -e\nexport PATH=" + ShellQuote((prefix / "bin").string()) + ":/usr/bin:/bin\n";
  for (const std::string& variable : scratch.Env()) script += "export " + ShellQuote(variable) + "\n";
  script += "export GIT_CONFIG_NOSYSTEM=1 GIT_PAGER=cat\ncd " + ShellQuote(clone.string()) + "\n";
  for (const std::string& command : readme.Tools) script += command + " 2>>tools.err\n";
  script += "cd " + ShellQuote(repo.string()) +
            "\ngit init -q . && git config user.name Test && git config user.email test@example.org\n";
  for (const std::string& command : readme.GitSetUp) script += command + "\n";
  script += "git add -A && git commit -qm bank\ncp ../changed.ibk bank.ibk\nclear\n"
            "git diff --no-color > ../diff.txt\ngit diff --no-color | cut -c1-40\necho README-DONE\nsleep 60\n";
  std::ofstream(scratch.Dir / "readme.sh") << script;

  std::string error;
  auto t = TTmuxSession::Start({"/bin/sh", (scratch.Dir / "readme.sh").string()}, 100, 30, &error);
  ASSERT_TRUE(t) << error;
  ASSERT_TRUE(t->WaitForText("README-DONE", 60000)) << t->Capture() << ReadFile(clone / "tools.err") << script;
  // What the conversions and renders wrote, and nothing said on the way but the losses.
  for (const char* made : {"melodic.ibk", "drums.ibk", "NEW.OP2", "guitar.sbi", "piano.wav", "piano-000.wav",
                           "piano-127.wav"})
    EXPECT_TRUE(fs::is_regular_file(clone / made)) << made;
  for (const std::string& line : Lines(ReadFile(clone / "tools.err")))
    EXPECT_TRUE(line.starts_with("timbrix convert: ") && line.find(" (") != std::string::npos) << line;
  // git shows the change as the timbre's dump lines, on the screen and in full.
  const std::string screen = t->Capture();
  EXPECT_NE(screen.find("-  0 Acoustic carrier Attack 10"), std::string::npos) << screen;
  EXPECT_NE(screen.find("+  0 Piano 1  carrier Attack 2 "), std::string::npos) << screen;
  std::vector<std::string> changed;
  for (const std::string& line : Lines(ReadFile(scratch.Dir / "diff.txt")))
    if ((line[0] == '-' || line[0] == '+') && !line.starts_with("---") && !line.starts_with("+++"))
      changed.push_back(line.substr(0, 31));
  EXPECT_EQ(changed, (std::vector<std::string>{"-  0 Acoustic carrier Attack 10", "+  0 Piano 1  carrier Attack 2 "}));
}

// The completion installed with the program, in a bash typed at: commands, option values.
TEST(InstallE2e, BashCompletesTheCommandsAndTheOptionValues) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  const TScratch scratch;
  const std::string completion = fs::path(TIMBRIX_SOURCE_DIR) / "share/bash-completion/timbrix";
  std::string error;
  auto t = TTmuxSession::Start({"env", "-i", "PATH=/usr/bin:/bin", "TERM=xterm", "HOME=" + scratch.Dir.string(),
                                "PS1=$ ", "bash", "--norc", "--noprofile"},
                               80, 25, &error);
  ASSERT_TRUE(t) << error;
  t->SendKeys({"source " + ShellQuote(completion) + "; cd " + ShellQuote(TIMBRIX_BANKS_DIR)}, true);
  t->SendKeys({"Enter"});
  // Each completion ends its word with a blank, so what is typed next is a word of its own.
  t->SendKeys({"timbrix --core=ma"}, true);
  t->SendKeys({"Tab"});
  t->SendKeys({"ren"}, true);
  t->SendKeys({"Tab"});
  EXPECT_TRUE(t->WaitForText("$ timbrix --core=mame render", 5000)) << t->Capture();
  t->SendKeys({"freedoom-g"}, true);
  t->SendKeys({"Tab"});
  t->SendKeys({"x"}, true);
  EXPECT_TRUE(t->WaitForText("render freedoom-genmidi.op2 x", 5000)) << t->Capture();
  t->SendKeys({"BSpace"});
  t->SendKeys({" --set="}, true);   // a blank first: tmux would read "--set=" as its own flag
  t->SendKeys({"Tab", "Tab"});
  EXPECT_TRUE(t->WaitFor([](const std::string& s) { return s.find("drums") != std::string::npos &&
                                                           s.find("melodic") != std::string::npos; },
                         5000))
      << t->Capture();
  // The file after --audio=wav:, where ":" breaks words as bash's default has it.
  t->SendKeys({"C-u"});
  t->SendKeys({"cd " + ShellQuote(scratch.Dir.string()) + " && : > take.wav && clear"}, true);
  t->SendKeys({"Enter"});
  t->SendKeys({"timbrix --audio=wav:ta"}, true);
  t->SendKeys({"Tab"});
  t->SendKeys({"x"}, true);
  EXPECT_TRUE(t->WaitForText("$ timbrix --audio=wav:take.wav x", 5000)) << t->Capture();
}

}  // namespace

#include "tools/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "bank/bank_format.h"
#include "support/optional_tools.h"

namespace {

std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(TIMBRIX_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CommandLine, NoArgumentsRunsTheDesktopWithDefaults) {
  auto line = ParseCommandLine({});
  ASSERT_TRUE(line);
  EXPECT_EQ(line->Action, TAction::Run);
  EXPECT_EQ(line->Options.Audio, TAudioChoice::Auto);
  EXPECT_EQ(line->Options.Card, TCardChoice::SoundBlaster);
  EXPECT_EQ(line->Options.Core, "nuked");
  EXPECT_EQ(line->Options.LatencyMs, 0);
  EXPECT_TRUE(line->Options.Files.empty());
}

TEST(CommandLine, OptionsAndFiles) {
  auto line = ParseCommandLine({"--audio=wav:out.wav", "--card=adlib", "--core=mame", "A.IBK",
                                "--latency=40", "b.ibk", "--", "--odd-name.ibk"});
  ASSERT_TRUE(line);
  EXPECT_EQ(line->Options.LatencyMs, 40);
  EXPECT_EQ(line->Options.Audio, TAudioChoice::Wav);
  EXPECT_EQ(line->Options.WavPath, "out.wav");
  EXPECT_EQ(line->Options.Card, TCardChoice::AdLib);
  EXPECT_EQ(line->Options.Core, "mame");
  EXPECT_EQ(line->Options.Files, (std::vector<std::string>{"A.IBK", "b.ibk", "--odd-name.ibk"}));
}

TEST(CommandLine, ToolsTakeTheRestOfTheLine) {
  auto line = ParseCommandLine({"--card=none", "render", "x.ibk", "--timbre", "3", "-o", "a.wav"});
  ASSERT_TRUE(line);
  EXPECT_EQ(line->Action, TAction::Render);
  EXPECT_EQ(line->Options.Card, TCardChoice::None);
  EXPECT_EQ(line->ToolArgs, (std::vector<std::string>{"x.ibk", "--timbre", "3", "-o", "a.wav"}));
  // A bank that happens to be called "dump" is still a bank once files have started.
  auto files = ParseCommandLine({"a.ibk", "dump"});
  ASSERT_TRUE(files);
  EXPECT_EQ(files->Action, TAction::Run);
}

TEST(CommandLine, BadOptionsAreOneLineErrorsThatListTheGoodValues) {
  const struct {
    const char* Arg;
    const char* Message;
  } cases[] = {
      {"--frob", "unknown option '--frob'"},
      {"--audio=loud", "bad value for --audio: 'loud' (auto, jack, alsa, none or wav:FILE)"},
      {"--audio=wav:", "bad value for --audio: 'wav:' (auto, jack, alsa, none or wav:FILE)"},
      {"--midi=alsa:keyboard", "bad value for --midi: 'alsa:keyboard' (auto, none, alsa:CLIENT:PORT, "
                               "jack:PORT or a device or named pipe)"},
      {"--midi=jack:", "bad value for --midi: 'jack:' (auto, none, alsa:CLIENT:PORT, jack:PORT or a "
                       "device or named pipe)"},
      {"--card=gus", "bad value for --card: 'gus' (sb, adlib, none or ports)"},
      {"--core=", "bad value for --core: '' (nuked, mame or woody)"},
      {"--core=opl3", "bad value for --core: 'opl3' (nuked, mame or woody)"},
      {"--core", "--core needs a value (--core=...)"},
      {"--cards=sb", "unknown option '--cards=sb'"},
      {"--latency=0", "bad value for --latency: '0' (milliseconds, 1 to 1000)"},
      {"--latency=20ms", "bad value for --latency: '20ms' (milliseconds, 1 to 1000)"},
      {"--latency=1001", "bad value for --latency: '1001' (milliseconds, 1 to 1000)"},
      {"--latency", "--latency needs a value (--latency=...)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arg);
    auto line = ParseCommandLine({c.Arg});
    ASSERT_FALSE(line);
    EXPECT_EQ(line.error().Message, c.Message);
  }
}

// The shared options mean the same among a tool's arguments as before the tool's name.
TEST(CommandLine, SharedOptionsAreKnownWhereverTheyStand) {
  for (const char* arg : {"--audio=none", "--card=adlib", "--core=mame", "--core"})
    EXPECT_TRUE(IsSharedOption(arg)) << arg;
  for (const char* arg : {"--timbre", "-o", "--coreless", "x.ibk", "--"})
    EXPECT_FALSE(IsSharedOption(arg)) << arg;
  TOptions options;
  ASSERT_TRUE(ParseSharedOption("--core=woody", options));
  ASSERT_TRUE(ParseSharedOption("--audio=wav:x.wav", options));
  EXPECT_EQ(options.Core, "woody");
  EXPECT_EQ(options.WavPath, "x.wav");
  EXPECT_FALSE(ParseSharedOption("--card=gus", options));
  const struct {
    const char* Arg;
    TAudioChoice Audio;
  } audio[] = {{"--audio=jack", TAudioChoice::Jack}, {"--audio=alsa", TAudioChoice::Alsa}, {"--audio=auto", TAudioChoice::Auto}};
  for (const auto& c : audio) {
    ASSERT_TRUE(ParseSharedOption(c.Arg, options)) << c.Arg;
    EXPECT_EQ(options.Audio, c.Audio) << c.Arg;
  }
  for (const char* midi : {"alsa:VMPK Output:0", "alsa:128:0", "jack:a2j:keyboard [20] (capture): out", "/dev/snd/midiC1D0"}) {
    ASSERT_TRUE(ParseSharedOption("--midi=" + std::string(midi), options)) << midi;
    EXPECT_EQ(options.Midi, midi);
  }
}

TEST(CommandLine, TheHelpListsTheValuesOfEveryOption) {
  const std::string help = UsageText();
  for (const char* value : {"--audio=auto|jack|alsa|none|wav:FILE", "--midi=SOURCE", "alsa:CLIENT:PORT", "jack:PORT", "--card=sb|adlib|none|ports",
                            "--core=nuked|mame|woody", "--latency=MS", "--timbre N", "--note N",
                            "--velocity N", "--chord", "--hold MS", "--tail MS", "-o, --output"})
    EXPECT_NE(help.find(value), std::string::npos) << value;
  // Each value of a choice on a line of its own that says what it does.
  for (const char* value : {"auto", "jack", "alsa", "none", "wav:FILE", "sb", "adlib", "ports", "nuked",
                            "mame", "woody"})
    EXPECT_NE(help.find("\n      " + std::string(value) + " "), std::string::npos) << value;
}

// The README shows the help as the program prints it, to the character.
TEST(CommandLine, TheReadmesHelpIsWhatHelpPrints) {
  const std::string readme = SourceFile("README.md");
  const std::string intro = "`timbrix --help` prints:\n\n```\n";
  const std::size_t start = readme.find(intro);
  ASSERT_NE(start, std::string::npos) << "no help block in the README";
  const std::size_t from = start + intro.size();
  const std::size_t end = readme.find("```\n", from);
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(readme.substr(from, end - from), UsageText());
}

// The manual page names every option, value and command that the help names, and groff
// reads it without a warning.
TEST(CommandLine, TheManualPageCoversTheHelp) {
  std::string page = SourceFile("share/man/timbrix.1");
  ASSERT_FALSE(page.empty());
  // As it reads: roff's escapes of the minus sign and of fonts dropped.
  page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
  page = std::regex_replace(page, std::regex(R"(\\f[BIRP]|\\c)"), "");
  page = std::regex_replace(page, std::regex(R"(\n\.[A-Z]+ )"), "\n");
  const std::string help = UsageText();
  std::set<std::string> words;
  const std::regex option(R"((^|[ ,\[|])(--?[a-z][a-z-]*=?))");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it)
    words.insert((*it)[2]);
  for (const char* value : {"auto", "none", "wav:", "sb", "adlib", "ports", "nuked", "mame", "woody", "PATH",
                            "dump", "convert", "diff", "render", "%03d", "drums"})
    words.insert(value);
  ASSERT_GT(words.size(), 25u);
  for (const std::string& word : words) EXPECT_NE(page.find(word), std::string::npos) << word;
  if (!testing_support::OnPath("groff")) GTEST_SKIP() << "groff is not installed (scripts/setup installs groff-base)";
  const std::string check = "groff -man -Tutf8 -ww -z " + std::string(TIMBRIX_SOURCE_DIR) +
                            "/share/man/timbrix.1 2>&1 | grep -q .";
  EXPECT_NE(std::system(check.c_str()), 0) << "groff warns about the manual page";
}

// Bash completes the files of every format the program reads, as Open lists them.
TEST(CommandLine, TheCompletionOffersTheFilesOfEveryFormat) {
  const std::string script = SourceFile("share/bash-completion/timbrix");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(script, found, std::regex("\n_timbrix_banks=\"([a-z0-9 ]*)\"\n")));
  std::string wildcard;
  for (const char c : BankFilesWildcard()) wildcard += c == ';' ? ' ' : c >= 'A' && c <= 'Z' ? char(c + 0x20) : c;
  EXPECT_EQ(std::regex_replace(wildcard, std::regex(R"(\*\.)"), ""), found[1].str());
}

}  // namespace

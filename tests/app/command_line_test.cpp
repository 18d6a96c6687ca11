#include "app/command_line.h"

#include <gtest/gtest.h>

namespace {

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
      {"--core", "--core needs a value (--core=..., see timbrix --help)"},
      {"--cards=sb", "unknown option '--cards=sb'"},
      {"--latency=0", "bad value for --latency: '0' (milliseconds, 1 to 1000)"},
      {"--latency=20ms", "bad value for --latency: '20ms' (milliseconds, 1 to 1000)"},
      {"--latency=1001", "bad value for --latency: '1001' (milliseconds, 1 to 1000)"},
      {"--latency", "--latency needs a value (--latency=..., see timbrix --help)"},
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

}  // namespace

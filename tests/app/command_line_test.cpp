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
  EXPECT_TRUE(line->Options.Files.empty());
}

TEST(CommandLine, OptionsAndFiles) {
  auto line = ParseCommandLine({"--audio=wav:out.wav", "--card=adlib", "--core=mame", "A.IBK",
                                "b.ibk", "--", "--odd-name.ibk"});
  ASSERT_TRUE(line);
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

TEST(CommandLine, BadOptionsAreOneLineErrors) {
  for (const char* bad : {"--frob", "--audio=loud", "--audio=wav:", "--card=gus", "--core="}) {
    SCOPED_TRACE(bad);
    auto line = ParseCommandLine({bad});
    ASSERT_FALSE(line);
    EXPECT_EQ(line.error().Message.find('\n'), std::string::npos);
  }
}

}  // namespace

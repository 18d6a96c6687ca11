// The program's command line as a shell user meets it: the real binary, its exit status,
// its standard output and its messages.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_timbrix.h"
#include "platform/audio/wav_file.h"
#include "platform/os/os_test_support.h"

namespace {

using testing_support::RunTimbrix;
using testing_support::TRun;
using testing_support::TTempDir;

const std::string Melodic = std::string(TIMBRIX_BANKS_DIR) + "/freedoom-melodic.ibk";

// Output that cannot be written is a failure with a reason, never a silent success.
TEST(TimbrixMain, StandardOutputThatCannotBeWrittenFails) {
  struct stat st {};
  if (::stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full";
  TTempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"--version"}, {"dump", Melodic}}) {
    SCOPED_TRACE(args[0]);
    const TRun run = RunTimbrix(dir, args, "/dev/full");
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Err, "timbrix: cannot write to standard output: No space left on device\n");
  }
  const TRun fine = RunTimbrix(dir, {"--help"});
  EXPECT_EQ(fine.Exit, 0);
  EXPECT_EQ(fine.Out.rfind("Usage: timbrix", 0), 0u);
}

// --core, --audio and --card are taken before a tool's name and after it alike.
TEST(TimbrixMain, SharedOptionsStandAnywhere) {
  TTempDir dir;
  const std::string wav = dir.File("x.wav");
  TRun run = RunTimbrix(dir, {"render", Melodic, "--timbre", "0", "--core=mame", "-o", wav});
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_TRUE(ReadWav(wav));
  run = RunTimbrix(dir, {"--card=none", "dump", "--core=woody", Melodic, "--audio=none"});
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 128);
  // A bad value is refused wherever it stands, in the same words.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--core=opl3", "dump", Melodic}, {"dump", Melodic, "--core=opl3"},
        {"--core=opl3", Melodic}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    run = RunTimbrix(dir, args);
    EXPECT_EQ(run.Exit, 2);
    EXPECT_TRUE(run.Err.ends_with(": bad value for --core: 'opl3' (nuked, mame or woody); see timbrix --help\n"))
        << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_EQ(run.Out, "");
  }
}

// Every command line that cannot run, before the tool's name or after it: exit status 2, one
// line on stderr that names the problem and points to the help, nothing on stdout and no
// file written.
TEST(TimbrixMain, EveryBadCommandLineExitsTwoWithOneLine) {
  TTempDir dir;
  const std::string sbi = dir.File("guitar.sbi"), out = dir.File("out.wav");
  ASSERT_EQ(RunTimbrix(dir, {"convert", Melodic, sbi, "--timbre", "30"}).Exit, 0);
  const struct {
    std::vector<std::string> Args;
    std::string Err;
  } cases[] = {
      {{"--bogus"}, "timbrix: unknown option '--bogus'"},
      {{"--latency=0", Melodic}, "timbrix: bad value for --latency: '0' (milliseconds, 1 to 1000)"},
      {{"--audio"}, "timbrix: --audio needs a value (--audio=...)"},
      {{"dump", "--bogus", Melodic}, "timbrix dump: unknown option '--bogus'"},
      {{"dump", "--set=bass", Melodic}, "timbrix dump: bad value for --set: 'bass' (melodic or drums)"},
      {{"dump"}, "timbrix dump: no file given"},
      {{"diff", Melodic}, "timbrix diff: needs two banks, A and B"},
      {{"diff", "--fields", Melodic, Melodic}, "timbrix diff: unknown option '--fields'"},
      {{"convert", Melodic}, "timbrix convert: needs IN and OUT, the bank and the file to write"},
      {{"convert", Melodic, dir.File("x.txt")},
       "timbrix convert: " + dir.File("x.txt") +
           ": the name does not say the format (.ibk, .sbi, .op2, .bnk or .wopl)"},
      {{"convert", Melodic, dir.File("x.sbi"), "--timbre"}, "timbrix convert: --timbre needs a number"},
      {{"convert", Melodic, dir.File("x.sbi"), "--timbre=x"},
       "timbrix convert: --timbre must be a number from 0 to 127, not 'x'"},
      {{"render", Melodic, "-o", out}, "timbrix render: no timbre given (--timbre N, 0 to 127)"},
      {{"render", Melodic, "--timbre", "128", "-o", out},
       "timbrix render: --timbre must be a number from 0 to 127, not '128' (or a range such as 0-127, or a "
       "list such as 1,5,9-12)"},
      {{"render", Melodic, "-o", out, "--timbre"}, "timbrix render: --timbre needs a number"},
      {{"render", "--timbre", "0", "-o", out}, "timbrix render: no bank given"},
      {{"render", Melodic, "--timbre", "0"},
       "timbrix render: no output file given (-o OUT.wav, or -o - for standard output)"},
      {{"render", Melodic, Melodic, "--timbre", "0", "-o", out},
       "timbrix render: only one bank at a time ('" + Melodic + "')"},
      {{"render", Melodic, "--timbre", "0-2", "-o", out},
       "timbrix render: several timbres need the number in the output name, as in -o OUT-%03d.wav"},
      {{"render", Melodic, "--timbre=0", "--note=200", "-o", out},
       "timbrix render: --note must be a number from 0 to 127, not '200'"},
      {{"render", sbi, "--timbre", "5", "-o", out},
       "timbrix render: " + sbi + " is an SBI file, one instrument: --timbre 0, or no --timbre"},
      {{"render", Melodic, "--timbre", "0", "--latency=0", "-o", out},
       "timbrix render: bad value for --latency: '0' (milliseconds, 1 to 1000)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args));
    const TRun run = RunTimbrix(dir, c.Args);
    EXPECT_EQ(run.Exit, 2);
    EXPECT_EQ(run.Err, c.Err + "; see timbrix --help\n");
    EXPECT_EQ(run.Out, "");
    for (const char* made : {"out.wav", "x.txt", "x.sbi"}) EXPECT_FALSE(std::filesystem::exists(dir.File(made))) << made;
  }
  // Asking a tool for the help is no mistake.
  const TRun help = RunTimbrix(dir, {"render", Melodic, "--help"});
  EXPECT_EQ(help.Exit, 0);
  EXPECT_EQ(help.Out, RunTimbrix(dir, {"--help"}).Out);
}

// An argument from the shell reaches the terminal escaped, never raw.
TEST(TimbrixMain, ABadArgumentIsShownEscaped) {
  TTempDir dir;
  const TRun run = RunTimbrix(dir, {"--\x1B[2J"});
  EXPECT_EQ(run.Exit, 2);
  EXPECT_EQ(run.Err, "timbrix: unknown option '--\\x1B[2J'; see timbrix --help\n");
  EXPECT_EQ(run.Err.find('\x1B'), std::string::npos);
}

}  // namespace

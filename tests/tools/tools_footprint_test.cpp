// What the tools cost the machine beyond their work: a long render holds no more memory
// than a short one, and no tool loads the sound device's libraries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/audio/wav_file.h"
#include "support/run_timbrix.h"

namespace {

using testing_support::RunTimbrix;
using testing_support::TRun;
using testing_support::TTempDir;

const std::string Melodic = TIMBRIX_BANKS_DIR "/freedoom-melodic.ibk";

// 600 s of sound (57 MB as samples) and 1 s: the long one is written block by block, in
// about the memory of the short one.
TEST(ToolsFootprint, ALongRenderHoldsNoMoreMemoryThanAShortOne) {
  TTempDir dir;
  const auto render = [&](const char* tailMs, const std::string& out) {
    // After a short note the chip falls silent and the renderer idles: the time goes into
    // writing the samples, which is what used to pile up in memory.
    const TRun run = RunTimbrix(dir, {"render", Melodic, "--timbre", "0", "--core=mame", "--hold", "100",
                                      "--tail", tailMs, "-o", out});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    return run.MaxRssKb;
  };
  const long shortKb = render("1000", dir.File("short.wav"));
  const long longKb = render("600000", dir.File("long.wav"));
  auto wav = ReadWav(dir.File("long.wav"));
  ASSERT_TRUE(wav) << wav.error().Message;
  EXPECT_GE(wav->Samples.size(), std::size_t(600) * 48000);
  EXPECT_LT(longKb - shortKb, 4 * 1024) << "short " << shortKb << " KB, long " << longKb << " KB";
}

// The tools never open the sound device nor take MIDI, so they do not load PortAudio, ALSA,
// JACK or RtMidi (the dynamic loader says what it loads when LD_DEBUG asks it to), and a JACK
// server that does not answer cannot hold them; nor does the program's binary name them
// among the libraries it needs.
TEST(ToolsFootprint, NoToolLoadsTheSoundLibraries) {
  TTempDir dir;
  const std::vector<std::vector<std::string>> runs = {
      {"--version"},
      {"dump", Melodic},
      {"diff", Melodic, Melodic},
      {"convert", Melodic, dir.File("copy.op2")},
      {"render", Melodic, "--timbre", "0", "--hold", "10", "--tail", "0", "-o", dir.File("x.wav")},
      {"render", "--song", TIMBRIX_BANKS_DIR "/d_introa.mid", TIMBRIX_BANKS_DIR "/freedoom-genmidi.op2", "-o",
       dir.File("song.wav")},
  };
  setenv("LD_DEBUG", "files", 1);
  for (const auto& args : runs) {
    SCOPED_TRACE(args.front());
    const TRun run = RunTimbrix(dir, args);
    EXPECT_LE(run.Exit, 1);
    EXPECT_NE(run.Err.find("libc.so"), std::string::npos) << "LD_DEBUG said nothing";
    for (const char* library : {"libportaudio", "libasound", "libjack", "librtmidi"})
      EXPECT_EQ(run.Err.find(library), std::string::npos) << library;
  }
  unsetenv("LD_DEBUG");
  setenv("LD_TRACE_LOADED_OBJECTS", "1", 1);   // the loader lists what the binary needs, and stops
  const TRun needed = RunTimbrix(dir, {"--version"});
  unsetenv("LD_TRACE_LOADED_OBJECTS");
  EXPECT_NE(needed.Out.find("libc.so"), std::string::npos) << needed.Out;
  for (const char* library : {"libportaudio", "libasound", "libjack", "librtmidi"})
    EXPECT_EQ(needed.Out.find(library), std::string::npos) << library;
}

}  // namespace

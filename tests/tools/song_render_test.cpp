// timbrix render --song, run as a user runs it: a real Freedoom song through the Freedoom
// banks into a WAV whose sound starts at the song's first note and ends in silence, memory
// that does not grow with the song, the percussion from a drum bank or an OP2 bank's own
// set, nothing on a stderr that is not a terminal, and one line for each kind of mistake.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio/sound_analysis.h"
#include "platform/audio/wav_file.h"
#include "play/song_file.h"
#include "support/run_timbrix.h"

namespace {

using testing_support::RunTimbrix;
using testing_support::TTempDir;

const std::string Banks = TIMBRIX_BANKS_DIR;
const std::string Melodic = Banks + "/freedoom-melodic.ibk", Drums = Banks + "/freedoom-drums.ibk";
constexpr int Rate = 48000;

std::int64_t FirstNoteOn(const std::string& path) {
  auto song = ReadSong(path);
  for (const TSongEvent& e : song->Events)
    if (e.Message.NoteOn()) return e.TimeMicros;
  return -1;
}

TEST(SongRender, ARealSongStartsAtItsFirstNoteAndEndsInSilence) {
  TTempDir dir;
  const std::string song = Banks + "/d_introa.mid", out = dir.File("intro.wav");
  const auto run = RunTimbrix(dir, {"render", "--song", song, Melodic, "--drums", Drums, "-o", out});
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(run.Err, "");   // stderr is a file here: no progress bar
  auto wav = ReadWav(out);
  ASSERT_TRUE(wav) << wav.error().Message;
  ASSERT_EQ(wav->SampleRate, Rate);
  ASSERT_EQ(wav->Channels, 1);
  const std::vector<std::int16_t>& s = wav->Samples;
  const double length = double(ReadSong(song)->LengthMicros) / 1e6;
  EXPECT_GE(double(s.size()) / Rate, length);
  EXPECT_LE(double(s.size()) / Rate, length + 5);   // these timbres die away within seconds
  // Nothing before the first note-on; sound within 2 ms of it: the note's register writes
  // (under a millisecond), then the first rise of its attack.
  const std::size_t first = std::size_t(FirstNoteOn(song) * Rate / 1'000'000);
  const auto onset = std::find_if(s.begin(), s.end(), [](std::int16_t x) { return std::abs(x) > 200; });
  ASSERT_NE(onset, s.end());
  EXPECT_GE(std::size_t(onset - s.begin()), first);
  EXPECT_LE(std::size_t(onset - s.begin()), first + 2 * Rate / 1000);
  // The song is heard, unclipped, and the last third of a second is silence.
  EXPECT_GT(sound::Rms(std::span(s).subspan(0, s.size() / 2)), 500);
  EXPECT_LT(sound::Peak(s), 32000);
  EXPECT_LE(sound::Peak(std::span(s).last(Rate / 3)), 40);
}

// A song twelve times as long takes no more memory: the sound goes out block by block.
TEST(SongRender, MemoryDoesNotGrowWithTheSong) {
  TTempDir dir;
  const auto shortRun = RunTimbrix(dir, {"render", "--song", Banks + "/d_introa.mid", Melodic, "-o", dir.File("a.wav"), "--core=mame"});
  const auto longRun = RunTimbrix(dir, {"render", "--song", Banks + "/d_messag.mid", Melodic, "-o", dir.File("b.wav"), "--core=mame"});
  ASSERT_EQ(shortRun.Exit, 0) << shortRun.Err;
  ASSERT_EQ(longRun.Exit, 0) << longRun.Err;
  // 124 s of sound is 12 MB of samples; a block is 96 KB.
  EXPECT_LT(longRun.MaxRssKb - shortRun.MaxRssKb, 3 * 1024);
}

// The drum bank was made from the OP2 bank's percussion set, and the melodic bank from its
// melodic set, their first voices alone. The same GENMIDI as OP2 and as WOPL sounds the
// same, its instruments whole (second voices, note offsets, fixed notes), and so otherwise
// than the IBK banks; its percussion set is the same as a drum bank given and as the bank's
// own; without drums the song does not sound the same.
TEST(SongRender, PercussionComesFromTheDrumBankOrTheBanksOwnSet) {
  TTempDir dir;
  const std::string song = Banks + "/d_introa.mid";
  const std::string genmidi = Banks + "/freedoom-genmidi.op2";
  ASSERT_EQ(RunTimbrix(dir, {"convert", genmidi, dir.File("genmidi.wopl")}).Exit, 0);
  const auto none = RunTimbrix(dir, {"render", "--song", song, Melodic, "-o", dir.File("none.wav")});
  EXPECT_EQ(none.Exit, 0);
  EXPECT_EQ(none.Err, "timbrix render: the song's percussion is not played: no drum bank (--drums FILE)\n");
  const std::pair<std::string, std::string> own[] = {{genmidi, dir.File("op2.wav")},
                                                     {dir.File("genmidi.wopl"), dir.File("wopl.wav")}};
  for (const auto& [bank, out] : own) {
    const auto run = RunTimbrix(dir, {"render", "--song", song, bank, "-o", out});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
  }
  const auto ibk = RunTimbrix(dir, {"render", "--song", song, Melodic, "--drums", Drums, "-o", dir.File("ibk.wav")});
  EXPECT_EQ(ibk.Exit, 0) << ibk.Err;
  const auto wopl = RunTimbrix(dir, {"render", "--song", song, Melodic, "--drums", dir.File("genmidi.wopl"), "-o",
                                     dir.File("drums-wopl.wav")});
  EXPECT_EQ(wopl.Exit, 0) << wopl.Err;
  const auto op2 = RunTimbrix(dir, {"render", "--song", song, Melodic, "--drums", genmidi, "-o", dir.File("drums-op2.wav")});
  EXPECT_EQ(op2.Exit, 0) << op2.Err;
  const auto without = ReadWav(dir.File("none.wav")), fromOp2 = ReadWav(dir.File("op2.wav")),
             fromWopl = ReadWav(dir.File("wopl.wav")), fromIbk = ReadWav(dir.File("ibk.wav")),
             woplDrums = ReadWav(dir.File("drums-wopl.wav")), op2Drums = ReadWav(dir.File("drums-op2.wav"));
  ASSERT_TRUE(without && fromOp2 && fromWopl && fromIbk && woplDrums && op2Drums);
  EXPECT_EQ(fromWopl->Samples, fromOp2->Samples);
  EXPECT_NE(fromOp2->Samples, fromIbk->Samples);
  EXPECT_EQ(woplDrums->Samples, op2Drums->Samples);
  EXPECT_NE(op2Drums->Samples, fromIbk->Samples);
  EXPECT_NE(fromOp2->Samples, without->Samples);
}

TEST(SongRender, MistakesGiveOneLineAndNoFile) {
  TTempDir dir;
  const std::string out = dir.File("out.wav"), song = Banks + "/d_introa.mid";
  testing_support::WriteAll(dir.File("type2.mid"), {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 2, 0, 1, 0, 96});
  struct Case {
    std::vector<std::string> Args;
    std::string Err;
    int Exit = 1;
  } cases[] = {
      {{"--song", dir.File("type2.mid"), Melodic, "-o", out},
       dir.File("type2.mid") + ": MIDI type 2 (independent sequences, not one song) is not played"},
      {{"--song", Melodic, Melodic, "-o", out}, Melodic + ": not a song: no MIDI (MThd) or MUS signature"},
      {{"--song", dir.File("none.mid"), Melodic, "-o", out}, dir.File("none.mid") + ": No such file or directory"},
      {{"--song", song, song, "-o", out},
       song + ": not a bank (no IBK, SBI, OP2, BNK, WOPL or CMF signature, nor a GTL, INS or TMB layout)"},
      {{"--song", song, Melodic, "--drums", dir.File("none.ibk"), "-o", out},
       dir.File("none.ibk") + ": No such file or directory"},
      {{"--song", song, Melodic, "-o", song}, "Cannot write " + song + ": it is one of the render's inputs"},
      {{"--song", song, Melodic}, "no output file given (-o OUT.wav); see timbrix --help", 2},
      {{"--song", song, "-o", out}, "no bank given; see timbrix --help", 2},
      {{Melodic, "-o", out, "--song"}, "--song needs a song file (.mid or .mus); see timbrix --help", 2},
      {{"--song", song, Melodic, "--timbre", "3", "-o", out},
       "--timbre is for a timbre's render, not a song's; see timbrix --help", 2},
      {{"--song", song, Melodic, "--core=opl9", "-o", out},
       "bad value for --core: 'opl9' (nuked, mame or woody); see timbrix --help", 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"render"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    SCOPED_TRACE(c.Args[1]);
    const auto run = RunTimbrix(dir, args);
    EXPECT_EQ(run.Exit, c.Exit);
    EXPECT_EQ(run.Err, "timbrix render: " + c.Err + "\n");
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace

// Tests of timbrix render: what a listener would notice in the WAV it writes, and its
// errors. The tool runs in-process; its stderr goes to a file.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/run_timbrix.h"
#include "tools/tools.h"
#include "bank/bank.h"
#include "bank/bank_format.h"
#include "bank/bnk_codec.h"
#include "bank/format_fixtures.h"
#include "bank/sbi_codec.h"
#include "bank/wopl_codec.h"
#include "platform/audio/sound_analysis.h"
#include "platform/audio/wav_file.h"
#include "platform/os/os_test_support.h"

namespace {

constexpr int Rate = 48000;

struct RenderFixture : ::testing::Test {
  testing_support::TTempDir Temp;
  const std::filesystem::path Dir{Temp.Path()};
  std::string Stderr;

  void SetUp() override { ASSERT_FALSE(Temp.Path().empty()); }

  // A bank of default timbres, with `timbre` in slot 5.
  std::string Bank(const std::array<std::uint8_t, 16>& timbre = DefaultTimbre.Bytes) {
    TBankImage image = TBankImage::New();
    image.Timbres[5].Bytes = timbre;
    const auto path = Dir / "test.ibk";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.Bytes().data()), std::streamsize(BankImageSize));
    return path;
  }

  int Render(std::vector<std::string> args, const std::string& core = "nuked") {
    TOptions options;
    options.Core = core;
    std::fflush(stderr);
    const int saved = dup(2);
    const auto errPath = Dir / "stderr.txt";
    const int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
    const int status = RunRenderTool(args, options);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(errPath);
    Stderr.assign(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(errPath);
    return status;
  }

  // The samples of a render that must succeed; empty (with the failure recorded) when it
  // does not, so callers check the length before they look inside.
  std::vector<std::int16_t> Rendered(std::vector<std::string> args) {
    const std::string out = Dir / "out.wav";
    args.insert(args.end(), {"-o", out});
    EXPECT_EQ(Render(args), 0) << Stderr;
    auto wav = ReadWav(out);
    EXPECT_TRUE(wav);
    if (!wav) return {};
    EXPECT_EQ(wav->SampleRate, Rate);
    EXPECT_EQ(wav->Channels, 1);
    return wav->Samples;
  }
};

// Carrier only, sine, full level, sustained, moderate release; the modulator is silent.
constexpr std::array<std::uint8_t, 16> SineTimbre = {0x21, 0x21, 0x3F, 0x00, 0xF0, 0xF0, 0x0F, 0x06,
                                                     0x00, 0x00, 0x00, 0, 0, 0, 0, 0};

TEST_F(RenderFixture, Note69OfTheDefaultTimbreIsTenCentsFlatOfConcertA) {
  const auto s = Rendered({Bank(), "--timbre", "5", "--note", "69"});
  // 1 s held, then the release (two register writes) and 1 s of tail.
  ASSERT_GE(s.size(), std::size_t(Rate * 2));
  ASSERT_LT(s.size(), std::size_t(Rate * 2 + Rate / 100));
  EXPECT_NEAR(sound::StrongestFrequency(std::span(s).subspan(Rate / 10, Rate / 2), Rate, 400, 480),
              437.7, 0.5);
}

TEST_F(RenderFixture, Velocity1IsAbout23DecibelsSofterThan127) {
  const std::string bank = Bank(SineTimbre);
  auto render = [&](const char* velocity) {
    return Rendered({bank, "--timbre", "5", "--velocity", velocity, "--hold", "500", "--tail", "0"});
  };
  const auto loud = render("127"), soft = render("1");
  ASSERT_GE(loud.size(), std::size_t(Rate / 2));
  ASSERT_GE(soft.size(), std::size_t(Rate / 2));
  auto level = [](const std::vector<std::int16_t>& s) {
    return sound::Rms(std::span(s).subspan(Rate / 10, Rate / 4));
  };
  // Total level 32 against 1: 31 steps of 0.75 dB.
  EXPECT_NEAR(sound::Decibels(level(loud) / level(soft)), 23.25, 0.5);
}

TEST_F(RenderFixture, TheReleaseSoundsOnAfterNoteOffAndThenDecays) {
  const auto s = Rendered({Bank(SineTimbre), "--timbre", "5", "--hold", "300", "--tail", "3000"});
  ASSERT_GE(s.size(), std::size_t(Rate * 3));
  const std::size_t off = Rate * 3 / 10;
  const double held = sound::Rms(std::span(s).subspan(off - Rate / 20, Rate / 20));
  const double justAfter = sound::Rms(std::span(s).subspan(off + Rate / 100, Rate / 20));
  const double late = sound::Rms(std::span(s).subspan(off + Rate, Rate / 20));
  EXPECT_GT(justAfter, held / 2);
  EXPECT_LT(late, justAfter / 4);
  EXPECT_LT(sound::Peak(std::span(s).last(Rate / 4)), 8);
}

TEST_F(RenderFixture, TheChordSoundsSixDistinctPitches) {
  const auto s = Rendered({Bank(SineTimbre), "--timbre", "5", "--chord", "--hold", "1500"});
  ASSERT_GE(s.size(), std::size_t(Rate * 11 / 10));
  const auto peaks = sound::SpectralPeaks(std::span(s).subspan(Rate / 10, Rate), Rate, 40, 600, 20);
  // Notes 36, 48, 58, 62, 65, 69 as their F-numbers and blocks sound.
  const double expected[] = {sound::OplFrequency(343, 2), sound::OplFrequency(343, 3),
                             sound::OplFrequency(611, 3), sound::OplFrequency(385, 4),
                             sound::OplFrequency(458, 4), sound::OplFrequency(577, 4)};
  ASSERT_EQ(peaks.size(), 6u) << testing::PrintToString(peaks);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(peaks[i], expected[i], 1.0);
}

// An OP2 bank plays as the game plays it: a double instrument sounds both voices (the
// second a fifth up by its note offset, detuned by its fine tune), a fixed-pitch drum its
// fixed note whatever key strikes it, and an instrument of one voice moves by its offset.
TEST_F(RenderFixture, AnOp2InstrumentSoundsBothVoicesItsOffsetsAndItsFixedNote) {
  TOplBank bank = OplBankOfImage(TBankImage::New(), nullptr);
  bank.Sets.push_back(PercussionOfImage(TBankImage::New()));
  TOplInstrument& doubled = bank.Sets[0].Instruments[5];
  doubled.Voices[0].Timbre.Bytes = SineTimbre;
  doubled.Voices[1].Timbre.Bytes = SineTimbre;
  doubled.Voices[1].NoteOffset = 7;
  doubled.DoubleVoice = true;
  TOplInstrument& octave = bank.Sets[0].Instruments[6];
  octave.Voices[0].Timbre.Bytes = SineTimbre;
  octave.Voices[0].NoteOffset = 12;
  TOplInstrument& drum = bank.Sets[1].Instruments[2];   // key 37, timbre 2 of the drums
  drum.Voices[0].Timbre.Bytes = SineTimbre;
  drum.FixedPitch = true;
  drum.FixedNote = 72;
  const auto op2 = EncodeBankFile(TBankFormat::Op2, bank);
  ASSERT_TRUE(op2);
  const std::string path = Dir / "test.op2";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(op2->Bytes.data()), std::streamsize(op2->Bytes.size()));

  const auto peaks = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"--hold", "600", "--tail", "0"});
    const auto s = Rendered(args);
    if (s.size() < std::size_t(Rate / 2)) return std::vector<double>{};
    return sound::SpectralPeaks(std::span(s).subspan(Rate / 10, Rate / 5), Rate, 200, 600, 20);
  };
  // Notes 60 and 67 (F-numbers 343 and 514 of block 4), and 72 (343 of block 5).
  const double c4 = sound::OplFrequency(343, 4), g4 = sound::OplFrequency(514, 4), c5 = sound::OplFrequency(343, 5);
  const auto both = peaks({path, "--timbre", "5", "--note", "60"});
  ASSERT_EQ(both.size(), 2u) << testing::PrintToString(both);
  EXPECT_NEAR(both[0], c4, 1.5);
  EXPECT_NEAR(both[1], g4, 1.5);
  const auto up = peaks({path, "--timbre", "6", "--note", "60"});
  ASSERT_EQ(up.size(), 1u) << testing::PrintToString(up);
  EXPECT_NEAR(up[0], c5, 1.5);
  for (const char* key : {"40", "60", "90"}) {
    SCOPED_TRACE(key);
    const auto fixed = peaks({path, "--set=drums", "--timbre", "2", "--note", key});
    ASSERT_EQ(fixed.size(), 1u) << testing::PrintToString(fixed);
    EXPECT_NEAR(fixed[0], c5, 1.5);
  }
}

TEST_F(RenderFixture, FreedoomBanksRenderWithoutClipping) {
  const std::string banks = TIMBRIX_BANKS_DIR "/";
  for (const char* bank : {"freedoom-melodic.ibk", "freedoom-drums.ibk"})
    ASSERT_TRUE(std::filesystem::is_regular_file(banks + bank)) << "the repository's " << bank;
  for (const char* bank : {"freedoom-melodic.ibk", "freedoom-drums.ibk"}) {
    for (const char* timbre : {"0", "40", "127"}) {
      SCOPED_TRACE(std::string(bank) + " timbre " + timbre);
      const auto s = Rendered({banks + bank, "--timbre", timbre, "--note", "60", "--velocity",
                               "127", "--hold", "300", "--tail", "300"});
      EXPECT_LT(sound::Peak(s), 32767);
    }
  }
  const auto piano = Rendered({banks + "freedoom-melodic.ibk", "--timbre", "0"});
  ASSERT_GE(piano.size(), std::size_t(Rate / 2));
  EXPECT_GT(sound::Rms(std::span(piano).first(Rate / 2)), 100);
}

TEST_F(RenderFixture, EveryCoreRendersTheSameNote) {
  const std::string bank = Bank(SineTimbre);
  for (const char* core : {"mame", "woody"}) {
    SCOPED_TRACE(core);
    const std::string out = Dir / "core.wav";
    ASSERT_EQ(Render({bank, "--timbre", "5", "--note", "69", "-o", out}, core), 0) << Stderr;
    const auto wav = ReadWav(out);
    ASSERT_TRUE(wav);
    EXPECT_NEAR(sound::StrongestFrequency(std::span(wav->Samples).subspan(Rate / 10, Rate / 2),
                                          Rate, 400, 480),
                437.7, 0.5);
  }
}

// --core among the render's own arguments, anywhere, chooses the core as it does before the
// tool's name; the other shared options are taken there too.
TEST_F(RenderFixture, SharedOptionsAfterTheToolNameAreTaken) {
  const std::string bank = Bank(SineTimbre);
  auto samples = [&](std::vector<std::string> args, const std::string& core) {
    const std::string out = Dir / "shared.wav";
    args.insert(args.begin(), {"-o", out});
    EXPECT_EQ(Render(args, core), 0) << Stderr;
    const auto wav = ReadWav(out);
    return wav ? wav->Samples : std::vector<std::int16_t>{};
  };
  const auto nuked = samples({bank, "--timbre", "5"}, "nuked");
  const auto mame = samples({bank, "--timbre", "5"}, "mame");
  ASSERT_FALSE(nuked.empty());
  ASSERT_NE(mame, nuked);   // the cores differ, so the choice shows in the sound
  EXPECT_EQ(samples({bank, "--timbre", "5", "--core=mame"}, "nuked"), mame);
  EXPECT_EQ(samples({"--core=mame", bank, "--card=adlib", "--timbre", "5", "--audio=none"}, "nuked"),
            mame);
  // After "--" nothing is an option: the bank may be called --core=mame.
  std::filesystem::copy_file(bank, Dir / "--core=mame");
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(Dir);
  const auto named = samples({"--timbre", "5", "--", "--core=mame"}, "nuked");
  std::filesystem::current_path(cwd);
  EXPECT_EQ(named, nuked);
}

// Every format the editor opens renders: the game's OP2 bank (either set) and the same bank
// as WOPL, a BNK bank, and an SBI or INS instrument sound as the IBK banks that hold the
// same timbres.
TEST_F(RenderFixture, EveryFormatTheEditorOpensRenders) {
  const std::string banks = TIMBRIX_BANKS_DIR;
  const std::string melodic = banks + "/freedoom-melodic.ibk";
  const auto wav = [&](std::vector<std::string> args) {
    const std::string out = Dir / "format.wav";
    args.insert(args.end(), {"--hold", "200", "--tail", "100", "-o", out});
    EXPECT_EQ(Render(args), 0) << Stderr;
    EXPECT_EQ(Stderr, "");
    const auto read = ReadWav(out);
    return read ? read->Samples : std::vector<std::int16_t>{};
  };
  TBankImage image;
  {
    std::ifstream in(melodic, std::ios::binary);
    in.read(reinterpret_cast<char*>(&image), std::streamsize(BankImageSize));
  }
  const auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(Dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return (Dir / name).string();
  };
  const std::string bnk = write("melodic.bnk", EncodeBnk(OplBankOfImage(image)).Bytes);
  const std::string sbi = write("guitar.sbi", EncodeSbi(image, 30).Bytes);
  const std::string ins = write("guitar.ins", testing_support::InsFixture(image.Timbres[30]));
  const std::string op2 = banks + "/freedoom-genmidi.op2";
  auto genmidi = ReadBankFile(op2);
  ASSERT_TRUE(genmidi);
  const std::string wopl = write("genmidi.wopl", EncodeWopl(genmidi->Bank).Bytes);
  const auto piano = wav({melodic, "--timbre", "0"});
  ASSERT_FALSE(piano.empty());
  EXPECT_EQ(wav({bnk, "--timbre", "0"}), piano);
  const auto guitar = wav({melodic, "--timbre", "30"});
  EXPECT_NE(guitar, piano);
  EXPECT_EQ(wav({sbi}), guitar);   // its one instrument, without --timbre
  EXPECT_EQ(wav({sbi, "--timbre", "0"}), guitar);
  EXPECT_EQ(wav({ins}), guitar);
  // The IBK banks hold the first voices of GENMIDI; its OP2 and WOPL files play the whole
  // instruments (the honky-tonk piano's two voices, a drum's fixed note), each as the other.
  const auto honkyTonk = wav({melodic, "--timbre", "3"});
  const auto wholeHonkyTonk = wav({op2, "--timbre", "3"});
  EXPECT_NE(wholeHonkyTonk, honkyTonk);
  EXPECT_EQ(wav({wopl, "--timbre", "3"}), wholeHonkyTonk);
  EXPECT_EQ(wav({op2, "--timbre", "0"}), piano);   // one voice at the key: the same
  const auto drum = wav({banks + "/freedoom-drums.ibk", "--timbre", "5"});
  const auto wholeDrum = wav({op2, "--set=drums", "--timbre", "5"});
  EXPECT_NE(wholeDrum, drum);
  EXPECT_EQ(wav({wopl, "--set=drums", "--timbre", "5"}), wholeDrum);
}

// -o -: the WAV on the standard output, for a pipe or a file the shell opened; the same
// bytes as a file of its own (a pipe's header cannot give the length afterwards).
TEST_F(RenderFixture, DashWritesTheWavToTheStandardOutput) {
  const std::string bank = Bank(SineTimbre);
  const std::vector<std::string> args = {"render", bank, "--timbre", "5", "--hold", "100", "--tail", "50"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> all = args;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const auto bytes = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  testing_support::TTempDir runDir;
  ASSERT_EQ(testing_support::RunTimbrix(runDir, with({"-o", Dir / "file.wav"})).Exit, 0);
  const std::string file = bytes(Dir / "file.wav");
  ASSERT_GT(file.size(), 44u);

  const auto toFile = testing_support::RunTimbrix(runDir, with({"-o", "-"}), Dir / "stdout.wav");
  EXPECT_EQ(toFile.Exit, 0) << toFile.Err;
  EXPECT_EQ(toFile.Err, "");
  EXPECT_EQ(bytes(Dir / "stdout.wav"), file);

  std::string command = "'" + std::string(TIMBRIX_BINARY) + "'";
  for (const std::string& a : with({"-o", "-"})) command += " '" + a + "'";
  ASSERT_EQ(std::system((command + " | cat > '" + (Dir / "piped.wav").string() + "'").c_str()), 0);
  const std::string piped = bytes(Dir / "piped.wav");
  ASSERT_EQ(piped.size(), file.size());
  EXPECT_EQ(piped.substr(44), file.substr(44));
  EXPECT_EQ(piped.substr(4, 4), "\xFF\xFF\xFF\xFF");   // the RIFF length: unknown
  const auto streamed = ReadWav(Dir / "piped.wav");
  ASSERT_TRUE(streamed);
  EXPECT_EQ(streamed->Samples.size(), (file.size() - 44) / 2);
}

TEST_F(RenderFixture, BadArgumentsGiveOneLineAndNoFile) {
  const std::string bank = Bank();
  const std::string out = Dir / "bad.wav";
  {
    std::ofstream(Dir / "short.ibk") << "IBK\x1a";
  }
  // A command line that cannot run exits 2, a file that cannot be read or written 1.
  struct Case {
    std::vector<std::string> Args;
    std::string Message;
    int Exit = 1;
    std::string Core = "nuked";
  } cases[] = {
      {{(Dir / "missing.ibk").string(), "--timbre", "0", "-o", out}, "missing.ibk: No such file or directory"},
      {{(Dir / "short.ibk").string(), "--timbre", "0", "-o", out}, "short.ibk: too short: 4 of 3204 bytes"},
      {{(Dir / "pipe.ibk").string(), "--timbre", "0", "-o", out}, "pipe.ibk: Not a regular file"},
      {{bank, "--timbre", "128", "-o", out}, "--timbre must be a number from 0 to 127, not '128'", 2},
      {{bank, "--timbre", "x", "-o", out}, "--timbre must be a number from 0 to 127", 2},
      {{bank, "--timbre", "0", "--velocity", "0", "-o", out}, "--velocity must be a number from 1", 2},
      {{bank, "-o", out}, "no timbre given", 2},
      {{bank, "--timbre", "0"}, "no output file given", 2},
      {{bank, "--timbre", "0", "--frob", "-o", out}, "unknown option '--frob'", 2},
      {{bank, "--timbre", "0", "-o", (Dir / "no-dir" / "x.wav").string()},
       "Cannot write " + (Dir / "no-dir" / "x.wav").string() + ": No such file or directory"},
      {{bank, "--timbre", "0", "-o", out}, "unknown OPL2 core 'nope'", 1, "nope"},
      // The bank itself, by its name or through a link, is never replaced by the sound,
      // nor is any other file that is not a WAV file.
      {{bank, "--timbre", "0", "-o", bank}, "is the bank itself"},
      {{bank, "--timbre", "0", "-o", (Dir / "link.ibk").string()}, "is the bank itself"},
      // The shared options among the render's own, with their errors.
      {{bank, "--timbre", "0", "--card=gus", "-o", out}, "bad value for --card: 'gus'", 2},
      {{bank, "--core=opl3", "--timbre", "0", "-o", out}, "bad value for --core: 'opl3'", 2},
      // Names from outside reach the terminal escaped, never raw.
      {{(Dir / "\x1B[2J\x1B]0;x\x07.ibk").string(), "--timbre", "0", "-o", out},
       "/\\x1B[2J\\x1B]0;x\\x07.ibk: No such file or directory"},
      {{bank, "--timbre", "0", "-o", (Dir / "no-dir" / "\x1B[H.wav").string()},
       "no-dir/\\x1B[H.wav: No such file or directory"},
      {{bank, "--timbre", "0", "--\x1B[31m", "-o", out}, "unknown option '--\\x1B[31m'", 2},
      {{bank, "--timbre", "0", "-o", (Dir / "other.ibk").string()},
       "Cannot write " + (Dir / "other.ibk").string() + ": it exists and is not a WAV file"},
  };
  std::filesystem::create_symlink(bank, Dir / "link.ibk");
  std::filesystem::copy_file(bank, Dir / "other.ibk");
  ASSERT_EQ(::mkfifo((Dir / "pipe.ibk").c_str(), 0600), 0);
  const auto bankBytes = [&] {
    std::ifstream in(bank, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string original = bankBytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args));
    EXPECT_EQ(Render(c.Args, c.Core), c.Exit);
    EXPECT_EQ(Stderr.rfind("timbrix render: ", 0), 0u) << Stderr;
    EXPECT_NE(Stderr.find(c.Message), std::string::npos) << Stderr;
    EXPECT_EQ(std::count(Stderr.begin(), Stderr.end(), '\n'), 1) << Stderr;
    EXPECT_EQ(std::count_if(Stderr.begin(), Stderr.end(), [](char ch) { return ch != '\n' && (unsigned char)ch < 0x20; }), 0)
        << Stderr;
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(bankBytes(), original);
  }
  std::ifstream other(Dir / "other.ibk", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), original);
  // Only the bank, the short file and the test's own files are left.
  for (const auto& entry : std::filesystem::directory_iterator(Dir))
    EXPECT_EQ(entry.path().extension(), ".ibk") << entry.path();
}

// -o follows the rules of every output file: through a link to its target, in place on a
// device (as root, /dev/null was once replaced by a WAV file), over an older WAV file.
TEST_F(RenderFixture, TheOutputGoesThroughLinksAndIntoDevicesInPlace) {
  const std::string bank = Bank(SineTimbre);
  const auto render = [&](const std::string& out) {
    return Render({bank, "--timbre", "5", "--hold", "100", "--tail", "0", "-o", out});
  };
  std::filesystem::create_directory(Dir / "real");
  std::filesystem::create_symlink("real/sound.wav", Dir / "sound.wav");
  ASSERT_EQ(render(Dir / "sound.wav"), 0) << Stderr;
  EXPECT_TRUE(std::filesystem::is_symlink(Dir / "sound.wav"));
  ASSERT_TRUE(ReadWav(Dir / "real" / "sound.wav"));
  const std::size_t length = ReadWav(Dir / "real" / "sound.wav")->Samples.size();
  EXPECT_GE(length, std::size_t(Rate / 10));

  ASSERT_EQ(Render({bank, "--timbre", "5", "--hold", "300", "--tail", "0", "-o", Dir / "sound.wav"}), 0);
  EXPECT_GT(ReadWav(Dir / "real" / "sound.wav")->Samples.size(), length);   // the older one replaced

  for (const char* device : {"/dev/null", "/dev/full"}) {
    SCOPED_TRACE(device);
    struct stat st {};
    if (::stat(device, &st) != 0) continue;
    const bool full = std::string(device) == "/dev/full";
    EXPECT_EQ(render(device), full ? 1 : 0) << Stderr;
    if (full) {
      EXPECT_EQ(Stderr, "timbrix render: Cannot write /dev/full: No space left on device\n");
    }
    ASSERT_EQ(::stat(device, &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
  // Nothing but the bank, the link and its target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir), {}), 3);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir / "real"), {}), 1);
}

// Several timbres in one run: each into its own file named by its number, each the same as
// a render of that timbre alone; a batch that cannot go on stops and says how far it came.
TEST_F(RenderFixture, SeveralTimbresGoIntoFilesNamedByTheirNumbers) {
  const std::string bank = Bank(SineTimbre);
  const auto bytes = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::vector<std::string> common = {bank, "--hold", "50", "--tail", "50"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = common;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // One core serves the whole batch, each timbre from the core's power-on state: every
  // file is what a run of its own gives.
  for (const char* core : {"mame", "woody", "nuked"}) {
    SCOPED_TRACE(core);
    ASSERT_EQ(Render(with({"--timbre", "4-6", "-o", Dir / "out-%03d.wav"}), core), 0) << Stderr;
    EXPECT_EQ(Stderr, "");
    ASSERT_EQ(Render(with({"--timbre", "5", "-o", Dir / "alone.wav"}), core), 0) << Stderr;
    EXPECT_EQ(bytes(Dir / "out-005.wav"), bytes(Dir / "alone.wav"));
    EXPECT_NE(bytes(Dir / "out-004.wav"), bytes(Dir / "alone.wav"));   // slot 4 holds another timbre
    EXPECT_TRUE(ReadWav(Dir / "out-006.wav"));
  }

  // A list, in its order, each number once; a plain %d; %% for a percent sign.
  ASSERT_EQ(Render(with({"--timbre", "9,2,9", "-o", Dir / "t%d-100%%.wav"})), 0) << Stderr;
  EXPECT_TRUE(ReadWav(Dir / "t9-100%.wav"));
  EXPECT_TRUE(ReadWav(Dir / "t2-100%.wav"));
  // One timbre: a name without a number is taken as it is, % and all.
  ASSERT_EQ(Render(with({"--timbre", "5", "-o", Dir / "100%.wav"})), 0) << Stderr;
  EXPECT_EQ(bytes(Dir / "100%.wav"), bytes(Dir / "alone.wav"));

  const std::size_t files = std::size_t(std::distance(std::filesystem::directory_iterator(Dir), {}));
  const struct {
    std::vector<std::string> Args;
    std::string Message;
  } refused[] = {
      {{"--timbre", "1-3", "-o", Dir / "plain.wav"}, "several timbres need the number in the output name"},
      {{"--timbre", "1-3", "-o", Dir / "a%d-%d.wav"}, "only once"},
      {{"--timbre", "1-3", "-o", Dir / "a%x-%d.wav"}, "a % that is not %d"},
      {{"--timbre", "5-3", "-o", Dir / "a%d.wav"}, "--timbre must be a number from 0 to 127, not '5-3'"},
      {{"--timbre", "1,,2", "-o", Dir / "a%d.wav"}, "not '1,,2'"},
      {{"--timbre", "0-128", "-o", Dir / "a%d.wav"}, "not '0-128'"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(testing::PrintToString(c.Args));
    EXPECT_EQ(Render(with(c.Args)), 2);
    EXPECT_NE(Stderr.find(c.Message), std::string::npos) << Stderr;
    EXPECT_EQ(std::count(Stderr.begin(), Stderr.end(), '\n'), 1) << Stderr;
  }
  EXPECT_EQ(std::size_t(std::distance(std::filesystem::directory_iterator(Dir), {})), files);

  // The second file may not be written: the first stays, complete; the rest is not made.
  std::ofstream(Dir / "b-2.wav") << "not a WAV file";
  EXPECT_EQ(Render(with({"--timbre", "1-3", "-o", Dir / "b-%d.wav"})), 1);
  EXPECT_NE(Stderr.find("it exists and is not a WAV file (timbre 2; 1 of 3 files written)"), std::string::npos)
      << Stderr;
  EXPECT_TRUE(ReadWav(Dir / "b-1.wav"));
  EXPECT_EQ(bytes(Dir / "b-2.wav"), "not a WAV file");
  EXPECT_FALSE(std::filesystem::exists(Dir / "b-3.wav"));
}

// A batch's files wait for one another with their descriptors open: a batch larger than the
// process may open still writes every file, and leaves nothing else behind.
TEST_F(RenderFixture, ABatchLargerThanTheDescriptorsAllowWritesEveryFile) {
  const std::string bank = Bank(SineTimbre);
  const auto open = std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit few = old;
  few.rlim_cur = rlim_t(open + 24);   // room for about ten waiting files
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
  const int status = Render({bank, "--timbre", "0-63", "--hold", "0", "--tail", "0", "-o", Dir / "t%02d.wav"});
  setrlimit(RLIMIT_NOFILE, &old);
  ASSERT_EQ(status, 0) << Stderr;
  EXPECT_EQ(Stderr, "");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 65u);   // and the bank
  for (int t = 0; t < 64; ++t) {
    char name[16];
    std::snprintf(name, sizeof name, "t%02d.wav", t);
    EXPECT_EQ(names[std::size_t(t)], name);
    EXPECT_TRUE(ReadWav(Dir / name));
  }
}

}  // namespace

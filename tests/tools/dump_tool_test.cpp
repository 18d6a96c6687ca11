// timbrix dump, run as the real binary with its output captured.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>

#include "bank/bank.h"
#include "bank/bnk_codec.h"
#include "bank/format_fixtures.h"
#include "bank/op2_codec.h"
#include "support/run_timbrix.h"
#include "platform/os/os_test_support.h"
#include "support/optional_tools.h"

namespace {

using testing_support::Lines;
using testing_support::ReadAll;
using testing_support::RunTimbrix;
using testing_support::TRun;
using testing_support::TTempDir;
using testing_support::WriteAll;

// The expected lines below quote names and bytes from these banks, so changing the bank files
// means changing those lines. The unnamed namespace keeps the constants apart from those with the
// same names in the convert tests.
const std::string Melodic = std::string(TIMBRIX_BANKS_DIR) + "/freedoom-melodic.ibk";
const std::string Drums = std::string(TIMBRIX_BANKS_DIR) + "/freedoom-drums.ibk";

// Everything in files is passed on in its order after "dump", so the tests also use it for options
// such as --fields. stdoutPath goes to RunTimbrix unchanged.
TRun RunDump(const TTempDir& dir, const std::vector<std::string>& files,
            const std::string& stdoutPath = "") {
  std::vector<std::string> args{"dump"};
  args.insert(args.end(), files.begin(), files.end());
  return RunTimbrix(dir, args, stdoutPath);
}

TEST(DumpTool, ListsTheRealBankWithItsBytes) {
  TTempDir dir;
  const TRun run = RunDump(dir, {Melodic});
  EXPECT_EQ(run.Exit, 0);
  EXPECT_EQ(run.Err, "");
  const auto lines = Lines(run.Out);
  ASSERT_EQ(lines.size(), 128u);
  // Three columns for the number, a space, the name padded to 8 and then the bytes, each after a
  // space. The name thus starts at column 4 and the bytes at column 12, which the loop below
  // relies on.
  EXPECT_EQ(lines[0], "  0 Acoustic 10 10 1C 80 90 A1 F6 F5 00 00 0A 00 00 00 00 00");
  // Every line is number, name and the timbre's 16 bytes as the file holds them.
  const auto file = ReadAll(Melodic);
  // An IBK file is 4 bytes of signature, 128 timbres of 16 bytes and 128 names of 9: 4 + 2048 +
  // 1152 = 3204. The check comes first because the loop reads the file by computed offsets.
  ASSERT_EQ(file.size(), BankImageSize);
  for (int n = 0; n < 128; ++n) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%3d ", n);
    std::string hex;
    for (int i = 0; i < 16; ++i) {
      char byte[4];
      std::snprintf(byte, sizeof byte, " %02X", file[4 + 16 * n + i]);
      hex += byte;
    }
    ASSERT_EQ(lines[n].substr(0, 4), expected);
    ASSERT_EQ(lines[n].substr(12), hex) << lines[n];
  }
}

// An OP2 file's names are up to 31 characters: dump shows them whole, the bytes in one
// column after the longest.
TEST(DumpTool, ShowsTheWholeNamesOfAnOp2File) {
  TTempDir dir;
  const std::string genmidi = std::string(TIMBRIX_BANKS_DIR) + "/freedoom-genmidi.op2";
  const TRun run = RunDump(dir, {genmidi});
  EXPECT_EQ(run.Exit, 0) << run.Err;
  const auto lines = Lines(run.Out);
  ASSERT_EQ(lines.size(), 128u);
  EXPECT_EQ(lines[0].substr(0, 25), "  0 Acoustic Grand Piano ");
  // The byte column depends on the longest name, so it is found from the first three bytes of slot
  // 0 instead of being fixed. Sixteen bytes at three characters each take 48, so bytesAt + 48 is
  // where a line either ends or goes on with " |".
  const std::size_t bytesAt = lines[0].find(" 10 10 1C");
  ASSERT_NE(bytesAt, std::string::npos) << lines[0];
  // The bytes in one column; what the instrument holds beyond them after " |".
  for (const std::string& line : lines)
    EXPECT_TRUE(line.size() == bytesAt + 48 || line.compare(bytesAt + 48, 2, " |") == 0) << line;
  const auto drums = Lines(RunDump(dir, {"--set=drums", genmidi}).Out);
  // The percussion set is listed as 128 slots too, counted from 0: slot 0 is the instrument of key
  // 35.
  ASSERT_EQ(drums.size(), 128u);
  EXPECT_EQ(drums[0].substr(0, 23), "  0 Acoustic Bass Drum ");
}

// What a game hears beyond the first voice shows on the instrument's line, so that a diff of
// two dumps (git's textconv) shows an edit of a second voice, a fixed note or an offset.
TEST(DumpTool, AnOp2FilesSecondVoicesFixedNotesAndOffsetsShowOnTheirLines) {
  TTempDir dir;
  const std::string genmidi = std::string(TIMBRIX_BANKS_DIR) + "/freedoom-genmidi.op2";
  const auto bytes = ReadAll(genmidi);
  auto decoded = DecodeOp2(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(decoded);
  TOplBank& bank = decoded->Bank;
  ASSERT_EQ(bank.Sets.size(), 2u);
  TOplInstrument& honky = bank.Sets[0].Instruments[3];
  // The edit of the second voice below is meant for an instrument that uses two voices, so the
  // test stops here if this one does not.
  ASSERT_TRUE(honky.DoubleVoice);
  // Flipping the lowest bit changes the byte whatever it held, where a fixed value might happen to
  // equal the old one.
  honky.Voices[1].Timbre.Bytes[2] ^= 0x01;     // the second voice's modulator level
  bank.Sets[0].Instruments[5].Voices[0].NoteOffset = -11;
  bank.Sets[1].Instruments[0].FixedNote += 1;   // key 35
  const std::string edited = dir.File("edited.op2");
  const TEncodedBank encoded = EncodeOp2(bank);
  WriteAll(edited, std::string(encoded.Bytes.begin(), encoded.Bytes.end()));

  // Each set is paired with the line numbers that the edits above must change: slots 3 and 5 in
  // the melodic set, slot 0 in percussion.
  for (const auto& [set, changed] : {std::pair<std::string, std::vector<std::size_t>>{"--set=melodic", {3, 5}},
                                     {"--set=drums", {0}}}) {
    SCOPED_TRACE(set);
    for (const char* fields : {"", "--fields"}) {
      std::vector<std::string> args = {set}, argsEdited = {set};
      // The empty string stands for the plain byte listing. It must not be passed on, as it would
      // reach the binary as an argument of its own.
      if (*fields) args.push_back(fields), argsEdited.push_back(fields);
      args.push_back(genmidi);
      argsEdited.push_back(edited);
      const auto before = Lines(RunDump(dir, args).Out), after = Lines(RunDump(dir, argsEdited).Out);
      ASSERT_EQ(before.size(), after.size());
      for (std::size_t n = 0; n < before.size(); ++n) {
        const bool expected = std::find(changed.begin(), changed.end(), n) != changed.end();
        // The check works both ways: an edited slot must show on its line, and the other lines
        // must stay exactly as they were.
        EXPECT_EQ(before[n] != after[n], expected) << fields << " line " << n << "\n" << before[n] << "\n" << after[n];
        // The first voice's part of the line is as it was.
        if (expected) {
          // On a line without " |", find returns npos and substr then gives the whole line, so
          // slots that had nothing beyond the first voice are compared correctly as well.
          EXPECT_EQ(before[n].substr(0, before[n].find(" |")), after[n].substr(0, after[n].find(" |")));
        }
      }
    }
  }
}

TEST(DumpTool, ReportsEachFileThatIsNotABankAndDumpsTheRest) {
  TTempDir dir;
  auto bytes = ReadAll(Melodic);
  ASSERT_EQ(bytes.size(), BankImageSize);
  // This file is written while the signature is still intact, so dump knows it for an IBK and can
  // say how many bytes are missing. The signature is spoiled only afterwards, for sig.ibk, which
  // is then refused as no bank.
  WriteAll(dir.File("short.ibk"), std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1));
  bytes[0] = 'X';
  WriteAll(dir.File("sig.ibk"), bytes);
  ASSERT_EQ(::mkfifo(dir.File("pipe.ibk").c_str(), 0600), 0);   // nobody writes: never read
  // The one good bank stands between the bad files, which shows that a failure before it does not
  // stop the run and that those after it are still reported. An ordinary open of the pipe for
  // reading would wait for a writer and hang the test.
  const TRun run = RunDump(dir, {dir.File("missing.ibk"), dir.File("short.ibk"), Drums,
                                 dir.File("sig.ibk"), dir.Path(), dir.File("pipe.ibk")});
  EXPECT_EQ(run.Exit, 1);
  EXPECT_EQ(Lines(run.Err), (std::vector<std::string>{
      "timbrix dump: " + dir.File("missing.ibk") + ": No such file or directory",
      "timbrix dump: " + dir.File("short.ibk") + ": too short: 3203 of 3204 bytes",
      "timbrix dump: " + dir.File("sig.ibk") +
          ": not a bank (no IBK, SBI, OP2, BNK, WOPL or CMF signature, nor a GTL, INS or TMB layout)",
      "timbrix dump: " + dir.Path() + ": Is a directory",
      "timbrix dump: " + dir.File("pipe.ibk") + ": Not a regular file"}));
  const auto lines = Lines(run.Out);
  // One heading and 128 slots: the files that failed get no heading on stdout. Because of the
  // heading, slot n is at index n + 1, so index 2 is slot 1 and index 128 is slot 127.
  ASSERT_EQ(lines.size(), 129u);
  EXPECT_EQ(lines[0], "==> " + Drums + " <==");
  EXPECT_EQ(lines[2], "  1 Bass Dru 00 00 01 00 C9 F7 19 97 00 00 04 00 00 00 00 00");
  EXPECT_EQ(lines[128], "127          21 11 11 00 A3 C4 43 22 02 00 0D 00 00 00 00 00");
}

// An SBI or INS file holds one instrument: its one line, not a bank of 128 with 127 empty
// slots.
TEST(DumpTool, AnSbiOrInsFileIsItsOneInstrument) {
  TTempDir dir;
  ASSERT_EQ(RunTimbrix(dir, {"convert", Melodic, dir.File("guitar.sbi"), "--timbre", "30"}).Exit, 0);
  auto melodic = ReadBankImage(Melodic);
  ASSERT_TRUE(melodic);
  WriteAll(dir.File("guitar.ins"), testing_support::InsFixture(melodic->Timbres[30]));
  // In the editor's words and in bytes ("--" alone changes nothing).
  for (const char* form : {"--fields", "--"}) {
    SCOPED_TRACE(form);
    const auto bank = Lines(RunDump(dir, {form, Melodic}).Out);
    ASSERT_EQ(bank.size(), 128u);
    const TRun run = RunDump(dir, {form, dir.File("guitar.sbi")});
    EXPECT_EQ(run.Exit, 0);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(Lines(run.Out), std::vector<std::string>{"  0" + bank[30].substr(3)});
    // INS keeps no name.
    const TRun ins = RunDump(dir, {form, dir.File("guitar.ins")});
    EXPECT_EQ(ins.Exit, 0);
    EXPECT_EQ(ins.Err, "");
    // The blanks after the 0 fill the line up to column 12, where the bytes or fields begin; the
    // bank's line is taken from there on, which leaves out its name.
    EXPECT_EQ(Lines(ins.Out), std::vector<std::string>{"  0         " + bank[30].substr(12)});
  }
}

TEST(DumpTool, ShowsControlAndHighBytesOfNamesEscaped) {
  TTempDir dir;
  TBankImage image = TBankImage::New();
  image.SetName(0, "\x1B[2J");
  image.SetName(1, "a\\b");
  image.SetName(2, "\x7F\xE9\x01");
  // Each name has 9 bytes in the file, normally with a zero among them. Filling all nine checks
  // that the reader stops at the end of the field and does not run on into the next name.
  std::memset(image.Names[3].data(), 'N', 9);   // no zero: all nine shown
  WriteAll(dir.File("odd.ibk"), std::vector<std::uint8_t>(image.Bytes().begin(), image.Bytes().end()));
  const TRun run = RunDump(dir, {dir.File("odd.ibk")});
  EXPECT_EQ(run.Exit, 0);
  const auto lines = Lines(run.Out);
  ASSERT_EQ(lines.size(), 128u);
  // The timbres are as New() left them, so all four lines end with the same default bytes. Names
  // are padded by their length as shown: "\x1B[2J" takes 7 characters and gets one blank, while
  // the 12 of slot 2 push the bytes to the right.
  const std::string bytes = " 21 11 11 00 A3 C4 43 22 02 00 0D 00 00 00 00 00";
  EXPECT_EQ(lines[0], "  0 \\x1B[2J " + bytes);   // padded to 8 as shown
  EXPECT_EQ(lines[1], "  1 a\\\\b    " + bytes);
  EXPECT_EQ(lines[2], "  2 \\x7F\\xE9\\x01" + bytes);
  EXPECT_EQ(lines[3], "  3 NNNNNNNNN" + bytes);
  for (unsigned char c : run.Out) ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
}

// In a real terminal: a name holding "clear screen" and "move home" sequences leaves what
// was on the screen before the dump where it was.
TEST(DumpTool, HostileNamesDoNothingInARealTerminal) {
  TIMBRIX_SKIP_WITHOUT_TMUX();
  TTempDir dir;
  TBankImage image = TBankImage::New();
  image.SetName(0, "\x1B[2J\x1B[H");
  image.SetName(1, "\x1B]0;x\x07");
  WriteAll(dir.File("hostile.ibk"), std::vector<std::uint8_t>(image.Bytes().begin(), image.Bytes().end()));
  // The process id gives each run a tmux server of its own, so tests running side by side, or a
  // user's own session, are not disturbed. The empty configuration below keeps personal settings
  // out.
  const std::string socket = "timbrix-dump-" + std::to_string(::getpid());
  const std::string script = dir.File("run.sh");
  // Only three lines of the dump are let through, so that everything fits on the 30 rows and
  // BEFORE-THE-DUMP cannot scroll away. The sleep keeps the session open, as it would otherwise
  // end with the script and leave nothing to capture.
  WriteAll(script, "echo BEFORE-THE-DUMP\n" + std::string(TIMBRIX_BINARY) + " dump " +
                       dir.File("hostile.ibk") + " | head -3\necho AFTER-THE-DUMP\nsleep 60\n");
  const std::string tmux = "tmux -L " + socket + " -f /dev/null ";
  ASSERT_EQ(std::system((tmux + "new-session -d -x 100 -y 30 'sh " + script + "'").c_str()), 0);
  std::string screen;
  // Waits for the last echo instead of a fixed time: up to 200 tries 20 ms apart, about 4 seconds
  // plus the time the captures take.
  for (int attempt = 0; attempt < 200 && screen.find("AFTER-THE-DUMP") == std::string::npos; ++attempt) {
    ::usleep(20'000);
    std::system((tmux + "capture-pane -p > " + dir.File("screen") + " 2>/dev/null").c_str());
    const auto bytes = ReadAll(dir.File("screen"));
    screen.assign(bytes.begin(), bytes.end());
  }
  // The server is stopped before anything is checked, because a failing ASSERT leaves the test at
  // once and would leave the server running.
  std::system((tmux + "kill-server 2>/dev/null").c_str());
  const auto lines = Lines(screen);
  ASSERT_GE(lines.size(), 5u) << screen;
  EXPECT_EQ(lines[0], "BEFORE-THE-DUMP");
  EXPECT_TRUE(lines[1].starts_with("  0 \\x1B[2J\\x1B[H 21 11")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("  1 \\x1B]0;x\\x07 21 11")) << lines[2];
  // Row 0 is the first echo and rows 1 to 3 are the dump, so the second echo belongs on row 4. A
  // name that had cleared the screen or moved the cursor would upset these positions.
  EXPECT_EQ(lines[4], "AFTER-THE-DUMP");
}

TEST(DumpTool, FieldsInTheEditorsWordsOneLineATimbre) {
  TTempDir dir;
  TBankImage image = TBankImage::New();
  image.SetName(1, "Odd");
  // 0x05 is binary 101: the two low bits give waveform 1, and what remains, 0x04, is what the dump
  // must report as unused bits.
  image.Timbres[1].Bytes[TTimbre::CarWaveSelect] = 0x05;        // waveform 1 and a stray bit
  // In 0x3E bit 0 is 0, which means FM, bits 3-1 are 111, feedback 7, and the rest is 0x30,
  // printed as "unused feedback bits 30".
  image.Timbres[1].Bytes[TTimbre::FeedbackConnection] = 0x3E;   // FB 7, FM, OPL3 channels
  image.Timbres[1].Bytes[TTimbre::Reserved + 4] = 0x09;
  // Written as a BNK: dump reads every format (BNK keeps neither the feedback's high bits
  // nor the reserved bytes, so the IBK shows those).
  WriteAll(dir.File("odd.ibk"), std::vector<std::uint8_t>(image.Bytes().begin(), image.Bytes().end()));
  WriteAll(dir.File("odd.bnk"), EncodeBnk(OplBankOfImage(image)).Bytes);
  const TRun run = RunDump(dir, {"--fields", dir.File("odd.ibk")});
  EXPECT_EQ(run.Exit, 0);
  const auto lines = Lines(run.Out);
  ASSERT_EQ(lines.size(), 128u);
  // These are the default timbre's bytes in words. The carrier's attack and decay byte C4 gives 12
  // and 4, the modulator's A3 gives 10 and 3, and the modulator's level 0x11 shows as OutLevel 63
  // - 17 = 46. Feedback is left out because the two slots checked below differ in it.
  const std::string defaults =
      " carrier Attack 12 Decay 4 Sustain 2 Release 2 Envelope Scale on Sustain Sound off FreqMult 1"
      " OutLevel 63 KSL 0 WaveForm 0 Vibrato off Tremolo off;"
      " modulator Attack 10 Decay 3 Sustain 4 Release 3 Envelope Scale off Sustain Sound on FreqMult 1"
      " OutLevel 46 KSL 0 WaveForm 2 Vibrato off Tremolo off;";
  EXPECT_EQ(lines[0], "  0         " + defaults + " FB 6 connection AddSyn");
  // The carrier comes first in the text and only its waveform is 0, so the search finds the right
  // place; 10 is the length of "WaveForm 0".
  EXPECT_EQ(lines[1], "  1 Odd     " +
                          std::string(defaults).replace(defaults.find("WaveForm 0"), 10, "WaveForm 1") +
                          " FB 7 connection FM; carrier unused wave select bits 04;"
                          " unused feedback bits 30 reserved bytes 00 00 00 00 09");
  const TRun bnk = RunDump(dir, {dir.File("odd.bnk"), "--fields"});
  EXPECT_EQ(bnk.Exit, 0);
  // The comparison takes in the end of the line, so it also proves that the feedback and reserved
  // remarks are absent here. The stray wave select bit does survive in a BNK and is still shown.
  EXPECT_EQ(Lines(bnk.Out)[1], "  1 Odd     " +
                                   std::string(defaults).replace(defaults.find("WaveForm 0"), 10, "WaveForm 1") +
                                   " FB 7 connection FM; carrier unused wave select bits 04");
}

// The README's recipe: git shows a bank's change as the fields that changed.
TEST(DumpTool, GitShowsBankChangesThroughTheTextConversion) {
  if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no git";
  TTempDir dir;
  const std::string repo = dir.File("repo");
  // Name and address are given on the command line, so that the commit works on a machine where
  // git has no identity set up.
  const std::string git = "git -C " + repo + " -c user.name=t -c user.email=t@t ";
  ASSERT_EQ(std::system(("git init -q " + repo).c_str()), 0);
  WriteAll(repo + "/.gitattributes", "*.ibk diff=ibk\n");
  // Git adds the path of a file holding each version of the bank to this command and compares what
  // it prints. The attributes line written above ties .ibk files to this setting by the name
  // "ibk".
  ASSERT_EQ(std::system((git + "config diff.ibk.textconv '" + TIMBRIX_BINARY + " dump --fields'").c_str()), 0);
  TBankImage image = TBankImage::New();
  WriteAll(repo + "/bank.ibk", std::vector<std::uint8_t>(image.Bytes().begin(), image.Bytes().end()));
  // The first version has to be committed before the edits below, since the plain git diff
  // compares the working file with what was added here.
  ASSERT_EQ(std::system((git + "add -A && " + git + "commit -qm one").c_str()), 0);
  image.Timbres[9].SetAttackRate(TOperator::Carrier, 15);
  image.SetName(9, "Piano 1");
  WriteAll(repo + "/bank.ibk", std::vector<std::uint8_t>(image.Bytes().begin(), image.Bytes().end()));
  ASSERT_EQ(std::system((git + "diff --no-color > " + dir.File("diff")).c_str()), 0);
  const auto bytes = ReadAll(dir.File("diff"));
  std::vector<std::string> changed;
  // Keeps the removed and added lines and drops the "---" and "+++" file headings. Cutting at 31
  // characters ends just after the attack value: the sign, 3 for the number, a blank, 8 for the
  // name and 18 for " carrier Attack 12".
  for (const std::string& line : Lines(std::string(bytes.begin(), bytes.end())))
    if ((line[0] == '-' || line[0] == '+') && !line.starts_with("---") && !line.starts_with("+++"))
      changed.push_back(line.substr(0, 31));
  // Two lines out of a bank of 128 slots: the text conversion keeps the change to slot 9, where
  // both the name and the attack, 12 before, are seen to differ.
  EXPECT_EQ(changed, (std::vector<std::string>{"-  9          carrier Attack 12", "+  9 Piano 1  carrier Attack 15"}));
}

}  // namespace

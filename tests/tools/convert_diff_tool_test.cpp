// timbrix convert and timbrix diff, run as the real binary: exit codes, the lines on stderr,
// the files written, and no output file at all when a conversion fails.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "support/run_timbrix.h"
#include "bank/bank.h"
#include "bank/bank_format.h"
#include "bank/ibk_codec.h"
#include "bank/format_fixtures.h"
#include "bank/op2_codec.h"
#include "bank/timbre_fields.h"
#include "bank/wopl_codec.h"

namespace {

using testing_support::Bytes;
using testing_support::Lines;
using testing_support::ReadAll;
using testing_support::RunTimbrix;
using testing_support::TRun;
using testing_support::TTempDir;
using testing_support::WriteAll;

// The three banks are tied together: the tests below expect GenMidi's melodic set to convert byte
// for byte into Melodic, and its percussion set into Drums. A change to the OP2 file therefore
// needs both IBK files made again, and the loss counts spelled out below counted again.
const std::string BanksDir = TIMBRIX_BANKS_DIR;
const std::string Melodic = BanksDir + "/freedoom-melodic.ibk";
const std::string Drums = BanksDir + "/freedoom-drums.ibk";
const std::string GenMidi = BanksDir + "/freedoom-genmidi.op2";

// Takes args by value so that the subcommand can go in front without touching the caller's list.
// Callers give just what follows "convert"; paths are made with dir.File, because the arguments
// reach the binary as they stand.
TRun Convert(const TTempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "convert");
  return RunTimbrix(dir, args);
}

TEST(ConvertTool, AGamesOp2BankToIbkAndBack) {
  TTempDir dir;
  // With no --set the melodic set is taken, as the comparison with Melodic below shows. The
  // upper-case .IBK also checks that the format is found from the name whatever its case.
  const TRun toIbk = Convert(dir, {GenMidi, dir.File("GENMIDI.IBK")});
  EXPECT_EQ(toIbk.Exit, 0);
  EXPECT_EQ(toIbk.Out, "");
  // Losses are told on stderr while the exit status stays 0: a conversion that drops what the
  // target format cannot hold still counts as done. The whole vector is compared, so the order of
  // the lines and the absence of further ones are checked too.
  EXPECT_EQ(Lines(toIbk.Err), (std::vector<std::string>{
      "timbrix convert: names cut to 8 characters (96 instruments)",
      "timbrix convert: second voices dropped (2 instruments)",
      "timbrix convert: note offsets ignored (121 instruments)",
      "timbrix convert: the percussion set is not converted (47 instruments)"}));
  EXPECT_EQ(ReadAll(dir.File("GENMIDI.IBK")), ReadAll(Melodic));

  const TRun drums = Convert(dir, {"--set=drums", GenMidi, dir.File("drums.ibk")});
  EXPECT_EQ(drums.Exit, 0);
  EXPECT_EQ(ReadAll(dir.File("drums.ibk")), ReadAll(Drums));

  // Back, with the drums: nothing lost that IBK had; read again, the very same banks.
  const TRun toOp2 = Convert(dir, {dir.File("GENMIDI.IBK"), dir.File("NEW.OP2"), "--drums-from=" + Drums});
  EXPECT_EQ(toOp2.Exit, 0);
  EXPECT_EQ(toOp2.Err, "");
  // The size follows from the OP2 layout: 8 bytes of signature, 175 instruments of 36 bytes and
  // 175 names of 32, so 8 + 6300 + 5600 = 11908. The 175 are the 128 melodic instruments and the
  // 47 percussion ones.
  EXPECT_EQ(ReadAll(dir.File("NEW.OP2")).size(), 11908u);
  EXPECT_EQ(Convert(dir, {dir.File("NEW.OP2"), dir.File("again.ibk")}).Exit, 0);
  EXPECT_EQ(ReadAll(dir.File("again.ibk")), ReadAll(Melodic));
  // Here --set follows the two paths, while the earlier drum conversion put it before them; both
  // orders must work.
  EXPECT_EQ(Convert(dir, {dir.File("NEW.OP2"), dir.File("again-drums.ibk"), "--set=drums"}).Exit, 0);
  EXPECT_EQ(ReadAll(dir.File("again-drums.ibk")), ReadAll(Drums));
}

TEST(ConvertTool, OneGameBankThroughWoplAndBackIsTheSameFile) {
  TTempDir dir;
  // OP2 -> WOPL -> OP2: every byte of GENMIDI has its place in WOPL.
  const TRun toWopl = Convert(dir, {GenMidi, dir.File("genmidi.wopl")});
  EXPECT_EQ(toWopl.Exit, 0);
  EXPECT_EQ(toWopl.Err, "");
  const TRun back = Convert(dir, {dir.File("genmidi.wopl"), dir.File("BACK.OP2")});
  EXPECT_EQ(back.Exit, 0);
  EXPECT_EQ(back.Err, "");
  // Comparing with the original file, not just with a decoded bank, also catches a change in bytes
  // that the decoder might not look at.
  EXPECT_EQ(ReadAll(dir.File("BACK.OP2")), ReadAll(GenMidi));
  // The WOPL bank as an IBK is the melodic IBK the OP2 gives, with the same losses said.
  const TRun toIbk = Convert(dir, {dir.File("genmidi.wopl"), dir.File("m.ibk")});
  EXPECT_EQ(toIbk.Exit, 0);
  EXPECT_EQ(ReadAll(dir.File("m.ibk")), ReadAll(Melodic));
  // The loss lines name neither input nor output, so the stderr of two runs with different paths
  // can be compared as it is. The direct conversion from the OP2 serves as the expected text.
  EXPECT_EQ(toIbk.Err, Convert(dir, {GenMidi, dir.File("m2.ibk")}).Err);
  // IBK -> WOPL -> IBK.
  EXPECT_EQ(Convert(dir, {Drums, dir.File("drums.wopl")}).Exit, 0);
  EXPECT_EQ(Convert(dir, {dir.File("drums.wopl"), dir.File("drums.ibk")}).Exit, 0);
  EXPECT_EQ(ReadAll(dir.File("drums.ibk")), ReadAll(Drums));
  // dump and diff read it as they read the OP2.
  EXPECT_EQ(RunTimbrix(dir, {"dump", dir.File("genmidi.wopl")}).Out, RunTimbrix(dir, {"dump", GenMidi}).Out);
  EXPECT_EQ(RunTimbrix(dir, {"diff", "--set=drums", dir.File("genmidi.wopl"), GenMidi}).Exit, 0);
  // The formats that are only read are refused as outputs, as a command line that cannot run.
  const TRun toTmb = Convert(dir, {GenMidi, dir.File("x.tmb")});
  // Status 2 marks a command line that cannot be carried out, as against 1 for a file that could
  // not be read or written. The choice rests on the output's extension, since the input here is a
  // good bank.
  EXPECT_EQ(toTmb.Exit, 2);
  EXPECT_EQ(Lines(toTmb.Err),
            std::vector<std::string>{"timbrix convert: " + dir.File("x.tmb") +
                                     ": TMB files are read, not written (write .ibk, .sbi, .op2, .bnk or .wopl)"
                                     "; see timbrix --help"});
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.tmb")));
}

TEST(ConvertTool, FourOperatorInstrumentsAreSaidByDumpAndDiff) {
  TTempDir dir;
  auto bank = DecodeOp2(ReadAll(GenMidi));
  ASSERT_TRUE(bank);
  // The flag is set on the decoded bank and nothing else is changed, so the first pair of
  // operators stays equal to GenMidi's. That is what lets the diff below end with 0 and still have
  // something to say on stderr.
  bank->Bank.Sets[0].Instruments[5].FourOperator = true;
  WriteAll(dir.File("four.wopl"), EncodeWopl(bank->Bank).Bytes);
  const TRun dump = RunTimbrix(dir, {"dump", dir.File("four.wopl")});
  EXPECT_EQ(dump.Exit, 0);
  const auto lines = Lines(dump.Out);
  ASSERT_EQ(lines.size(), 128u);
  EXPECT_TRUE(lines[5].ends_with(" (four-operator: first pair)")) << lines[5];
  // The neighbouring slot guards against the remark being printed on lines whose instrument does
  // not have the flag.
  EXPECT_FALSE(lines[4].ends_with(")")) << lines[4];
  const TRun diff = RunTimbrix(dir, {"diff", dir.File("four.wopl"), GenMidi});
  EXPECT_EQ(diff.Exit, 0);
  EXPECT_EQ(Lines(diff.Err), std::vector<std::string>{"timbrix diff: " + dir.File("four.wopl") +
                                                      ": 1 four-operator instrument compared by its first pair"});
}

TEST(ConvertTool, ABnkBankConvertsWithItsNamesAndSaysWhatItCouldNotRead) {
  TTempDir dir;
  // 128 instruments whose name entries all carry 0 in the "used" byte.
  WriteAll(dir.File("unused.bnk"), testing_support::BnkFixture(128, 0));
  const TRun run = Convert(dir, {dir.File("unused.bnk"), dir.File("u.ibk")});
  EXPECT_EQ(run.Exit, 0);
  EXPECT_EQ(Lines(run.Err), std::vector<std::string>{"timbrix convert: used flags of the name list dropped (128 instruments)"});
  auto image = DecodeIbk(ReadAll(dir.File("u.ibk")));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Name(0), "INST000");
  EXPECT_EQ(image->Name(127), "INST127");
  // The fixture's timbre 5 has a modulator attack of 5, so this shows that slot 5 got its own
  // instrument and not that of a neighbour.
  EXPECT_EQ(image->Timbres[5].AttackRate(TOperator::Modulator), 5);
  // BNK to BNK keeps those bytes as they were.
  EXPECT_EQ(Convert(dir, {dir.File("unused.bnk"), dir.File("again.bnk")}).Err, "");
  EXPECT_EQ(ReadAll(dir.File("again.bnk")), ReadAll(dir.File("unused.bnk")));

  // An entry that points past the data: the rest is converted, the entry said, and the
  // exit status is no success.
  Bytes broken = testing_support::BnkFixture(128, 1);
  // A BNK file has a 28-byte header and then name entries of 12 bytes, each starting with a 16-bit
  // instrument index. Entry 7 is thus at 28 + 84 = 112, and index 4000 at 30 bytes an instrument
  // points to about 120000, far past the 5404 bytes of this file.
  WriteU16(broken, 28 + 12 * 7, 4000);
  WriteAll(dir.File("broken.bnk"), broken);
  const TRun partial = Convert(dir, {dir.File("broken.bnk"), dir.File("b.ibk")});
  // Unlike the other failures tested here, a partial read does write its output. Status 1 and the
  // second stderr line are what tell a script that the file is incomplete.
  EXPECT_EQ(partial.Exit, 1);
  EXPECT_EQ(Lines(partial.Err), (std::vector<std::string>{
      "timbrix convert: name entries skipped: their instrument lies past the end of the file (1 entry)",
      "timbrix convert: " + dir.File("b.ibk") + " lacks what could not be read"}));
  auto salvaged = DecodeIbk(ReadAll(dir.File("b.ibk")));
  ASSERT_TRUE(salvaged);
  // The skipped entry leaves no gap: what followed it moves down by one, so slot 7 holds the name
  // of entry 8. Slot numbers after a skipped entry therefore no longer match the positions in the
  // BNK's name list.
  EXPECT_EQ(salvaged->Name(7), "INST008");
  const TRun dump = RunTimbrix(dir, {"dump", dir.File("broken.bnk")});
  EXPECT_EQ(dump.Exit, 1);
  // Only 127 instruments could be read, yet the listing keeps its 128 lines; the loss shows in the
  // status and on stderr.
  EXPECT_EQ(Lines(dump.Out).size(), 128u);
  EXPECT_EQ(Lines(dump.Err), std::vector<std::string>{"timbrix dump: " + dir.File("broken.bnk") +
      ": name entries skipped: their instrument lies past the end of the file (1 entry)"});
  // diff compares what it read, but a bank it could not read whole is never "equal", nor
  // merely "different": the entry is said and the status is trouble's.
  const std::string skipped = "timbrix diff: " + dir.File("broken.bnk") +
                              ": name entries skipped: their instrument lies past the end of the file (1 entry)";
  // b.ibk was made from broken.bnk, so the two agree in all that could be read and stdout stays
  // empty. Status 2 must still win over the 0 that equal banks would give.
  const TRun same = RunTimbrix(dir, {"diff", dir.File("b.ibk"), dir.File("broken.bnk")});
  EXPECT_EQ(same.Exit, 2);
  EXPECT_EQ(same.Out, "");
  EXPECT_EQ(Lines(same.Err), std::vector<std::string>{skipped});
  const TRun other = RunTimbrix(dir, {"diff", dir.File("broken.bnk"), Melodic});
  EXPECT_EQ(other.Exit, 2);
  // Differences are still listed when a bank was read in part, but the status is 2 and not the 1
  // of a plain difference. The number of slots is left open; the summary's wording is what counts.
  EXPECT_TRUE(other.Out.ends_with(" of 128 slots differ\n")) << other.Out;
  EXPECT_EQ(Lines(other.Err), std::vector<std::string>{skipped});
}

TEST(ConvertTool, OneInstrumentThroughAnSbiFile) {
  TTempDir dir;
  const TRun toSbi = Convert(dir, {Melodic, dir.File("guitar.sbi"), "--timbre", "30"});
  EXPECT_EQ(toSbi.Exit, 0);
  EXPECT_EQ(toSbi.Err, "");
  const Bytes sbi = ReadAll(dir.File("guitar.sbi"));
  // An SBI file is a 4-byte signature, a 32-byte name and 16 bytes of timbre, 52 in all. The
  // assertion has to stop the test on another size, because the comparison below starts at offset
  // 36.
  ASSERT_EQ(sbi.size(), 52u);
  const Bytes bank = ReadAll(Melodic);
  // In an IBK file the timbres follow a 4-byte signature, 16 bytes each, so timbre 30 starts at 4
  // + 480 = 484. SBI bytes 36 to 51 must be the same 16.
  EXPECT_TRUE(std::equal(sbi.begin() + 36, sbi.end(), bank.begin() + 4 + 16 * 30));

  // An SBI input is a bank whose timbre 0 is the instrument; one timbre of an OP2 bank
  // says only what that instrument lost.
  EXPECT_EQ(Convert(dir, {dir.File("guitar.sbi"), dir.File("one.ibk")}).Exit, 0);
  auto one = DecodeIbk(ReadAll(dir.File("one.ibk")));
  ASSERT_TRUE(one);
  EXPECT_TRUE(std::equal(one->Timbres[0].Bytes.begin(), one->Timbres[0].Bytes.end(), bank.begin() + 4 + 16 * 30));
  EXPECT_EQ(one->Name(0), "Distorti");
  // The slots that the single instrument does not fill hold the default timbre, not zeros.
  EXPECT_EQ(one->Timbres[1], DefaultTimbre);
  // This run uses the --timbre=30 spelling and the first one used two arguments, so both forms are
  // covered. The counts in its messages drop to 1, and the line about the unconverted percussion
  // set is gone.
  const TRun fromOp2 = Convert(dir, {GenMidi, dir.File("x.SBI"), "--timbre=30"});
  EXPECT_EQ(fromOp2.Exit, 0);
  EXPECT_EQ(Lines(fromOp2.Err), (std::vector<std::string>{
      "timbrix convert: names cut to 8 characters (1 instrument)",
      "timbrix convert: note offsets ignored (1 instrument)"}));
}

TEST(ConvertTool, BnkRoundTripOfTheRealBank) {
  // BNK has no place for bits 7-4 of the feedback byte (an OPL2 ignores them; an OPL3 reads
  // its output channels there): they are said to be lost, and the rest comes back byte for
  // byte.
  TTempDir dir;
  const TRun toBnk = Convert(dir, {Melodic, dir.File("m.bnk")});
  EXPECT_EQ(toBnk.Exit, 0);
  // 28 bytes of header, 128 name entries of 12 bytes and 128 instruments of 30 give 28 + 1536 +
  // 3840 = 5404.
  EXPECT_EQ(ReadAll(dir.File("m.bnk")).size(), 5404u);
  Bytes expected = ReadAll(Melodic);
  int withBits = 0;
  for (int n = 0; n < 128; ++n) {
    // Byte 10 of a timbre holds feedback and connection. A value of 0x3A would have 0x30 in its
    // high half, so it is counted here and expected back as 0x0A. The count has to be taken before
    // the mask on the next line clears those bits.
    withBits += (expected[4 + 16 * n + 10] & 0xF0) != 0;
    expected[4 + 16 * n + 10] &= 0x0F;
  }
  EXPECT_EQ(Lines(toBnk.Err), std::vector<std::string>{"timbrix convert: unused bits 7-4 of the feedback byte dropped (" +
                                                       std::to_string(withBits) + " timbres)"});
  const TRun back = Convert(dir, {dir.File("m.bnk"), dir.File("m.ibk")});
  EXPECT_EQ(back.Exit, 0);
  EXPECT_EQ(back.Err, "");
  EXPECT_EQ(ReadAll(dir.File("m.ibk")), expected);
  // And diff says exactly that.
  const TRun diff = RunTimbrix(dir, {"diff", Melodic, dir.File("m.bnk")});
  EXPECT_EQ(diff.Exit, 1);
  const auto lines = Lines(diff.Out);
  // Each changed slot gives two lines, its heading and one field, and the summary comes last: with
  // 3 such slots there would be 7 lines. The loop below visits the odd indexes, which are the
  // field lines, and stops short of the summary.
  ASSERT_EQ(lines.size(), 2u * withBits + 1);
  for (std::size_t i = 1; i + 1 < lines.size(); i += 2)
    EXPECT_TRUE(lines[i].starts_with("  unused feedback bits ") && lines[i].ends_with(" -> 00")) << lines[i];
}

TEST(ConvertTool, ErrorsAreOneLineAndWriteNothing) {
  TTempDir dir;
  WriteAll(dir.File("text.ibk"), "not a bank at all\n");
  const Bytes bank = ReadAll(Melodic);
  // The cases that try to write over an input aim at this copy, directly or through the links made
  // next, so the shared bank file is never the target.
  WriteAll(dir.File("copy.ibk"), bank);
  ::symlink(dir.File("copy.ibk").c_str(), dir.File("link.ibk").c_str());
  ::symlink(dir.File("copy.ibk").c_str(), dir.File("link.op2").c_str());
  ::mkdir(dir.File("ro").c_str(), 0555);
  // What the command line asks cannot be done (2), or a file cannot be read or written (1).
  struct TCase { std::vector<std::string> Args; std::string Err; std::string Out; int Exit = 1; };
  // The pointer to --help ends the messages with status 2. Those with status 1 do without it,
  // since another look at the options would not help with a file that cannot be used.
  const std::string help = "; see timbrix --help";
  // In each row Out names the file that must not exist afterwards. It is empty where the target
  // was there before the run, or where no output was given; the two files that serve as such
  // targets are compared after the loop. Exit is written out only where it is 2.
  const TCase cases[] = {
      {{Melodic, dir.File("x.wav")},
       "timbrix convert: " + dir.File("x.wav") + ": the name does not say the format (.ibk, .sbi, .op2, .bnk or .wopl)" + help,
       "x.wav", 2},
      {{Melodic, dir.File("x.sbi")}, "timbrix convert: an SBI file holds one timbre: say which with --timbre N" + help,
       "x.sbi", 2},
      {{Melodic, dir.File("x.bnk"), "--timbre", "3"},
       "timbrix convert: --timbre takes one timbre into an SBI file; " + dir.File("x.bnk") + " is a bank" + help,
       "x.bnk", 2},
      {{Melodic, dir.File("x.sbi"), "--timbre", "128"},
       "timbrix convert: --timbre must be a number from 0 to 127, not '128'" + help, "x.sbi", 2},
      {{Melodic, dir.File("x.ibk"), "--drums-from=" + Drums},
       "timbrix convert: --drums-from gives an OP2 or WOPL file its percussion; " + dir.File("x.ibk") + " is not one" + help,
       "x.ibk", 2},
      {{Melodic, dir.File("x.ibk"), "--set=drums"},
       "timbrix convert: --set=drums reads a bank's percussion set; " + Melodic + " is IBK, which has none", "x.ibk"},
      {{Melodic}, "timbrix convert: needs IN and OUT, the bank and the file to write" + help, "", 2},
      {{Melodic, dir.File("x.ibk"), "--frob"}, "timbrix convert: unknown option '--frob'" + help, "x.ibk", 2},
      {{dir.File("missing.op2"), dir.File("x.ibk")},
       "timbrix convert: " + dir.File("missing.op2") + ": No such file or directory", "x.ibk"},
      {{dir.File("text.ibk"), dir.File("x.bnk")},
       "timbrix convert: " + dir.File("text.ibk") + ": not a bank (no IBK, SBI, OP2, BNK, WOPL or CMF signature, nor a GTL, INS or TMB layout)", "x.bnk"},
      {{GenMidi, dir.File("x.op2"), "--drums-from", dir.File("text.ibk")},
       "timbrix convert: " + dir.File("text.ibk") + ": not a bank (no IBK, SBI, OP2, BNK, WOPL or CMF signature, nor a GTL, INS or TMB layout)", "x.op2"},
      {{dir.File("link.ibk"), dir.File("copy.ibk")},
       "timbrix convert: " + dir.File("copy.ibk") + " is the bank being converted; write to a file of its own", ""},
      {{dir.File("copy.ibk"), dir.File("ro/../copy.ibk")},
       "timbrix convert: " + dir.File("ro/../copy.ibk") + " is the bank being converted; write to a file of its own", ""},
      // A file that is there and is no bank is never replaced; neither is a bank read for it.
      {{Melodic, dir.File("text.ibk")},
       "timbrix convert: Cannot write " + dir.File("text.ibk") + ": it exists and is not an instrument bank", ""},
      {{GenMidi, dir.File("link.op2"), "--drums-from", dir.File("copy.ibk")},
       "timbrix convert: Cannot write " + dir.File("link.op2") + ": it is a bank being converted", ""},
      {{GenMidi, dir.File("x.op2"), "--drums-from", dir.File("x.op2")},
       "timbrix convert: " + dir.File("x.op2") + ": No such file or directory", "x.op2"},
  };
  // The rows share one directory and run in order. The last one needs x.op2 to be missing, which
  // holds because the earlier rows that name it write nothing.
  for (const TCase& c : cases) {
    const TRun run = Convert(dir, c.Args);
    EXPECT_EQ(run.Exit, c.Exit) << c.Err;
    EXPECT_EQ(run.Out, "");
    // Comparing the whole list of lines makes a second message fail as well as a wrong one.
    EXPECT_EQ(Lines(run.Err), std::vector<std::string>{c.Err});
    if (!c.Out.empty()) {
      EXPECT_FALSE(std::filesystem::exists(dir.File(c.Out))) << c.Out;
    }
  }
  EXPECT_EQ(ReadAll(dir.File("copy.ibk")), bank);
  // text.ibk was both an input that is not a bank and a target that must not be replaced, so its
  // bytes have to outlast both uses.
  EXPECT_EQ(ReadAll(dir.File("text.ibk")), testing_support::FileBytes("not a bank at all\n"));

  // A directory that cannot be written: the reason, and no file (nor a temporary one) left.
  if (!testing_support::RunningAsRoot()) {
    // The directory has mode 0555, so no file can be created in it. Root is not held back by
    // permission bits, which is why this part is skipped for root.
    const TRun run = Convert(dir, {Melodic, dir.File("ro/x.ibk")});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(Lines(run.Err), std::vector<std::string>{"timbrix convert: Cannot write " + dir.File("ro/x.ibk") +
                                                       ": Permission denied"});
  }
  // /dev/full is a device and not a directory, so no path below it can be opened, by root either.
  // Only the number of lines is checked, leaving the reason given by the system open.
  const TRun full = Convert(dir, {Melodic, "/dev/full/x.ibk"});
  EXPECT_EQ(full.Exit, 1);
  EXPECT_EQ(Lines(full.Err).size(), 1u);
  ::chmod(dir.File("ro").c_str(), 0755);
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("ro")));
}

// The counterpart of Convert, but the statuses mean other things: 0 says equal, 1 says that
// differences were found, and 2 is for trouble.
TRun Diff(const TTempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "diff");
  return RunTimbrix(dir, args);
}

TEST(DiffTool, FieldsThatDifferInTheEditorsWords) {
  TTempDir dir;
  auto image = DecodeIbk(ReadAll(Melodic));
  ASSERT_TRUE(image);
  // The edits go into a copy. Below, t refers into the copy and old into the untouched image, from
  // which the expected "before" values are taken.
  TBankImage changed = *image;
  TTimbre& t = changed.Timbres[9];
  const TTimbre& old = image->Timbres[9];
  // Adding 1 modulo 16 always gives another value that fits the four bits, with 15 going to 0. The
  // fixed values set below, such as feedback 3, count as changes only because slot 9 of the bank
  // holds something else.
  t.SetAttackRate(TOperator::Carrier, (old.AttackRate(TOperator::Carrier) + 1) % 16);
  t.SetTotalLevel(TOperator::Carrier, 13);                         // OutLevel 50
  t.SetSustainingEnvelope(TOperator::Modulator, 1 - old.SustainingEnvelope(TOperator::Modulator));
  t.SetFeedback(3);
  t.SetConnection(1 - old.Connection());
  changed.SetName(9, "Piano 1");
  // Bytes 11 to 15 of a timbre are the reserved ones. Changing the first and the last shows that
  // all five are printed, and that a slot differing in nothing else is still reported.
  changed.Timbres[100].Bytes[11] = 1;
  changed.Timbres[100].Bytes[15] = 5;
  WriteAll(dir.File("b.ibk"), Bytes(changed.Bytes().begin(), changed.Bytes().end()));
  const TRun run = Diff(dir, {Melodic, dir.File("b.ibk")});
  EXPECT_EQ(run.Exit, 1);
  EXPECT_EQ(run.Err, "");
  const auto fields = UnpackTimbre(old);
  // Looks up a field's unpacked value by the name that diff prints. Fields of one operator need
  // op; those of the whole timbre, such as FB, leave it out. The index is used without a check, so
  // the name must be one in TTimbre::Fields.
  const auto field = [&](std::string_view name, std::optional<TOperator> op = std::nullopt) {
    return fields[*FindField(TTimbre::Fields, name, op)];
  };
  const int carrierAttack = field("Attack", TOperator::Carrier);
  const bool modulatorSustainSound = field("Sustain Sound", TOperator::Modulator) != 0;
  auto onOff = [](bool on) { return std::string(on ? "on" : "off"); };
  // The lines are compared in order: the name first, then the carrier's fields, the modulator's,
  // and last those of the whole timbre. This is not the order in which the edits were made above.
  std::vector<std::string> expected{
      "slot 9 \"" + image->Name(9) + "\" \"Piano 1\"",
      "  name " + image->Name(9) + " -> Piano 1",
      "  carrier Attack " + std::to_string(carrierAttack) + " -> " + std::to_string((carrierAttack + 1) % 16),
      "  carrier OutLevel " + std::to_string(field("OutLevel", TOperator::Carrier)) + " -> 50",
      "  modulator Sustain Sound " + onOff(modulatorSustainSound) + " -> " + onOff(!modulatorSustainSound),
      "  FB " + std::to_string(field("FB")) + " -> 3",
      std::string("  connection ") + (field("connection") != 0 ? "AddSyn -> FM" : "FM -> AddSyn")};
  expected.push_back("slot 100 \"" + image->Name(100) + "\" \"" + image->Name(100) + "\"");
  expected.push_back("  reserved bytes 00 00 00 00 00 -> 01 00 00 00 05");
  expected.push_back("2 of 128 slots differ");
  EXPECT_EQ(Lines(run.Out), expected);
}

TEST(DiffTool, EqualBanksInAnyFormatAndErrors) {
  TTempDir dir;
  // The game's OP2 bank and the IBK banks made from it hold the same timbres.
  TRun run = Diff(dir, {GenMidi, Melodic});
  EXPECT_EQ(run.Exit, 0);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(Diff(dir, {"--set=drums", GenMidi, Drums}).Exit, 0);
  // Without --set=drums the same OP2 file is compared by its melodic set and differs from Drums.
  // This shows that the 0 just above came from the option.
  EXPECT_EQ(Diff(dir, {GenMidi, Drums}).Exit, 1);

  // The first letter fits an IBK signature but the rest does not, so the file is reported as no
  // bank at all and not as one that is too short.
  WriteAll(dir.File("short.ibk"), Bytes(100, 'I'));
  struct TCase { std::vector<std::string> Args; std::string Err; };
  const TCase cases[] = {
      {{Melodic}, "timbrix diff: needs two banks, A and B; see timbrix --help"},
      {{Melodic, dir.File("none.ibk")}, "timbrix diff: " + dir.File("none.ibk") + ": No such file or directory"},
      {{dir.File("short.ibk"), Melodic},
       "timbrix diff: " + dir.File("short.ibk") + ": not a bank (no IBK, SBI, OP2, BNK, WOPL or CMF signature, nor a GTL, INS or TMB layout)"},
      {{"-x", Melodic, Drums}, "timbrix diff: unknown option '-x'; see timbrix --help"},
  };
  for (const TCase& c : cases) {
    run = Diff(dir, c.Args);
    // Even a missing file gives 2 here, where convert gives 1, because for diff 1 already means
    // that the banks differ.
    EXPECT_EQ(run.Exit, 2) << c.Err;
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(Lines(run.Err), std::vector<std::string>{c.Err});
  }
}

}  // namespace

namespace {

// Where both files keep instruments whole, diff compares what a game hears beyond the first
// voice and the names whole; an edit there is never "equal".
TEST(DiffTool, AnOp2FilesSecondVoicesFixedNotesAndLongNamesAreCompared) {
  TTempDir dir;
  const auto bytes = ReadAll(GenMidi);
  auto decoded = DecodeOp2(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(decoded);
  TOplBank& bank = decoded->Bank;
  TOplInstrument& honky = bank.Sets[0].Instruments[3];
  honky.Voices[1].Timbre.SetTotalLevel(TOperator::Modulator, 20);   // OutLevel 63 - 20
  // Cut to 8 characters, both the old and the new name are "Honky-to", so only a comparison of
  // whole names can see this edit.
  honky.SetName("Honky-tonk Piano 2");                              // beyond the image's 8 characters
  bank.Sets[1].Instruments[0].FixedNote = 22;                       // key 35
  // Both sets go into one file, so the two runs below read the same pair of files and differ only
  // in the set they compare. The melodic run must count one slot, slot 3, and say nothing of the
  // percussion edit.
  const TEncodedBank encoded = EncodeOp2(bank);
  WriteAll(dir.File("edited.op2"), std::string(encoded.Bytes.begin(), encoded.Bytes.end()));

  const TRun melodic = RunTimbrix(dir, {"diff", GenMidi, dir.File("edited.op2")});
  EXPECT_EQ(melodic.Exit, 1) << melodic.Err;
  // The modulator level of 20 shows as 63 - 20 = 43; the 42 before it stands for a stored level of
  // 21.
  EXPECT_EQ(melodic.Out, "slot 3 \"Honky-tonk Piano\" \"Honky-tonk Piano 2\"\n"
                         "  name Honky-tonk Piano -> Honky-tonk Piano 2\n"
                         "  voice 2 modulator OutLevel 42 -> 43\n"
                         "1 of 128 slots differ\n");
  const TRun drums = RunTimbrix(dir, {"diff", "--set=drums", GenMidi, dir.File("edited.op2")});
  EXPECT_EQ(drums.Exit, 1) << drums.Err;
  EXPECT_NE(drums.Out.find("slot 0 \"Acoustic Bass Drum\" \"Acoustic Bass Drum\"\n  fixed note 21 -> 22\n"),
            std::string::npos)
      << drums.Out;
}

}  // namespace

#include "util/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/os/os_test_support.h"

namespace {

using testing_support::FileBytes;
using testing_support::ReadAll;
using testing_support::TTempDir;
using testing_support::WriteAll;
using E = std::vector<TSettingEntry>;

TSettings ReadSettings(const TTempDir& dir, std::string_view text) {
  WriteAll(dir.File("TIMBRIX.INI"), text);
  return TSettings(dir.File("TIMBRIX.INI"));
}

TEST(SettingsRead, LinesGiveEntries) {
  const std::string key40(40, 'k');
  // The expected key is both cut and upper-cased: 40 times k in the file becomes 32 times K in the
  // entry.
  const std::string key32(32, 'K');
  const struct {
    const char* What;
    std::string Text;
    E Entries;
  } cases[] = {
      {"lower-case key", "vmode=43/50Lines\r\n", E{{"VMODE", "43/50Lines"}}},
      {"separators", "A=1\r\nB = 2\r\nC 3\r\nD==4\r\n\tE\t5\r\n",
       E{{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}, {"E", "5"}}},
      {"value ends at a blank", "VMODE=25 Lines\r\n", E{{"VMODE", "25"}}},
      {"same key replaces", "VMODE=A\r\nVMODE=B\r\n", E{{"VMODE", "B"}}},
      // The later line looks for "vmode", which no upper-case key equals.
      {"lower-case keys add", "vmode=A\r\nvmode=B\r\n", E{{"VMODE", "A"}, {"VMODE", "B"}}},
      {"comments", "; VMODE=1\r\n   ;VMODE=2\r\n;\r\nVMODE=43/50Lines ;note\r\n",
       E{{"VMODE", "43/50Lines"}}},
      {"blank lines and no final CR", "\r\n   \r\n\r\nA=1\r\n \t \r\nB=2", E{{"A", "1"}, {"B", "2"}}},
      {"0x1A ends the file", "A=1\r\nB=2\x1A\r\nC=3\r\n", E{{"A", "1"}, {"B", "2"}}},
      {"key without value", "VMODE\r\nFMADDR=\r\n", E{{"VMODE", ""}, {"FMADDR", ""}}},
      {"40-character keys are cut and never found again",
       key40 + "=1\r\n" + key40 + "=2\r\n", E{{key32, "1"}, {key32, "2"}}},
      {"values are cut to 32", "V=" + std::string(40, 'v') + "\r\n", E{{"V", std::string(32, 'v')}}},
      // 1 + 253 blanks + "B" is 255 characters: the "C" after them is cut off.
      {"lines are cut to 255", "A" + std::string(253, ' ') + "BC\r\nD=1\r\n", E{{"A", "B"}, {"D", "1"}}},
      {"long line's rest is skipped", "A=1" + std::string(300, ' ') + "X=Y\r\nB=2\r\n",
       E{{"A", "1"}, {"B", "2"}}},
      // Lines end at CR LF, and at a lone LF as files edited here have them.
      {"LF-only lines", "A=1\nB=2\r\nC=3\n", E{{"A", "1"}, {"B", "2"}, {"C", "3"}}},
      {"CR CR LF", "A=1\r\r\nB=2\r\n", E{{"A", "1"}, {"B", "2"}}},
      {"empty file", "", E{}},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(ReadSettings(dir, c.Text).Entries(), c.Entries);
  }
}

TEST(SettingsRead, MissingOrUnreadableFileGivesAnEmptyStore) {
  TTempDir dir;
  EXPECT_TRUE(TSettings(dir.File("NONE.INI")).Entries().empty());
  EXPECT_TRUE(TSettings(dir.Path()).Entries().empty());   // a directory
}

TEST(SettingsRead, OnlyTheFirst64KBOfARegularFileCount) {
  TTempDir dir;
  // Comment lines up to the mark, then a line that the mark cuts: what comes after the mark
  // is ignored as if the file ended there.
  std::string text = "A=1\r\n";
  while (text.size() < TSettings::MaxFileSize - 100) text += "; padding padding padding\r\n";
  text += std::string(TSettings::MaxFileSize - 4 - text.size(), ' ') + "CUT=VALUE\r\nLATE=1\r\n";
  WriteAll(dir.File("BIG.INI"), text);
  EXPECT_EQ(TSettings(dir.File("BIG.INI")).Entries(), (E{{"A", "1"}, {"CUT", ""}}));

  // A link to an endless device grew the store without end (5 GB in 9 s), a named pipe held
  // the start-up: both read as a missing file, at once. The child gives up after 5 s.
  ASSERT_EQ(::mkfifo(dir.File("PIPE.INI").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.File("ZERO.INI"));
  const std::string failures = testing_support::RunChecksInChild([&](testing_support::TChildChecks& check) {
    ::alarm(5);
    // A writer that never writes.
    if (!check.That(::open(dir.File("PIPE.INI").c_str(), O_RDWR) >= 0, "the pipe opens")) return;
    check.That(TSettings(dir.File("PIPE.INI")).Entries().empty(), "the pipe reads as no settings");
    check.That(TSettings(dir.File("ZERO.INI")).Entries().empty(), "the link to /dev/zero reads as no settings");
  });
  EXPECT_EQ(failures, "");
}

TEST(SettingsRead, ManyKeysKeepTheRulesOfTheStore) {
  // Each line looked its key up by scanning every entry: 200,000 keys took 88 s to read.
  constexpr int Count = 200'000;
  std::string text;
  for (int i = 0; i < Count; ++i) text += "key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  text += "KEY7=seven\r\n"    // the same key: the first KEY7 takes the value
          "key5=again\r\n"    // "key5" is no upper-case key: a second KEY5 at the end
          "key5=third\r\n";
  TSettings settings(std::string{});
  settings.ReadText(text);
  const E& entries = settings.Entries();
  ASSERT_EQ(entries.size(), std::size_t(Count + 2));
  for (int i = 0; i < Count; i += 997) EXPECT_EQ(entries[std::size_t(i)].Key, "KEY" + std::to_string(i));
  EXPECT_EQ(entries[7].Value, "seven");
  EXPECT_EQ(entries[Count], (TSettingEntry{"KEY5", "again"}));
  EXPECT_EQ(entries[Count + 1], (TSettingEntry{"KEY5", "third"}));
  // Lookups and changes find the first entry of a key written twice.
  EXPECT_EQ(settings.GetValue("KEY5"), "5");
  settings.SetValue("KEY5", "changed");
  EXPECT_EQ(entries[5].Value, "changed");
  EXPECT_EQ(entries[Count].Value, "again");
  EXPECT_EQ(settings.GetValue("KEY199999"), "199999");
  EXPECT_EQ(settings.GetValue("key1"), std::nullopt);
}

TEST(SettingsValues, GetAndSetCompareKeysExactly) {
  TTempDir dir;
  TSettings settings = ReadSettings(dir, "vmode=43/50Lines\r\n");
  EXPECT_EQ(settings.GetValue("VMODE"), "43/50Lines");
  EXPECT_EQ(settings.GetValue("vmode"), std::nullopt);
  EXPECT_EQ(settings.FindEntry("VMOD"), nullptr);

  // SetValue keeps the blank inside a value, unlike reading, where the line "VMODE=25 Lines" gives
  // just "25".
  settings.SetValue("VMODE", "25 Lines");
  settings.SetValue("fmaddr", "$220");   // added as FMADDR
  settings.SetValue("fmaddr", "$240");   // "fmaddr" is still not found: another entry
  EXPECT_EQ(settings.Entries(), (E{{"VMODE", "25 Lines"}, {"FMADDR", "$220"}, {"FMADDR", "$240"}}));
  // Two entries now have the key FMADDR. The lookup stops at the first, so it gives "$220" and not
  // the later "$240".
  EXPECT_EQ(settings.GetValue("FMADDR"), "$220");
  settings.SetValue("FMADDR", std::string(33, '1'));
  EXPECT_EQ(settings.GetValue("FMADDR"), std::string(32, '1'));
}

TEST(SettingsSave, WritesUpperCaseKeysWithCrLfAndNothingElse) {
  TTempDir dir;
  TSettings settings = ReadSettings(dir, "; my settings\r\nvmode = 43/50Lines extra\r\n\r\nOther=x\r\n");
  settings.SetValue("FMADDR", "$220");
  ASSERT_TRUE(settings.Save());
  // The output is built from the entries alone. The comment line, the blank line and the word
  // "extra" are gone because reading did not store them, and the entry added by SetValue comes
  // last.
  EXPECT_EQ(ReadAll(dir.File("TIMBRIX.INI")), FileBytes("VMODE=43/50Lines\r\nOTHER=x\r\nFMADDR=$220\r\n"));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"TIMBRIX.INI"});   // no temporary file left

  // No such file exists yet, so the store starts without entries. Saving it still succeeds and
  // leaves a file of zero bytes.
  TSettings empty(dir.File("EMPTY.INI"));
  ASSERT_TRUE(empty.Save());
  EXPECT_EQ(ReadAll(dir.File("EMPTY.INI")), FileBytes(""));
}

TEST(SettingsSave, CreatesTheDirectoryAndReportsFailure) {
  TTempDir dir;
  TSettings settings(dir.File("config/timbrix/TIMBRIX.INI"));
  settings.SetValue("VMODE", "25 Lines");
  ASSERT_TRUE(settings.Save());
  EXPECT_EQ(ReadAll(dir.File("config/timbrix/TIMBRIX.INI")), FileBytes("VMODE=25 Lines\r\n"));

  // A directory that cannot be written: false, and the old file is as it was.
  std::filesystem::create_directory(dir.File("ro"));
  WriteAll(dir.File("ro/TIMBRIX.INI"), "VMODE=43/50Lines\r\n");
  ::chmod(dir.File("ro/TIMBRIX.INI").c_str(), 0644);   // neither it nor its directory for others
  ::chmod(dir.File("ro").c_str(), 0555);
  const int result = testing_support::RunInChild(
      [&] {
        TSettings ro(dir.File("ro/TIMBRIX.INI"));
        ro.SetValue("VMODE", "25 Lines");
        return ro.Save() ? 1 : 0;
      },
      /*asOrdinaryUser=*/true);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadAll(dir.File("ro/TIMBRIX.INI")), FileBytes("VMODE=43/50Lines\r\n"));
}

TEST(SettingsLocation, ProgramDirectoryWhenWritableElseTheUsersOwn) {
  TTempDir dir;
  const std::string program = dir.File("bin");
  const std::string config = dir.File("config");
  std::filesystem::create_directories(program);
  const std::string programFile = program + "/TIMBRIX.INI";
  const std::string userFile = config + "/timbrix/TIMBRIX.INI";

  // With true as the third argument, reading and saving both use the program directory. The file
  // need not exist for its path to be returned.
  auto at = LocateSettings("TIMBRIX.INI", program, true, config);
  EXPECT_EQ(at.ReadPath, programFile);
  EXPECT_EQ(at.SavePath, programFile);

  // Not writable, no file of the user's yet: read the program's, save the user's.
  at = LocateSettings("TIMBRIX.INI", program, false, config);
  EXPECT_EQ(at.ReadPath, programFile);
  EXPECT_EQ(at.SavePath, userFile);

  // Once saved, the user's file is what the next start reads.
  WriteAll(programFile, "VMODE=25Lines\r\n");
  // Built from both paths, the store reads the program's file, while Save below creates the user's
  // file and its directories.
  TSettings first(at);
  EXPECT_EQ(first.GetValue("VMODE"), "25Lines");
  first.SetValue("VMODE", "43/50Lines");
  ASSERT_TRUE(first.Save());
  // The arguments are the same as in the call before, but the read path changes because the user's
  // file now exists.
  at = LocateSettings("TIMBRIX.INI", program, false, config);
  EXPECT_EQ(at.ReadPath, userFile);
  EXPECT_EQ(TSettings(at).GetValue("VMODE"), "43/50Lines");

  // No program path: the current directory.
  EXPECT_EQ(LocateSettings("TIMBRIX.INI", "", true, config).ReadPath, "TIMBRIX.INI");
  // Long paths are kept whole.
  const std::string deep = dir.File(std::string(120, 'd'));
  EXPECT_EQ(LocateSettings("TIMBRIX.INI", deep, true, config).SavePath, deep + "/TIMBRIX.INI");
}

}  // namespace

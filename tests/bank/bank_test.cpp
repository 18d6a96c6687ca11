#include "bank/bank.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "bank/format_fixtures.h"
#include "bank/timbre_fields.h"
#include "bank/undo_history.h"
#include "platform/os/file_io.h"
#include "platform/os/os_test_support.h"
#include "util/text.h"

namespace {

using testing_support::BnkFixture;
using testing_support::Bytes;
using testing_support::ReadAll;
using testing_support::RunInChild;
using testing_support::TTempDir;
using testing_support::WriteAll;

const std::string Melodic = std::string(TIMBRIX_BANKS_DIR) + "/freedoom-melodic.ibk";
const std::string Drums = std::string(TIMBRIX_BANKS_DIR) + "/freedoom-drums.ibk";

Bytes ImageBytes(const TBankImage& image) { return Bytes(image.Bytes().begin(), image.Bytes().end()); }

// What opening `path` gives: 0 for a bank, else the error's Code (the errno value, or -1
// for a file that is no bank).
int OpenCode(const std::string& path) {
  const Expected<TBank> bank = TBank::Open(path);
  return bank ? 0 : bank.error().Code;
}

// Why opening `path` failed, as the open box shows it ("" when it opened).
std::string OpenReason(const std::string& path) {
  const Expected<TBank> bank = TBank::Open(path);
  return bank ? "" : UpperFirst(bank.error().Message);
}

// The errno value of a failed save, 0 for one that succeeded.
int SaveCode(TBank& bank) {
  const Expected<void> saved = bank.Save();
  return saved ? 0 : saved.error().Code;
}

// Name n := `name`, through the bank's own slot operation.
void Rename(TBank& bank, int n, std::string_view name) { bank.SetSlot(n, bank.Image().Timbres[std::size_t(n)], name); }

// The bank in `path`, which must open.
TBank OpenOrFail(const std::string& path) {
  Expected<TBank> bank = TBank::Open(path);
  EXPECT_TRUE(bank) << path << ": " << bank.error().Message;
  return bank ? std::move(*bank) : TBank();
}

// A valid bank file's bytes, with some names and a timbre that differ from a new bank.
Bytes SampleBank() {
  TBankImage image = TBankImage::New();
  image.SetName(0, "Piano");
  image.SetName(127, "ABCDEFGH");
  image.Timbres[5].Bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  return ImageBytes(image);
}

TEST(NewBank, HoldsDefaultTimbresAndEmptyNames) {
  TBank bank;
  EXPECT_EQ(bank.FileName(), "");
  EXPECT_FALSE(bank.Modified());
  EXPECT_EQ(bank.Image().Signature, (std::array<std::uint8_t, 4>{'I', 'B', 'K', 0x1A}));
  for (int n = 0; n < BankTimbreCount; ++n) {
    EXPECT_EQ(bank.Image().Timbres[n], DefaultTimbre);
    EXPECT_EQ(bank.Image().Names[n][0], '\0');
  }
  // The layout is the file's: timbre n at 4 + 16n, name n at 2052 + 9n.
  const Bytes bytes = ImageBytes(bank.Image());
  EXPECT_EQ(bytes[4 + 16 * 3 + 10], 0x0D);
  Rename(bank, 2, "Bass");
  EXPECT_EQ(std::memcmp(bank.Image().Bytes().data() + 2052 + 9 * 2, "Bass", 5), 0);

  // Saving a bank without a name fails and touches no file.
  const Expected<void> saved = bank.Save();
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().Code, -1);
  EXPECT_TRUE(bank.Modified());
}

TEST(BankLoad, ChecksSizeAndSignature) {
  const Bytes good = SampleBank();
  Bytes longer = good;
  longer.insert(longer.end(), {'t', 'a', 'i', 'l'});
  Bytes badSignature = good;
  badSignature[3] = 0x1B;
  const struct {
    const char* What;
    Bytes Content;
    int Status;
  } cases[] = {
      {"exact", good, 0},
      {"longer", longer, 0},
      {"one byte short", Bytes(good.begin(), good.end() - 1), -1},
      {"fourth byte not 0x1A", badSignature, -1},
      {"empty", Bytes{}, -1},
      {"text", testing_support::FileBytes("IBK\x1A but short"), -1},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    WriteAll(dir.File("x.ibk"), c.Content);
    const Expected<TBank> bank = TBank::Open(dir.File("x.ibk"));
    EXPECT_EQ(bank ? 0 : bank.error().Code, c.Status);
    if (c.Status == 0) {
      EXPECT_EQ(ImageBytes(bank->Image()), good);
      EXPECT_EQ(bank->Image().Name(0), "Piano");
      EXPECT_EQ(bank->Image().Name(127), "ABCDEFGH");
      EXPECT_EQ(bank->FileName(), dir.File("x.ibk"));
      EXPECT_FALSE(bank->Modified());
    }
  }
}

// Every format opens by the one path the tools read by too: an IBK file as itself, any
// other as a new bank (no file name, modified) holding what the tools show of it, with the
// document it was read from and what its image lost.
TEST(BankLoad, EveryFormatOpensByOnePath) {
  TTempDir dir;
  const std::string op2 = std::string(TIMBRIX_BANKS_DIR) + "/freedoom-genmidi.op2";
  Bytes sbi = testing_support::FileBytes("SBI\x1a" "Lead");
  sbi.resize(36);
  for (std::uint8_t b = 1; b <= 16; ++b) sbi.push_back(b);
  WriteAll(dir.File("lead.sbi"), sbi);
  WriteAll(dir.File("adlib.bnk"), BnkFixture(3, 1));
  const Bytes whole = ReadAll(op2);
  WriteAll(dir.File("short.op2"), Bytes(whole.begin(), whole.begin() + 500));
  const struct {
    std::string Path;
    TBankFormat Format;
    bool InPlace;    // the bank is the file itself: saved back to it, in its format
    bool Document;   // an import that holds more than an image
  } cases[] = {{Melodic, TBankFormat::Ibk, true, false},
               {op2, TBankFormat::Op2, true, false},
               {dir.File("lead.sbi"), TBankFormat::Sbi, false, false},
               {dir.File("adlib.bnk"), TBankFormat::Bnk, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    const Expected<TBank> bank = TBank::Open(c.Path);
    ASSERT_TRUE(bank) << bank.error().Message;
    const auto file = ReadBankFile(c.Path);
    ASSERT_TRUE(file);
    const TDecodedBank shown = ImageOfFile(*file);
    EXPECT_EQ(bank->Image(), shown.Image);
    EXPECT_EQ(bank->Origin().Path, c.Path);
    EXPECT_EQ(bank->Origin().Format, c.Format);
    EXPECT_EQ(bank->Origin().Document.has_value(), c.Document);
    if (c.Document) {
      EXPECT_EQ(*bank->Origin().Document, file->Bank);
    }
    const bool inPlace = EditsInPlace(c.Format);
    EXPECT_EQ(bank->HoldsInstruments(), inPlace);
    if (inPlace) {
      ASSERT_NE(bank->Document(), nullptr);
      EXPECT_EQ(*bank->Document(), file->Bank);
      EXPECT_TRUE(bank->Origin().Losses.empty());
    } else if (c.Format != TBankFormat::Ibk) {
      EXPECT_EQ(bank->Origin().Losses, shown.Losses);
    }
    EXPECT_EQ(bank->FileName(), c.InPlace ? c.Path : "");
    EXPECT_EQ(bank->Modified(), !c.InPlace);
    EXPECT_FALSE(bank->ChangedOnDisk());
  }
  // A broken file of another format is refused in the tools' words, too.
  const Expected<TBank> broken = TBank::Open(dir.File("short.op2"));
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().Code, -1);
  EXPECT_EQ(broken.error().Message, ReadBankFile(dir.File("short.op2")).error().Message);
  EXPECT_EQ(broken.error().Message, "too short: 500 of 11908 bytes");
}

TEST(BankLoad, SystemFailuresGiveErrnoAndLeaveNothingBehind) {
  TTempDir dir;
  EXPECT_EQ(OpenCode(dir.File("none.ibk")), ENOENT);
  EXPECT_EQ(OpenCode(dir.Path()), EISDIR);
  EXPECT_EQ(OpenCode(dir.File("none/x.ibk")), ENOENT);
  EXPECT_EQ(OpenCode(std::string()), -1);

  // A good file opens straight afterwards.
  WriteAll(dir.File("good.ibk"), SampleBank());
  EXPECT_EQ(OpenCode(dir.File("good.ibk")), 0);
  EXPECT_EQ(OpenCode(dir.File("none.ibk")), ENOENT);
  EXPECT_EQ(ImageBytes(OpenOrFail(dir.File("good.ibk")).Image()), SampleBank());
}

TEST(BankLoad, OnlyRegularFilesAreBanks) {
  // A pipe with a silent writer held the load in read for ever; a link to the terminal read
  // the user's keys as bank bytes. Links to a regular bank still load.
  TTempDir dir;
  WriteAll(dir.File("good.ibk"), SampleBank());
  std::filesystem::create_symlink(dir.File("good.ibk"), dir.File("to-good.ibk"));
  ASSERT_EQ(::mkfifo(dir.File("pipe.ibk").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir.File("pipe.ibk"), dir.File("to-pipe.ibk"));
  std::filesystem::create_symlink("/dev/zero", dir.File("to-zero.ibk"));
  const int result = RunInChild([&] {
    ::alarm(5);
    if (::open(dir.File("pipe.ibk").c_str(), O_RDWR) < 0) return 9;   // the silent writer
    int step = 1;
    for (const char* name : {"pipe.ibk", "to-pipe.ibk", "to-zero.ibk"}) {
      if (OpenCode(dir.File(name)) != -1 || OpenReason(dir.File(name)) != "Not a regular file") return step;
      ++step;
    }
    return OpenCode(dir.File("to-good.ibk")) == 0 && OpenReason(dir.File("to-good.ibk")).empty() ? 0 : step;
  });
  EXPECT_EQ(result, 0);
  // The reasons of the other failures, as the open box shows them.
  // A file of no format at all is no bank, however short: the words every reader uses.
  WriteAll(dir.File("short.ibk"), Bytes{0x49, 0x42, 0x4B, 0x1A, 0, 0, 0, 0, 0, 0});
  WriteAll(dir.File("junk.ibk"), Bytes(10, 'x'));
  EXPECT_EQ(OpenReason(dir.File("none.ibk")), "No such file or directory");
  EXPECT_EQ(OpenReason(dir.File("short.ibk")), "Too short: 10 of 3204 bytes");
  EXPECT_EQ(OpenReason(dir.File("junk.ibk")),
            "Not a bank (no IBK, SBI, OP2, BNK, WOPL or CMF signature, nor a GTL, INS or TMB layout)");
}

TEST(BankLoad, ReadOnlyBankOpensAndRefusesToSave) {
  TTempDir dir;
  std::filesystem::create_directory(dir.File("cd"));
  WriteAll(dir.File("cd/ro.ibk"), SampleBank());
  WriteAll(dir.File("secret.ibk"), SampleBank());
  ::chmod(dir.File("cd/ro.ibk").c_str(), 0444);
  ::chmod(dir.File("cd").c_str(), 0555);
  ::chmod(dir.File("secret.ibk").c_str(), 0000);
  // A read-only bank in a directory that anyone may write: the file's own permission
  // still says no, although a rename over it would be allowed.
  std::filesystem::create_directory(dir.File("open"));
  ::chmod(dir.File("open").c_str(), 0777);
  WriteAll(dir.File("open/ro.ibk"), SampleBank());
  ::chmod(dir.File("open/ro.ibk").c_str(), 0444);
  // As an ordinary user: root would be let through.
  const int result = RunInChild(
      [&] {
        for (const char* name : {"cd/ro.ibk", "open/ro.ibk"}) {
          Expected<TBank> bank = TBank::Open(dir.File(name));
          if (!bank) return 10 + bank.error().Code % 100;
          Rename(*bank, 0, "Changed");
          const Expected<void> saved = bank->Save();
          if (saved || saved.error().Code != EACCES || saved.error().Reason != "Permission denied") return 2;
        }
        if (OpenCode(dir.File("secret.ibk")) != EACCES) return 3;
        return 0;
      },
      /*asOrdinaryUser=*/true);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadAll(dir.File("cd/ro.ibk")), SampleBank());
  EXPECT_EQ(ReadAll(dir.File("open/ro.ibk")), SampleBank());
  EXPECT_EQ(std::filesystem::directory_iterator(dir.File("open"))->path().filename(), "ro.ibk");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"cd", "open", "secret.ibk"}));
  std::filesystem::permissions(dir.File("cd"), std::filesystem::perms::owner_all);
  EXPECT_EQ(std::filesystem::directory_iterator(dir.File("cd"))->path().filename(), "ro.ibk");
}

TEST(RealBanks, KnownNamesAndBytes) {
  const Expected<TBank> melodic = TBank::Open(Melodic);
  ASSERT_TRUE(melodic);
  EXPECT_EQ(melodic->Image().Name(0), "Acoustic");
  EXPECT_EQ(melodic->Image().Timbres[0],
            (TTimbre{{0x10, 0x10, 0x1C, 0x80, 0x90, 0xA1, 0xF6, 0xF5, 0x00, 0x00, 0x0A}}));
  const Expected<TBank> drums = TBank::Open(Drums);
  ASSERT_TRUE(drums);
  EXPECT_EQ(drums->Image().Name(1), "Bass Dru");
  EXPECT_EQ(drums->Image().Name(127), "");
  EXPECT_EQ(drums->Image().Timbres[127], DefaultTimbre);
}

TEST(RealBanks, LoadSaveGivesTheSameBytesAndEditsKeepEveryOtherBit) {
  TTempDir dir;
  for (const std::string& path : {Melodic, Drums}) {
    SCOPED_TRACE(path);
    Expected<TBank> bank = TBank::Open(path);
    ASSERT_TRUE(bank);
    for (const TTimbre& t : bank->Image().Timbres) EXPECT_EQ(PackTimbre(UnpackTimbre(t), t), t);
    bank->SetFileName(dir.File("copy.ibk"));
    ASSERT_TRUE(bank->Save());
    EXPECT_EQ(ReadAll(dir.File("copy.ibk")), ReadAll(path));
  }
}

TEST(BankSave, CreatesReplacesAndKeepsTheTail) {
  TTempDir dir;
  TBank bank;
  Rename(bank, 7, "ABCDEFGHIJ");   // cut to 8, zero in the ninth byte
  bank.SetFileName(dir.File("new.ibk"));
  ASSERT_EQ(SaveCode(bank), 0);
  EXPECT_EQ(ReadAll(dir.File("new.ibk")), ImageBytes(bank.Image()));
  EXPECT_EQ(OpenOrFail(dir.File("new.ibk")).Image().Name(7), "ABCDEFGH");

  // Over a longer file: the first 3204 bytes become the image, the rest stays.
  Bytes old(5000);
  for (std::size_t i = 0; i < old.size(); ++i) old[i] = std::uint8_t(i * 7);
  WriteAll(dir.File("long.ibk"), old);
  ::chmod(dir.File("long.ibk").c_str(), 0640);
  bank.SetFileName(dir.File("long.ibk"));
  ASSERT_TRUE(bank.Save());
  Bytes expected = ImageBytes(bank.Image());
  expected.insert(expected.end(), old.begin() + 3204, old.end());
  EXPECT_EQ(ReadAll(dir.File("long.ibk")), expected);
  EXPECT_EQ(std::filesystem::status(dir.File("long.ibk")).permissions(),
            std::filesystem::perms(0640));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"long.ibk", "new.ibk"}));
}

// Whatever another program does to the file after the bank read it: a new file in its place
// (a save by rename, even of the same bytes) or other bytes or another length in the same
// file count as changed; a new time alone or the file gone does not.
TEST(BankSave, TheFileHasChangedWhenAnotherProgramWroteIt) {
  const Bytes sample = SampleBank();
  Bytes other = sample;
  other[10] ^= 0xFF;
  const auto inPlace = [](const std::string& path, std::size_t offset, std::uint8_t byte) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, &byte, 1, off_t(offset)), 1);
    ::close(fd);
  };
  const struct {
    const char* What;
    std::function<void(const std::string&)> Do;
    bool Changed;
  } cases[] = {
      {"nothing", [](const std::string&) {}, false},
      {"a new time only", [](const std::string& p) { ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), nullptr, 0), 0); },
       false},
      {"removed", [](const std::string& p) { ::unlink(p.c_str()); }, false},
      {"saved over by rename", [&](const std::string& p) { ASSERT_TRUE(WriteFileAtomically(p, other)); }, true},
      {"the same bytes saved by rename", [&](const std::string& p) { ASSERT_TRUE(WriteFileAtomically(p, sample)); },
       true},
      {"a byte of the image changed in place", [&](const std::string& p) { inPlace(p, 100, 0x5A); }, true},
      {"grown in place", [&](const std::string& p) { inPlace(p, 4000, 0x5A); }, true},
      {"a named pipe in its place",
       [](const std::string& p) { ::unlink(p.c_str()); ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TTempDir dir;
    const std::string path = dir.File("bank.ibk");
    WriteAll(path, sample);
    const Expected<TBank> bank = TBank::Open(path);
    ASSERT_TRUE(bank);
    c.Do(path);
    EXPECT_EQ(bank->ChangedOnDisk(), c.Changed);
  }

  // The bank's own saves are what it knows of the file from then on.
  TTempDir dir;
  const std::string path = dir.File("bank.ibk");
  WriteAll(path, sample);
  TBank bank = OpenOrFail(path);
  Rename(bank, 1, "MINE");
  ASSERT_TRUE(bank.Save());
  EXPECT_FALSE(bank.ChangedOnDisk());
  inPlace(path, 100, 0x5A);
  EXPECT_TRUE(bank.ChangedOnDisk());
  ASSERT_TRUE(bank.Save());   // written over (the user said so)
  EXPECT_FALSE(bank.ChangedOnDisk());
  // Another file under the bank's name is no file it knows; neither is any for a new bank.
  WriteAll(dir.File("other.ibk"), other);
  bank.SetFileName(dir.File("other.ibk"));
  EXPECT_FALSE(bank.ChangedOnDisk());
  TBank fresh;
  fresh.SetFileName(path);
  EXPECT_FALSE(fresh.ChangedOnDisk());
  fresh.TakeDiskState();   // now it knows the file as it stands
  EXPECT_FALSE(fresh.ChangedOnDisk());
  ASSERT_TRUE(WriteFileAtomically(path, other));
  EXPECT_TRUE(fresh.ChangedOnDisk());
}

// Kilobytes of this process's peak resident memory since the last ResetPeakMemory (VmHWM),
// or -1 when the system does not say.
long PeakMemoryKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}
bool ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return bool(clear);
}

// A bank file with a tail of 256 MB (a hole, but for its last bytes): saving keeps the tail
// without holding it in memory. The saving child's peak memory is measured: the whole
// tail read in, as it once was, twice over, would add 512 MB.
TEST(BankSave, ALargeTailIsKeptWithoutPassingThroughMemory) {
  TTempDir dir;
  const std::string path = dir.File("tail.ibk");
  WriteAll(path, SampleBank());
  constexpr off_t Size = off_t(BankImageSize) + (256 << 20);
  {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "tail end", 8, Size - 8), 8);
    ::close(fd);
  }
  const int grownMegabytes = RunInChild([&] {
    if (!ResetPeakMemory()) return 255;
    const long before = PeakMemoryKilobytes();
    Expected<TBank> bank = TBank::Open(path);
    if (!bank) return 253;
    Rename(*bank, 0, "Saved");
    if (!bank->Save()) return 254;
    const long after = PeakMemoryKilobytes();
    if (before < 0 || after < 0) return 255;
    return int(std::min(250L, (after - before) / 1024));
  });
  if (grownMegabytes == 255) GTEST_SKIP() << "the peak memory cannot be measured here";
  EXPECT_LT(grownMegabytes, 32) << "megabytes of memory more for the save";

  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, Size);
  EXPECT_LT(st.st_blocks * 512, 16 << 20) << "the hole was filled";
  EXPECT_EQ(OpenOrFail(path).Image().Name(0), "Saved");
  char end[9] = {};
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::pread(fd, end, 8, Size - 8), 8);
  ::close(fd);
  EXPECT_STREQ(end, "tail end");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"tail.ibk"});
}

TEST(BankSave, ThroughASymlinkReplacesTheTarget) {
  TTempDir dir;
  std::filesystem::create_directory(dir.File("banks"));
  WriteAll(dir.File("banks/real.ibk"), SampleBank());
  std::filesystem::create_symlink("banks/real.ibk", dir.File("link.ibk"));
  TBank bank = OpenOrFail(dir.File("link.ibk"));
  Rename(bank, 1, "Linked");
  ASSERT_TRUE(bank.Save());
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.ibk")));
  EXPECT_EQ(OpenOrFail(dir.File("banks/real.ibk")).Image().Name(1), "Linked");
}

// The limit stops the save in the image (1000 bytes) or in the tail that follows it (4000
// bytes of a 5000-byte file).
TEST(BankSave, FileSizeLimitLeavesTheOldFileAndReportsTheError) {
  Bytes longer = SampleBank();
  longer.resize(5000, 0x77);
  const struct {
    const char* What;
    Bytes Old;
    rlim_t Limit;
  } cases[] = {{"in the image", SampleBank(), 1000}, {"in the tail", longer, 4000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TTempDir dir;
    const std::string path = dir.File("bank.ibk");
    WriteAll(path, c.Old);
    const int result = RunInChild([&] {
      ::signal(SIGXFSZ, SIG_IGN);   // so that the write fails with EFBIG instead of a signal
      const rlimit limit{c.Limit, c.Limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
      Expected<TBank> bank = TBank::Open(path);
      if (!bank) return 101;
      Rename(*bank, 0, "Lost");
      const Expected<void> saved = bank->Save();
      if (saved) return 102;
      // The file layer's own words, for the user.
      if (saved.error().Reason != ErrnoText(EFBIG)) return 103;
      return saved.error().Code;
    });
    EXPECT_EQ(result, EFBIG);
    EXPECT_EQ(ReadAll(path), c.Old);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"bank.ibk"});   // temporary file removed

    // Nothing is left behind for the next save.
    TBank bank = OpenOrFail(path);
    Rename(bank, 0, "Kept");
    EXPECT_EQ(SaveCode(bank), 0);
  }
}

TEST(BankSave, FullDeviceIsAFailureWithACode) {
  struct stat st {};
  if (::stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full";
  TBank bank;
  bank.SetFileName("/dev/full");
  EXPECT_EQ(SaveCode(bank), ENOSPC);
  // Written in place: the device is still a device.
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace

namespace {

// The bank model: every slot operation marks the bank and tells each listener once; a copy
// takes all 25 bytes as they are; a save clears the flag and says so.
TEST(BankChanges, SlotOperationsMarkTheBankAndTellEachListenerOnce) {
  TTempDir dir;
  WriteAll(dir.File("a.ibk"), SampleBank());
  TBank bank = OpenOrFail(dir.File("a.ibk"));
  EXPECT_FALSE(bank.Modified());

  std::vector<TBankChange> heard;
  const int id = bank.AddListener([&](const TBankChange& c) { heard.push_back(c); });

  TTimbre edited = bank.Image().Timbres[5];
  edited.Bytes[0] = 0x42;
  bank.SetSlot(5, edited, "ABCDEFGHIJ");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].Slot, 5);
  EXPECT_EQ(heard[0].Before.Voices[0].Timbre.Bytes[0], 1);
  EXPECT_EQ(heard[0].After.Voices[0].Timbre, edited);
  EXPECT_FALSE(heard[0].WasModified);
  EXPECT_TRUE(heard[0].Modified);
  EXPECT_EQ(bank.Image().Timbres[5], edited);
  EXPECT_EQ(bank.Image().Name(5), "ABCDEFGH");   // cut to 8, the ninth byte zero
  EXPECT_TRUE(bank.Modified());

  // Setting a slot to what it holds is still a change the user made.
  bank.SetModified(false);
  heard.clear();
  bank.SetSlot(5, bank.Slot(5));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].Before, heard[0].After);
  EXPECT_TRUE(bank.Modified());

  // A copy takes the nine name bytes as they are, also what follows the zero.
  TBank source;
  TBankSlot odd{edited, {'A', 'b', '\0', 'x', 'y', 'z', '1', '2', '3'}};
  source.SetSlot(0, odd);
  heard.clear();
  bank.CopySlot(source, 0, 9);
  EXPECT_EQ(bank.Slot(9), odd);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].Slot, 9);
  bank.CopySlot(bank, 9, 10);   // within one bank
  EXPECT_EQ(bank.Slot(10), odd);

  // A save clears the flag, with a change of the flag alone.
  heard.clear();
  ASSERT_TRUE(bank.Save());
  EXPECT_FALSE(bank.Modified());
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].Slot, -1);
  EXPECT_TRUE(heard[0].WasModified);
  EXPECT_FALSE(heard[0].Modified);
  EXPECT_EQ(OpenOrFail(dir.File("a.ibk")).Slot(9), odd);
  // So is the save of a bank that was not modified (it may be another file's now).
  heard.clear();
  bank.SetFileName(dir.File("c.ibk"));
  ASSERT_TRUE(bank.Save());
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].Slot, -1);
  EXPECT_FALSE(heard[0].WasModified);
  EXPECT_FALSE(heard[0].Modified);

  // A failed save leaves the flag set; a removed listener hears nothing more.
  bank.SetSlot(1, DefaultTimbre, "x");
  bank.SetFileName(dir.File("missing/b.ibk"));
  EXPECT_FALSE(bank.Save());
  EXPECT_TRUE(bank.Modified());
  bank.RemoveListener(id);
  heard.clear();
  bank.SetSlot(2, DefaultTimbre, "y");
  EXPECT_TRUE(heard.empty());
}


// A GENMIDI lump (OP2), a real file that no one here wrote, edited in place.
const std::string Genmidi = std::string(TIMBRIX_BANKS_DIR) + "/freedoom-genmidi.op2";
// Where an OP2 file keeps instrument i (0-174): a record of 36 bytes after the signature,
// the second voice's 16 from its 20th byte.
constexpr std::size_t Op2Record(int i) { return 8 + 36 * std::size_t(i); }

TEST(DocumentBank, GenmidiHasEveryInstrumentWholeInGenmidiOrder) {
  const TBank bank = OpenOrFail(Genmidi);
  ASSERT_TRUE(bank.HoldsInstruments());
  EXPECT_EQ(bank.SaveFormat(), TBankFormat::Op2);
  ASSERT_EQ(bank.SlotCount(), 175);
  EXPECT_EQ(bank.Place(0), (TSlotPlace{false, 0, 0, 0, 0}));
  EXPECT_EQ(bank.Place(127), (TSlotPlace{false, 127, 0, 0, 127}));
  EXPECT_EQ(bank.Place(128), (TSlotPlace{true, 35, 0, 1, 0}));
  EXPECT_EQ(bank.Place(174), (TSlotPlace{true, 81, 0, 1, 46}));
  const Bytes file = ReadAll(Genmidi);
  for (const int n : {0, 57, 130}) {
    SCOPED_TRACE(n);
    // The whole name, as the file has it, and every part of the instrument.
    const std::string name(reinterpret_cast<const char*>(&file[8 + 175 * 36 + 32 * std::size_t(n)]));
    EXPECT_EQ(bank.Name(n), name);
    const TOplInstrument instrument = bank.Instrument(n);
    EXPECT_EQ(instrument.FixedNote, file[Op2Record(n) + 3]);
    EXPECT_EQ(instrument.Voices[0].Timbre, bank.Timbre(n));
  }
  // Long names whole; the image cuts them, as an IBK bank holds them.
  std::size_t longest = 0;
  for (int n = 0; n < bank.SlotCount(); ++n) longest = std::max(longest, bank.Name(n).size());
  EXPECT_GT(longest, 8u);
  EXPECT_EQ(bank.Image().Name(0), bank.Name(0).substr(0, 8));
  // Most of GENMIDI's drums play a fixed note.
  int fixed = 0;
  for (int n = 128; n < 175; ++n) fixed += bank.Instrument(n).FixedPitch;
  EXPECT_GT(fixed, 20);
}

TEST(DocumentBank, EditsOfASecondVoiceAndADrumChangeOnlyTheirBytes) {
  TTempDir dir;
  const Bytes original = ReadAll(Genmidi);
  WriteAll(dir.File("GENMIDI.op2"), original);
  TBank bank = OpenOrFail(dir.File("GENMIDI.op2"));

  // Saved unchanged: the same file, byte for byte.
  ASSERT_TRUE(bank.Save());
  EXPECT_EQ(ReadAll(dir.File("GENMIDI.op2")), original);

  TOplInstrument piano = bank.Instrument(0);
  const int attack = piano.Voices[1].Timbre.AttackRate(TOperator::Carrier);
  piano.Voices[1].Timbre.SetAttackRate(TOperator::Carrier, attack == 3 ? 4 : 3);
  bank.SetInstrument(0, piano);
  const int drum = 128 + (36 - 35);   // the drum of key 36
  TOplInstrument kick = bank.Instrument(drum);
  kick.FixedNote = std::uint8_t(kick.FixedNote == 40 ? 41 : 40);
  bank.SetInstrument(drum, kick);
  EXPECT_TRUE(bank.Modified());
  ASSERT_TRUE(bank.Save());
  EXPECT_FALSE(bank.Modified());

  const Bytes saved = ReadAll(dir.File("GENMIDI.op2"));
  ASSERT_EQ(saved.size(), original.size());
  std::vector<std::size_t> differ;
  for (std::size_t i = 0; i < saved.size(); ++i)
    if (saved[i] != original[i]) differ.push_back(i);
  // The carrier's attack/decay byte of the piano's second voice; the kick's fixed note.
  EXPECT_EQ(differ, (std::vector<std::size_t>{Op2Record(0) + 20 + 8, Op2Record(drum) + 3}));
  EXPECT_EQ(saved[Op2Record(drum) + 3], kick.FixedNote);
  EXPECT_EQ(saved[Op2Record(0) + 28] >> 4, piano.Voices[1].Timbre.AttackRate(TOperator::Carrier));
  // The file now is what the bank holds.
  EXPECT_EQ(*OpenOrFail(dir.File("GENMIDI.op2")).Document(), *bank.Document());
  EXPECT_FALSE(bank.ChangedOnDisk());
  // Another program's change to any byte of the file is seen before a save writes over it.
  Bytes theirs = saved;
  theirs[8 + 175 * 36 + 32 * 100] ^= 0x20;   // a letter of a name
  WriteAll(dir.File("GENMIDI.op2"), theirs);
  EXPECT_TRUE(bank.ChangedOnDisk());
}

TEST(DocumentBank, ChangesTellWholeInstrumentsAndUndoThem) {
  TTempDir dir;
  WriteAll(dir.File("g.op2"), ReadAll(Genmidi));
  TBank bank = OpenOrFail(dir.File("g.op2"));
  TUndoHistory history(bank);
  std::vector<TBankChange> heard;
  bank.AddListener([&](const TBankChange& c) { heard.push_back(c); });

  const TOplInstrument before = bank.Instrument(140);
  TOplInstrument after = before;
  after.DoubleVoice = !after.DoubleVoice;
  after.Voices[1].NoteOffset = -12;
  after.SetName("A drum whose name is thirty-one");
  bank.SetInstrument(140, after);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].Before, before);
  EXPECT_EQ(heard[0].After, after);
  EXPECT_EQ(bank.Name(140), "A drum whose name is thirty-one");

  EXPECT_EQ(history.Undo(), 140);
  EXPECT_EQ(bank.Instrument(140), before);
  EXPECT_FALSE(bank.Modified());   // at the saved mark again
  EXPECT_EQ(history.Redo(), 140);
  EXPECT_EQ(bank.Instrument(140), after);
  EXPECT_TRUE(bank.Modified());
}

TEST(DocumentBank, CopiesAreWholeBetweenDocumentsAndFirstVoicesWithAnIbkBank) {
  TTempDir dir;
  WriteAll(dir.File("a.op2"), ReadAll(Genmidi));
  WriteAll(dir.File("b.op2"), ReadAll(Genmidi));
  TBank a = OpenOrFail(dir.File("a.op2"));
  TBank b = OpenOrFail(dir.File("b.op2"));
  TBank ibk = OpenOrFail(Melodic);
  const int doubled = [&] {
    for (int n = 0; n < 128; ++n)
      if (a.Instrument(n).DoubleVoice) return n;
    return -1;
  }();
  ASSERT_GE(doubled, 0);

  // OP2 to OP2: the whole instrument, nothing lost.
  EXPECT_TRUE(b.CopySlot(a, doubled, 3).empty());
  EXPECT_EQ(b.Instrument(3), a.Instrument(doubled));

  // OP2 to IBK: the first voice and the name, cut; said once.
  const TLosses lost = ibk.CopySlot(a, doubled, 7);
  EXPECT_EQ(ibk.Timbre(7), a.Timbre(doubled));
  EXPECT_EQ(ibk.Name(7), a.Name(doubled).substr(0, 8));
  std::vector<std::string> lines;
  for (const TLoss& loss : lost) {
    lines.push_back(loss.What);
    EXPECT_EQ(loss.Slots, std::vector<int>{7});
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(), "second voices dropped"), lines.end()) << testing::PrintToString(lines);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "names cut to 8 characters"), lines.end());

  // IBK to OP2: one voice and the name, as the slot holds them; the reserved bytes are what
  // OP2 cannot hold.
  TTimbre reserved = ibk.Timbre(9);
  reserved.Bytes[12] = 0x55;
  ibk.SetSlot(9, reserved, "Odd");
  const TLosses back = a.CopySlot(ibk, 9, 150);
  EXPECT_EQ(a.Instrument(150), InstrumentOfSlot(ibk.Slot(9)));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].What, "reserved bytes dropped");
  EXPECT_EQ(back[0].Slots, std::vector<int>{150});
}

TEST(DocumentBank, AWoplFileKeepsItsOtherBanksAndFourOperatorInstruments) {
  // Two melodic banks and one percussion bank, a four-operator instrument among them.
  TOplBank document;
  for (int s = 0; s < 3; ++s) {
    TOplSet set;
    set.Percussion = s == 2;
    for (int n = 0; n < 128; ++n) set.Instruments.push_back(n % 3 == 0 ? TOplInstrument::New() : TOplInstrument::MakeBlank());
    document.Sets.push_back(set);
  }
  document.Sets[1].Instruments[6].FourOperator = true;
  document.Sets[1].Instruments[6].SetName("Four");
  const auto encoded = EncodeBankFile(TBankFormat::Wopl, document);
  ASSERT_TRUE(encoded);
  TTempDir dir;
  WriteAll(dir.File("x.wopl"), encoded->Bytes);
  TBank bank = OpenOrFail(dir.File("x.wopl"));
  ASSERT_TRUE(bank.HoldsInstruments());
  // Melodic bank 0, its percussion bank, then melodic bank 1.
  ASSERT_EQ(bank.SlotCount(), 3 * 128);
  EXPECT_EQ(bank.Place(128), (TSlotPlace{true, 0, 0, 2, 0}));
  EXPECT_EQ(bank.Place(256 + 6), (TSlotPlace{false, 6, 1, 1, 6}));
  EXPECT_TRUE(bank.Instrument(256 + 6).FourOperator);
  TOplInstrument edited = bank.Instrument(3);
  edited.Voices[0].Timbre.SetAttackRate(TOperator::Carrier, 1);
  bank.SetInstrument(3, edited);
  ASSERT_TRUE(bank.Save());
  const TBank again = OpenOrFail(dir.File("x.wopl"));
  EXPECT_EQ(*again.Document(), *bank.Document());
  EXPECT_TRUE(again.Instrument(256 + 6).FourOperator);
  EXPECT_EQ(again.Instrument(3), edited);
}

}  // namespace

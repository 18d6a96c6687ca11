// Recovery files: the header and bank round trip and every damaged form is refused; the
// directory is made private and a foreign one refused; a claim never takes a file that a
// running program holds or that is left to recover; leftovers are what nobody holds.
#include "bank/recovery_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bank/ibk_codec.h"
#include "platform/os/os_test_support.h"

namespace {

using testing_support::Bytes;
using testing_support::ModeOf;
using testing_support::ReadAll;
using testing_support::RunInChild;
using testing_support::TTempDir;
using testing_support::WriteAll;

TRecoveryRecord Sample(std::string path = "/home/u/banks/GM.IBK", std::int64_t time = 1714567890) {
  TRecoveryRecord record{std::move(path), time, TBankImage::New()};
  record.Image.SetName(3, "Piano");
  record.Image.Timbres[3].Bytes.fill(0x42);
  return record;
}

Bytes Encoded(const TRecoveryRecord& record) { return EncodeRecovery(record); }

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(RecoveryRecord, RoundTripsAPathOfAnyBytesANewBankAndTheTime) {
  for (const std::string& path : {std::string("/home/u/banks/GM.IBK"), std::string("/a b/new\nline.ibk"),
                                  std::string("/t\xC3\xA4st/\xFF.ibk"), std::string()}) {
    SCOPED_TRACE(path);
    const TRecoveryRecord record = Sample(path);
    auto decoded = DecodeRecovery(Encoded(record));
    ASSERT_TRUE(decoded) << decoded.error().Message;
    EXPECT_EQ(decoded->OriginalPath, path);
    EXPECT_EQ(decoded->Time, 1714567890);
    EXPECT_EQ(decoded->Image, record.Image);
  }
  // The header reads as text, and the bank follows it as its file holds it.
  const Bytes bytes = Encoded(Sample());
  const std::string header = "TIMBRIX RECOVERY 1\ntime 1714567890\npath 20 /home/u/banks/GM.IBK\n\n";
  EXPECT_EQ(Text(bytes).substr(0, header.size()), header);
  EXPECT_EQ(bytes.size(), header.size() + 3204);
  EXPECT_EQ(Bytes(bytes.end() - 3204, bytes.end()), EncodeIbk(Sample().Image));
  const std::string newBank = "TIMBRIX RECOVERY 1\ntime 1714567890\npath -\n\n";
  EXPECT_EQ(Text(Encoded(Sample(""))).substr(0, newBank.size()), newBank);
}

TEST(RecoveryRecord, RefusesEveryDamagedForm) {
  const std::string good = Text(Encoded(Sample()));
  const std::string bank = good.substr(good.size() - 3204);
  const std::string head = "TIMBRIX RECOVERY 1\ntime 1714567890\n";
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"another file", "IBK\x1a" + bank},
      {"a later version", "TIMBRIX RECOVERY 2\n" + good.substr(19)},
      {"no time", "TIMBRIX RECOVERY 1\npath -\n\n" + bank},
      {"a time that is no number", "TIMBRIX RECOVERY 1\ntime 12x\npath -\n\n" + bank},
      {"a negative time", "TIMBRIX RECOVERY 1\ntime -5\npath -\n\n" + bank},
      {"no path", head + "\n" + bank},
      {"a path longer than said", head + "path 30 /home/u/banks/GM.IBK\n\n" + bank},
      {"a path shorter than said", head + "path 5 /home/u/banks/GM.IBK\n\n" + bank},
      {"a path of no length", head + "path 0 \n\n" + bank},
      {"a relative path", head + "path 5 GM.IB\n\n" + bank},
      {"a path with a zero", head + std::string("path 4 /a\0b\n\n", 14) + bank},
      {"a header without its end", head + "path -\n" + bank},
      {"a short bank", head + "path -\n\n" + bank.substr(0, 3000)},
      {"more than a bank", head + "path -\n\n" + bank + "x"},
      {"a bank with a wrong signature", head + "path -\n\nIBK!" + bank.substr(4)},
      {"cut in the header", good.substr(0, 40)},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    auto decoded = DecodeRecovery(FromText(text));
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().Code, -1);
    EXPECT_FALSE(decoded.error().Message.empty());
  }
}

// An OP2 bank edited in place is kept as its whole file, second voices, drums and all.
TEST(RecoveryRecord, KeepsAFilesWholeDocumentInItsFormat) {
  const Bytes op2 = ReadAll(std::string(TIMBRIX_BANKS_DIR) + "/freedoom-genmidi.op2");
  auto file = DecodeBankFile(op2);
  ASSERT_TRUE(file);
  TRecoveryRecord record{"/home/u/GENMIDI.op2", 1714567890, ImageOfSet(file->Bank).Image, file->Bank,
                         TBankFormat::Op2};
  record.Document->Sets[1].Instruments[4].FixedNote = 77;
  const Bytes bytes = Encoded(record);
  const std::string header = "TIMBRIX RECOVERY 2\ntime 1714567890\npath 19 /home/u/GENMIDI.op2\nformat OP2\n\n";
  EXPECT_EQ(Text(bytes).substr(0, header.size()), header);
  EXPECT_EQ(bytes.size(), header.size() + op2.size());
  auto decoded = DecodeRecovery(bytes);
  ASSERT_TRUE(decoded) << decoded.error().Message;
  EXPECT_EQ(decoded->Format, TBankFormat::Op2);
  ASSERT_TRUE(decoded->Document);
  EXPECT_EQ(*decoded->Document, *record.Document);
  EXPECT_EQ(decoded->Image, record.Image);

  // Its format line, and the bank after it, are checked as any header's.
  const std::string body = Text(bytes).substr(header.size());
  const std::string head = "TIMBRIX RECOVERY 2\ntime 1714567890\npath -\n";
  const std::pair<const char*, std::string> cases[] = {
      {"no format", head + "\n" + body},
      {"a format not edited in place", head + "format IBK\n\n" + body},
      {"an unknown format", head + "format XYZ\n\n" + body},
      {"a bank of another format", head + "format WOPL\n\n" + body},
      {"a short bank", head + "format OP2\n\n" + body.substr(0, 5000)},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    auto refused = DecodeRecovery(FromText(text));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Code, -1);
  }
}

TEST(RecoveryStore, MakesItsDirectoryPrivateAndRefusesOneOfAnotherUser) {
  TTempDir dir;
  const TRecoveryStore store(dir.File("state/timbrix/recovery"));
  ASSERT_TRUE(store.Prepare());
  EXPECT_EQ(ModeOf(dir.File("state/timbrix/recovery")), 0700u);
  EXPECT_EQ(ModeOf(dir.File("state/timbrix")), 0700u);
  // Ours but open to others: closed again.
  ::chmod(dir.File("state/timbrix/recovery").c_str(), 0777);
  ASSERT_TRUE(store.Prepare());
  EXPECT_EQ(ModeOf(dir.File("state/timbrix/recovery")), 0700u);
  // Where a directory cannot be made, the reason says so.
  WriteAll(dir.File("file"), "x");
  auto refused = TRecoveryStore(dir.File("file/recovery")).Prepare();
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().Message.find("file"), std::string::npos);
  // Another user's directory would let that user say which file to save over.
  if (testing_support::RunningAsRoot()) {
    std::filesystem::create_directory(dir.File("theirs"));
    ASSERT_EQ(::chown(dir.File("theirs").c_str(), 65534, 65534), 0);
    auto foreign = TRecoveryStore(dir.File("theirs")).Prepare();
    ASSERT_FALSE(foreign);
    EXPECT_NE(foreign.error().Message.find("another user"), std::string::npos);
  }
}

TEST(RecoveryStore, AClaimSkipsFilesHeldByRunningProgramsAndFilesLeftToRecover) {
  TTempDir dir;
  const TRecoveryStore store(dir.File("recovery"));
  auto first = store.Claim("GM.IBK");
  ASSERT_TRUE(first) << first.error().Message;
  EXPECT_EQ(first->Path(), dir.File("recovery/GM.IBK.recovery"));
  EXPECT_FALSE(std::filesystem::exists(first->Path()));   // nothing written yet

  // Another program holds the first; the next claim takes the second name.
  auto second = store.Claim("GM.IBK");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Path(), dir.File("recovery/GM.IBK.2.recovery"));
  ASSERT_TRUE(second->Write(Sample()));

  // A file that an ended program left (its lock free) is not overwritten either.
  { TRecoveryFile gone = std::move(*second); }
  auto third = store.Claim("GM.IBK");
  ASSERT_TRUE(third);
  EXPECT_EQ(third->Path(), dir.File("recovery/GM.IBK.3.recovery"));

  // Names that are no file names are made into some.
  auto odd = store.Claim("");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->Path(), dir.File("recovery/NONAME.IBK.recovery"));
  auto control = store.Claim("a\nb");
  ASSERT_TRUE(control);
  EXPECT_EQ(control->Path(), dir.File("recovery/a_b.recovery"));

  // Remove takes the file and its lock: the name is free again.
  ASSERT_TRUE(first->Write(Sample()));
  first->Remove();
  EXPECT_FALSE(std::filesystem::exists(dir.File("recovery/GM.IBK.recovery")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("recovery/GM.IBK.recovery.lock")));
  auto again = store.Claim("GM.IBK");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Path(), dir.File("recovery/GM.IBK.recovery"));
}

TEST(RecoveryStore, LeftoversAreTheFilesNobodyHoldsOldestFirstAndTheInvalidOnesLast) {
  TTempDir dir;
  const TRecoveryStore store(dir.File("recovery"));
  const auto leave = [&](const std::string& name, std::int64_t time, const std::string& path) {
    auto file = store.Claim(name);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write(Sample(path, time)));
  };
  leave("B.IBK", 300, "/b/B.IBK");
  leave("A.IBK", 200, "/a/A.IBK");
  leave("NONAME.IBK", 100, "");
  WriteAll(dir.File("recovery/broken.recovery"), "TIMBRIX RECOVERY 1\nno");
  auto held = store.Claim("HELD.IBK");   // a running program's file
  ASSERT_TRUE(held);
  ASSERT_TRUE(held->Write(Sample("/h/HELD.IBK")));
  WriteAll(dir.File("recovery/stale.recovery.lock"), "");   // its file gone
  WriteAll(dir.File("recovery/notes.txt"), "not ours");

  std::vector<TLeftover> leftovers = store.Leftovers();
  ASSERT_EQ(leftovers.size(), 4u);
  EXPECT_EQ(leftovers[0].Record->OriginalPath, "");
  EXPECT_EQ(leftovers[1].Record->OriginalPath, "/a/A.IBK");
  EXPECT_EQ(leftovers[2].Record->OriginalPath, "/b/B.IBK");
  EXPECT_EQ(leftovers[2].Record->Time, 300);
  EXPECT_FALSE(leftovers[3].Record);
  EXPECT_EQ(leftovers[3].File.Path(), dir.File("recovery/broken.recovery"));
  EXPECT_FALSE(leftovers[3].Error.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.File("recovery/stale.recovery.lock")));

  // While this program asks about them, another one finds none of them.
  EXPECT_EQ(RunInChild([&] { return int(store.Leftovers().size()); }), 0);
  leftovers.clear();   // asked (Cancel): they stay, free for the next start
  EXPECT_EQ(RunInChild([&] { return int(store.Leftovers().size()); }), 4);
  EXPECT_TRUE(std::filesystem::exists(dir.File("recovery/notes.txt")));
}

// Links planted where the program keeps its recovery files lead it nowhere: a link at a
// recovery file's name is replaced by the next write, never written through.
TEST(RecoveryStore, AWriteReplacesALinkAtTheFilesNameAndNeverWritesThroughIt) {
  TTempDir dir;
  WriteAll(dir.File("victim"), "precious");
  ::chmod(dir.File("victim").c_str(), 0644);
  auto file = TRecoveryStore(dir.File("recovery")).Claim("GM.IBK");
  ASSERT_TRUE(file);
  for (const char* when : {"before the first write", "between two writes"}) {
    SCOPED_TRACE(when);
    std::filesystem::remove(file->Path());
    std::filesystem::create_symlink(dir.File("victim"), file->Path());
    ASSERT_TRUE(file->Write(Sample()));
    EXPECT_FALSE(std::filesystem::is_symlink(file->Path()));
    EXPECT_EQ(ReadAll(file->Path()), Encoded(Sample()));
    EXPECT_EQ(ModeOf(file->Path()), 0600u);
    EXPECT_EQ(ReadAll(dir.File("victim")), FromText("precious"));
    EXPECT_EQ(ModeOf(dir.File("victim")), 0644u);
  }
  EXPECT_EQ(TTempDir::Names(dir.File("recovery")),
            (std::vector<std::string>{"GM.IBK.recovery", "GM.IBK.recovery.lock"}));
}

// A directory that is a link (even to one of the user's own), or another user's, is refused
// for every use: nothing is made, chmod-ed, written or offered there.
TEST(RecoveryStore, ADirectoryThatIsALinkOrAnotherUsersIsRefusedForEveryUse) {
  TTempDir dir;
  std::filesystem::create_directory(dir.File("target"));
  ::chmod(dir.File("target").c_str(), 0755);
  {
    auto left = TRecoveryStore(dir.File("target")).Claim("GM.IBK");   // a valid leftover there
    ASSERT_TRUE(left);
    ASSERT_TRUE(left->Write(Sample()));
  }
  ::chmod(dir.File("target").c_str(), 0755);
  std::filesystem::create_symlink(dir.File("target"), dir.File("link"));
  std::filesystem::create_symlink(dir.File("nowhere"), dir.File("dangling"));
  std::vector<std::pair<std::string, std::string>> cases = {{"link", "is a symbolic link"},
                                                            {"dangling", "is a symbolic link"}};
  if (testing_support::RunningAsRoot()) {
    std::filesystem::create_directory(dir.File("theirs"));
    ASSERT_EQ(::chown(dir.File("theirs").c_str(), 65534, 65534), 0);
    cases.push_back({"theirs", "belongs to another user"});
  }
  for (const auto& [name, why] : cases) {
    SCOPED_TRACE(name);
    const TRecoveryStore store(dir.File(name));
    for (const auto& refused : {store.Prepare(), store.Check()}) {
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error().Code, NotOwnDirectory);
      EXPECT_EQ(refused.error().Message, "The directory " + dir.File(name) + " " + why);
    }
    auto claimed = store.Claim("GM.IBK");
    ASSERT_FALSE(claimed);
    EXPECT_EQ(claimed.error().Code, NotOwnDirectory);
    EXPECT_TRUE(store.Leftovers().empty());
  }
  EXPECT_EQ(ModeOf(dir.File("target")), 0755u);
  EXPECT_FALSE(std::filesystem::exists(dir.File("nowhere")));
  EXPECT_EQ(TTempDir::Names(dir.File("target")),
            (std::vector<std::string>{"GM.IBK.recovery", "GM.IBK.recovery.lock"}));
  EXPECT_TRUE(TTempDir::Names(dir.File("theirs")).empty());
  EXPECT_TRUE(TRecoveryStore(dir.File("missing")).Check());   // not made yet: fine
}

// A leftover with a link for its lock file, or for itself, is told of (not skipped), and
// nothing is followed: no lock is taken through it, no file read through it.
TEST(RecoveryStore, ALeftoverBehindALinkIsToldOfAndNothingIsFollowed) {
  TTempDir dir;
  const TRecoveryStore store(dir.File("recovery"));
  ASSERT_TRUE(store.Prepare());
  WriteAll(dir.File("recovery/LOCKED.IBK.recovery"), Encoded(Sample()));
  std::filesystem::create_symlink(dir.File("lock-target"), dir.File("recovery/LOCKED.IBK.recovery.lock"));
  WriteAll(dir.File("elsewhere"), Encoded(Sample("/x/ELSEWHERE.IBK")));
  std::filesystem::create_symlink(dir.File("elsewhere"), dir.File("recovery/LINKED.IBK.recovery"));
  std::vector<TLeftover> leftovers = store.Leftovers();
  ASSERT_EQ(leftovers.size(), 2u);
  EXPECT_EQ(leftovers[0].File.Path(), dir.File("recovery/LINKED.IBK.recovery"));
  EXPECT_FALSE(leftovers[0].Record);
  EXPECT_EQ(leftovers[0].Error, "it is a symbolic link");
  EXPECT_EQ(leftovers[1].File.Path(), dir.File("recovery/LOCKED.IBK.recovery"));
  EXPECT_FALSE(leftovers[1].Record);
  EXPECT_EQ(leftovers[1].Error, "its lock file is a symbolic link");
  EXPECT_FALSE(std::filesystem::exists(dir.File("lock-target")));
  // A claim passes a lock file that is a link by, to the next free name.
  auto claimed = store.Claim("LOCKED.IBK");
  ASSERT_TRUE(claimed) << claimed.error().Message;
  EXPECT_EQ(claimed->Path(), dir.File("recovery/LOCKED.IBK.2.recovery"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("lock-target")));
}

// A program marks each bank file it has open; another finds the mark held (by any path to
// the file), a mark goes with its holder, and a killed holder's is cleared away.
TEST(RecoveryStore, OpenMarksAreFoundByOtherProgramsAndGoWithTheirHolders) {
  TTempDir dir;
  const TRecoveryStore store(dir.File("recovery"));
  WriteAll(dir.File("GM.IBK"), "bank");
  std::filesystem::create_symlink(dir.File("GM.IBK"), dir.File("link.ibk"));
  const auto marks = [&] {
    std::vector<std::string> names = TTempDir::Names(dir.File("recovery"));
    std::erase_if(names, [](const std::string& n) { return !n.ends_with(".open"); });
    return names;
  };
  const auto heldElsewhere = [&](const std::string& path) {
    return RunInChild([&] { return store.MarkOpen(path).HeldElsewhere() ? 1 : 0; });
  };
  {
    const TOpenMark mine = store.MarkOpen(dir.File("GM.IBK"));
    EXPECT_FALSE(mine.HeldElsewhere());
    ASSERT_EQ(marks().size(), 1u);
    EXPECT_EQ(marks()[0].rfind("GM.IBK.", 0), 0u);
    EXPECT_EQ(heldElsewhere(dir.File("GM.IBK")), 1);
    EXPECT_EQ(heldElsewhere(dir.File("link.ibk")), 1);
    WriteAll(dir.File("OTHER.IBK"), "bank");
    EXPECT_EQ(heldElsewhere(dir.File("OTHER.IBK")), 0);
  }
  EXPECT_TRUE(marks().empty());   // went with its holder, as did the children's
  EXPECT_EQ(heldElsewhere(dir.File("GM.IBK")), 0);

  // A holder killed with its mark: the mark stays, held by nobody, and is cleared by the
  // next program that marks the file or looks for leftovers.
  for (const bool byLeftovers : {false, true}) {
    EXPECT_EQ(RunInChild([&] {
                const TOpenMark mark = store.MarkOpen(dir.File("GM.IBK"));
                ::raise(SIGKILL);
                return 0;
              }),
              -1);
    ASSERT_EQ(marks().size(), 1u);
    if (byLeftovers) {
      EXPECT_TRUE(store.Leftovers().empty());
      EXPECT_TRUE(marks().empty());
    } else {
      const TOpenMark mine = store.MarkOpen(dir.File("GM.IBK"));
      EXPECT_FALSE(mine.HeldElsewhere());
      EXPECT_EQ(marks().size(), 1u);   // its own alone
    }
  }
}

TEST(RecoveryStore, NoDirectoryMeansNoLeftovers) {
  TTempDir dir;
  EXPECT_TRUE(TRecoveryStore(dir.File("none")).Leftovers().empty());
  EXPECT_FALSE(std::filesystem::exists(dir.File("none")));   // looking creates nothing
}

}  // namespace

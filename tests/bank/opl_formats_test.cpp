// The formats kept whole (OP2, WOPL, BNK) and the game drivers' formats read (TMB, GTL,
// INS, CMF): the real GENMIDI bank byte for byte through every path that can hold it, each
// WOPL field in its place, and small files written here from the formats' public
// descriptions, read and refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bank/bank_format.h"
#include "bank/bnk_codec.h"
#include "bank/game_codecs.h"
#include "bank/ibk_codec.h"
#include "bank/op2_codec.h"
#include "bank/wopl_codec.h"
#include "bank/format_fixtures.h"
#include "platform/os/os_test_support.h"

namespace {

using testing_support::Bytes;
using testing_support::BnkFixture;
using testing_support::GtlFixture;
using testing_support::ReadAll;

const std::string BanksDir = TIMBRIX_BANKS_DIR;

// Helper for tests that need a bank and not the reader's result. EXPECT stands here because ASSERT
// cannot be used in a function that returns a value; a refused file is reported with its reason
// and yields an empty bank. No format is named in the call, so the content decides which reader
// runs.
TOplBank Decoded(const Bytes& bytes) {
  auto file = DecodeBankFile(bytes);
  EXPECT_TRUE(file) << file.error().Message;
  return file ? file->Bank : TOplBank{};
}

// Copies the listed registers to the front of a zeroed timbre, so the eleven values used here
// leave the reserved bytes from 11 on at zero. The list must not be longer than the timbre, since
// std::copy checks no bounds.
TTimbre Timbre(std::initializer_list<std::uint8_t> bytes) {
  TTimbre t{};
  std::copy(bytes.begin(), bytes.end(), t.Bytes.begin());
  return t;
}

TEST(OplFormats, TheRealOp2BankIsKeptByteForByte) {
  const Bytes op2 = ReadAll(BanksDir + "/freedoom-genmidi.op2");
  // Calls the OP2 reader and writer directly, without detection. The bytes must match and both
  // loss lists must be empty: either check alone would miss a loss that is reported wrongly or not
  // at all.
  auto decoded = DecodeOp2(op2);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->Losses.empty());
  const TEncodedBank again = EncodeOp2(decoded->Bank);
  EXPECT_EQ(again.Bytes, op2);
  EXPECT_TRUE(again.Losses.empty());
  // What GENMIDI holds beyond an image is there: the double voices, the drums' fixed notes
  // at keys 35-81, whole names.
  const TOplBank& bank = decoded->Bank;
  const TOplSet* drums = bank.Find(TOp2Set::Percussion);
  ASSERT_NE(drums, nullptr);
  // At() takes a key, not an index: with First at 35, At(35) is the first drum and At(34) lies
  // before the set and gives null. FixedNote is the note that sounds, so key 35 plays note 21.
  EXPECT_EQ(drums->First, 35);
  ASSERT_NE(drums->At(35), nullptr);
  EXPECT_EQ(drums->At(35)->Name(), "Acoustic Bass Drum");
  EXPECT_TRUE(drums->At(35)->FixedPitch);
  EXPECT_EQ(drums->At(35)->FixedNote, 21);
  EXPECT_EQ(drums->At(34), nullptr);
  EXPECT_TRUE(bank.Find(TOp2Set::Melodic)->Instruments[3].DoubleVoice);
}

TEST(OplFormats, Op2ThroughWoplAndBackIsTheSameFile) {
  const Bytes op2 = ReadAll(BanksDir + "/freedoom-genmidi.op2");
  const TEncodedBank wopl = EncodeWopl(Decoded(op2));
  // The message is built only when the expectation fails, so front() is not called on the empty
  // list of a passing run.
  EXPECT_TRUE(wopl.Losses.empty()) << LossLines(wopl.Losses).front();
  // 19 header bytes, two bank records of 34 and 256 instruments of 66 make 16983 bytes, the size
  // the truncation cases below also quote.
  ASSERT_EQ(wopl.Bytes.size(), 19u + 2 * 34 + 2 * 128 * 66);   // version 3, one bank of each kind
  auto read = DecodeWopl(wopl.Bytes);
  ASSERT_TRUE(read) << read.error().Message;
  EXPECT_EQ(EncodeWopl(read->Bank).Bytes, wopl.Bytes);        // WOPL itself kept byte for byte
  // The OP2 is written from the bank read out of the WOPL bytes, not from the first one, so each
  // field of GENMIDI must have survived the WOPL form to give the same file.
  const TEncodedBank back = EncodeOp2(read->Bank);
  EXPECT_TRUE(back.Losses.empty());
  EXPECT_EQ(back.Bytes, op2);
  // Both give the same images as the OP2 did.
  for (const TOp2Set set : {TOp2Set::Melodic, TOp2Set::Percussion}) {
    // DecodeBank finds the format of each file by itself; equal images mean a caller sees no
    // difference between the two containers, for either set.
    auto a = DecodeBank(op2, set), b = DecodeBank(wopl.Bytes, set);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Image, b->Image);
  }
}

TEST(OplFormats, IbkThroughWoplAndBackKeepsAllButTheReservedBytes) {
  TBankImage bank = *DecodeIbk(ReadAll(BanksDir + "/freedoom-melodic.ibk"));
  // The reference is the image written out again, not the file's own bytes, so the comparison
  // below is between two outputs of the same writer and shows only what the trip through WOPL
  // changed.
  const Bytes original = EncodeIbk(bank);
  const TEncodedBank wopl = EncodeWopl(OplBankOfImage(bank));
  EXPECT_TRUE(wopl.Losses.empty());
  auto back = DecodeBank(wopl.Bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(EncodeIbk(back->Image), original);

  // Byte 12 lies behind the eleven registers. WOPL stores five bytes per operator and one feedback
  // byte per pair, so it has no place for it: the writer must report the loss, and the byte reads
  // back as 0.
  bank.Timbres[7].Bytes[12] = 0x5A;
  const TEncodedBank lossy = EncodeWopl(OplBankOfImage(bank));
  EXPECT_EQ(LossLines(lossy.Losses), std::vector<std::string>{"reserved bytes dropped (1 instrument)"});
  auto again = DecodeBank(lossy.Bytes);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Image.Timbres[7].Bytes[12], 0);
}

// One instrument whose every field holds a value of its own.
TOplInstrument Distinct() {
  // The values are chosen so that a swapped or misplaced field shows: the voices differ, 300 does
  // not fit in a byte, and 0x1234 reads differently in the other byte order. The name has 31
  // characters, which leaves one zero in WOPL's 32-byte name field.
  TOplInstrument i;
  i.SetName("Bright Acoustic Piano Long Name");
  i.Voices[0].Timbre = Timbre({0x21, 0x31, 0x4F, 0x10, 0xF2, 0xE3, 0x54, 0x65, 0x01, 0x02, 0x0B});
  i.Voices[1].Timbre = Timbre({0x22, 0x32, 0x8A, 0x0C, 0xA1, 0xB2, 0x76, 0x87, 0x03, 0x00, 0x3C});
  i.Voices[0].NoteOffset = -12;
  i.Voices[1].NoteOffset = 300;
  i.VelocityOffset = -5;
  i.SecondVoiceDetune = 7;
  i.FixedNote = 60;
  i.DoubleVoice = true;
  i.WoplFlagsRest = 0x10;   // a rhythm-mode drum type
  i.WoplDelayOn = 0x1234;
  i.WoplDelayOff = 0x0567;
  return i;
}

// Writes one known instrument and checks the bytes at fixed offsets. A round trip alone would not
// notice a reader and writer that share the same mistake; this pins the layout itself.
TEST(OplFormats, EachWoplFieldHasItsPlace) {
  TOplBank bank;
  TOplSet melodic;
  std::memcpy(melodic.NameBytes.data(), "GM bank", 7);
  melodic.Lsb = 3;
  melodic.Msb = 9;
  melodic.Instruments.assign(128, TOplInstrument::New());
  melodic.Instruments[0] = Distinct();
  // Only a melodic set is given. The writer adds a blank percussion bank, which is why the header
  // below counts one of each and why Sets[1] exists after reading.
  bank.Sets.push_back(melodic);
  bank.WoplFlags = 0x03;
  bank.WoplVolumeModel = 2;
  const Bytes file = EncodeWopl(bank).Bytes;
  // The length 11 is given because the signature includes its closing zero, which a plain string
  // literal comparison would leave out.
  EXPECT_EQ(std::string(file.begin(), file.begin() + 11), std::string("WOPL3-BANK\0", 11));
  struct TCase { std::size_t At; std::vector<std::uint8_t> Bytes; const char* What; };
  // Bank records follow the 19-byte header, 34 bytes each, melodic first. With two of them the
  // first instrument starts at 19 + 68 = 87.
  constexpr std::size_t meta = 19, ins = 19 + 2 * 34;
  // A timbre interleaves its operators: even bytes 0 to 8 are the modulator, odd bytes 1 to 9 the
  // carrier, byte 10 the feedback. WOPL groups them by operator, carrier first, so the first
  // voice's bytes 1, 3, 5, 7, 9 (0x31, 0x10, 0xE3, 0x65, 0x02) stand at +42 and its even bytes at
  // +47. The flags byte 0x12 is the kept 0x10 joined with 0x02 for the double voice.
  const TCase cases[] = {
      {11, {3, 0}, "version, little-endian"},
      {13, {0, 1, 0, 1}, "one melodic and one (blank) percussion bank, big-endian"},
      {17, {0x03, 2}, "flags and volume model"},
      {meta, {'G', 'M', ' '}, "the bank's name"},
      {meta + 32, {3, 9}, "its LSB and MSB"},
      {ins, {'B', 'r', 'i'}, "the instrument's name"},
      {ins + 32, {0xFF, 0xF4, 0x01, 0x2C}, "note offsets -12 and 300, big-endian"},
      {ins + 36, {0xFB, 7, 60}, "velocity offset, detune, key"},
      {ins + 39, {0x12}, "flags: double voice and the drum type"},
      {ins + 40, {0x0B, 0x3C}, "feedback/connection of each pair"},
      {ins + 42, {0x31, 0x10, 0xE3, 0x65, 0x02}, "first carrier"},
      {ins + 47, {0x21, 0x4F, 0xF2, 0x54, 0x01}, "first modulator"},
      {ins + 52, {0x32, 0x0C, 0xB2, 0x87, 0x00}, "second carrier"},
      {ins + 57, {0x22, 0x8A, 0xA1, 0x76, 0x03}, "second modulator"},
      {ins + 62, {0x12, 0x34, 0x05, 0x67}, "sounding times, big-endian"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Bytes(file.begin() + std::ptrdiff_t(c.At), file.begin() + std::ptrdiff_t(c.At + c.Bytes.size())), c.Bytes) << c.What;
  auto back = DecodeWopl(file);
  ASSERT_TRUE(back);
  // Compares the whole instrument, so the reader must undo each reordering and sign conversion
  // that the table checks on the writing side.
  EXPECT_EQ(back->Bank.Sets[0].Instruments[0], Distinct());
  EXPECT_EQ(back->Bank.Sets[0].Name(), "GM bank");
  EXPECT_TRUE(back->Bank.Sets[1].Instruments[0].Blank);
}

TEST(OplFormats, WoplVersionsOneAndTwoAreReadAndWrittenBackAsTheyAre) {
  TOplBank bank = Decoded(ReadAll(BanksDir + "/freedoom-genmidi.op2"));
  for (const std::uint16_t version : {1, 2}) {
    SCOPED_TRACE(version);
    bank.WoplVersion = version;
    const Bytes file = EncodeWopl(bank).Bytes;
    // Version 1 has no bank records, and both versions lack the four bytes of sounding times, so
    // an instrument takes 62 bytes instead of 66: 15891 bytes for version 1 and 15959 for version
    // 2.
    EXPECT_EQ(file.size(), 19u + (version == 2 ? 2 * 34 : 0) + 2 * 128 * 62);
    auto read = DecodeWopl(file);
    ASSERT_TRUE(read) << read.error().Message;
    EXPECT_EQ(read->Bank.WoplVersion, version);
    EXPECT_EQ(EncodeWopl(read->Bank).Bytes, file);
    // The OP2 must still come out whole, so nothing it needs may depend on the parts that the
    // older versions leave out.
    EXPECT_EQ(EncodeOp2(read->Bank).Bytes, ReadAll(BanksDir + "/freedoom-genmidi.op2"));
  }
}

TEST(OplFormats, FourOperatorInstrumentsAreKeptAndSaidWhereTheyCannotBe) {
  TOplBank bank = Decoded(ReadAll(BanksDir + "/freedoom-genmidi.op2"));
  TOplInstrument& four = bank.Sets[0].Instruments[10];
  // The two flags are exchanged, while both voices keep their data: the second voice becomes the
  // second operator pair instead of a doubled voice.
  four.FourOperator = true;
  four.DoubleVoice = false;
  const Bytes wopl = EncodeWopl(bank).Bytes;
  auto read = DecodeWopl(wopl);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->Bank.Sets[0].Instruments[10].FourOperator);
  EXPECT_EQ(read->Bank.Sets[0].Instruments[10].Voices, four.Voices);
  EXPECT_EQ(FourOperatorSlots(read->Bank), std::vector<int>{10});
  const auto image = LossLines(ImageOfSet(read->Bank).Losses);
  // Searched for among the lines because an image also loses other things that GENMIDI holds, such
  // as double voices. For OP2 below the list is compared whole, since the cut instrument must be
  // its only loss.
  EXPECT_NE(std::find(image.begin(), image.end(), "four-operator instruments cut to their first pair (1 instrument)"), image.end());
  const auto op2 = LossLines(EncodeOp2(read->Bank).Losses);
  EXPECT_EQ(op2, std::vector<std::string>{"four-operator instruments cut to their first pair (1 instrument)"});
}

TEST(OplFormats, WoplFixedNotesAreADrumsKey) {
  // A drum plays its key; a melodic instrument has none, and a drum without a fixed pitch
  // goes with key 0: what WOPL cannot say is said.
  TOplBank bank;
  TOplSet melodic, drums;
  drums.Percussion = true;
  TOplInstrument fixed = TOplInstrument::New();
  fixed.FixedPitch = true;
  fixed.FixedNote = 42;
  // Differs from the first only in FixedPitch, and still holds note 42, a value that WOPL cannot
  // store for a drum without also making its pitch fixed.
  TOplInstrument loose = fixed;
  loose.FixedPitch = false;
  melodic.Instruments = {fixed};
  drums.Instruments = {fixed, loose};
  bank.Sets = {melodic, drums};
  const TEncodedBank file = EncodeWopl(bank);
  // The two counted are the melodic instrument, which loses its fixed pitch, and the loose drum,
  // which loses its note 42. The fixed drum is kept and not counted.
  EXPECT_EQ(LossLines(file.Losses), std::vector<std::string>{"fixed notes dropped (2 instruments)"});
  auto read = DecodeWopl(file.Bytes);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->Bank.Sets[0].Instruments[0].FixedPitch);
  EXPECT_TRUE(read->Bank.Sets[1].Instruments[0].FixedPitch);
  EXPECT_EQ(read->Bank.Sets[1].Instruments[0].FixedNote, 42);
  EXPECT_FALSE(read->Bank.Sets[1].Instruments[1].FixedPitch);
  EXPECT_EQ(read->Bank.Sets[1].Instruments[1].FixedNote, 0);
}

TEST(OplFormats, BnkEntriesAreReadWhateverTheirUsedByteHolds) {
  // 128 instruments whose name entries all carry 0 where some readers look for "used".
  const Bytes file = BnkFixture(128, 0);
  auto image = DecodeBank(file);
  ASSERT_TRUE(image) << image.error().Message;
  for (int n = 0; n < 128; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "INST%03d", n);
    ASSERT_EQ(image->Image.Name(n), name);
    // The fixture derives both rates from the index, in opposite directions: instrument 20 has
    // modulator attack 4 and carrier release 11. Swapped operators or a shifted record would
    // therefore fail.
    ASSERT_EQ(image->Image.Timbres[std::size_t(n)].AttackRate(TOperator::Modulator), n % 16);
    ASSERT_EQ(image->Image.Timbres[std::size_t(n)].ReleaseRate(TOperator::Carrier), 15 - n % 16);
  }
  // An image has no field for the used byte, so reading into one reports it; the TOplBank read
  // below keeps it.
  EXPECT_EQ(LossLines(image->Losses), std::vector<std::string>{"used flags of the name list dropped (128 instruments)"});
  // Written back as BNK the bytes are as read, the 0s included.
  auto bank = DecodeBnk(file);
  ASSERT_TRUE(bank);
  EXPECT_EQ(EncodeBnk(bank->Bank).Bytes, file);
}

TEST(OplFormats, BnkEntriesThatPointPastTheDataAreSkippedAndSaid) {
  Bytes file = BnkFixture(4, 1);
  // Changes the data index in the third name entry. Data starts at 28 + 4 * 12 = 76, so index 900
  // would lie at 27076 in a file of 196 bytes.
  WriteU16(file, 28 + 12 * 2, 900);   // INST002 points past the end
  auto bank = DecodeBnk(file);
  ASSERT_TRUE(bank);
  EXPECT_EQ(bank->Bank.Sets[0].Instruments.size(), 3u);
  EXPECT_EQ(LossLines(bank->Losses),
            std::vector<std::string>{"name entries skipped: their instrument lies past the end of the file (1 entry)"});
  EXPECT_TRUE(HasUnread(bank->Losses));
  // When no entry can be read the file is refused, not read as an empty bank.
  WriteU32(file, 16, 60000);
  auto none = DecodeBnk(file);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message, "instrument 0 past the end (offset 60000, file 196 bytes)");
}

const TTimbre Piano = Timbre({0x21, 0x31, 0x4F, 0x10, 0xF2, 0xE3, 0x54, 0x65, 0x01, 0x02, 0x0B});
const TTimbre Organ = Timbre({0x22, 0x32, 0x8A, 0x0C, 0xA1, 0xB2, 0x76, 0x87, 0x03, 0x00, 0x3C});

TEST(OplFormats, GlobalTimbreLibrariesAreReadByBankAndProgram) {
  // Each entry is program, bank, transpose, pairs. 0xF4 is -12 as a signed byte. Bank 127 holds
  // percussion: there the program is the drum's key and the transpose byte the note it plays, so
  // the last entry is key 36 playing note 40.
  const Bytes file = GtlFixture({{0, 0, 0xF4, {Piano}}, {6, 0, 0, {Piano, Organ}}, {2, 1, 0, {Organ}},
                                 {36, 127, 40, {Organ}}});
  EXPECT_EQ(DetectBankFormat(file), TBankFormat::Gtl);
  auto read = DecodeBankFile(file);
  ASSERT_TRUE(read) << read.error().Message;
  const TOplBank& bank = read->Bank;
  // One set for each bank number in the file: 0, 1 and the percussion bank 127. Programs 0 and 6
  // share the first set, and the gap between them must read as null.
  ASSERT_EQ(bank.Sets.size(), 3u);
  const TOplInstrument* piano = bank.Sets[0].At(0);
  ASSERT_NE(piano, nullptr);
  EXPECT_EQ(piano->Voices[0].Timbre, Piano);
  EXPECT_EQ(piano->Voices[0].NoteOffset, -12);
  EXPECT_EQ(bank.Sets[0].At(1), nullptr);
  ASSERT_NE(bank.Sets[0].At(6), nullptr);
  EXPECT_TRUE(bank.Sets[0].At(6)->FourOperator);
  EXPECT_EQ(bank.Sets[0].At(6)->Voices[1].Timbre, Organ);
  EXPECT_EQ(bank.Sets[1].Msb, 1);
  ASSERT_TRUE(bank.Sets[2].Percussion);
  ASSERT_NE(bank.Sets[2].At(36), nullptr);
  EXPECT_EQ(bank.Sets[2].At(36)->FixedNote, 40);
  EXPECT_TRUE(bank.Sets[2].At(36)->FixedPitch);
  // As an image: the first melodic bank; the drum of key 36 in slot 1.
  auto drums = DecodeBank(file, TOp2Set::Percussion);
  ASSERT_TRUE(drums);
  // The percussion slots of an image begin at key 35, so key 36 lands in slot 1.
  EXPECT_EQ(drums->Image.Timbres[1], Organ);
  // Kept whole through WOPL, four operators and all.
  auto wopl = DecodeWopl(EncodeWopl(bank).Bytes);
  ASSERT_TRUE(wopl);
  EXPECT_EQ(*wopl->Bank.Sets[0].At(6), *bank.Sets[0].At(6));
}

TEST(OplFormats, TmbAndCmfAndInsFilesAreRead) {
  // TMB: 256 records of 13 bytes, melodic then percussion.
  Bytes tmb(3328, 0);
  std::copy_n(Piano.Bytes.begin(), 11, tmb.begin());
  tmb[11] = 0xF4;   // note offset -12
  tmb[12] = 0x05;   // velocity +5
  // Percussion record 36 follows the 128 melodic ones, at byte 13 * 164 = 2132. Its byte 11 is the
  // key to play, where a melodic record has its note offset.
  std::copy_n(Organ.Bytes.begin(), 11, tmb.begin() + 13 * (128 + 36));
  tmb[13 * (128 + 36) + 11] = 38;   // the drum of key 36 plays key 38
  EXPECT_EQ(DetectBankFormat(tmb), TBankFormat::Tmb);
  const TOplBank t = Decoded(tmb);
  ASSERT_EQ(t.Sets.size(), 2u);
  EXPECT_EQ(t.Sets[0].At(0)->Voices[0].Timbre, Piano);
  EXPECT_EQ(t.Sets[0].At(0)->Voices[0].NoteOffset, -12);
  EXPECT_EQ(t.Sets[0].At(0)->VelocityOffset, 5);
  EXPECT_EQ(t.Sets[0].At(1), nullptr);   // a record of zeros holds nothing
  EXPECT_EQ(t.Sets[1].At(36)->FixedNote, 38);
  auto image = DecodeBank(tmb);
  ASSERT_TRUE(image);
  // The drum's key 38 is not counted as a note offset: the default set is the melodic one, and the
  // percussion set is reported as a whole.
  EXPECT_EQ(LossLines(image->Losses), (std::vector<std::string>{"note offsets ignored (1 instrument)",
                                                               "velocity offsets ignored (1 instrument)",
                                                               "the percussion set is not converted (1 instrument)"}));

  // CMF 1.1 and 1.0: the instruments as 16-byte timbre records.
  for (const int minor : {1, 0}) {
    SCOPED_TRACE(minor);
    // Version 1.0 stores the instrument count in one byte at 0x24, so its header ends at 0x25;
    // version 1.1 stores it in two, and its header ends at 0x28.
    const std::size_t header = minor == 1 ? 0x28 : 0x25;
    Bytes cmf(header + 2 * 16 + 4, 0);
    std::memcpy(cmf.data(), "CTMF", 4);
    cmf[4] = std::uint8_t(minor);
    cmf[5] = 1;
    WriteU16(cmf, 6, std::uint16_t(header));
    WriteU16(cmf, 8, std::uint16_t(header + 32));
    if (minor == 1) WriteU16(cmf, 0x24, 2);
    else cmf[0x24] = 2;
    TTimbre withReserved = Organ;
    // CMF records are as long as a timbre, so unlike in WOPL a reserved byte survives. Slots past
    // the two instruments get the default timbre.
    withReserved.Bytes[13] = 9;
    std::copy(Piano.Bytes.begin(), Piano.Bytes.end(), cmf.begin() + std::ptrdiff_t(header));
    std::copy(withReserved.Bytes.begin(), withReserved.Bytes.end(), cmf.begin() + std::ptrdiff_t(header + 16));
    auto read = DecodeBank(cmf);
    ASSERT_TRUE(read) << read.error().Message;
    EXPECT_EQ(read->Image.Timbres[0], Piano);
    EXPECT_EQ(read->Image.Timbres[1], withReserved);
    EXPECT_EQ(read->Image.Timbres[2], DefaultTimbre);
    EXPECT_EQ(LossLines(read->Losses), std::vector<std::string>{"the song itself is not read, only its instruments"});
  }

  // INS: the 13 parameters of each operator as 16-bit numbers, then the wave selects.
  for (const std::size_t size : {std::size_t(80), std::size_t(54)}) {
    SCOPED_TRACE(size);
    const Bytes ins = testing_support::InsFixture(Piano, size);
    EXPECT_EQ(DetectBankFormat(ins), TBankFormat::Ins);
    auto read = DecodeBank(ins);
    ASSERT_TRUE(read) << read.error().Message;
    TTimbre expected = Piano;
    // The 54 bytes end right after the carrier's parameters, where the longer form has its wave
    // selects; the reader must take them as 0.
    if (size == 54) expected.Bytes[8] = expected.Bytes[9] = 0;   // the first files have no wave selects
    EXPECT_EQ(read->Image.Timbres[0], expected);
    EXPECT_TRUE(read->Losses.empty());
  }
}

TEST(OplFormats, EveryNewReaderRefusesTruncatedAndInconsistentFilesWithOneLine) {
  const Bytes wopl = EncodeWopl(Decoded(ReadAll(BanksDir + "/freedoom-genmidi.op2"))).Bytes;
  // Takes the file by value and returns the patched copy, so the cases do not disturb one another.
  // The patch must fit inside the file, as it overwrites and does not extend.
  auto with = [](Bytes b, std::size_t at, std::vector<std::uint8_t> v) {
    std::copy(v.begin(), v.end(), b.begin() + std::ptrdiff_t(at));
    return b;
  };
  // The list takes 2 * 6 + 2 = 14 bytes, so the timbres start at 14 and 28 and the file ends at
  // 42. The GTL cases patch by these numbers: 14 is the first timbre's length, 8 the second
  // entry's offset, and 12 bytes hold both entries without the end mark.
  const Bytes gtl = GtlFixture({{0, 0, 0, {Piano}}, {36, 127, 40, {Organ}}});
  Bytes cmf(0x28 + 16, 0);
  std::memcpy(cmf.data(), "CTMF", 4);
  cmf[4] = 1;
  cmf[5] = 1;
  WriteU16(cmf, 6, 0x28);
  WriteU16(cmf, 0x24, 1);
  struct TCase { const char* What; Bytes File; std::optional<TBankFormat> Named; std::string Reason; };
  // Named is filled where the reader is chosen by the caller instead of by content. The reasons
  // are worked out from the layouts: nine melodic banks and one percussion bank need 19 + 10 * 34
  // + 1280 * 66 = 84839 bytes, and byte 5 of an INS is the high byte of modulator parameter 1. CMF
  // stores its minor version before the major, so {0, 2} is 2.0.
  const TCase cases[] = {
      {"WOPL header cut", Bytes(wopl.begin(), wopl.begin() + 15), {}, "too short: 15 of 19 header bytes"},
      {"WOPL cut", Bytes(wopl.begin(), wopl.end() - 1), {},
       "too short: 16982 of 16983 bytes for 1 melodic and 1 percussion banks"},
      {"WOPL version 4", with(wopl, 11, {4, 0}), {}, "version 4 (this program reads versions 1 to 3)"},
      {"WOPL no banks", with(wopl, 13, {0, 0, 0, 0}), {}, "no banks (0 melodic, 0 percussion)"},
      {"WOPL more banks than bytes", with(wopl, 13, {0, 9}), {},
       "too short: 16983 of 84839 bytes for 9 melodic and 1 percussion banks"},
      {"TMB cut", Bytes(3000, 1), TBankFormat::Tmb, "too short: 3000 of 3328 bytes"},
      {"TMB with a tail", Bytes(3400, 1), TBankFormat::Tmb, "too long: 3400 of 3328 bytes"},
      {"GTL cut", Bytes(gtl.begin(), gtl.end() - 3), {},
       "the timbre of bank 127 program 36 past the end (offset 28, file 39 bytes)"},
      {"GTL list without end", Bytes(gtl.begin(), gtl.begin() + 12), TBankFormat::Gtl,
       "the list of timbres has no end (file 12 bytes)"},
      {"GTL bad length", with(gtl, 14, {13, 0}), {},
       "the timbre of bank 0 program 0 is 13 bytes long (14 or 25 expected)"},
      {"GTL offset outside", with(gtl, 8, {0xFF, 0, 0, 0}), TBankFormat::Gtl,
       "the timbre of bank 127 program 36 lies outside the file (offset 255, file 42 bytes)"},
      {"INS of another size", Bytes(60, 0), TBankFormat::Ins, "60 bytes (an INS instrument has 54 or 80)"},
      {"INS with a wide parameter", with(Bytes(80, 0), 5, {1}), TBankFormat::Ins, "modulator parameter 1 is wider than a byte"},
      {"CMF header cut", Bytes(cmf.begin(), cmf.begin() + 30), {}, "too short: 30 of 40 header bytes"},
      {"CMF instruments past the end", Bytes(cmf.begin(), cmf.end() - 1), {},
       "1 instruments past the end (offset 40, file 55 bytes)"},
      {"CMF version 2.0", with(cmf, 4, {0, 2}), {}, "version 2.0 (this program reads 1.0 and 1.1)"},
      {"CMF without instruments", with(cmf, 0x24, {0, 0}), {}, "no instruments in the file"},
  };
  for (const TCase& c : cases) {
    auto decoded = DecodeBankFile(c.File, c.Named);
    ASSERT_FALSE(decoded) << c.What;
    EXPECT_EQ(decoded.error().Code, -1) << c.What;
    // The texts are compared exactly, numbers included, so rewording a reader's message means
    // changing the table too.
    EXPECT_EQ(decoded.error().Message, c.Reason) << c.What;
    EXPECT_EQ(c.Reason.find('\n'), std::string::npos);
  }
}

TEST(OplFormats, NamesSayTheFormatsAndOnlySomeAreWritten) {
  struct TCase { const char* Path; TBankFormat Format; bool Writable; };
  const TCase cases[] = {
      {"x.wopl", TBankFormat::Wopl, true}, {"X.TMB", TBankFormat::Tmb, false}, {"a.ad", TBankFormat::Gtl, false},
      {"a.OPL", TBankFormat::Gtl, false}, {"p.ins", TBankFormat::Ins, false}, {"s.cmf", TBankFormat::Cmf, false},
  };
  // The extension is matched without regard to case, and both .ad and .opl name the Global Timbre
  // Library.
  for (const TCase& c : cases) {
    EXPECT_EQ(BankFormatOfName(c.Path), c.Format) << c.Path;
    EXPECT_EQ(IsWritableFormat(c.Format), c.Writable) << c.Path;
  }
  EXPECT_EQ(WritableExtensions(), ".ibk, .sbi, .op2, .bnk or .wopl");
  // Writing a format that is only read must fail as a result, in agreement with IsWritableFormat
  // above.
  EXPECT_FALSE(EncodeBankFile(TBankFormat::Tmb, TOplBank{}));
  EXPECT_EQ(BankFormatArticle(TBankFormat::Wopl), "a");
  EXPECT_EQ(BankFormatArticle(TBankFormat::Op2), "an");
}

}  // namespace

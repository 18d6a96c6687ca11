// The instrument formats beside IBK: each field's place in each file, round trips of the
// real banks, the real OP2 bank they were made from, detection, and refused files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bank/bank_format.h"
#include "bank/bnk_codec.h"
#include "bank/ibk_codec.h"
#include "bank/op2_codec.h"
#include "bank/sbi_codec.h"
#include "platform/os/os_test_support.h"

namespace {

using testing_support::Bytes;
using testing_support::ReadAll;

const std::string BanksDir = TIMBRIX_BANKS_DIR;

// The codecs as they meet a bank image.
TEncodedBank EncodeOp2Image(const TBankImage& melodic, const TBankImage* percussion = nullptr) {
  return EncodeOp2(OplBankOfImage(melodic, percussion));
}
TEncodedBank EncodeBnkImage(const TBankImage& image) { return EncodeBnk(OplBankOfImage(image)); }

TBankImage RealBank(const std::string& name) {
  auto image = DecodeIbk(ReadAll(BanksDir + "/" + name));
  EXPECT_TRUE(image) << name;
  return image ? *image : TBankImage::New();
}

// Every timbre field as the editor shows it, so that a failing round trip names the field.
void ExpectSameFields(const TBankImage& a, const TBankImage& b) {
  for (int n = 0; n < BankTimbreCount; ++n) {
    const auto& x = a.Timbres[std::size_t(n)].Bytes;
    const auto& y = b.Timbres[std::size_t(n)].Bytes;
    ASSERT_TRUE(std::equal(x.begin(), x.begin() + TTimbre::Reserved, y.begin())) << "slot " << n;
    ASSERT_EQ(a.Name(n), b.Name(n)) << "slot " << n;
  }
}

TEST(BankFormats, TheRealOp2BankGivesTheRealIbkBanks) {
  // The two IBK banks in banks/ were made from this very GENMIDI lump.
  const Bytes op2 = ReadAll(BanksDir + "/freedoom-genmidi.op2");
  ASSERT_EQ(op2.size(), Op2FileSize);
  auto melodic = DecodeBank(op2, TOp2Set::Melodic);
  ASSERT_TRUE(melodic) << melodic.error().Message;
  EXPECT_EQ(EncodeIbk(melodic->Image), ReadAll(BanksDir + "/freedoom-melodic.ibk"));
  auto drums = DecodeBank(op2, TOp2Set::Percussion);
  ASSERT_TRUE(drums);
  EXPECT_EQ(EncodeIbk(drums->Image), ReadAll(BanksDir + "/freedoom-drums.ibk"));
  // What the timbre record cannot hold is said, one line a kind.
  const auto l = LossLines(melodic->Losses);
  EXPECT_NE(std::find_if(l.begin(), l.end(), [](const std::string& s) {
              return s.starts_with("names cut to 8 characters (");
            }), l.end());
  EXPECT_EQ(l.back(), "the percussion set is not converted (47 instruments)");
  const auto d = LossLines(drums->Losses);
  EXPECT_NE(std::find_if(d.begin(), d.end(), [](const std::string& s) {
              return s.starts_with("fixed notes ignored (");
            }), d.end());
}

TEST(BankFormats, RealBanksRoundTripThroughEveryFormat) {
  for (const char* name : {"freedoom-melodic.ibk", "freedoom-drums.ibk"}) {
    SCOPED_TRACE(name);
    const TBankImage bank = RealBank(name);
    const Bytes ibk = EncodeIbk(bank);

    // BNK holds everything but bits 7-4 of the feedback byte (which an OPL3 reads as its
    // output channels; the real banks have them): byte for byte once those are cleared.
    const TEncodedBank bnk = EncodeBnkImage(bank);
    EXPECT_EQ(bnk.Bytes.size(), BnkFileSize);
    auto fromBnk = DecodeBank(bnk.Bytes);
    ASSERT_TRUE(fromBnk) << fromBnk.error().Message;
    EXPECT_TRUE(fromBnk->Losses.empty());
    TBankImage cleared = bank;
    int withBits = 0;
    for (TTimbre& t : cleared.Timbres) {
      withBits += (t.Bytes[TTimbre::FeedbackConnection] & 0xF0) != 0;
      t.Bytes[TTimbre::FeedbackConnection] &= 0x0F;
    }
    EXPECT_EQ(EncodeIbk(fromBnk->Image), EncodeIbk(cleared));
    if (withBits == 0) {
      EXPECT_EQ(EncodeIbk(fromBnk->Image), ibk);
      EXPECT_TRUE(bnk.Losses.empty());
    } else {
      EXPECT_EQ(LossLines(bnk.Losses), std::vector<std::string>{"unused bits 7-4 of the feedback byte dropped (" +
                                    std::to_string(withBits) + " timbres)"});
    }

    // SBI, one timbre at a time, into slot 0 of a new bank.
    for (int n = 0; n < BankTimbreCount; ++n) {
      const TEncodedBank sbi = EncodeSbi(bank, n);
      ASSERT_EQ(sbi.Bytes.size(), SbiFileSize);
      auto fromSbi = DecodeSbi(sbi.Bytes);
      ASSERT_TRUE(fromSbi);
      ASSERT_EQ(fromSbi->Image.Timbres[0], bank.Timbres[std::size_t(n)]) << n;
      ASSERT_EQ(fromSbi->Image.Name(0), bank.Name(n));
      ASSERT_EQ(fromSbi->Image.Timbres[1], DefaultTimbre);
      ASSERT_EQ(fromSbi->Image.Name(1), "");
    }

    // OP2: every field (the reserved bytes have no place there).
    const TEncodedBank op2 = EncodeOp2Image(bank, &bank);
    EXPECT_EQ(op2.Bytes.size(), Op2FileSize);
    auto melodic = DecodeBank(op2.Bytes, TOp2Set::Melodic);
    ASSERT_TRUE(melodic);
    ExpectSameFields(melodic->Image, bank);
    auto drums = DecodeBank(op2.Bytes, TOp2Set::Percussion);
    ASSERT_TRUE(drums);
    for (int k = 0; k < Op2PercussionCount; ++k) {
      ASSERT_EQ(drums->Image.Timbres[std::size_t(k)], bank.Timbres[std::size_t(k)]);
      ASSERT_EQ(drums->Image.Name(k), bank.Name(k));
    }
    EXPECT_EQ(drums->Image.Timbres[Op2PercussionCount], DefaultTimbre);
  }
}

// One timbre whose bytes are all zero but `byte`, which is `value`, in slot 3 of a bank of
// zero timbres; the file bytes that differ from those of the all-zero bank.
template <class Encode>
std::vector<std::pair<std::size_t, int>> ChangedBytes(Encode encode, int byte, std::uint8_t value) {
  TBankImage zero = TBankImage::New();
  zero.Timbres.fill(TTimbre{});
  TBankImage one = zero;
  one.Timbres[3].Bytes[std::size_t(byte)] = value;
  const Bytes a = encode(zero), b = encode(one);
  std::vector<std::pair<std::size_t, int>> changed;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) changed.emplace_back(i, b[i]);
  return changed;
}

using TChanges = std::vector<std::pair<std::size_t, int>>;

TEST(BankFormats, EachOp2FieldHasItsPlace) {
  auto encode = [](const TBankImage& image) { return EncodeOp2Image(image).Bytes; };
  constexpr std::size_t voice = 8 + 3 * 36 + 4;   // slot 3, first voice
  struct TCase { int Byte; std::uint8_t Value; TChanges Expected; };
  const TCase cases[] = {
      {0, 0x21, {{voice + 0, 0x21}}},                   // modulator characteristic
      {1, 0x12, {{voice + 7, 0x12}}},                   // carrier characteristic
      {2, 0x80, {{voice + 4, 0x80}}},                   // modulator KSL: the scale byte
      {2, 0x15, {{voice + 5, 0x15}}},                   // modulator level: the level byte
      {3, 0xC7, {{voice + 11, 0xC0}, {voice + 12, 0x07}}},
      {4, 0xF1, {{voice + 1, 0xF1}}}, {5, 0x1F, {{voice + 8, 0x1F}}},
      {6, 0x42, {{voice + 2, 0x42}}}, {7, 0x24, {{voice + 9, 0x24}}},
      {8, 0x03, {{voice + 3, 0x03}}}, {9, 0x02, {{voice + 10, 0x02}}},
      {10, 0x0D, {{voice + 6, 0x0D}}},
      {11, 0x01, {}},                                   // reserved: no place
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ChangedBytes(encode, c.Byte, c.Value), c.Expected) << "byte " << c.Byte;
  }
  // Reading puts each back where it came from.
  for (const TCase& c : cases) {
    TBankImage one = TBankImage::New();
    one.Timbres[3] = TTimbre{};
    one.Timbres[3].Bytes[std::size_t(c.Byte)] = c.Value;
    auto back = DecodeBank(EncodeOp2Image(one).Bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Image.Timbres[3].Bytes[std::size_t(c.Byte)], c.Byte < 11 ? c.Value : 0);
  }
  // Names, and the fixed parts of an instrument: flags 0, fine tune 128, offsets 0.
  TBankImage named = TBankImage::New();
  named.SetName(3, "Piano 1");
  const Bytes file = EncodeOp2Image(named).Bytes;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[8 + 175 * 36 + 3 * 32])), "Piano 1");
  EXPECT_EQ(file[8 + 3 * 36 + 0], 0);
  EXPECT_EQ(file[8 + 3 * 36 + 2], 128);
  EXPECT_EQ(file[8 + 3 * 36 + 18], 0);
}

TEST(BankFormats, EachBnkParameterHasItsPlace) {
  auto encode = [](const TBankImage& image) { return EncodeBnkImage(image).Bytes; };
  // Slot 3's record; the 13 modulator parameters at +2, the carrier's at +15.
  constexpr std::size_t rec = 28 + 128 * 12 + 3 * 30, mod = rec + 2, car = rec + 15;
  struct TCase { int Byte; std::uint8_t Value; TChanges Expected; };
  const TCase cases[] = {
      {0, 0x80, {{mod + 9, 1}}},     // tremolo
      {0, 0x40, {{mod + 10, 1}}},    // vibrato
      {0, 0x20, {{mod + 5, 1}}},     // sustaining envelope
      {0, 0x10, {{mod + 11, 1}}},    // envelope scaling
      {0, 0x0B, {{mod + 1, 11}}},    // multiplier
      {1, 0x0B, {{car + 1, 11}}},
      {2, 0xC0, {{mod + 0, 3}}},     // KSL
      {3, 0x2A, {{car + 8, 42}}},    // total level
      {4, 0xA0, {{mod + 3, 10}}},    // attack
      {5, 0x07, {{car + 6, 7}}},     // decay
      {6, 0x90, {{mod + 4, 9}}},     // sustain level
      {7, 0x05, {{car + 7, 5}}},     // release
      {8, 0x03, {{rec + 28, 3}}},    // wave selects
      {9, 0x02, {{rec + 29, 2}}},
      {10, 0x0C, {{mod + 2, 6}}},    // feedback
      {10, 0x01, {{mod + 12, 0}}},   // additive: the file's FM parameter 0
      {12, 0x01, {}},                // reserved: no place
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ChangedBytes(encode, c.Byte, c.Value), c.Expected) << "byte " << c.Byte;
  }
  // A zero timbre is FM: its connection parameter is 1, its carrier's unused 0.
  TBankImage zero = TBankImage::New();
  zero.Timbres[3] = TTimbre{};
  const Bytes file = EncodeBnkImage(zero).Bytes;
  EXPECT_EQ(file[mod + 12], 1);
  EXPECT_EQ(file[car + 12], 0);
  for (const TCase& c : cases) {
    TBankImage one = zero;
    one.Timbres[3].Bytes[std::size_t(c.Byte)] = c.Value;
    auto back = DecodeBank(EncodeBnkImage(one).Bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Image.Timbres[3].Bytes[std::size_t(c.Byte)], c.Byte < 11 ? c.Value : 0);
  }
}

TEST(BankFormats, BnkNameListIsSortedAndReadingKeepsTheSlots) {
  TBankImage bank = TBankImage::New();
  bank.SetName(0, "ZITHER");
  bank.SetName(1, "ACCORDN");
  bank.Timbres[1].Bytes[TTimbre::CarAttackDecay] = 0x77;
  const Bytes file = EncodeBnkImage(bank).Bytes;
  // The header, and the name list in name order: the 126 empty names first.
  EXPECT_EQ(file[0], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[2]), 6), "ADLIB-");
  EXPECT_EQ(ReadU16(file, 8), 128);
  EXPECT_EQ(ReadU16(file, 10), 128);
  EXPECT_EQ(ReadU32(file, 12), 28u);
  EXPECT_EQ(ReadU32(file, 16), 28u + 128 * 12);
  const std::size_t last = 28 + 127 * 12;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[last + 3])), "ZITHER");
  EXPECT_EQ(ReadU16(file, last), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[last - 12 + 3])), "ACCORDN");
  EXPECT_EQ(ReadU16(file, last - 12), 1);
  auto back = DecodeBank(file);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Image, bank);
}

TEST(BankFormats, BnkOfAnotherProgramIsReadInDataOrder) {
  // Two instruments, listed by name, whose data lie in the other order; an entry whose
  // "used" byte is 0 (read all the same: its index points at a record); one percussive
  // instrument with a 9-character name and a value too large.
  Bytes file(28 + 3 * 12 + 2 * 30, 0);
  std::memcpy(&file[2], "ADLIB-", 6);
  WriteU16(file, 8, 3);
  WriteU16(file, 10, 3);
  WriteU32(file, 12, 28);
  WriteU32(file, 16, 28 + 36);
  auto entry = [&](int e, int index, int used, const char* name) {
    WriteU16(file, 28 + 12 * std::size_t(e), std::uint16_t(index));
    file[28 + 12 * std::size_t(e) + 2] = std::uint8_t(used);
    std::memcpy(&file[28 + 12 * std::size_t(e) + 3], name, std::min<std::size_t>(9, std::strlen(name)));
  };
  entry(0, 1, 1, "BASSDRUMS");
  entry(1, 0, 0, "ALSO");
  entry(2, 0, 1, "PIANO");
  const std::size_t data = 28 + 36;
  file[data + 2 + 3] = 12;              // PIANO: modulator attack 12
  file[data + 30 + 0] = 1;              // BASSDRUMS: percussive
  file[data + 30 + 2 + 3] = 200;        // and an attack of 200
  auto bank = DecodeBank(file);
  ASSERT_TRUE(bank) << bank.error().Message;
  EXPECT_EQ(bank->Image.Name(0), "ALSO");
  EXPECT_EQ(bank->Image.Name(1), "PIANO");
  EXPECT_EQ(bank->Image.Timbres[0], bank->Image.Timbres[1]);
  EXPECT_EQ(bank->Image.Timbres[1].AttackRate(TOperator::Modulator), 12);
  EXPECT_EQ(bank->Image.Name(2), "BASSDRUM");
  EXPECT_EQ(bank->Image.Timbres[2].AttackRate(TOperator::Modulator), 200 & 15);
  EXPECT_EQ(bank->Image.Timbres[3], DefaultTimbre);
  EXPECT_EQ(LossLines(bank->Losses), (std::vector<std::string>{"names cut to 8 characters (1 instrument)",
                                   "percussive mode dropped (1 instrument)",
                                   "used flags of the name list dropped (1 instrument)",
                                   "values too large for their fields cut (1 instrument)"}));
  EXPECT_FALSE(HasUnread(bank->Losses));
}

TEST(BankFormats, SbiReadsShortAndLongFilesAndCutsTheName) {
  TBankImage bank = TBankImage::New();
  bank.Timbres[7].Bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  bank.SetName(7, "Piano 1");
  Bytes file = EncodeSbi(bank, 7).Bytes;
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "SBI\x1A");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[4])), "Piano 1");
  EXPECT_EQ(file[36], 1);
  EXPECT_EQ(file[51], 16);

  Bytes shortFile(file.begin(), file.end() - 1);   // 51 bytes: the last reserved byte is 0
  auto fromShort = DecodeSbi(shortFile);
  ASSERT_TRUE(fromShort);
  EXPECT_EQ(fromShort->Image.Timbres[0].Bytes[15], 0);
  EXPECT_EQ(fromShort->Image.Timbres[0].Bytes[14], 15);

  Bytes longFile = file;
  longFile.insert(longFile.end(), 20, 0xEE);
  std::memcpy(&longFile[4], "A Rather Long Instrument Name", 29);
  auto fromLong = DecodeSbi(longFile);
  ASSERT_TRUE(fromLong);
  EXPECT_EQ(fromLong->Image.Timbres[0], bank.Timbres[7]);
  EXPECT_EQ(fromLong->Image.Name(0), "A Rather");
  EXPECT_EQ(LossLines(fromLong->Losses), std::vector<std::string>{"name cut to 8 characters (1 instrument)"});
}

TEST(BankFormats, DetectionByContentAndByName) {
  const TBankImage bank = RealBank("freedoom-melodic.ibk");
  EXPECT_EQ(DetectBankFormat(EncodeIbk(bank)), TBankFormat::Ibk);
  EXPECT_EQ(DetectBankFormat(EncodeSbi(bank, 0).Bytes), TBankFormat::Sbi);
  EXPECT_EQ(DetectBankFormat(EncodeOp2Image(bank).Bytes), TBankFormat::Op2);
  EXPECT_EQ(DetectBankFormat(EncodeBnkImage(bank).Bytes), TBankFormat::Bnk);
  EXPECT_EQ(DetectBankFormat(testing_support::FileBytes("hello")), std::nullopt);

  EXPECT_EQ(BankFormatOfName("/a/b/GENMIDI.OP2"), TBankFormat::Op2);
  EXPECT_EQ(BankFormatOfName("x.Sbi"), TBankFormat::Sbi);
  EXPECT_EQ(BankFormatOfName("x.bnk"), TBankFormat::Bnk);
  EXPECT_EQ(BankFormatOfName("x.ibk"), TBankFormat::Ibk);
  EXPECT_EQ(BankFormatOfName("x.wav"), std::nullopt);
  EXPECT_EQ(BankFormatOfName(".ibk"), std::nullopt);
  EXPECT_EQ(BankFormatOfName("ibk"), std::nullopt);

  EXPECT_FALSE(EncodeBank(TBankFormat::Sbi, bank));
  EXPECT_TRUE(EncodeBank(TBankFormat::Sbi, bank, {.Timbre = 127}));
}

TEST(BankFormats, BadFilesAreRefusedWithTheirReason) {
  const TBankImage bank = RealBank("freedoom-melodic.ibk");
  const Bytes op2 = EncodeOp2Image(bank).Bytes, bnk = EncodeBnkImage(bank).Bytes, ibk = EncodeIbk(bank);
  auto with = [](Bytes b, std::size_t at, std::uint32_t v, int width) {
    if (width == 2) WriteU16(b, at, std::uint16_t(v));
    else WriteU32(b, at, v);
    return b;
  };
  struct TCase { const char* What; Bytes File; std::string Reason; };
  const TCase cases[] = {
      {"empty", {}, "empty file"},
      {"unknown", testing_support::FileBytes("MThd\0\0\0\6"),
       "not a bank (no IBK, SBI, OP2, BNK, WOPL or CMF signature, nor a GTL, INS or TMB layout)"},
      {"short IBK", Bytes(ibk.begin(), ibk.begin() + 100),
       "too short: 100 of 3204 bytes"},
      {"short SBI", testing_support::FileBytes("SBI\x1A" "abc"), "too short: 7 of 52 bytes"},
      {"short OP2", Bytes(op2.begin(), op2.end() - 1), "too short: 11907 of 11908 bytes"},
      {"short BNK header", Bytes(bnk.begin(), bnk.begin() + 20), "too short: 20 of 28 header bytes"},
      {"BNK name list past the end", with(bnk, 12, 5000, 4),
       "name list of 128 entries past the end (offset 5000, file 5404 bytes)"},
      {"BNK huge name offset", with(bnk, 12, 0xFFFFFFFF, 4),
       "name list of 128 entries past the end (offset 4294967295, file 5404 bytes)"},
      {"BNK name list inside the header", with(bnk, 12, 4, 4),
       "name list of 128 entries past the end (offset 4, file 5404 bytes)"},
      {"BNK too many names", with(bnk, 10, 65535, 2),
       "name list of 65535 entries past the end (offset 28, file 5404 bytes)"},
      {"BNK more used than listed", with(bnk, 8, 129, 2), "more names in use than in the list (129 of 128)"},
      {"BNK data past the end", with(bnk, 16, 5404 - 29, 4),
       "instrument 21 past the end (offset 6005, file 5404 bytes)"},
  };
  for (const TCase& c : cases) {
    auto decoded = DecodeBank(c.File);
    ASSERT_FALSE(decoded) << c.What;
    EXPECT_EQ(decoded.error().Code, -1) << c.What;
    EXPECT_EQ(decoded.error().Message, c.Reason) << c.What;
  }
}

TEST(BankFormats, ReadAnyBankGivesTheSystemsReasonAndTheFormat) {
  auto missing = ReadAnyBank("/nonexistent/x.op2");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Code, ENOENT);
  EXPECT_EQ(missing.error().Message, "No such file or directory");
  TBankFormat format = TBankFormat::Ibk;
  auto drums = ReadAnyBank(BanksDir + "/freedoom-genmidi.op2", TOp2Set::Percussion, &format);
  ASSERT_TRUE(drums);
  EXPECT_EQ(format, TBankFormat::Op2);
  EXPECT_EQ(drums->Image.Name(0), "Acoustic");
}

}  // namespace

// Tests of the About box: its texts where the layout puts them, the memory figure, and
// the fanfare before it only when a card answered.
#include "app/about_box.h"

#include <gtest/gtest.h>

#include <vector>

#include "bank/timbre.h"
#include "fm/fm_test_support.h"
#include "platform/terminal/headless_terminal.h"
#include "tv/desktop.h"
#include "tv/program.h"
#include "support/screen_text.h"

using testing_support::Find;

namespace {

struct TRecordingSink final : TRegisterSink {
  std::vector<TRegisterWrite> Writes;
  void Write(const TRegisterWrite& w) override { Writes.push_back(w); }
};

TEST(AboutMemoryText, FitsTheSixCharacterField) {
  EXPECT_EQ(AboutMemoryText(640), "   640");
  EXPECT_EQ(AboutMemoryText(999'999), "999999");
  EXPECT_EQ(AboutMemoryText(8ull << 30), " 8192M");
}

struct AboutFixture : ::testing::Test {
  THeadlessTerminal Term{80, 25};
  TRecordingSink Sink;
  TFmRig Rig{Term.Clock(), Sink};
  TCellBuffer Shot;
  std::int64_t ShownAt = -1;

  void Show(bool heard = true) {
    TApplication app(Term, Term.Clock());
    Term.Then([&] {
      Shot = Term.Screen();
      ShownAt = Term.Clock().NowMicros();
    });
    Term.Key(kbEnter);
    ShowAbout(*app.DeskTop, Rig.Unit, Term.Clock(), heard);
  }
  // The times of the key-on writes of the chords.
  std::vector<std::int64_t> KeyOns() const {
    std::vector<std::int64_t> times;
    for (const auto& w : Sink.Writes)
      if (w.Reg >= 0xB0 && w.Reg <= 0xB5 && (w.Value & 0x20)) times.push_back(w.TimeMicros);
    return times;
  }
};

TEST_F(AboutFixture, ShowsItsTextsInItsLayoutAndClosesOnEnter) {
  Show();
  const TPoint title = Find(Shot, "Timbrix Version 1.0");
  ASSERT_NE(title.X, -1);
  // Relative to the first line: the layout's bounds.
  const TPoint origin(title.X - 8, title.Y - 2);
  EXPECT_EQ(Find(Shot, "FM Sound Card Timbre Editor"), TPoint(origin.X + 4, origin.Y + 3));
  EXPECT_EQ(Find(Shot, "Free:"), TPoint(origin.X + 10, origin.Y + 8));
  EXPECT_EQ(Find(Shot, "About"), TPoint(origin.X + 15, origin.Y));   // centred title
  EXPECT_NE(Find(Shot, "OK").X, -1);
  // The figure: right-aligned in the six cells after "Free: ".
  std::string figure;
  for (int x = origin.X + 17; x < origin.X + 23; ++x) figure += char(Shot.At(x, origin.Y + 8).Glyph);
  EXPECT_EQ(figure.size(), 6u);
  EXPECT_NE(figure.back(), ' ');
  EXPECT_EQ(figure.find_first_not_of(' '), figure.find_first_of("0123456789"));
  // The box is centred on the desktop.
  EXPECT_EQ(origin.X, (80 - 35) / 2);
}

TEST_F(AboutFixture, WithoutACardComesUpAtOnceAndSilently) {
  Show();
  EXPECT_EQ(ShownAt, 0);
  EXPECT_TRUE(Sink.Writes.empty());
}

TEST_F(AboutFixture, WithACardThreeChordsSoundBeforeTheBoxAndTheDefaultTimbreStays) {
  ASSERT_TRUE(Rig.Unit.InitFmCard(0x380));
  Sink.Writes.clear();
  const std::int64_t start = Term.Clock().NowMicros();
  Show();
  // The key-ons, and the key-offs after the first of them (the releases of the chords).
  std::vector<std::int64_t> keyOns, keyOffs;
  for (const auto& w : Sink.Writes) {
    if (w.Reg < 0xB0 || w.Reg > 0xB5) continue;
    if (w.Value & 0x20) keyOns.push_back(w.TimeMicros);
    else if (!keyOns.empty()) keyOffs.push_back(w.TimeMicros);
  }
  ASSERT_EQ(keyOns.size(), 18u);
  ASSERT_GE(keyOffs.size(), 18u);
  // Each chord sounds 400 ms, and the box comes up after the last release.
  for (int c = 0; c < 3; ++c) {
    const std::int64_t on = keyOns[std::size_t(c * 6 + 5)];
    const std::int64_t off = keyOffs[std::size_t(c * 6)];
    EXPECT_GE(off - on, 400'000);
    EXPECT_LT(off - on, 401'000);
  }
  EXPECT_GT(ShownAt - start, 1'200'000);
  EXPECT_GE(ShownAt, keyOffs[17]);
  EXPECT_EQ(Rig.Unit.TimbreBuffer(), DefaultTimbre.Bytes);
  EXPECT_EQ(Rig.Card.Register(0x23), DefaultTimbre.Bytes[1]);   // loaded into voice 0
  // Once the last chord is off nothing rings on: the card is silenced, as after the editor
  // (every carrier and modulator of voice 0 with the fastest release).
  EXPECT_EQ(Rig.Card.Register(0x80), 0x0F);
  EXPECT_EQ(Rig.Card.Register(0x83), 0x0F);
}

// Where nothing hears the card (no sound output), the chords go by without their 400 ms
// each: the box comes up at once, and the card is left as the fanfare leaves it.
TEST_F(AboutFixture, AFanfareNobodyHearsHoldsNothingUp) {
  ASSERT_TRUE(Rig.Unit.InitFmCard(0x380));
  Sink.Writes.clear();
  const std::int64_t start = Term.Clock().NowMicros();
  Show(false);
  EXPECT_EQ(KeyOns().size(), 18u);
  EXPECT_LT(ShownAt - start, 50'000) << "only the driver's pauses between its writes";
  EXPECT_EQ(Rig.Unit.TimbreBuffer(), DefaultTimbre.Bytes);
  EXPECT_EQ(Rig.Card.Register(0x80), 0x0F);
}

}  // namespace

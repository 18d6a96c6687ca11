// Editing a timbre as the user meets it: the application on a copy of a real bank, Enter
// on the list, the EDIT TIMBRE dialog, and what reaches the bank, the file and the sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/timbre_app.h"
#include "bank/bank.h"
#include "bankwin/bank_window.h"
#include "chip/opl2_core.h"
#include "fm/fm_test_support.h"
#include "platform/os/os_test_support.h"
#include "platform/terminal/headless_terminal.h"
#include "sound/offline_audio.h"
#include "support/screen_text.h"

namespace {

using testing_support::Find;
using testing_support::TTempDir;

constexpr int Rate = 48000;

class EditTimbreTest : public ::testing::Test {
 protected:
  // The program with `image` open in a bank window (the About box answered), the card's
  // sound rendered offline.
  TBankWindow* Start(const TBankImage& image) {
    testing_support::WriteAll(Dir.File("TIMBRIX.INI"), std::string_view());
    BankPath = Dir.File("bank.ibk");
    testing_support::WriteAll(BankPath, testing_support::Bytes(image.Bytes().begin(), image.Bytes().end()));
    Term.Key(kbEnter);
    App = std::make_unique<TTimbreApp>(Term, Term.Clock(), TTimbreAppSetup{&Rig.Unit, Dir.File("TIMBRIX.INI")});
    App->Files.OpenBankFiles({BankPath});
    return static_cast<TBankWindow*>(App->CurrentBankWindow());
  }
  static TBankImage Melodic() {
    auto image = ReadBankImage(TIMBRIX_BANKS_DIR "/freedoom-melodic.ibk");
    EXPECT_TRUE(image);
    return image ? *image : TBankImage::New();
  }
  // The samples of the whole run, and one of them by clock time.
  const std::vector<std::int16_t>& Sound() {
    Audio.RenderUntil(Term.Clock().NowMicros());
    return Audio.Samples();
  }
  int PeakBetween(std::int64_t fromMicros, std::int64_t toMicros) {
    const auto& s = Sound();
    const auto a = std::size_t(std::min<std::int64_t>(fromMicros * Rate / 1'000'000, std::int64_t(s.size())));
    const auto b = std::size_t(std::min<std::int64_t>(toMicros * Rate / 1'000'000, std::int64_t(s.size())));
    int peak = 0;
    for (std::size_t i = a; i < b; ++i) peak = std::max(peak, std::abs(int(s[i])));
    return peak;
  }
  bool AnyKeyOn() const {
    for (int v = 0; v < 9; ++v)
      if (Rig.Card.Register(std::uint8_t(0xB0 + v)) & 0x20) return true;
    return false;
  }
  std::int64_t Now() { return Term.Clock().NowMicros(); }

  TTempDir Dir;
  std::string BankPath;
  THeadlessTerminal Term{80, 25};
  std::unique_ptr<TOpl2Core> Core = MakeOpl2Core("nuked", Rate).value();
  TOfflineAudio Audio{*Core, 0};
  TFmRig Rig{Term.Clock(), Audio};
  std::unique_ptr<TTimbreApp> App;
};

TEST_F(EditTimbreTest, EnterEditsTheFocusedTimbreAndF2SavesExactlyTheEditedByte) {
  const TBankImage original = Melodic();
  TBankWindow* window = Start(original);
  ASSERT_NE(window, nullptr);
  bool dialogShown = false;
  Term.Key(kbDown);    // timbre 1, "Bright A"
  Term.Key(kbEnter);
  Term.Then([&] { dialogShown = Find(Term.Screen(), "EDIT TIMBRE").X != -1 && Find(Term.Screen(), "Bright A").X != -1; });
  Term.Text("-");      // the carrier's Attack, 10 -> 9
  Term.Key(kbEnter);   // OK
  Term.Key(kbF2);
  App->Run();
  EXPECT_TRUE(dialogShown);
  EXPECT_FALSE(window->Modified());   // saved
  const testing_support::Bytes saved = testing_support::ReadAll(BankPath);
  ASSERT_EQ(saved.size(), BankImageSize);
  for (std::size_t i = 0; i < saved.size(); ++i) {
    const std::uint8_t expected = i == 4 + 16 + 5 ? 0x91 : original.Bytes()[i];
    EXPECT_EQ(saved[i], expected) << "byte " << i;
  }
  EXPECT_FALSE(AnyKeyOn());
}

TEST_F(EditTimbreTest, CancelEscAndTheCloseBoxChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(THeadlessTerminal&)> close;
  } cases[] = {
      {"Esc", [](THeadlessTerminal& t) { t.Key(kbEsc); }},
      {"Alt-C", [](THeadlessTerminal& t) { t.Key(kbAltC); }},
      {"the close box", [](THeadlessTerminal& t) { t.Click(6, 3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    App.reset();
    const TBankImage original = Melodic();
    TBankWindow* window = Start(original);
    ASSERT_NE(window, nullptr);
    bool closed = false;
    Term.Key(kbEnter);
    Term.Text("++");
    Term.Key(kbAltN);
    c.close(Term);
    Term.Then([&] { closed = Find(Term.Screen(), "EDIT TIMBRE").X == -1; });
    App->Run();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(window->Bank().Image() == original);
    EXPECT_FALSE(window->Modified());
    EXPECT_FALSE(AnyKeyOn());
  }
}

TEST_F(EditTimbreTest, OkWithoutAChangeKeepsEveryByteYetMarksTheBankModified) {
  TBankImage image = Melodic();
  // Data the controls do not show: reserved bytes 01..05, unused wave-select bits.
  TTimbre& t = image.Timbres[0];
  t.Bytes[8] = 0xFE;
  for (int i = 0; i < 5; ++i) t.Bytes[std::size_t(11 + i)] = std::uint8_t(i + 1);
  TBankWindow* window = Start(image);
  ASSERT_NE(window, nullptr);
  Term.Key(kbEnter);
  Term.Key(kbTab);
  Term.Key(kbEnter);
  App->Run();
  EXPECT_TRUE(window->Bank().Image() == image);
  EXPECT_TRUE(window->Modified());
}

TEST_F(EditTimbreTest, ANameOfNineCharactersComesBackCutToEightOnTheListLine) {
  TBankImage image = Melodic();
  image.Names[0] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'};   // no zero: all nine
  TBankWindow* window = Start(image);
  ASSERT_NE(window, nullptr);
  Term.Key(kbEnter);
  Term.Key(kbEnter);
  App->Run();
  EXPECT_EQ(window->Bank().Image().Name(0), "ABCDEFGH");
  EXPECT_EQ(window->List->GetText(0, 12), "  0 ABCDEFGH");
  App->Repaint();
  EXPECT_NE(Find(Term.Screen(), "  0 ABCDEFGH").X, -1);
}

TEST_F(EditTimbreTest, AReleaseRateZeroTimbreIsSilentOnceTheDialogHasClosed) {
  TBankImage image = Melodic();
  // Both operators hold while the key is down and never fade after it: release rate 0.
  TTimbre& t = image.Timbres[0];
  t.SetSustainingEnvelope(TOperator::Modulator, 1);
  t.SetSustainingEnvelope(TOperator::Carrier, 1);
  for (TOperator op : {TOperator::Modulator, TOperator::Carrier}) {
    t.SetSustainLevel(op, 0);
    t.SetReleaseRate(op, 0);
  }
  Start(image);
  std::int64_t pressed = 0, closed = 0;
  Term.Key(kbEnter);
  Term.Then([&] { pressed = Now(); });
  Term.Key(kbAltN);
  Term.Wait(150);
  Term.Key(kbEsc);   // while the note sounds
  Term.Then([&] { closed = Now(); });
  Term.Wait(600);
  Term.Then([] {});
  App->Run();
  ASSERT_GT(closed, pressed);
  EXPECT_GT(PeakBetween(pressed + 20'000, pressed + 140'000), 1000);
  // Allow the chip's fastest release and one period of rendering delay.
  EXPECT_LT(PeakBetween(closed + 60'000, closed + 600'000), 40);
}

}  // namespace

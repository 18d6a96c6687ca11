// EDIT TIMBRE's oscilloscope in 43/50 lines: one cycle of the test note as the program's
// chip core renders it, the very samples of the core at that moment, drawn to scale, and
// following the timbre and the test note; none on 25 lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "bankwin/bank_window.h"
#include "chip/opl2_core.h"
#include "editor/oscilloscope_view.h"
#include "editor/timbre_dialog.h"
#include "platform/os/os_test_support.h"
#include "tools/timbre_render.h"

namespace {

using testing_support::ReadAll;
using testing_support::WriteAll;

class OscilloscopeTest : public testing_support::TAppTest {
 protected:
  void Open(int rows, int slot) {
    UseRows(rows);
    Start(rows >= 43 ? "VMODE=43/50Lines\r\n" : "");
    const std::string bank = Dir.File("melodic.ibk");
    WriteAll(bank, ReadAll(TIMBRIX_BANKS_DIR "/freedoom-melodic.ibk"));
    App->Files.OpenBankFiles({bank});
    static_cast<TBankWindow*>(App->CurrentBankWindow())->List->FocusItem(slot);
  }
  TTimbreDialog* Editor() { return dynamic_cast<TTimbreDialog*>(App->DeskTop->Current); }
  // The core's own samples of the note held down, from its note-on.
  static std::vector<std::int16_t> CoreSamples(const TTimbre& timbre, int note, int velocity, int count) {
    auto core = MakeOpl2Core("nuked", TimbreRenderRate).value();
    TNoteRender how;
    how.Note = note;
    how.Velocity = velocity;
    how.HoldMs = count * 1000 / TimbreRenderRate + 2;
    how.TailMs = 0;
    std::vector<std::int16_t> samples;
    EXPECT_TRUE(RenderNote(timbre, how, *core, [&](std::span<const std::int16_t> block) -> Expected<void> {
      samples.insert(samples.end(), block.begin(), block.end());
      return {};
    }));
    return samples;
  }
  // What the view shows, checked against the core: the cycle is the core's samples at the
  // time it names, from a rising zero crossing, one period of the note long.
  void ExpectTheCoresCycle(const TOscilloscopeView& scope, const TTimbre& timbre, int note, int velocity) {
    const std::vector<std::int16_t>& cycle = scope.Cycle();
    const double period = NotePeriodSamples(note, ScopeRate);
    ASSERT_EQ(int(cycle.size()), int(std::lround(period)));
    const auto at = std::size_t(std::llround(scope.AtMs() * ScopeRate / 1000));
    const std::vector<std::int16_t> core = CoreSamples(timbre, note, velocity, int(at + cycle.size()) + 10);
    ASSERT_GE(core.size(), at + cycle.size());
    EXPECT_TRUE(std::equal(cycle.begin(), cycle.end(), core.begin() + std::ptrdiff_t(at)));
    // The trigger: within a period of the time it names, where the wave rises through the
    // middle of what it spans there.
    const auto window = std::size_t(std::llround(ScopeTimeMs(timbre, note) * ScopeRate / 1000));
    ASSERT_GT(at, window);
    ASSERT_LE(at, window + cycle.size());
    const auto [low, high] = std::minmax_element(core.begin() + std::ptrdiff_t(window),
                                                 core.begin() + std::ptrdiff_t(window + cycle.size()));
    const int middle = (int(*low) + int(*high) + 1) / 2;
    EXPECT_LT(core[at - 1], middle);
    EXPECT_GE(core[at], middle);
    for (std::size_t i = window + 1; i < at; ++i) EXPECT_FALSE(core[i - 1] < middle && core[i] >= middle) << i;
  }
};

TEST_F(OscilloscopeTest, ItShowsOneCycleOfTheCoresSamplesAndFollowsTheTimbreAndTheTestNote) {
  Open(50, 30);
  TTimbre first, fed, moved;
  std::vector<std::int16_t> firstCycle, fedCycle, movedCycle;
  double movedAt = 0;
  int rows = 0;
  std::string caption, picture;
  bool topDot = false;
  Term().Key(kbEnter);
  Term().Wait(10);   // a change is rendered once the events at hand are done
  Term().Then([&] {
    TOscilloscopeView* scope = Editor()->Scope();
    ASSERT_NE(scope, nullptr);
    first = Editor()->Timbre;
    firstCycle = scope->Cycle();
    ExpectTheCoresCycle(*scope, first, 60, 100);
    // One period: the core's wave (no feedback here) repeats best after the cycle's length.
    const auto start = std::size_t(std::llround(scope->AtMs() * ScopeRate / 1000));
    const std::size_t length = firstCycle.size();
    const std::vector<std::int16_t> core = CoreSamples(first, 60, 100, int(start + 3 * length));
    std::size_t best = 0;
    double least = 1e300;
    for (std::size_t lag = length / 2; lag <= 3 * length / 2; ++lag) {
      double difference = 0;
      for (std::size_t i = 0; i < length; ++i) difference += std::abs(core[start + i] - core[start + i + lag]);
      if (difference < least) least = difference, best = lag;
    }
    EXPECT_NEAR(double(best), NotePeriodSamples(60, ScopeRate), 2.0);
    EXPECT_NEAR(NotePeriodSamples(69, ScopeRate), ScopeRate / (577 * 49716.0 / 65536), 0.01);
    rows = scope->TraceRows();
    caption = scope->Caption();
    // The peak's column has a dot on the top row of the trace, or on the bottom one for a
    // peak below zero: the trace is scaled to it.
    const auto peak = std::max_element(firstCycle.begin(), firstCycle.end(),
                                       [](std::int16_t a, std::int16_t b) { return std::abs(a) < std::abs(b); });
    const int width = scope->Size.X - TOscilloscopeView::LabelWidth;
    // The dot column whose share of the cycle holds the peak: column x shows the samples
    // from x n / 2w to (x + 1) n / 2w.
    const auto n = std::ptrdiff_t(firstCycle.size()), at = peak - firstCycle.begin();
    int column = 0;
    while ((column + 1) * n / (2 * width) <= at) ++column;
    const bool up = *peak > 0;
    const TPoint cell = scope->MakeGlobal(TPoint(TOscilloscopeView::LabelWidth + column / 2, up ? 0 : rows - 1));
    const TCell drawn = Term().Screen().At(cell.X, cell.Y);
    topDot = drawn.Extra == ExtraBraille && (drawn.Glyph & (BrailleDot(column % 2, up ? 0 : 3))) != 0;
  });
  Term().Key(kbAltF);   // the feedback, to 7
  for (int i = 0; i < 7; ++i) Term().Key(kbUp);
  Term().Wait(10);
  Term().Then([&] {
    fed = Editor()->Timbre;
    fedCycle = Editor()->Scope()->Cycle();
    ExpectTheCoresCycle(*Editor()->Scope(), fed, 60, 100);
  });
  Term().Key(kbF8);
  Term().Text("q");   // C5, 72: a cycle of half the length
  Term().Wait(400);
  Term().Key(kbEsc);
  Term().Wait(10);
  Term().Then([&] {
    moved = Editor()->Timbre;
    movedCycle = Editor()->Scope()->Cycle();
    movedAt = Editor()->Scope()->AtMs();
    ExpectTheCoresCycle(*Editor()->Scope(), moved, 72, 100);
    picture = Term().Screen().Text();
  });
  Term().Key(kbEsc);
  Run();
  EXPECT_EQ(rows, 5);
  EXPECT_TRUE(topDot);
  EXPECT_NE(caption.find("One cycle of C4 at "), std::string::npos) << caption;
  EXPECT_NE(fedCycle, firstCycle);
  EXPECT_EQ(fed.Feedback(), 7);
  EXPECT_NEAR(double(movedCycle.size()), fedCycle.size() / 2.0, 1.0);
  EXPECT_NE(picture.find("Osc "), std::string::npos);
  EXPECT_GT(movedAt, 0);
}

TEST_F(OscilloscopeTest, TwentyFiveLinesHaveNoRoomForIt) {
  Open(25, 0);
  bool none = false, envelope = false;
  Term().Key(kbEnter);
  Term().Then([&] {
    none = Editor()->Scope() == nullptr;
    envelope = Editor()->Envelope() != nullptr;
  });
  Term().Key(kbEsc);
  Run();
  EXPECT_TRUE(none);
  EXPECT_TRUE(envelope);
}

}  // namespace

namespace {

// An OP2 drum is drawn as its game plays it: at its fixed note, whatever the test note, both
// voices and its offsets rendered by the core as the render tool renders the instrument.
TEST_F(OscilloscopeTest, AnOp2DrumIsDrawnAtItsFixedNoteAsTheGamePlaysIt) {
  UseRows(50);
  Start("VMODE=43/50Lines\r\n");
  App->Files.OpenBankFiles({TIMBRIX_BANKS_DIR "/freedoom-genmidi.op2"});
  auto* window = static_cast<TBankWindow*>(App->CurrentBankWindow());
  ASSERT_NE(window, nullptr);
  int drum = -1;   // key 48 (high mid tom), a drum that rings long enough to be drawn
  for (int n = 0; n < window->Bank().SlotCount() && drum < 0; ++n)
    if (const TSlotPlace p = window->Bank().Place(n); p.Percussion && p.Number == 48) drum = n;
  ASSERT_GE(drum, 0);
  const TOplInstrument instrument = window->Bank().Instrument(drum);
  ASSERT_TRUE(instrument.FixedPitch);
  window->List->FocusItem(drum);
  std::vector<std::int16_t> cycle;
  std::string caption;
  double at = 0;
  Term().Key(kbEnter);
  Term().Wait(10);
  Term().Then([&] {
    ASSERT_NE(Editor()->Scope(), nullptr);
    cycle = Editor()->Scope()->Cycle();
    caption = Editor()->Scope()->Caption();
    at = Editor()->Scope()->AtMs();
  });
  Term().Key(kbEsc);
  Run();
  const int played = instrument.FixedNote + instrument.Voices[0].NoteOffset;
  EXPECT_NEAR(double(cycle.size()), NotePeriodSamples(played, ScopeRate), 1.0);
  EXPECT_NE(caption.find("One cycle of " + NoteName(played) + " at "), std::string::npos) << caption;
  // The very samples the render tool's engine gives for the instrument whole at that time.
  auto core = MakeOpl2Core("nuked", TimbreRenderRate).value();
  const auto whole = SongInstrumentOf(instrument);
  ASSERT_TRUE(whole);
  const std::vector<std::int16_t> samples = RenderHeldNote(*whole, 60, 100, at, int(cycle.size()), *core);
  EXPECT_EQ(samples, cycle);
}

}  // namespace

// The mouse's timing on a manual clock: which presses are double-clicks, when a held button
// repeats, and the mouse-up that ends a press that cannot go on.
#include "tv/mouse_translator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TInputEvent Report(TInputEvent::TKind kind, int x, int y, std::uint8_t buttons) {
  TInputEvent in;
  in.Kind = kind;
  in.X = x;
  in.Y = y;
  in.Buttons = buttons;
  return in;
}

TEST(MouseTranslator, ASecondPressOfTheSameButtonsAtTheSameCellWithin400MsIsADoubleClick) {
  using K = TInputEvent::TKind;
  struct TPress {
    int AfterMs, X;
    std::uint8_t Buttons;
    bool Double;
  };
  const TPress presses[] = {
      {0, 5, mbLeftButton, false},    {400, 5, mbLeftButton, true},      // within the delay
      {100, 5, mbLeftButton, false},                                   // a third starts again
      {1000, 5, mbLeftButton, false}, {401, 5, mbLeftButton, false},   // too slow
      {100, 6, mbLeftButton, false},                                   // another cell
      {100, 6, mbRightButton, false},                                  // another button
  };
  TManualClock clock;
  TMouseTranslator mouse(clock);
  for (const TPress& p : presses) {
    SCOPED_TRACE(testing::Message() << p.AfterMs << " ms later at " << p.X);
    clock.Advance(std::int64_t(p.AfterMs) * 1000);
    const TEvent down = mouse.Translate(Report(K::MouseDown, p.X, 3, p.Buttons));
    EXPECT_EQ(down.What, evMouseDown);
    EXPECT_EQ(down.Double, p.Double);
    EXPECT_EQ(mouse.Translate(Report(K::MouseUp, p.X, 3, 0)).What, evMouseUp);
  }
}

TEST(MouseTranslator, AHeldButtonRepeatsAfter400MsEvery50MsWhereItIsAndEndsWithItsRelease) {
  using K = TInputEvent::TKind;
  TManualClock clock;
  TMouseTranslator mouse(clock);
  EXPECT_FALSE(mouse.NextAutoMicros());
  EXPECT_FALSE(mouse.Release());
  mouse.Translate(Report(K::MouseDown, 5, 5, mbLeftButton));
  EXPECT_EQ(mouse.NextAutoMicros(), std::optional<std::int64_t>(400'000));
  clock.Advance(399'999);
  EXPECT_FALSE(mouse.TakeAutoRepeat());
  clock.Advance(1);
  mouse.Translate(Report(K::MouseMove, 7, 6, mbLeftButton));   // a drag moves where it repeats
  const std::optional<TEvent> repeat = mouse.TakeAutoRepeat();
  ASSERT_TRUE(repeat);
  EXPECT_EQ(repeat->What, evMouseAuto);
  EXPECT_EQ(repeat->Where, TPoint(7, 6));
  EXPECT_EQ(repeat->Buttons, mbLeftButton);
  EXPECT_FALSE(mouse.TakeAutoRepeat());
  clock.Advance(50'000);
  EXPECT_TRUE(mouse.TakeAutoRepeat());
  // The screen went out of sight: the press ends where it was, once.
  const std::optional<TEvent> up = mouse.Release();
  ASSERT_TRUE(up);
  EXPECT_EQ(up->What, evMouseUp);
  EXPECT_EQ(up->Where, TPoint(7, 6));
  EXPECT_FALSE(mouse.Release());
  clock.Advance(1'000'000);
  EXPECT_FALSE(mouse.TakeAutoRepeat());
  EXPECT_FALSE(mouse.NextAutoMicros());
}

}  // namespace

// tv/scroll_bar.h: TScrollBar, vertical (one column wide) or horizontal.
//
// Mouse: the arrows step by ArStep and the page areas by PgStep, repeating while the
// button is held over them; the thumb drags. The wheel steps three times ArStep. Keys are
// taken only when the scroll bar has ofPostProcess (so it sees what the focused view
// left): arrows, Page Up/Down, Ctrl-Page Up/Down (vertical) or Ctrl-Left/Right, Home, End
// (horizontal). Its owner usually moves it instead (a list viewer keeps it on its focused
// item). Every change of Value broadcasts cmScrollBarChanged to the owner; a click first
// broadcasts cmScrollBarClicked, so the view it scrolls can take the focus.
#pragma once

#include "tv/view.h"

// Parts, as ScrollStep and the mouse see them.
constexpr int sbLeftArrow = 0, sbRightArrow = 1, sbPageLeft = 2, sbPageRight = 3;
constexpr int sbUpArrow = 4, sbDownArrow = 5, sbPageUp = 6, sbPageDown = 7, sbIndicator = 8;

class TScrollBar : public TView {
 public:
  explicit TScrollBar(const TRect& bounds);

  void SetParams(int value, int minVal, int maxVal, int pgStep, int arStep);
  void SetRange(int minVal, int maxVal);
  void SetValue(int value);
  // Called after Value changed: broadcasts cmScrollBarChanged to the owner.
  virtual void ScrollDraw();
  // The change of Value for a click on `part`.
  virtual int ScrollStep(int part) const;
  bool Vertical() const { return Size.X == 1; }
  // The part at a local position, or -1 outside the bar.
  int PartAt(TPoint local) const;

  void Draw() override;
  void HandleEvent(TEvent& event) override;

  int Value = 0;
  int MinVal = 0;
  int MaxVal = 0;
  int PgStep = 1;
  int ArStep = 1;

 private:
  int Length() const;                  // cells along the bar, at least 3
  int ThumbPos() const;                // 1..Length()-2
  int ValueAt(int pos) const;          // the value for a thumb position
};

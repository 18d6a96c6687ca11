// tv/desktop.h: TDesktop, the area between the menu bar and the status line, and its
// patterned background.
//
// F6 (cmNext) brings the window at the back to the front, so repeated F6 visits every
// window; Shift-F6 (cmPrev) sends the front window to the back. When the desktop changes
// size (terminal resize, screen mode) windows keep their size and are moved back inside.
#pragma once

#include "tv/group.h"

class TBackground : public TView {
 public:
  TBackground(const TRect& bounds, char pattern);
  void Draw() override;
  char Pattern;
};

class TDesktop : public TGroup {
 public:
  explicit TDesktop(const TRect& bounds);
  void HandleEvent(TEvent& event) override;
  void ChangeBounds(const TRect& bounds) override;
  // Moves every subview that sticks out back inside, keeping its size where it fits.
  void FitWindowsInside();
  TBackground* Background = nullptr;
};

constexpr char DefaultBkgrnd = char(0xB0);   // ░

// tv/desktop.h: TDesktop, the area between the menu bar and the status line, and its
// patterned background.
//
// F6 (cmNext) brings the window at the back to the front, so repeated F6 visits every
// window; Shift-F6 (cmPrev) sends the front window to the back. When the desktop changes
// size (terminal resize, screen mode) windows keep their size and are moved back inside;
// a zoomed window (one that filled the desktop) fills it again.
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
  // The lowest window number, 1 to 9, that no window on the desktop shows; wnNoNumber
  // when all nine are taken.
  int FreeWindowNumber() const;
  TBackground* Background = nullptr;
};

constexpr char DefaultBkgrnd = char(0xB0);   // ░

// tv/window.h: TWindow, a framed, movable, closable group on the desktop.
//
// Commands it answers while it is the current window: cmClose (when InfoPtr is nullptr or
// the window itself; Valid(cmClose) first; a modal window turns it into cmCancel), cmZoom
// (F5), cmResize (Ctrl-F5, then arrows move, Shift+arrows resize, Enter ends, Esc
// reverts), and the broadcast cmSelectWindowNum for its Number (Alt+digit). While selected
// it enables cmNext, cmPrev and those of its commands that its Flags allow. A press on an
// inactive window selects it and goes on to the frame or the control under the mouse (a
// control acts on it when it has ofFirstClick); on the hidden icons it only selects.
#pragma once

#include <cstdint>
#include <string>

#include "tv/group.h"
#include "tv/screen_text.h"

class TFrame;

constexpr std::uint8_t wfMove = 0x01;
constexpr std::uint8_t wfGrow = 0x02;
constexpr std::uint8_t wfClose = 0x04;
constexpr std::uint8_t wfZoom = 0x08;
constexpr int wnNoNumber = 0;

class TWindow : public TGroup {
 public:
  TWindow(const TRect& bounds, TScreenText title, int number);

  virtual void Close();   // Valid(cmClose), then the window goes (see program.h)
  virtual void Zoom();    // toggles between the whole desktop and the bounds before
  virtual std::string GetTitle(int maxSize) const;

  void HandleEvent(TEvent& event) override;
  void SetState(std::uint16_t state, bool enable) override;
  void SizeLimits(TPoint& min, TPoint& max) const override;
  TColorAttr GetColor(TColorRole role) const override;
  // Where the close and zoom icons of an active frame are (local to the window).
  bool OnFrameIcon(TPoint local) const;
  // Which of the Flags the frame shows as icons and answers to the mouse on (the close and
  // zoom icons, the resize corner); the keys and commands follow Flags alone. A window
  // that keeps a plainer look where it stands says less here.
  virtual std::uint8_t FrameFlags() const { return Flags; }
  // A glyph the frame shows beside the title, outside the title's text (a state the
  // window is in, such as unsaved changes); 0 for none.
  virtual char TitleMark() const { return 0; }

  std::uint8_t Flags = wfMove | wfGrow | wfClose | wfZoom;
  TRect ZoomRect;
  int Number;
  std::uint8_t Palette = wpBlueWindow;
  TFrame* Frame = nullptr;
  std::string Title;   // in the screen's code page
  // A line of text on the bottom edge of the frame, as the title is on the top one (a
  // mode the window is in); empty: none. Redraw the frame after changing it.
  std::string Footer;
};

constexpr TPoint MinWinSize{16, 6};

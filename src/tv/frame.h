// tv/frame.h: TFrame, the border of a window.
//
// Double line while the window is active, single line otherwise. The top line carries the
// close icon [■] (wfClose) at the left, the title in the middle (after the window's title
// mark, when it has one), the window number and the zoom icon [↑]/[↕] (wfZoom) at the
// right; the bottom right corner is the resize handle (wfGrow). The icons are those of the
// window's FrameFlags. Mouse: the close and zoom icons act when released over them, the title line
// drags the window (wfMove), a double-click on it zooms, the corner resizes it.
#pragma once

#include "tv/view.h"

class TFrame : public TView {
 public:
  explicit TFrame(const TRect& bounds);
  void Draw() override;
  void HandleEvent(TEvent& event) override;
  void SetState(std::uint16_t state, bool enable) override;
};

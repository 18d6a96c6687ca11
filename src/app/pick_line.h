// app/pick_line.h: a box of lines to pick one from (the window list, the song's percussion).
//
// The lines in a list box with a scroll bar, under a heading where there is one, and a
// default button and Cancel below; the list has the focus, on the line given. Enter, the
// default button or a double-click picks the focused line; Esc and Cancel pick none. The
// box is as wide as its longest line needs, within the desktop, and shows 4 to 12 lines.
#pragma once

#include <string>
#include <vector>

#include "tv/group.h"
#include "tv/screen_text.h"

struct TPickBox {
  TScreenText Title;
  TScreenText Heading;               // the line above the list; empty: none
  TScreenText PickLabel = "O~K~";    // the default button's
  int MinWidth = 40;
};

// Runs the box modally on `desktop`: the index of the line picked, or -1.
int PickLine(TGroup& desktop, const TPickBox& box, std::vector<std::string> lines, int focus);

// tv/colors.h: the colour scheme.
//
// An attribute is the PC's colour byte: background << 4 | foreground, PC colour order
// (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, +8 bright).
//
// How a view finds its colours: it asks GetColor(TColorRole) for the part it draws. The
// request climbs the owner chain to the nearest window, which answers from the scheme of
// its palette kind (a blue window, a cyan window or a grey dialog); views outside any
// window (desktop, menu bar, menu boxes, status line) get the application's colours.
// A view with its own needs overrides GetColor. Roles that do not depend on the window
// (menus, status line, background) are the same under every kind.
#pragma once

#include <cstdint>

using TColorAttr = std::uint8_t;

enum class TColorRole : std::uint8_t {
  // Desktop.
  Background,
  // Window frames and scrolling text.
  FramePassive, FrameActive, FrameIcon, FrameDragging,
  ScrollBarPage, ScrollBarControls,
  ScrollerNormal, ScrollerSelected,
  // Dialog controls.
  StaticText,
  LabelNormal, LabelSelected, LabelShortcut,
  ButtonNormal, ButtonDefault, ButtonSelected, ButtonDisabled, ButtonShortcut, ButtonShadow,
  ClusterNormal, ClusterSelected, ClusterShortcut, ClusterDisabled,
  InputNormal, InputSelected, InputArrows, InputSelection,
  HistoryArrow, HistorySides,
  ListNormal, ListFocused, ListSelected, ListDivider,
  InfoPane,
  // Menu bar, menu boxes and status line.
  MenuNormal, MenuDisabled, MenuShortcut, MenuSelected, MenuSelectedDisabled, MenuSelectedShortcut,
};

// TWindow::Palette values.
constexpr std::uint8_t wpBlueWindow = 0;
constexpr std::uint8_t wpCyanWindow = 1;
constexpr std::uint8_t wpGrayWindow = 2;
constexpr std::uint8_t wpApplication = 0xFF;   // no enclosing window

// The attribute of `role` under palette kind `palette` (one of the wp* values).
TColorAttr SchemeColor(std::uint8_t palette, TColorRole role);

// The attribute with its colours replaced by dark grey on black, as a shadow shows it.
constexpr TColorAttr ShadowAttr = 0x08;

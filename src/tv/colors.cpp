// tv/colors.cpp: the classic colour scheme, one table of every role under every palette kind.
#include "tv/colors.h"

#include <cstddef>
#include <iterator>

namespace {

// A role's attribute in a blue window, a cyan window and a grey dialog. Views outside any
// window take the grey dialog's colours; the desktop, the menus and the status line look the
// same everywhere, and so do the controls that only dialogs hold.
struct TSchemeRow {
  TColorRole Role;
  TColorAttr Blue, Cyan, Gray;
};

using enum TColorRole;

// In the order of TColorRole.
constexpr TSchemeRow Scheme[] = {
    {Background, 0x17, 0x17, 0x17},             // light grey ░ on blue
    {FramePassive, 0x17, 0x37, 0x70},
    {FrameActive, 0x1F, 0x3F, 0x7F},
    {FrameIcon, 0x1A, 0x3A, 0x7A},
    {FrameDragging, 0x1A, 0x3A, 0x7A},
    {ScrollBarPage, 0x31, 0x13, 0x13},
    {ScrollBarControls, 0x31, 0x13, 0x13},
    {ScrollerNormal, 0x1E, 0x3E, 0x70},
    {ScrollerSelected, 0x71, 0x21, 0x7F},
    {StaticText, 0x17, 0x30, 0x70},
    {LabelNormal, 0x17, 0x30, 0x70},
    {LabelSelected, 0x1F, 0x3F, 0x7F},
    {LabelShortcut, 0x1E, 0x3E, 0x7E},
    {ButtonNormal, 0x20, 0x20, 0x20},           // black on green
    {ButtonDefault, 0x2B, 0x2B, 0x2B},          // light cyan on green
    {ButtonSelected, 0x2F, 0x2F, 0x2F},         // white on green
    {ButtonDisabled, 0x28, 0x28, 0x28},
    {ButtonShortcut, 0x2E, 0x2E, 0x2E},         // yellow on green
    {ButtonShadow, 0x10, 0x30, 0x70},           // black on the window's own background
    {ClusterNormal, 0x30, 0x30, 0x30},
    {ClusterSelected, 0x3F, 0x3F, 0x3F},
    {ClusterShortcut, 0x3E, 0x3E, 0x3E},
    {ClusterDisabled, 0x38, 0x38, 0x38},
    {InputNormal, 0x1F, 0x1F, 0x1F},            // white on blue
    {InputSelected, 0x2F, 0x2F, 0x2F},
    {InputArrows, 0x1A, 0x1A, 0x1A},            // light green on blue
    {InputSelection, 0x20, 0x20, 0x20},
    {HistoryArrow, 0x20, 0x20, 0x20},
    {HistorySides, 0x72, 0x72, 0x72},
    {ListNormal, 0x30, 0x30, 0x30},             // black on cyan
    {ListFocused, 0x2F, 0x2F, 0x2F},
    {ListSelected, 0x3E, 0x3E, 0x3E},
    {ListDivider, 0x31, 0x31, 0x31},
    {InfoPane, 0x1F, 0x1F, 0x1F},
    {MenuNormal, 0x70, 0x70, 0x70},             // black on light grey
    {MenuDisabled, 0x78, 0x78, 0x78},           // dark grey on light grey
    {MenuShortcut, 0x74, 0x74, 0x74},           // red on light grey
    {MenuSelected, 0x20, 0x20, 0x20},           // black on green
    {MenuSelectedDisabled, 0x28, 0x28, 0x28},
    {MenuSelectedShortcut, 0x24, 0x24, 0x24},   // red on green
};

constexpr bool InRoleOrder() {
  for (std::size_t i = 0; i < std::size(Scheme); ++i)
    if (std::size_t(Scheme[i].Role) != i) return false;
  return std::size(Scheme) == std::size_t(MenuSelectedShortcut) + 1;
}
static_assert(InRoleOrder(), "one row for every role, in the order of TColorRole");

}  // namespace

TColorAttr SchemeColor(std::uint8_t palette, TColorRole role) {
  const TSchemeRow& row = Scheme[std::size_t(role)];
  switch (palette) {
    case wpBlueWindow: return row.Blue;
    case wpCyanWindow: return row.Cyan;
    default: return row.Gray;   // grey dialogs, and controls outside any window
  }
}

// tv/colors.cpp: the classic colour scheme, one table per palette kind.
#include "tv/colors.h"

namespace {

TColorAttr CommonColor(TColorRole role) {
  switch (role) {
    case TColorRole::Background: return 0x17;             // light grey ░ on blue
    case TColorRole::MenuNormal: return 0x70;             // black on light grey
    case TColorRole::MenuDisabled: return 0x78;           // dark grey on light grey
    case TColorRole::MenuShortcut: return 0x74;           // red on light grey
    case TColorRole::MenuSelected: return 0x20;           // black on green
    case TColorRole::MenuSelectedDisabled: return 0x28;
    case TColorRole::MenuSelectedShortcut: return 0x24;   // red on green
    default: return 0;
  }
}

// Colours of a grey dialog; windows of other kinds differ only in the roles they override.
TColorAttr DialogColor(TColorRole role) {
  switch (role) {
    case TColorRole::FramePassive: return 0x70;
    case TColorRole::FrameActive: return 0x7F;
    case TColorRole::FrameIcon: return 0x7A;
    case TColorRole::FrameDragging: return 0x7A;
    case TColorRole::ScrollBarPage: return 0x13;
    case TColorRole::ScrollBarControls: return 0x13;
    case TColorRole::ScrollerNormal: return 0x70;
    case TColorRole::ScrollerSelected: return 0x7F;
    case TColorRole::StaticText: return 0x70;
    case TColorRole::LabelNormal: return 0x70;
    case TColorRole::LabelSelected: return 0x7F;
    case TColorRole::LabelShortcut: return 0x7E;
    case TColorRole::ButtonNormal: return 0x20;           // black on green
    case TColorRole::ButtonDefault: return 0x2B;          // light cyan on green
    case TColorRole::ButtonSelected: return 0x2F;         // white on green
    case TColorRole::ButtonDisabled: return 0x28;
    case TColorRole::ButtonShortcut: return 0x2E;         // yellow on green
    case TColorRole::ButtonShadow: return 0x70;           // black on the dialog's grey
    case TColorRole::ClusterNormal: return 0x30;
    case TColorRole::ClusterSelected: return 0x3F;
    case TColorRole::ClusterShortcut: return 0x3E;
    case TColorRole::ClusterDisabled: return 0x38;
    case TColorRole::InputNormal: return 0x1F;            // white on blue
    case TColorRole::InputSelected: return 0x2F;
    case TColorRole::InputArrows: return 0x1A;            // light green on blue
    case TColorRole::InputSelection: return 0x20;
    case TColorRole::HistoryArrow: return 0x20;
    case TColorRole::HistorySides: return 0x72;
    case TColorRole::ListNormal: return 0x30;             // black on cyan
    case TColorRole::ListFocused: return 0x2F;
    case TColorRole::ListSelected: return 0x3E;
    case TColorRole::ListDivider: return 0x31;
    case TColorRole::InfoPane: return 0x1F;
    default: return CommonColor(role);
  }
}

TColorAttr BlueColor(TColorRole role) {
  switch (role) {
    case TColorRole::FramePassive: return 0x17;
    case TColorRole::FrameActive: return 0x1F;
    case TColorRole::FrameIcon: return 0x1A;
    case TColorRole::FrameDragging: return 0x1A;
    case TColorRole::ScrollBarPage: return 0x31;
    case TColorRole::ScrollBarControls: return 0x31;
    case TColorRole::ScrollerNormal: return 0x1E;
    case TColorRole::ScrollerSelected: return 0x71;
    case TColorRole::StaticText: return 0x17;
    case TColorRole::LabelNormal: return 0x17;
    case TColorRole::LabelSelected: return 0x1F;
    case TColorRole::LabelShortcut: return 0x1E;
    case TColorRole::ButtonShadow: return 0x10;
    default: return DialogColor(role);
  }
}

TColorAttr CyanColor(TColorRole role) {
  switch (role) {
    case TColorRole::FramePassive: return 0x37;
    case TColorRole::FrameActive: return 0x3F;
    case TColorRole::FrameIcon: return 0x3A;
    case TColorRole::FrameDragging: return 0x3A;
    case TColorRole::ScrollBarPage: return 0x13;
    case TColorRole::ScrollBarControls: return 0x13;
    case TColorRole::ScrollerNormal: return 0x3E;
    case TColorRole::ScrollerSelected: return 0x21;
    case TColorRole::StaticText: return 0x30;
    case TColorRole::LabelNormal: return 0x30;
    case TColorRole::LabelSelected: return 0x3F;
    case TColorRole::LabelShortcut: return 0x3E;
    case TColorRole::ButtonShadow: return 0x30;
    default: return DialogColor(role);
  }
}

}  // namespace

TColorAttr SchemeColor(std::uint8_t palette, TColorRole role) {
  switch (palette) {
    case wpBlueWindow: return BlueColor(role);
    case wpCyanWindow: return CyanColor(role);
    default: return DialogColor(role);   // grey dialogs, and controls outside any window
  }
}

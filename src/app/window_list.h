// app/window_list.h: the window list (Alt-0, Window > List...), every open bank by its
// window's number, its mark and its title, to bring one to the front.
//
// One line a bank, in the order they were opened: "* 1  melodic.ibk", the '*' where the
// bank has unsaved changes, the number Alt+digit selects it by (blank past the ninth). The
// focus starts on the front-most bank; Enter, the Select button or a double-click brings
// the focused one to the front, Esc and Cancel leave the desktop as it was.
#pragma once

#include <string>

#include "app/open_banks.h"
#include "tv/group.h"

class TBankWindow;

// The line of `entry` in the list.
std::string WindowListLine(const TBankEntry& entry);
// Runs the list modally on `desktop`: the bank window picked, or nullptr.
TBankWindow* PickBankWindow(TGroup& desktop, const TOpenBanks& banks, const TView* front);

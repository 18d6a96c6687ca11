// app/keys_box.h: the "Keys" box that F1 shows, wherever the user is.
//
// Every key of the program, by where it works (menus, windows, bank window, dialogs, EDIT
// TIMBRE, keyboard piano), in two columns; Esc or Enter closes it. Only keys that do
// something are named. The status line stays as it is: F1 is a key of its own, not one of
// the status line's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tv/dialog.h"

// One line of the list: a heading has no keys.
struct TKeyLine {
  std::string Keys;
  std::string What;
};

// The two columns.
const std::vector<TKeyLine>& KeysLeftColumn();
const std::vector<TKeyLine>& KeysRightColumn();

// The box, centred when inserted.
std::unique_ptr<TDialog> MakeKeysBox();

// bankwin/bank_entry.h: one entry of the application's list of open banks.
//
// The application keeps its open banks as a TCollection of these, in the order the windows
// were opened; the bank list of the Copy Timbre dialog shows that same collection.
#pragma once

#include <string>

#include "tv/objects.h"

class TBankWindow;

struct TBankEntry : TObject {
  TBankEntry() = default;
  TBankEntry(std::string title, TBankWindow* window) : Title(std::move(title)), Window(window) {}
  std::string Title;                // unique among the open banks
  TBankWindow* Window = nullptr;    // not owned: the desktop owns the window
};

// app/open_banks.h: TOpenBanks, the list of open bank windows and their titles.
//
// One TBankEntry per bank window, in the order the windows were opened, each with a title
// that no other entry bears. The application owns the list for the whole run; the Copy
// Timbre dialog shows this very collection as its choice of target banks. An entry is
// taken for a window made on a bank that opened; the window removes its entry when it is
// destroyed.
//
// Titles are screen text: what the frames show and what the user types into the Copy
// Timbre dialog to name a bank. A base title is made from the file's name without its
// directory (or "NONAME.IBK"), and titles are compared as the screen shows them, so two
// file names that the screen shows alike still get two titles.
#pragma once

#include <string>

#include "bankwin/bank_entry.h"
#include "tv/collection.h"
#include "tv/screen_text.h"

class TView;

class TOpenBanks : public TCollection {
 public:
  TOpenBanks() : TCollection(10, 5) {}

  // Appends an entry for `window` whose title no other entry has: `baseTitle` itself, else
  // `baseTitle`<NN> with the smallest free number. Returns the title.
  std::string AddBank(TBankWindow* window, const TScreenText& baseTitle);
  // Removes and destroys the entry for `window`; nothing happens when there is none.
  void RemoveBank(const TView* window);
  // The first free title on `baseTitle` for `window`, its own entry's title counted as
  // free; the entry, when it has one, takes it. Returns the title.
  std::string Retitle(const TBankWindow& window, const TScreenText& baseTitle);

  // The first entry for `window`, or nullptr.
  TBankEntry* FindBankEntry(const TView* window) const;
  // The first entry whose window holds `fileName` (by any path) other than `except`, or
  // nullptr.
  TBankEntry* FindFileEntry(const std::string& fileName, const TBankWindow* except = nullptr) const;
  TBankEntry* EntryAt(int index) const { return AtAs<TBankEntry>(index); }

 private:
  // The first title on `baseTitle` that no entry but `except` bears.
  std::string UniqueTitle(const std::string& baseTitle, const TBankEntry* except) const;
};

// A window's title for the `number`th window on one base title: the base title itself for
// 0, else the base title and the number in at least two digits in angle brackets.
std::string FormatBankTitle(const std::string& baseTitle, int number);

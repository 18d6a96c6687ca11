// bankwin/find_line.h: Find in a bank window, a one-line search on the bottom edge of its
// frame.
//
// "/" or Ctrl-F in a bank window opens it ("Find: mari"). As the user types, the list's
// focus jumps to the first timbre at or after the one it was on when the line opened whose
// name holds the text (letter case aside), going on from the last timbre to the first.
// Enter keeps the focus there, Esc takes it back; "/" or Ctrl-F again finds the next name
// that holds the same text. Opened again, the line offers the text of the last search,
// selected: "/" or Ctrl-F finds its next match, typing replaces it. When no name of this
// bank holds the text, the line says how many in the other open banks do, and Enter lists
// them (bank and slot) to jump to. Any other key, and the mouse, close the line keeping
// the focus where it is, and then do what they do.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tv/view.h"

class TBankWindow;
class TGroup;

// One timbre found by name in an open bank.
struct TFoundTimbre {
  TBankWindow* Window = nullptr;
  int Slot = 0;
  std::string Name;
};

// What the broadcast cmFindTimbres carries: every bank window but From adds the slots whose
// names hold Text, and leaves the broadcast to the others.
struct TTimbreSearch {
  std::string Text;
  const TBankWindow* From = nullptr;
  std::vector<TFoundTimbre> Found;
};

// Whether `name` holds `text`, ASCII letters compared without their case; an empty text is
// in every name.
bool NameHolds(std::string_view name, std::string_view text);

// The list of `found` (bank title, slot and name), modal on `desktop`: the timbre picked
// (Enter, a double-click), or nothing for Cancel and Esc.
std::optional<TFoundTimbre> PickFoundTimbre(TGroup& desktop, const std::string& text,
                                            const std::vector<TFoundTimbre>& found);

class TFindLine : public TView {
 public:
  static constexpr std::size_t MaxText = 31;

  // A line on the bottom edge of `window`'s frame; hidden until Open.
  explicit TFindLine(TBankWindow& window);

  // Opens the line on `lastText`, the text of this window's last search (selected).
  void Open(const std::string& lastText);
  bool IsOpen() const { return GetState(sfVisible); }
  // A key or mouse event while the line is open. True when the line used it up; false
  // when it closed for it and the event is to go on as if it had not been open.
  bool HandleOpen(TEvent& event);
  const std::string& Text() const { return Text_; }
  // What the line says after the text: "" (found here), "not found", or "Enter: N in
  // other banks".
  const std::string& Status() const { return Status_; }
  // Closes the line: the focus stays where the search put it, or goes back to where it was.
  void End(bool keepFocus);

  void Draw() override;

 private:
  void Search(int from);
    void Type(std::string text);

  TBankWindow& Window_;
  std::string Text_;
  std::string Status_;
  bool Selected_ = false;
  int Origin_ = 0;   // the focus when the line opened
  std::vector<TFoundTimbre> Elsewhere_;
};

// editor/field_keys.h: the hot letters of the EDIT TIMBRE dialog's fields, one set per operator.
//
// Every field of an operator has a letter, marked in its label or its check box, and the
// carrier's and the modulator's same field share it. Alt+letter reaches the field of the
// operator being edited (the one whose column holds the focus, or held it last; the carrier
// at first); the same Alt+letter again, on that field, reaches the other operator's, so any
// field of either operator is at most two keys away. Where the focused control leaves
// letters alone (a number field, a button) the plain letter does the same. Reaching a check
// box puts the cluster's cursor on it without changing it (Space does); reaching a radio
// button turns it on, as moving onto it does. The voice's fields and the name have one
// letter each.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bank/field_table.h"
#include "tv/view.h"

// The letter of a field's (or an item's) text, 0 for none. The letters of the dialog's
// buttons (Note N, Chord H, Ok O, Cancel C, A/B B, Tools T) are theirs alone.
char FieldLetter(std::string_view text);
// `text` with its letter marked for the screen ("Fre~q~Mult"): the first occurrence of the
// letter in either case; the text as it is when it has none.
std::string MarkedText(std::string_view text);

class TFieldKeys {
 public:
  // A place that `letter` reaches: `control`, at cluster item `item` (-1 for a field that
  // is the whole control), a field of operator `op` (none: the voice's, or the name).
  void Add(char letter, std::optional<TOperator> op, TView* control, int item = -1);
  // Which operator `control` edits, when it edits one.
  std::optional<TOperator> OperatorOf(const TView* control) const;
  // The focus went to `view`: its operator, if it has one, is the one being edited now.
  void Focused(const TView* view);

  // Reaches the place of `letter` from the focused control `current`, as described above.
  // False when no place has that letter.
  bool Reach(char letter, TView* current);
  bool Has(char letter) const;
  // `control` is reached by no letter from now on.
  void Remove(const TView* control);
  TOperator Editing() const { return Editing_; }

 private:
  struct TPlace {
    char Letter;
    std::optional<TOperator> Operator;
    TView* Control;
    int Item;
  };
  static bool At(const TPlace& place, const TView* current);

  std::vector<TPlace> Places_;
  TOperator Editing_ = TOperator::Carrier;
};

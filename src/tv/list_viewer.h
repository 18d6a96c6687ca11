// tv/list_viewer.h: TListViewer, a scrolling list of Range items in NumCols columns, and
// TListBox, a list viewer over a TCollection.
//
// Items fill each column top to bottom, then the next; one item is focused (the bar).
// Keys: Up/Down one item, Left/Right one column, PgUp/PgDn one screenful, Home/End the
// first/last item shown, Ctrl-PgUp/Ctrl-PgDn the first/last of all; Space selects the
// focused item. Mouse: a click focuses the item under it (dragging moves the bar, and
// past the edges scrolls while held); a double-click (event.Double) selects; the wheel
// scrolls. Selecting broadcasts cmListItemSelected to the owner. A subclass that wants the
// double-click for itself sees event.Double before calling this HandleEvent.
//
// The vertical scroll bar, when given, follows the focused item (its value is Focused),
// and moving it moves the focus.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tv/collection.h"
#include "tv/view.h"

class TScrollBar;

class TListViewer : public TView {
 public:
  TListViewer(const TRect& bounds, int numCols, TScrollBar* hScrollBar, TScrollBar* vScrollBar);

  // The text of item `item`, at most maxLen characters shown.
  virtual std::string GetText(int item, int maxLen);
  virtual bool IsSelected(int item) const { return item == Focused; }
  virtual void SelectItem(int item);
  // Focuses `item` and scrolls it into view.
  virtual void FocusItem(int item);
  // FocusItem clamped to 0..Range-1 (nothing when the list is empty).
  void FocusItemNum(int item);
  void SetRange(int range);
  int ItemsShown() const { return Size.Y * NumCols; }
  // The characters that every column of a list `width` cells wide in `numCols` columns
  // shows of an item's text (the last column is the narrowest).
  static int TextRoom(int width, int numCols);
  // The cells from one column's start to the next's.
  int ColWidth() const;

  void Draw() override;
  void HandleEvent(TEvent& event) override;
  void SetState(std::uint16_t state, bool enable) override;
  void ChangeBounds(const TRect& bounds) override;

  TScrollBar* HScrollBar;
  TScrollBar* VScrollBar;
  int NumCols;
  int TopItem = 0;
  int Focused = 0;
  int Range = 0;

 protected:
  // The item under a mouse position (screen cells), possibly past Range.
  int ItemAt(TPoint where) const;

 private:
  void SyncScrollBar();
};

// The data record of a list box: the collection it shows and the focused item.
#pragma pack(push, 1)
struct TListBoxRec {
  TCollection* Items = nullptr;
  std::uint16_t Selection = 0;
};
#pragma pack(pop)

class TListBox : public TListViewer {
 public:
  TListBox(const TRect& bounds, int numCols, TScrollBar* vScrollBar);
  ~TListBox() override;

  // Takes a collection and owns it (nullptr: no list). A collection held before is freed
  // when it was owned.
  virtual void NewList(std::unique_ptr<TCollection> items);
  // Shows a collection owned elsewhere, which the list box never frees.
  virtual void NewList(TCollection* items);
  TCollection* List() const { return Items_; }
  bool OwnsList() const { return Owned_ != nullptr; }

  // The item's text: a TStringItem's Text; other items show nothing (subclasses say).
  std::string GetText(int item, int maxLen) override;

  using TDataRecord = TListBoxRec;
  std::size_t DataSize() const override;   // sizeof(TDataRecord)
  void GetData(void* rec) const override;
  // Shows rec's collection (without taking it over) and focuses its Selection.
  void SetData(const void* rec) override;

 private:
  void Show(TCollection* items);
  std::unique_ptr<TCollection> Owned_;
  TCollection* Items_ = nullptr;
};

// A list box whose items are all of one kind.
template <class TItem>
class TItemListBox : public TListBox {
 public:
  using TListBox::TListBox;
  // The item at `index`; nullptr outside the list.
  TItem* Item(int index) const {
    if (!List() || index < 0 || index >= List()->Count()) return nullptr;
    return static_cast<TItem*>(List()->At(index));
  }
};

// `text` in a list column `maxLen` wide, less its two margins: a text too long ends in a »
// mark, so that a cut name is not taken for the whole one.
std::string FitListText(std::string text, int maxLen);

// tv/menu_view.h: the menu bar and the drop-down menu boxes.
//
// The bar sits on the program's top line and sees key events before the focused view
// (ofPreProcess): Alt + a title's hot letter drops that menu, Alt-Space the system menu
// (the title whose hot letter is the CP437 glyph 0xF0), F10 (cmMenu) highlights the bar,
// and an item's shortcut key (F3, Alt-X) puts its command into the queue while the command
// is enabled. A disabled command is greyed in its box and refused, by key and by mouse.
//
// While menus are open they run their own loop: Left/Right move along the bar (and drop
// the neighbouring menu when one was open), Up/Down move in a box, Enter or an item's hot
// letter chooses, Esc closes one level. With the mouse, a press on a title drops its menu,
// dragging across titles and items follows the pointer, a release on an enabled item
// chooses it, a second click on the open title or a click anywhere else closes. The chosen
// command goes into the queue when the menus have closed; so does any command event that
// arrived while they were open (Alt-X through the status line, say).
#pragma once

#include <cstdint>
#include <vector>

#include "tv/menu.h"
#include "tv/view.h"

class TMenuView : public TView {
 public:
  TMenuView(const TRect& bounds, const std::vector<TMenuItem>& items);

  const std::vector<TMenuItem>& Items() const { return *Items_; }
  // Where item `index` is drawn, in local coordinates.
  virtual TRect GetItemRect(int index) const = 0;
  // The item under a local point, or -1 (a line counts as none).
  int ItemAt(TPoint local) const;
  // The item whose hot letter is `letter` (compared upper-cased), or -1.
  int FindHotLetter(char letter) const;
  bool ItemEnabled(int index) const;   // a submenu always, a command while it is enabled

  // Runs the menus modally with this view as the outermost level. The bar and a
  // free-standing box both use it; returns the chosen command, 0 when none was chosen.
  std::uint16_t Execute() override;
  std::uint16_t GetHelpCtx() const override;

  int Current = -1;   // the highlighted item, -1 for none
  TMenuView* ParentMenu = nullptr;

 protected:
  friend class TMenuSession;
  // The menu loop. `first` (when not null) is handled before any event is read: the
  // mouse press that opened the menus. `dropCurrent` drops the current item's box at once.
  std::uint16_t RunMenus(TEvent* first, bool dropCurrent);
  void DrawItemText(TDrawBuffer& b, int x, int index, bool selected) const;

 private:
  const std::vector<TMenuItem>* Items_;
};

class TMenuBar : public TMenuView {
 public:
  TMenuBar(const TRect& bounds, TMenu menu);

  void Draw() override;
  void HandleEvent(TEvent& event) override;
  TRect GetItemRect(int index) const override;

  TMenu Menu;
};

class TMenuBox : public TMenuView {
 public:
  // A box for `items` whose top left corner is as near `where` as `limits` allow (both in
  // the owner's coordinates).
  TMenuBox(TPoint where, const TRect& limits, const std::vector<TMenuItem>& items,
           TMenuView* parent);

  void Draw() override;
  TRect GetItemRect(int index) const override;

  // The size a box needs for `items`: frame, blanks, names and key texts.
  static TPoint SizeFor(const std::vector<TMenuItem>& items);
};

// True for Alt-Space in either form a keyboard reports it.
bool IsAltSpace(const TEvent& event);

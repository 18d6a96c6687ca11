// tv/view.h: TView, the base of everything on the screen.
//
// A view is a rectangle inside its owner group (Origin is relative to the owner's top
// left). It draws itself in Draw through the Write* calls, which clip to the view, its
// owners and the screen; views in front are painted later, so they cover it. Draw runs
// only while the program repaints: anything that changes what a view shows calls
// DrawView, and the program repaints the whole tree, back to front, before it next waits
// for input. Write* calls outside Draw only ask for that repaint.
//
// Events reach HandleEvent through the owner group (see group.h for the phases). A view
// that handles an event calls ClearEvent. Commands go through the program's one queue
// (PutEvent) or straight to a receiver (Message). A view reaches the program only through
// its owner chain: the program at the root is its host (view_host.h), and a view outside a
// program's tree has none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "platform/terminal/cell_buffer.h"
#include "tv/colors.h"
#include "tv/command_set.h"
#include "tv/draw_buffer.h"
#include "tv/event.h"
#include "tv/objects.h"

class TGroup;
class TViewHost;

// Options.
constexpr std::uint16_t ofSelectable = 0x0001;   // can take the focus
constexpr std::uint16_t ofTopSelect = 0x0002;    // comes to the front when selected (windows)
constexpr std::uint16_t ofFirstClick = 0x0004;   // the click that selects it also acts
constexpr std::uint16_t ofFramed = 0x0008;
constexpr std::uint16_t ofPreProcess = 0x0010;   // sees focused events before the focused view
constexpr std::uint16_t ofPostProcess = 0x0020;  // ... and after it, when it left them
constexpr std::uint16_t ofBuffered = 0x0040;
constexpr std::uint16_t ofTileable = 0x0080;
constexpr std::uint16_t ofCenterX = 0x0100;      // centred in the owner when inserted
constexpr std::uint16_t ofCenterY = 0x0200;
constexpr std::uint16_t ofCentered = 0x0300;
constexpr std::uint16_t ofValidate = 0x0400;     // Valid(cmReleasedFocus) before it loses the focus

// State.
constexpr std::uint16_t sfVisible = 0x0001;
constexpr std::uint16_t sfCursorVis = 0x0002;
constexpr std::uint16_t sfCursorIns = 0x0004;    // block cursor (overwrite)
constexpr std::uint16_t sfShadow = 0x0008;
constexpr std::uint16_t sfActive = 0x0010;       // in the active window
constexpr std::uint16_t sfSelected = 0x0020;     // the current view of its owner
constexpr std::uint16_t sfFocused = 0x0040;      // selected, and every owner too
constexpr std::uint16_t sfDragging = 0x0080;
constexpr std::uint16_t sfDisabled = 0x0100;
constexpr std::uint16_t sfModal = 0x0200;
constexpr std::uint16_t sfDefault = 0x0400;
constexpr std::uint16_t sfExposed = 0x0800;      // on the program's screen (itself and owners visible)

// GrowMode: which edges follow the owner's bottom right corner when it changes size.
constexpr std::uint8_t gfGrowLoX = 0x01;
constexpr std::uint8_t gfGrowLoY = 0x02;
constexpr std::uint8_t gfGrowHiX = 0x04;
constexpr std::uint8_t gfGrowHiY = 0x08;
constexpr std::uint8_t gfGrowAll = 0x0F;
constexpr std::uint8_t gfGrowRel = 0x10;

// DragMode.
constexpr std::uint8_t dmDragMove = 0x01;
constexpr std::uint8_t dmDragGrow = 0x02;
constexpr std::uint8_t dmLimitLoX = 0x10;
constexpr std::uint8_t dmLimitLoY = 0x20;
constexpr std::uint8_t dmLimitHiX = 0x40;
constexpr std::uint8_t dmLimitHiY = 0x80;
constexpr std::uint8_t dmLimitAll = 0xF0;

constexpr std::uint16_t hcNoContext = 0;

class TView {
 public:
  explicit TView(const TRect& bounds);
  virtual ~TView();
  TView(const TView&) = delete;
  TView& operator=(const TView&) = delete;

  // Geometry. Bounds are in the owner's coordinates, the extent is (0,0)-Size.
  TRect GetBounds() const;
  TRect GetExtent() const;
  // The part of the view's extent that is not cut off by its owners, in local coordinates.
  TRect GetClipRect() const;
  virtual void ChangeBounds(const TRect& bounds);   // moves/resizes and redraws
  // Moves/resizes within SizeLimits (the program's drag loops and zoom use this).
  void Locate(TRect bounds);
  virtual void SizeLimits(TPoint& min, TPoint& max) const;
  virtual void CalcBounds(TRect& bounds, TPoint delta) const;   // after the owner grew by delta
  TPoint MakeGlobal(TPoint local) const;
  TPoint MakeLocal(TPoint global) const;
  bool MouseInView(TPoint mouse) const;   // mouse in screen cells
  bool ContainsMouse(const TEvent& event) const;

  // Drawing.
  virtual void Draw();
  void DrawView();   // asks for a repaint; does nothing while the view is not exposed
  // Writes at (x, y) in local coordinates, clipped. Only effective inside Draw.
  void WriteBuf(int x, int y, int w, int h, const TCell* cells);   // w * h cells, row by row
  void WriteBuf(int x, int y, int w, int h, const TDrawBuffer& buffer);
  void WriteLine(int x, int y, int w, int h, const TDrawBuffer& buffer);   // same line h times
  void WriteStr(int x, int y, std::string_view str, TColorAttr attr);
  void WriteChar(int x, int y, char c, TColorAttr attr, int count);
  // The attribute of a part of this view (colors.h tells how it is found).
  virtual TColorAttr GetColor(TColorRole role) const;

  // Cursor (shown only while this view is focused).
  TPoint Cursor;
  void SetCursor(int x, int y);
  void ShowCursor();
  void HideCursor();

  // Events.
  virtual void HandleEvent(TEvent& event);
  virtual void GetEvent(TEvent& event);          // the next event from the program
  virtual void PutEvent(const TEvent& event);    // into the program's queue, after the current one
  void ClearEvent(TEvent& event);                // evNothing; InfoPtr := this
  // Inside a handler: waits for the next mouse event of `mask`; false at the mouse-up
  // (which is left in `event`). Also false when the program is terminating.
  bool MouseEvent(TEvent& event, std::uint16_t mask);
  // Inside a handler: waits for the next key (kbEsc when the program is terminating).
  void KeyEvent(TEvent& event);
  bool EventAvail();
  // Modal views: the command that ends the nearest modal view (TGroup overrides).
  virtual void EndModal(std::uint16_t command);
  virtual std::uint16_t Execute();   // a plain view: cmCancel at once

  // State and focus.
  virtual void SetState(std::uint16_t state, bool enable);
  bool GetState(std::uint16_t state) const { return (State & state) == state; }
  void Show();
  void Hide();
  void Select();     // becomes its owner's current view (windows come to the front)
  bool Focus();      // selects it and every owner; false when the current view refused
  void MakeFirst();  // to the front of its owner
  void PutInFrontOf(TView* target);   // just before target in Z order; nullptr: to the back
  TView* TopView();  // the nearest modal view among this and its owners, else the root
  TView* NextView() const;   // the next in its owner's insertion order, or nullptr
  // The root of its owner chain when that is a program, else nullptr (view_host.h).
  TViewHost* Host();
  const TViewHost* Host() const;

  // Commands, of the program it is in (every command is enabled for a view outside one).
  bool CommandEnabled(std::uint16_t command) const;
  void EnableCommands(const TCommandSet& commands);
  void DisableCommands(const TCommandSet& commands);

  // Data transfer and validation (dialog controls override).
  virtual std::size_t DataSize() const;
  virtual void GetData(void* rec) const;
  virtual void SetData(const void* rec);
  virtual bool Valid(std::uint16_t command);
  virtual std::uint16_t GetHelpCtx() const;

  // Dragging, by mouse from `event` (a mouse-down) or by keyboard (any other event):
  // arrows move, Shift+arrows resize, Enter ends, Esc puts the view back. A move keeps the
  // top row within `limits` with its middle and columns 2 to 4 (a window's title and close
  // box), so the view can always be grabbed again and closed.
  void DragView(TEvent& event, std::uint8_t mode, TRect limits, TPoint minSize, TPoint maxSize);

  TGroup* Owner = nullptr;
  TPoint Origin;
  TPoint Size;
  std::uint16_t Options = 0;
  std::uint16_t State = sfVisible;
  std::uint16_t EventMask = evMouseDown | evKeyDown | evCommand;
  std::uint8_t GrowMode = 0;
  std::uint8_t DragMode = dmLimitLoY;
  std::uint16_t HelpCtx = hcNoContext;

 protected:
  void SetBounds(const TRect& bounds);
  // Draws into target with writes clipped to clip (screen cells); the painter calls it.
  void PaintInto(TCellBuffer& target, const TRect& clip);
  // The host a view at the root of a tree is: nullptr, but for the program.
  virtual TViewHost* AsViewHost() { return nullptr; }
  virtual const TViewHost* AsViewHost() const { return nullptr; }

 private:
  friend class TGroup;
  friend void DrawViewInto(TView& view, TCellBuffer& target);
  // Set by the painter while Draw runs: where to write and the visible part (screen cells).
  TCellBuffer* Target_ = nullptr;
  TRect Clip_;
};

// Sends an event of class `what` (evCommand or evBroadcast) straight to `receiver` and
// returns the view that cleared it, or nullptr when nobody did (or receiver is nullptr).
TView* Message(TView* receiver, std::uint16_t what, std::uint16_t command, void* infoPtr);
// The same for a command that carries something (payload.h): `info` is of its type.
template <std::uint16_t Command>
TView* Message(TView* receiver, std::uint16_t what, TPayload<Command>* info)
  requires(!std::is_same_v<TPayload<Command>, std::uint16_t>)
{
  return Message(receiver, what, Command, info);
}

// The view that cleared `event` (ClearEvent records it there), or nullptr while the event
// is not cleared.
TView* ClearedBy(const TEvent& event);

// Paints `view` (and, for a group, its subviews) into `target`, at the view's position
// on the screen (its Origin when it has no owner). For tests and off-screen rendering.
void DrawViewInto(TView& view, TCellBuffer& target);

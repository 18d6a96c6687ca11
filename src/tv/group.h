// tv/group.h: TGroup, a view made of subviews.
//
// A group owns its subviews (Insert takes a std::unique_ptr and hands back a raw,
// non-owning pointer). Subviews are kept in insertion order, which is also their Z order:
// the last inserted is in front, until MakeFirst brings another forward. Insertion order
// is the order of Tab (SelectNext), of GetData/SetData and of the Valid chain.
//
// Dispatch: key and command events go in three phases: every subview with ofPreProcess
// (Phase = phPreProcess), then the current view (phFocused), then every subview with
// ofPostProcess (phPostProcess), stopping as soon as one clears the event. Mouse events
// go to the front-most visible subview under the mouse. Broadcasts go to every subview,
// front to back, until one clears it. A disabled view gets neither focused nor mouse
// events; a view only gets the classes in its EventMask.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "tv/view.h"

enum TPhase : std::uint8_t { phFocused, phPreProcess, phPostProcess };

class TGroup : public TView {
 public:
  explicit TGroup(const TRect& bounds);
  ~TGroup() override;   // destroys the subviews, front-most first

  // Subviews.
  TView* Insert(std::unique_ptr<TView> view);   // in front; centred when ofCentered
  template <class T>
  T* Insert(std::unique_ptr<T> view) {
    T* raw = view.get();
    Insert(std::unique_ptr<TView>(std::move(view)));
    return raw;
  }
  // Takes `view` out and gives it back to the caller (nullptr when not a subview).
  std::unique_ptr<TView> Remove(TView* view);
  // Takes `view` out and destroys it now. During destruction view->Owner still points here,
  // so its destructor can still reach TopView.
  void Destroy(TView* view);
  bool Contains(const TView* view) const;
  int SubviewCount() const { return int(Views_.size()); }
  TView* At(int index) const;           // insertion order, 0 is the back-most
  int IndexOf(const TView* view) const; // -1 when not a subview
  TView* First() const;                 // the front-most, or nullptr
  // Calls f for every subview, front to back, skipping those removed meanwhile.
  void ForEach(const std::function<void(TView*)>& f);
  // The first subview, front to back, for which pred holds.
  TView* FirstThat(const std::function<bool(TView*)>& pred);

  // Focus.
  TView* Current = nullptr;   // the selected subview
  TPhase Phase = phFocused;
  // Selects the next selectable, visible, enabled subview after Current: in insertion
  // order (as Tab does) when forwards is false, the other way (Shift-Tab) when true.
  void SelectNext(bool forwards);
  bool FocusNext(bool forwards);   // the same, through Focus (which may be refused)
  void SetCurrent(TView* view);    // selects view (nullptr: none) without bringing it forward

  // Modal execution.
  // Runs `view` modally: inserts it when it has no owner (and takes it out afterwards,
  // still owned by the caller), selects it, runs its Execute, restores the previous
  // current view and the command set, and returns the command that ended it.
  std::uint16_t ExecView(TView* view);
  // The modal loop: events until EndModal, repeated while Valid(the command) refuses.
  std::uint16_t Execute() override;
  void EndModal(std::uint16_t command) override;
  // The fallback for an event that came back from HandleEvent unhandled in Execute.
  virtual void EventError(TEvent& event);

  // TView.
  void Draw() override;
  void Redraw();   // the group and all its subviews
  void HandleEvent(TEvent& event) override;
  void SetState(std::uint16_t state, bool enable) override;
  void ChangeBounds(const TRect& bounds) override;
  std::size_t DataSize() const override;
  void GetData(void* rec) const override;
  void SetData(const void* rec) override;
  bool Valid(std::uint16_t command) override;
  std::uint16_t GetHelpCtx() const override;

 protected:
  // Destroys every subview, front-most first, as the destructor does.
  void DestroySubviews();

  std::uint16_t EndState = 0;

 private:
  friend class TView;
  struct TSlot {
    std::unique_ptr<TView> Owned;   // nullptr for a view borrowed by ExecView
    TView* View = nullptr;
  };
  std::vector<TSlot> Views_;

  void InsertSlot(TSlot slot);
  std::unique_ptr<TView> Detach(TView* view, bool keepOwner);
  void MoveTo(TView* view, int index);
  void DrawSubviews();
  void DoHandleEvent(TView* view, TEvent& event);
  void FocusView(TView* view, bool enable);
  void ResetCurrent();
};

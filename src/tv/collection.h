// tv/collection.h: TCollection, an ordered list of heap objects that it owns.
//
// The items are TObjects destroyed with the collection (or with AtFree/FreeAll); AtRemove
// hands one back to the caller instead. A view that only shows a collection (a list box
// over the application's list of open banks) holds a plain pointer to it and never frees it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tv/objects.h"

class TCollection : public TObject {
 public:
  // limit: the room reserved at the start; delta is kept for the callers' sake only (the
  // collection grows as needed).
  explicit TCollection(int limit = 0, int delta = 0);
  ~TCollection() override;

  // Access. At of an index outside 0..Count()-1 is a caller's bug.
  int Count() const { return int(Items_.size()); }
  TObject* At(int index) const;
  template <class T>
  T* AtAs(int index) const { return static_cast<T*>(At(index)); }
  int IndexOf(const TObject* item) const;   // -1 when not held

  // Changes.
  void AtInsert(int index, std::unique_ptr<TObject> item);   // index 0..Count()
  void Insert(std::unique_ptr<TObject> item);                // at the end
  std::unique_ptr<TObject> AtRemove(int index);              // taken out, given back
  void AtFree(int index);                                    // taken out and destroyed
  void Free(TObject* item);                                  // the same, by pointer
  void FreeAll();

  // Traversal, in order.
  void ForEach(const std::function<void(TObject*)>& f) const;
  TObject* FirstThat(const std::function<bool(TObject*)>& pred) const;

  int Delta;

 private:
  std::vector<std::unique_ptr<TObject>> Items_;
};

// A text as a collection item: what a plain TListBox shows.
struct TStringItem : TObject {
  explicit TStringItem(std::string text) : Text(std::move(text)) {}
  std::string Text;
};

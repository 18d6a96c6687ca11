// tv/collection.cpp: the owned object list.
#include "tv/collection.h"

#include <cassert>

TCollection::TCollection(int limit, int delta) : Delta(delta) {
  if (limit > 0) Items_.reserve(std::size_t(limit));
}

TCollection::~TCollection() = default;

TObject* TCollection::At(int index) const {
  assert(index >= 0 && index < Count());
  return Items_[std::size_t(index)].get();
}

int TCollection::IndexOf(const TObject* item) const {
  for (int i = 0; i < Count(); ++i)
    if (Items_[std::size_t(i)].get() == item) return i;
  return -1;
}

void TCollection::AtInsert(int index, std::unique_ptr<TObject> item) {
  assert(index >= 0 && index <= Count());
  Items_.insert(Items_.begin() + index, std::move(item));
}

void TCollection::Insert(std::unique_ptr<TObject> item) { Items_.push_back(std::move(item)); }

std::unique_ptr<TObject> TCollection::AtRemove(int index) {
  assert(index >= 0 && index < Count());
  std::unique_ptr<TObject> item = std::move(Items_[std::size_t(index)]);
  Items_.erase(Items_.begin() + index);
  return item;
}

void TCollection::AtFree(int index) { AtRemove(index); }

void TCollection::Free(TObject* item) {
  if (const int i = IndexOf(item); i >= 0) AtFree(i);
}

void TCollection::FreeAll() { Items_.clear(); }

void TCollection::ForEach(const std::function<void(TObject*)>& f) const {
  for (const auto& item : Items_) f(item.get());
}

TObject* TCollection::FirstThat(const std::function<bool(TObject*)>& pred) const {
  for (const auto& item : Items_)
    if (pred(item.get())) return item.get();
  return nullptr;
}

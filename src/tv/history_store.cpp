// tv/history_store.cpp: history lists by id.
#include "tv/history_store.h"

#include <algorithm>

void THistoryStore::Add(std::uint8_t id, std::string_view text) {
  if (text.find_first_not_of(' ') == std::string_view::npos) return;
  std::vector<std::string>& list = Lists_[id];
  std::erase(list, text);
  list.insert(list.begin(), std::string(text));
  if (list.size() > MaxEntries) list.resize(MaxEntries);
}

const std::vector<std::string>& THistoryStore::Entries(std::uint8_t id) const {
  static const std::vector<std::string> none;
  const auto it = Lists_.find(id);
  return it == Lists_.end() ? none : it->second;
}

void THistoryStore::Clear() { Lists_.clear(); }

THistoryStore& HistoryStore() {
  // The histories are the framework's memory of the session, shared by every dialog, so
  // they outlive any one view; a function-local object keeps them out of static-init order.
  static THistoryStore store;
  return store;
}

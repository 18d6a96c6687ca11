// History lists: by id, newest first, no duplicates.
#include "tv/history_store.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

TEST(HistoryStore, KeepsEachIdNewestFirstWithoutDuplicates) {
  THistoryStore store;
  store.Add(100, "a.ibk");
  store.Add(100, "b.ibk");
  store.Add(101, "c.ibk");
  store.Add(100, "a.ibk");   // seen again: moves to the front, once
  store.Add(100, "A.IBK");   // case counts
  store.Add(100, "");
  store.Add(100, "   ");
  EXPECT_EQ(store.Entries(100), (Strings{"A.IBK", "a.ibk", "b.ibk"}));
  EXPECT_EQ(store.Entries(101), (Strings{"c.ibk"}));
  EXPECT_TRUE(store.Entries(102).empty());
}

TEST(HistoryStore, DropsTheOldestBeyondTheLimit) {
  THistoryStore store;
  for (std::size_t i = 0; i <= THistoryStore::MaxEntries; ++i) store.Add(1, std::to_string(i));
  ASSERT_EQ(store.Count(1), THistoryStore::MaxEntries);
  EXPECT_EQ(store.Entries(1).front(), std::to_string(THistoryStore::MaxEntries));
  EXPECT_EQ(store.Entries(1).back(), "1");
}

}  // namespace

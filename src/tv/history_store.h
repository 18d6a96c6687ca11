// tv/history_store.h: the texts entered into input lines, kept by history id for the run.
//
// Each id (the file dialogs use 100, 101, 102; the name line of the timbre editor 1) has its
// own list, newest first, without duplicates. THistory views read and add to the
// program's one store, HistoryStore(); tests may make their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class THistoryStore {
 public:
  // Lists longer than this lose their oldest entries.
  static constexpr std::size_t MaxEntries = 20;

  // Puts `text` first in list `id`, removing an equal older entry. Empty text and text of
  // blanks only are not recorded.
  void Add(std::uint8_t id, std::string_view text);
  // The entries of list `id`, newest first (empty for an unknown id).
  const std::vector<std::string>& Entries(std::uint8_t id) const;
  std::size_t Count(std::uint8_t id) const { return Entries(id).size(); }
  void Clear();

 private:
  std::map<std::uint8_t, std::vector<std::string>> Lists_;
};

// The program's store: lives from first use until the program ends.
THistoryStore& HistoryStore();

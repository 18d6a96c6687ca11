// The tools' words for a timbre (dump --fields, diff), from the timbre's field table.
#include "tools/tool_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bank/timbre_fields.h"

namespace {

std::string GroupOf(const TField& f) {
  if (!f.Operator) return "";
  return *f.Operator == TOperator::Carrier ? "carrier" : "modulator";
}

// Every row of the table has its word, in the table's order before the hidden ones, under
// its operator and its editor's name; a value set in the row's bits changes that word
// alone, into the number, "on"/"off" or the radio item the editor shows. A new row is
// tried here as it is added.
TEST(TimbreWords, EveryFieldOfTheTableIsAWordAndChangesItAlone) {
  const TTimbre base = DefaultTimbre;
  const std::vector<TTimbreWord> words = TimbreWords(base);
  ASSERT_GE(words.size(), std::size(TTimbre::Fields));
  for (std::size_t row = 0; row < std::size(TTimbre::Fields); ++row) {
    const TField& f = TTimbre::Fields[row];
    SCOPED_TRACE(GroupOf(f) + " " + std::string(f.Name));
    EXPECT_EQ(words[row].Group, GroupOf(f));
    EXPECT_EQ(words[row].Label, f.Name);
    EXPECT_FALSE(words[row].Hidden);
    const int value = f.Value(base.Bytes) == f.Max ? f.Min : f.Max;
    TTimbre changed = base;
    f.SetValue(changed.Bytes, value);
    const std::vector<TTimbreWord> after = TimbreWords(changed);
    ASSERT_EQ(after.size(), words.size());
    const std::string shown = f.Show == TFieldShow::CheckBox ? (value != 0 ? "on" : "off")
                              : f.Show == TFieldShow::Radio  ? std::string(f.Items[std::size_t(value - f.Min)])
                                                             : std::to_string(value);
    for (std::size_t i = 0; i < words.size(); ++i)
      EXPECT_EQ(after[i].Value, i == row ? shown : words[i].Value) << after[i].Group << " " << after[i].Label;
  }
  for (std::size_t i = std::size(TTimbre::Fields); i < words.size(); ++i) EXPECT_TRUE(words[i].Hidden);
}

}  // namespace

// Random settings files, deterministically: reading never fails, and every entry keeps the
// store's rules (upper-case keys of 1-32 characters, values of at most 32, no delimiters).
#include <gtest/gtest.h>

#include <random>

#include "platform/os/os_test_support.h"
#include "util/settings.h"
#include "util/text.h"

namespace {

std::string RandomSettingsText(std::mt19937& rng) {
  static const std::string Pieces[] = {
      "VMODE", "vmode", "FMADDR", "=", " ", "\t", "\r\n", "\r", "\n", ";", "\x1A", "$220",
      "43/50Lines", "\v", "\f", std::string(40, 'k'), std::string(300, ' '), "\xFF\x80", "a"};
  std::string text;
  for (int k = int(rng() % 60); k > 0; --k) {
    if (rng() % 8 == 0) {
      text += char(rng());
    } else {
      text += Pieces[rng() % std::size(Pieces)];
    }
  }
  return text;
}

TEST(SettingsFuzz, RandomFilesGiveWellFormedEntries) {
  testing_support::TTempDir dir;
  std::mt19937 rng(1993);
  for (int round = 0; round < 4000; ++round) {
    const std::string text = RandomSettingsText(rng);
    std::optional<TSettings> settings;
    if (round % 20 == 0) {   // now and then through a real file
      testing_support::WriteAll(dir.File("T.INI"), text);
      settings.emplace(dir.File("T.INI"));
    } else {
      settings.emplace(dir.File("none.ini"));
      settings->ReadText(text);
    }
    for (const TSettingEntry& e : settings->Entries()) {
      ASSERT_FALSE(e.Key.empty());
      ASSERT_LE(e.Key.size(), 32u);
      ASSERT_LE(e.Value.size(), 32u);
      ASSERT_NE(e.Key[0], ';');
      for (char c : e.Key + e.Value) {
        ASSERT_FALSE(SettingsDelimiters.Contains(c)) << "round " << round;
        ASSERT_NE(c, '\x1A');
      }
      for (char c : e.Key) ASSERT_FALSE(c >= 'a' && c <= 'z');
    }
  }
}

}  // namespace

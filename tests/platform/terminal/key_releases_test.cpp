// Key releases asked of a terminal for several parts at once: asked while one still wants
// them, and no longer once the last has let go or the asker is gone.
#include "platform/terminal/key_releases.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/terminal/headless_terminal.h"

namespace {

TEST(KeyReleases, AskedWhileAnyPartWantsThemAndOnlyFromATerminalThatCanReportThem) {
  THeadlessTerminal term(80, 25);
  std::optional<TKeyReleases> releases(std::in_place, term);
  releases->Want(true);
  EXPECT_FALSE(releases->Reported());   // this terminal cannot
  term.CanReportKeyReleases(true);
  EXPECT_TRUE(releases->Reported());
  releases->Want(true);    // a second part
  releases->Want(false);   // the first lets go: the second still wants them
  EXPECT_TRUE(releases->Reported());
  releases->Want(false);
  EXPECT_FALSE(releases->Reported());
  releases->Want(false);   // one too many changes nothing
  releases->Want(true);
  EXPECT_TRUE(releases->Reported());
  releases.reset();        // gone while still wanted: the terminal is no longer asked
  EXPECT_FALSE(term.KeyReleasesReported());
}

}  // namespace

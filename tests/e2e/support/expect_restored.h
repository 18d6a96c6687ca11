// tests/e2e/support/expect_restored.h: the terminal as the user gets it back.
#pragma once

#include <termios.h>

#include <gtest/gtest.h>

#include "e2e/support/vterm_session.h"

// Primary screen, cursor shown, no mouse reports, and the line discipline cooked again.
inline void ExpectRestored(const TVtermSession& s) {
  EXPECT_FALSE(s.Screen().AltScreen());
  EXPECT_TRUE(s.Screen().CursorVisible());
  EXPECT_EQ(s.Screen().MouseMode(), VTERM_PROP_MOUSE_NONE);
  termios modes{};
  ASSERT_EQ(tcgetattr(s.MasterFd(), &modes), 0);
  EXPECT_TRUE(modes.c_lflag & ICANON);
  EXPECT_TRUE(modes.c_lflag & ECHO);
  EXPECT_TRUE(modes.c_oflag & OPOST);
}

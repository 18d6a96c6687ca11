// app/status_messages.h: TStatusMessages, the short messages that the status line carries
// after what would otherwise pass in silence ("Saved bank.ibk (3204 bytes)", "Undone:
// Attack of timbre 5", "Setup saved to PATH").
//
// A message shows at the right end of the status line, the status line's own items
// ("Alt-X Exit") staying where they are, until FadeMs have passed on the program's clock or
// the next key comes, whichever is first (the key still does what it does). A new message
// takes the place of the one before. Texts are in the screen's code page.
#pragma once

#include <string>

#include "tv/program.h"
#include "tv/screen_text.h"

class TStatusLine;

class TStatusMessages {
 public:
  static constexpr int FadeMs = 4000;

  explicit TStatusMessages(TProgram& program) : Program_(program) {}
  ~TStatusMessages();
  TStatusMessages(const TStatusMessages&) = delete;
  TStatusMessages& operator=(const TStatusMessages&) = delete;

  // Shows `text` now; nothing happens on a program without a status line.
  void Say(const TScreenText& text);
  // The message shown now, "" when none is.
  std::string Shown() const;

 private:
  TStatusLine* Line() const;

  TProgram& Program_;
  TTimerId Timer_ = 0;
};

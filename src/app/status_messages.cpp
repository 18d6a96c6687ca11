// app/status_messages.cpp: passing messages on the status line.
#include "app/status_messages.h"

#include "tv/status_line.h"

TStatusMessages::~TStatusMessages() {
  // The pending callback captures this object, so it must not outlive it.
  if (Timer_ != 0) Program_.KillTimer(Timer_);
}

TStatusLine* TStatusMessages::Line() const { return dynamic_cast<TStatusLine*>(Program_.StatusLine); }

void TStatusMessages::Say(const TScreenText& text) {
  TStatusLine* line = Line();
  if (line == nullptr) return;
  // Left running, the earlier message's timer would clear this text before its own FadeMs are up.
  if (Timer_ != 0) Program_.KillTimer(Timer_);
  line->ShowMessage(text.Str());
  Timer_ = Program_.SetTimer(FadeMs, [this] {
    // Zero means none pending, so a fired timer is not killed later.
    Timer_ = 0;
    if (TStatusLine* shown = Line()) shown->ClearMessage();
  });
}

std::string TStatusMessages::Shown() const {
  const TStatusLine* line = Line();
  return line != nullptr ? line->ShownMessage() : std::string();
}

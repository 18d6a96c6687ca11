// tv/status_line.h: the status line on the program's bottom line.
//
// It shows the items of the definition whose help-context range holds the current help
// context, and carries hidden keys (items without text). The program hands it every key
// and every press on it before anything else sees them (TProgram::GetEvent): a key of one
// of its items whose command is enabled becomes that command, wherever the focus is, even
// inside a modal dialog; a click released on a shown item does the same. Items of disabled
// commands are greyed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tv/view.h"

struct TStatusItem {
  std::string Text;            // '~'-marked; empty for a hidden key
  std::uint16_t KeyCode = 0;
  std::uint16_t Command = 0;
};

struct TStatusDef {
  std::uint16_t Min = 0;       // help contexts Min..Max inclusive
  std::uint16_t Max = 0xFFFF;
  std::vector<TStatusItem> Items;
};

class TStatusLine : public TView {
 public:
  TStatusLine(const TRect& bounds, std::vector<TStatusDef> defs);

  void Draw() override;
  void HandleEvent(TEvent& event) override;

  // The items shown now, and the one under a local column (-1 for none).
  const std::vector<TStatusItem>* CurrentItems() const;
  int ItemAt(int x) const;

  std::vector<TStatusDef> Defs;
  // What the program shows for as long as it lasts (a song that is open), after the items,
  // cut at the line's end; a notice or a message goes in front of it where they meet.
  // Empty for none.
  void SetInfo(std::string info);
  const std::string& Info() const { return Info_; }
  // A line of news shown at the right end, after the items (what the program wants the user
  // to know without stopping for a box); empty for none.
  void SetNotice(std::string notice);
  const std::string& Notice() const { return Notice_; }
  // A passing message, shown where the notice is (in front of it) until the next key
  // (which still does what it does) or ClearMessage, whichever comes first; empty: none.
  void ShowMessage(std::string message);
  void ClearMessage();
  const std::string& ShownMessage() const { return Message_; }

 private:
  std::string Info_;
  std::string Notice_;
  std::string Message_;
  int Highlighted_ = -1;
  std::uint16_t HelpContext() const;
};

// The status line a program has unless it builds its own: "~Alt-X~ Exit" (cmQuit), and the
// hidden keys F10 (cmMenu), Alt-F3 (cmClose), F5 (cmZoom), Ctrl-F5 (cmResize), F6 (cmNext).
std::vector<TStatusDef> DefaultStatusDefs();
std::unique_ptr<TStatusLine> NewDefaultStatusLine(const TRect& programExtent);

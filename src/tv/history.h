// tv/history.h: THistory, the ↓ icon beside an input line that opens its history list.
//
// The list opens on a click on the icon or on Down (Alt-Down too) while the line has the
// focus; it shows history list HistoryId of HistoryStore(), newest first. Enter or a
// double-click copies the chosen entry into the line (all of it selected); a single click
// only moves the bar; Esc or a click outside closes it. The line's text is recorded in the list
// when the line loses the focus (cmReleasedFocus), when a button presses (cmRecordHistory,
// e.g. when the dialog ends with OK) and when the list is opened.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tv/list_viewer.h"
#include "tv/window.h"

class TInputLine;

// The list inside the history window.
class THistoryViewer : public TListViewer {
 public:
  THistoryViewer(const TRect& bounds, TScrollBar* vScrollBar, std::uint8_t historyId);
  std::string GetText(int item, int maxLen) override;
  void HandleEvent(TEvent& event) override;
  std::uint8_t HistoryId;
};

class THistoryWindow : public TWindow {
 public:
  THistoryWindow(const TRect& bounds, std::uint8_t historyId);
  // The focused entry, or "" when the list is empty.
  std::string GetSelection();
  void HandleEvent(TEvent& event) override;
  THistoryViewer* Viewer = nullptr;
};

class THistory : public TView {
 public:
  THistory(const TRect& bounds, TInputLine* link, std::uint8_t historyId);

  virtual std::unique_ptr<THistoryWindow> InitHistoryWindow(const TRect& bounds);
  virtual void RecordHistory(const std::string& text);

  void Draw() override;
  void HandleEvent(TEvent& event) override;

  TInputLine* Link;
  std::uint8_t HistoryId;

 private:
  void Open();
};

// app/keys_box.cpp: the key list and the box that shows it.
#include "app/keys_box.h"

#include <algorithm>

#include "tv/view.h"

namespace {

constexpr int KeysWidth = 16;     // the keys of a line, then its meaning
constexpr int ColumnWidth = 38;
constexpr int Gap = 2;

// The two columns, drawn with their headings highlighted.
class TKeysView final : public TView {
 public:
  explicit TKeysView(const TRect& bounds) : TView(bounds) {}

  void Draw() override {
    const TColorAttr text = GetColor(TColorRole::StaticText);
    const TColorAttr heading = GetColor(TColorRole::LabelShortcut);
    for (int y = 0; y < Size.Y; ++y) WriteChar(0, y, ' ', text, Size.X);
    DrawColumn(KeysLeftColumn(), 0, text, heading);
    DrawColumn(KeysRightColumn(), ColumnWidth + Gap, text, heading);
  }

 private:
  void DrawColumn(const std::vector<TKeyLine>& lines, int x, TColorAttr text, TColorAttr heading) {
    int y = 0;
    for (const TKeyLine& line : lines) {
      if (line.Keys.empty()) {
        WriteStr(x, y, line.What, heading);
      } else {
        WriteStr(x + 1, y, line.Keys, text);
        // Keys too long for their field have the meaning on the line below.
        if (int(line.Keys.size()) + 1 > KeysWidth) ++y;
        WriteStr(x + 1 + KeysWidth, y, line.What, text);
      }
      ++y;
    }
  }
};

// Lines a column takes on the screen.
int RowsOf(const std::vector<TKeyLine>& lines) {
  int rows = 0;
  for (const TKeyLine& line : lines) rows += (!line.Keys.empty() && int(line.Keys.size()) + 1 > KeysWidth) ? 2 : 1;
  return rows;
}

// Closes on Enter as on Esc.
class TKeysBox final : public TDialog {
 public:
  using TDialog::TDialog;
  void HandleEvent(TEvent& event) override {
    if (event.What == evKeyDown && (event.KeyCode == kbEnter || event.KeyCode == kbEsc)) {
      EndModal(event.KeyCode == kbEnter ? cmOK : cmCancel);
      ClearEvent(event);
      return;
    }
    TDialog::HandleEvent(event);
  }
};

}  // namespace

const std::vector<TKeyLine>& KeysLeftColumn() {
  static const std::vector<TKeyLine> lines = {
      {"", "Menus"},
      {"F10, Alt-Space", "menu bar, system menu"},
      {"Alt-F, Alt-C", "File, Config menu"},
      {"F3, F2", "open, save a bank"},
      {"F9, Ctrl-F9", "play/pause, stop song"},
      {"Alt-X", "exit"},
      {"", "Windows"},
      {"F6, Shift-F6", "next, previous window"},
      {"F5", "zoom the window, back"},
      {"Ctrl-F5", "move (arrows)"},
      {"Alt-1..9, Alt-0", "window N; window list"},
      {"Alt-F3", "close the window"},
      {"Ctrl-Z", "suspend (fg resumes)"},
      {"", "Keyboard piano"},
      {"F8", "piano mode on, off"},
      {"Z S X D C V G B H N J M , L . ;", "notes from C"},
      {"Q 2 W 3 E R 5 T 6 Y 7 U I 9 O 0 P", "an octave higher"},
      {"-, + (=)", "octave down, up"},
      {"Esc", "leave piano mode"},
  };
  return lines;
}

const std::vector<TKeyLine>& KeysRightColumn() {
  static const std::vector<TKeyLine> lines = {
      {"", "Dialogs"},
      {"F1", "these keys"},
      {"Tab, Shift-Tab", "next, previous field"},
      {"Alt+letter", "that field, button"},
      {"Enter, Esc", "accept, cancel"},
      {"", "Bank window"},
      {"Arrows, PgUp/Dn", "pick a timbre"},
      {"Enter, E", "edit the timbre"},
      {"C, L", "copy it; close window"},
      {"W", "its note into a WAV"},
      {"Space", "hear the timbre"},
      {"S, M", "solo, mute in song"},
      {"/, Ctrl-F", "find a timbre by name"},
      {"Alt-U, Alt-R", "undo, redo a change"},
      {"", "EDIT TIMBRE"},
      {"+, -, Up, Down", "number up, down by 1"},
      {"PgUp, PgDn", "up, down by 4"},
      {"Same Alt+letter", "the other operator's"},
      {"Alt-N, Alt-H", "sound note, chord"},
      {"Alt-B, Alt-T", "A/B; tools, WAV"},
      {"Alt-I, Alt-V", "instrument, voice 2"},
  };
  return lines;
}

std::unique_ptr<TDialog> MakeKeysBox() {
  const int rows = std::max(RowsOf(KeysLeftColumn()), RowsOf(KeysRightColumn()));
  const int width = 2 * ColumnWidth + Gap + 2;
  auto box = std::make_unique<TKeysBox>(TRect(0, 0, width, rows + 2), "Keys");
  box->Options |= ofCentered;
  box->Insert(std::make_unique<TKeysView>(TRect(1, 1, width - 1, rows + 1)));
  return box;
}

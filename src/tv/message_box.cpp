// tv/message_box.cpp
#include "tv/message_box.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tv/button.h"
#include "tv/static_text.h"

namespace {

TGroup* BoxDesktop = nullptr;   // SetMessageBoxDesktop

constexpr int ButtonWidth = 10;
constexpr int ButtonGap = 2;
constexpr int MinTextWidth = 34;   // a 40-column box
constexpr int MinTextRows = 2;

const char* TitleOf(std::uint16_t options) {
  switch (options & 0x00FF) {
    case mfError: return "Error";
    case mfInformation: return "Information";
    case mfConfirmation: return "Confirm";
    default: return "Warning";
  }
}

// Every paragraph centred.
std::string Centred(std::string_view text) {
  std::string out = "\x03";
  for (char c : text) {
    out += c;
    if (c == '\n') out += '\x03';
  }
  return out;
}

int LongestWord(std::string_view text) {
  int longest = 0, run = 0;
  for (char c : text) {
    run = (c == ' ' || c == '\n') ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  return longest;
}

}  // namespace

std::unique_ptr<TDialog> MakeMessageBox(const TScreenText& screenText, std::uint16_t options, TPoint limits) {
  const std::string& text = screenText.Str();
  struct TChoice {
    std::uint16_t Flag;
    const char* Title;
    std::uint16_t Command;
  };
  static constexpr TChoice choices[] = {{mfYesButton, "~Y~es", cmYes},
                                        {mfNoButton, "~N~o", cmNo},
                                        {mfOKButton, "O~K~", cmOK},
                                        {mfCancelButton, "~C~ancel", cmCancel}};
  std::vector<TChoice> buttons;
  for (const TChoice& c : choices)
    if (options & c.Flag) buttons.push_back(c);
  if (buttons.empty()) buttons.push_back(choices[2]);

  const std::string body = Centred(text);
  const int buttonsWidth = int(buttons.size()) * ButtonWidth + (int(buttons.size()) - 1) * ButtonGap;
  const int maxTextWidth = std::max(MinTextWidth, limits.X - 6);
  const int maxTextRows = std::max(MinTextRows, limits.Y - 6);
  // Widen while the text takes more than four lines or a word (a long path) would be cut.
  int textWidth = std::max(MinTextWidth, buttonsWidth);
  std::vector<std::string> lines = WrapText(body, textWidth);
  while ((int(lines.size()) > 4 || LongestWord(text) > textWidth) && textWidth < maxTextWidth) {
    textWidth = std::min(maxTextWidth, textWidth + 10);
    lines = WrapText(body, textWidth);
  }
  const int textRows = std::clamp(int(lines.size()), MinTextRows, maxTextRows);
  const int width = textWidth + 6;
  const int height = textRows + 6;

  auto dialog = std::make_unique<TDialog>(TRect(0, 0, width, height), TitleOf(options));
  dialog->Options |= ofCentered;
  dialog->Insert(std::make_unique<TStaticText>(TRect(3, 2, 3 + textWidth, 2 + textRows), TScreenText::Glyphs(body)));
  int x = (width - buttonsWidth) / 2;
  const int y = 3 + textRows;
  bool first = true;
  for (const TChoice& c : buttons) {
    dialog->Insert(std::make_unique<TButton>(TRect(x, y, x + ButtonWidth, y + 2), c.Title, c.Command,
                                             first ? bfDefault : bfNormal));
    first = false;
    x += ButtonWidth + ButtonGap;
  }
  dialog->SelectNext(false);
  return dialog;
}

void SetMessageBoxDesktop(TGroup* desktop) { BoxDesktop = desktop; }
TGroup* MessageBoxDesktop() { return BoxDesktop; }

std::uint16_t MessageBox(const TScreenText& text, std::uint16_t options) {
  if (BoxDesktop == nullptr) return cmCancel;
  std::unique_ptr<TDialog> box = MakeMessageBox(text, options, BoxDesktop->Size);
  return BoxDesktop->ExecView(box.get());
}

std::uint16_t MessageBox(std::string_view format, std::initializer_list<TFormatArg> params,
                         std::uint16_t options) {
  return MessageBox(TScreenText(FormatStr(format, params)), options);
}

// tv/message_box.h: the standard message box.
//
// A grey dialog, centred on the desktop, titled by its kind ("Warning", "Error",
// "Information", "Confirm"), with the text wrapped and each line centred, and a row of
// buttons (Yes, No, OK, Cancel in that order, as the options ask). The first button is
// the default (Enter); every button answers Alt + its hot letter and the plain letter; Esc
// gives cmCancel. The box grows wider for a long text (a long path, say) up to the screen.
// It runs modally on the desktop of the running program and returns the command of the
// button chosen: cmYes, cmNo, cmOK or cmCancel. Without a running program it returns
// cmCancel and shows nothing.
//
// MessageBox is asked from anywhere (a view's Valid, the application's commands, code that
// is no view at all), so it has no owner chain to find the program by: the program says
// where boxes open while it exists (SetMessageBoxDesktop), the one thing of it that the
// framework keeps for its free functions.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "tv/dialog.h"
#include "tv/format_str.h"
#include "tv/screen_text.h"

// Kind of box (the low byte of the options).
constexpr std::uint16_t mfWarning = 0x0000;
constexpr std::uint16_t mfError = 0x0001;
constexpr std::uint16_t mfInformation = 0x0002;
constexpr std::uint16_t mfConfirmation = 0x0003;
// Buttons.
constexpr std::uint16_t mfYesButton = 0x0100;
constexpr std::uint16_t mfNoButton = 0x0200;
constexpr std::uint16_t mfOKButton = 0x0400;
constexpr std::uint16_t mfCancelButton = 0x0800;
constexpr std::uint16_t mfYesNoCancel = mfYesButton | mfNoButton | mfCancelButton;
constexpr std::uint16_t mfOKCancel = mfOKButton | mfCancelButton;

std::uint16_t MessageBox(const TScreenText& text, std::uint16_t options);
// The text is FormatStr(format, params): a UTF-8 format with UTF-8 texts as parameters.
std::uint16_t MessageBox(std::string_view format, std::initializer_list<TFormatArg> params,
                         std::uint16_t options);

// Where boxes open from now on: the running program's desktop, or nullptr when none runs.
void SetMessageBoxDesktop(TGroup* desktop);
TGroup* MessageBoxDesktop();

// The box itself, laid out for a desktop of `limits` (its size; the box is centred when
// inserted), ready to run. A box without any button gets an OK button.
std::unique_ptr<TDialog> MakeMessageBox(const TScreenText& text, std::uint16_t options, TPoint limits);

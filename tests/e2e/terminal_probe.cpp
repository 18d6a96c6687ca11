// e2e/terminal_probe.cpp: a test fixture, not part of the program. It runs TPosixTerminal on
// its own terminal: draws a fixed frame (glyphs that must never go out raw, the 16 colours),
// lists every event it decodes, and ends on Alt-X or 'q' with exit code 0, on a Terminate
// event with 128 + the signal, so the end-to-end tests can check the terminal layer and its
// restore paths against the real pty without the rest of the program.
//   i / o / h   cursor shown as insert (underline) / overwrite (block) / hidden
//   c / a       crash with SIGSEGV / abort(), to test the crash-path restore
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/terminal/key_codes.h"
#include "platform/terminal/posix_terminal.h"

namespace {

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::string Describe(const TInputEvent& e) {
  using K = TInputEvent::TKind;
  const std::string at = std::to_string(e.X) + "," + std::to_string(e.Y);
  switch (e.Kind) {
    case K::Key: return "Key " + Hex(e.KeyCode, 4) + " " + Hex(e.CharCode, 2) + " " + Hex(e.Shift, 4);
    case K::MouseDown: return "Down " + at + " " + std::to_string(e.Buttons);
    case K::MouseUp: return "Up " + at + " " + std::to_string(e.Buttons);
    case K::MouseMove: return "Move " + at + " " + std::to_string(e.Buttons);
    case K::MouseWheel: return "Wheel " + std::to_string(e.WheelDelta) + " " + at;
    case K::Resize: return "Resize";
    case K::Terminate: return "Terminate " + std::to_string(e.Signal);
    case K::ModeReport: return "Mode " + std::to_string(e.Mode) + " " + std::to_string(e.ModeSetting);
    case K::DeviceAttributes: return "Attributes " + std::to_string(e.Level);
    case K::Wake: return "Wake";
    case K::KeyUp: return "KeyUp " + Hex(e.KeyCode, 4) + " " + Hex(e.CharCode, 2) + " " + Hex(e.Shift, 4);
    case K::KeyboardFlags: return "Keyboard " + std::to_string(e.Mode);
    case K::TerminalName: return "Name " + e.Text;
  }
  return "?";
}

void Text(TCellBuffer& screen, int x, int y, const std::string& text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) screen.Put(x + int(i), y, TCell{std::uint8_t(text[i]), attr});
}

void Draw(TCellBuffer& screen, const std::deque<std::string>& log, const TTerminal& terminal) {
  screen.Fill(TCell{' ', 0x17});
  for (int x = 0; x < 80; ++x) screen.Put(x, 0, TCell{' ', 0x70});
  Text(screen, 1, 0, "Terminal probe", 0x70);
  Text(screen, 0, 1, "Glyphs:", 0x1E);
  const std::uint8_t glyphs[] = {0x01, 0x1B, 0x9B, 0x07, 0x00, 0xB0, 0xDB, 0xC9, 0xCD, 0xBB};
  for (int i = 0; i < int(sizeof glyphs); ++i) screen.Put(8 + i, 1, TCell{glyphs[i], 0x1E});
  for (int i = 0; i < 16; ++i) {
    screen.Put(i, 2, TCell{std::uint8_t('A' + i), std::uint8_t(i)});          // foregrounds on black
    screen.Put(i, 3, TCell{' ', std::uint8_t((i << 4) | (i ^ 0x0F))});       // backgrounds
  }
  int y = 4;
  for (const auto& line : log) Text(screen, 0, y++, line, 0x1F);
  Text(screen, 0, 24, "Size " + std::to_string(terminal.Columns()) + "x" + std::to_string(terminal.Rows()), 0x30);
}

}  // namespace

int main() {
  // The crash tests crash on purpose: no core files from them.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  auto opened = TPosixTerminal::Open(0, 1, ColorModeFor(std::getenv("TERM")));
  if (!opened) {
    std::fprintf(stderr, "terminal_probe: %s\n", opened.error().Message.c_str());
    return 1;
  }
  auto& terminal = **opened;
  TCellBuffer screen(80, 25);
  TCursorState cursor;
  std::deque<std::string> log;
  std::vector<TInputEvent> events;
  int exitCode = -1;
  while (exitCode < 0) {
    Draw(screen, log, terminal);
    terminal.Present(screen, cursor);
    events.clear();
    terminal.ReadInput(events, -1);
    for (const auto& e : events) {
      log.push_front(Describe(e));
      if (log.size() > 19) log.pop_back();
      if (e.Kind == TInputEvent::TKind::Terminate) exitCode = 128 + e.Signal;
      if (e.Kind != TInputEvent::TKind::Key) continue;
      if (e.KeyCode == kbAltX || e.CharCode == 'q') exitCode = 0;
      if (e.CharCode == 'c') raise(SIGSEGV);
      if (e.CharCode == 'a') std::abort();
      if (e.CharCode == 'i' || e.CharCode == 'o') cursor = TCursorState{10, 22, true, e.CharCode == 'o'};
      if (e.CharCode == 'h') cursor.Visible = false;
    }
  }
  return exitCode;
}

// platform/terminal/vt_writer.cpp: the frame differ and its sequence choices.
#include "platform/terminal/vt_writer.h"

#include <cstring>
#include <string_view>

namespace {

// PC colours count blue, green, red from bit 0; ANSI counts red, green, blue.
constexpr int AnsiIndex(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

std::string CursorPosition(int x, int y) {
  if (x == 0 && y == 0) return "\x1b[H";
  std::string s = "\x1b[" + std::to_string(y + 1);
  if (x != 0) s += ";" + std::to_string(x + 1);
  return s + "H";
}

std::string Relative(int n, char final) {
  if (n == 1) return std::string("\x1b[") + final;
  return "\x1b[" + std::to_string(n) + final;
}

// Glyphs that show nothing but their background: NUL, space, and the PC's other blank.
bool IsBlank(std::uint8_t glyph) { return glyph == 0x00 || glyph == 0x20 || glyph == 0xFF; }

// DECSCUSR shapes: blinking block for overwrite, blinking underline for insert, as the PC's.
constexpr int ShapeBlock = 1;
constexpr int ShapeUnderline = 3;

}  // namespace

std::string TVtWriter::EnterSequence() {
  return "\x1b[?1049h" + ReenterSequence();   // alternate screen, primary saved
}

std::string TVtWriter::ReenterSequence() {
  return "\x1b[?25l"        // cursor hidden until an input line wants it
         "\x1b[?1000h"      // mouse press and release
         "\x1b[?1002h"      // ... and motion while a button is held
         "\x1b[?1006h"      // SGR encoding: no 223-column limit, releases name their button
         "\x1b[?2004h";     // bracketed paste: pasted text cannot act as keys
}

std::string TVtWriter::LeaveSequence() {
  return "\x1b[?2026l"
         "\x1b[0m"
         "\x1b[?2004l"
         "\x1b[?1006l\x1b[?1002l\x1b[?1000l"
         "\x1b[0 q"         // the terminal's own cursor shape
         "\x1b[?25h"
         "\x1b[?1049l";
}

std::string TVtWriter::SynchronizedOutputQuery() { return "\x1b[?2026$p"; }

bool TVtWriter::SupportsSynchronizedOutput(const TInputEvent& report) {
  // DECRPM: 1 set, 2 reset: the mode exists and can be switched. 0 is a mode the terminal
  // does not know, 3 and 4 one it cannot switch.
  return report.Kind == TInputEvent::TKind::ModeReport && report.Mode == 2026 &&
         (report.ModeSetting == 1 || report.ModeSetting == 2);
}

std::string TVtWriter::DeviceAttributesQuery() { return "\x1b[c"; }

std::string TVtWriter::TerminalNameQuery() { return "\x1b[>0q"; }

TRepeat TVtWriter::RepeatFor(const TInputEvent& attributes) {
  return attributes.Kind == TInputEvent::TKind::DeviceAttributes && attributes.Level >= 62 ? TRepeat::Ascii
                                                                                         : TRepeat::None;
}

std::optional<TRepeat> TVtWriter::RepeatForName(std::string_view name) {
  for (const char* any : {"XTerm(", "kitty(", "foot(", "WezTerm "})
    if (name.starts_with(any)) return TRepeat::Any;
  if (name.starts_with("tmux ")) return TRepeat::Ascii;
  return std::nullopt;
}

TRepeat TVtWriter::RepeatForTerm(const char* term, const char* termProgram) {
  const std::string_view t = term != nullptr ? term : "";
  const std::string_view program = termProgram != nullptr ? termProgram : "";
  if (t.starts_with("tmux") || program == "tmux") return TRepeat::Ascii;
  if (t.starts_with("screen")) return TRepeat::None;
  if (t == "xterm-kitty" || t.starts_with("foot") || t == "wezterm" || program == "WezTerm") return TRepeat::Any;
  return TRepeat::None;
}

void TVtWriter::Invalidate() {
  Valid_ = false;
  CurX_ = CurY_ = -1;
  Attr_ = -1;
  CursorShown_ = -1;
  CursorShape_ = -1;
}

void TVtWriter::MoveTo(std::string& out, int x, int y, const TCellBuffer& screen) {
  if (x == CurX_ && y == CurY_) return;
  std::string best = CursorPosition(x, y);
  auto consider = [&best](std::string s) {
    if (s.size() < best.size()) best = std::move(s);
  };
  // CurX_ == screen.Width() is the pending-wrap spot after the last column: only a carriage
  // return is sure to mean the same on every terminal from there.
  const bool pendingWrap = CurX_ >= screen.Width();
  if (CurY_ >= 0 && CurX_ >= 0) {
    if (y == CurY_) {
      if (x == 0) consider("\r");
      else if (!pendingWrap && x > CurX_) consider(Relative(x - CurX_, 'C'));
      else if (!pendingWrap && x < CurX_) consider(Relative(CurX_ - x, 'D'));
    } else if (y == CurY_ + 1 && x == 0) {
      consider("\r\n");
    }
  }
  out += best;
  CurX_ = x;
  CurY_ = y;
}

bool TVtWriter::Looks(const TCell& cell, int attr) const {
  if (attr == cell.Attr) return true;
  // A blank shows its background alone; writers in the fewest bytes leave the foreground.
  return Repeat_ != TRepeat::None && attr >= 0 && IsBlank(cell.Glyph) && (attr >> 4) == (cell.Attr >> 4);
}

void TVtWriter::SetAttr(std::string& out, const TCell& cell) {
  if (Looks(cell, Attr_)) return;
  // For a blank only the background needs changing (where Looks allows that).
  const std::uint8_t attr = Repeat_ != TRepeat::None && Attr_ >= 0 && IsBlank(cell.Glyph)
                                ? std::uint8_t((cell.Attr & 0xF0) | (Attr_ & 0x0F))
                                : cell.Attr;
  const int fg = attr & 0x0F, bg = attr >> 4;
  const bool known = Attr_ >= 0;
  const int oldFg = Attr_ & 0x0F, oldBg = (Attr_ >> 4) & 0x0F;
  std::string params;
  auto add = [&params](int n) {
    if (!params.empty()) params += ';';
    AppendNumber(params, n);
  };
  if (Mode_ == TColorMode::Colors16) {
    if (!known || fg != oldFg) add((fg & 8 ? 90 : 30) + AnsiIndex(fg & 7));
    if (!known || bg != oldBg) add((bg & 8 ? 100 : 40) + AnsiIndex(bg & 7));
  } else {
    if (!known || (fg & 8) != (oldFg & 8)) add(fg & 8 ? 1 : 22);
    if (!known || (fg & 7) != (oldFg & 7)) add(30 + AnsiIndex(fg & 7));
    if (!known || (bg & 7) != (oldBg & 7)) add(40 + AnsiIndex(bg & 7));
  }
  if (!params.empty()) out += "\x1b[" + params + "m";
  Attr_ = attr;
}

std::string TVtWriter::Frame(const TCellBuffer& screen, const TCursorState& cursor) {
  std::string out;
  const bool full = !Valid_ || Last_.Width() != screen.Width() || Last_.Height() != screen.Height();
  if (full) Clear(out);
  for (int y = 0; y < screen.Height(); ++y) {
    for (int x = 0; x < screen.Width(); ++x) {
      const TCell cell = screen.At(x, y);
      if (!full && cell == Last_.At(x, y)) continue;
      if (!full) CrossGap(out, screen, x, y);
      MoveTo(out, x, y, screen);
      SetAttr(out, cell);
      x = DrawRun(out, screen, x, y, full);
    }
  }
  PlaceCursor(out, screen, cursor);
  Last_ = screen;
  Valid_ = true;
  if (Synchronized_ && !out.empty()) out = "\x1b[?2026h" + out + "\x1b[?2026l";
  return out;
}

void TVtWriter::Clear(std::string& out) {
  // Default colours first, so the clear leaves nothing of ours outside the frame.
  out += "\x1b[0m\x1b[2J";
  Attr_ = -1;
  CurX_ = CurY_ = -1;
}

void TVtWriter::CrossGap(std::string& out, const TCellBuffer& screen, int x, int y) {
  // Over a short gap of unchanged cells in the current colours, writing them again is
  // cheaper than any cursor movement.
  if (y != CurY_ || CurX_ < 0 || CurX_ >= x || x - CurX_ > 4) return;
  std::string gap;
  for (int g = CurX_; g < x; ++g) {
    const TCell old = screen.At(g, y);
    if (!Looks(old, Attr_)) return;
    gap += CellToUtf8(old);
  }
  if (gap.size() >= Relative(x - CurX_, 'C').size()) return;
  out += gap;
  CurX_ = x;
}

int TVtWriter::DrawRun(std::string& out, const TCellBuffer& screen, int x, int y, bool full) {
  const TCell cell = screen.At(x, y);
  const std::string glyph = CellToUtf8(cell);
  out += glyph;
  ++CurX_;
  if (Repeat_ == TRepeat::None || (Repeat_ == TRepeat::Ascii && glyph.size() != 1)) return x;
  // The equal cells after this one, up to the last that needs drawing in this line.
  const int w = screen.Width();
  int last = x;
  for (int k = x + 1; k < w && screen.At(k, y) == cell; ++k)
    if (full || Last_.At(k, y) != cell) last = k;
  const int more = last - x;
  // A REP that leaves the cursor on the last column is taken by some terminals (libvterm
  // 0.1) for one that went past it, and the next glyph wraps: stop one short there and
  // write the last glyph out.
  const bool shy = last == w - 2;
  const int repeated = shy ? more - 1 : more;
  const std::string repeat = "\x1b[" + std::to_string(repeated) + "b" + (shy ? glyph : "");
  if (repeated <= 0 || repeat.size() >= std::size_t(more) * glyph.size()) return x;
  out += repeat;
  CurX_ += more;
  return last;
}

void TVtWriter::PlaceCursor(std::string& out, const TCellBuffer& screen, const TCursorState& cursor) {
  const bool show = cursor.Visible && cursor.X >= 0 && cursor.Y >= 0 && cursor.X < screen.Width() &&
                    cursor.Y < screen.Height();
  if (!show) {
    if (CursorShown_ != 0) out += "\x1b[?25l";
    CursorShown_ = 0;
    return;
  }
  const int shape = cursor.Block ? ShapeBlock : ShapeUnderline;
  if (CursorShape_ != shape) {
    out += "\x1b[" + std::to_string(shape) + " q";
    CursorShape_ = shape;
  }
  MoveTo(out, cursor.X, cursor.Y, screen);
  if (CursorShown_ != 1) out += "\x1b[?25h";
  CursorShown_ = 1;
}

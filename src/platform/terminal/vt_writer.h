// platform/terminal/vt_writer.h: cell buffers in, terminal bytes out.
//
// TVtWriter remembers the last frame it produced and, for the next one, emits only the cells
// that changed, as xterm-compatible sequences: cursor positioning, SGR colours and UTF-8 text
// from our own CP437 table (no locale involved). It also remembers the colours and cursor
// position its bytes leave the terminal in, so a run of changed cells costs one move and one
// colour change at most. It never writes to a file descriptor: the caller sends the bytes.
// Every cell is drawn as a glyph, so data bytes such as 0x1B or 0x9B in a name can never reach
// the terminal raw. Where the terminal is known to repeat them, a run of equal cells goes out
// as one glyph and REP (CSI n b): a line of blanks costs a few bytes, and so does the
// desktop's pattern on a terminal that repeats any character.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/cell_buffer.h"
#include "platform/terminal/input_event.h"
#include "platform/terminal/terminal.h"

enum class TColorMode : std::uint8_t {
  Colors16,   // 30-37/90-97 and 40-47/100-107: the 16 text-mode colours as they are
  Colors8,    // 30-37/40-47 only; a bright foreground becomes bold, a bright background dim
};

// Which runs of equal cells may go out as one glyph and REP.
enum class TRepeat : std::uint8_t {
  None,    // no REP: the terminal has none, or has not said it has
  Ascii,   // REP repeats only characters of one byte (tmux 3.3 and before)
  Any,     // REP repeats any character
};

class TVtWriter {
 public:
  explicit TVtWriter(TColorMode mode = TColorMode::Colors16) : Mode_(mode) {}

  // Frames
  // The bytes that turn the terminal's picture of the last frame into `screen`, the cursor
  // placed and shaped as `cursor` says (hidden when !cursor.Visible). The first frame, and the
  // first after Invalidate or a change of size, clears the terminal and draws every cell.
  std::string Frame(const TCellBuffer& screen, const TCursorState& cursor);
  // Forgets what the terminal shows (after a suspend, a resize or foreign output).
  void Invalidate();
  // Whether frames go out as synchronized updates (CSI ? 2026 h ... l), so that the
  // terminal shows each one whole instead of tearing it. Only for a terminal that has said
  // it knows the mode (SynchronizedOutputQuery).
  void SetSynchronized(bool enabled) { Synchronized_ = enabled; }
  bool Synchronized() const { return Synchronized_; }
  // Whether runs of equal cells go out with REP, never across the end of a line. Only for a
  // terminal that has said it has REP (RepeatFor, RepeatForTerm). Frames for such a terminal
  // take the fewest bytes in colours too: a blank is drawn in whatever foreground is set.
  void SetRepeat(TRepeat repeat) { Repeat_ = repeat; }
  TRepeat Repeat() const { return Repeat_; }

  // Modes
  // Entering: alternate screen, cursor hidden, mouse reports with drag in SGR encoding,
  // bracketed paste.
  static std::string EnterSequence();
  // The same without the screen switch, for a terminal that may have lost our modes but is
  // still on our screen (after a stop from outside). Switching again would overwrite the
  // cursor position the terminal saved for the primary screen.
  static std::string ReenterSequence();
  // Leaving, in the reverse order: colours reset, bracketed paste and mouse off, cursor
  // shape and visibility back to the terminal's default, primary screen back. It begins by
  // ending a synchronized update, in case a frame was cut off (a terminal without the mode
  // ignores that, as every terminal ignores a private mode it does not know).
  static std::string LeaveSequence();
  // Asks whether the terminal knows synchronized output (DECRQM for mode 2026); the answer
  // comes as input, a ModeReport.
  static std::string SynchronizedOutputQuery();
  // Whether a ModeReport says the terminal can synchronize its updates.
  static bool SupportsSynchronizedOutput(const TInputEvent& report);
  // Asks what kind of terminal this is (DA1); the answer comes as input, DeviceAttributes.
  // Every terminal answers it, and after the queries sent before it.
  static std::string DeviceAttributesQuery();
  // Asks the terminal's name and version (XTVERSION); the answer, from the terminals that
  // know the query, comes as input, a TerminalName. The others ignore it.
  static std::string TerminalNameQuery();
  // REP goes only as far as the terminal is known to repeat correctly: many repeat only
  // characters of one byte (tmux 3.3 draws a repeated box line's first glyph and leaves the
  // rest of the line as it was), so a terminal's class promises no more than that.
  // The REP that the answer to DeviceAttributesQuery promises: a terminal of the VT220 class
  // or later (62 and above) repeats characters of one byte; a VT100-class one (the Linux
  // console, screen, tmux, rxvt) is not taken to have REP.
  static TRepeat RepeatFor(const TInputEvent& attributes);
  // The REP of a terminal that answered TerminalNameQuery, by its name: xterm, kitty, foot
  // and WezTerm repeat any character, tmux characters of one byte; nullopt for a name not
  // known here, which says nothing either way.
  static std::optional<TRepeat> RepeatForName(std::string_view name);
  // The REP of the terminals that name themselves in TERM or TERM_PROGRAM: tmux (either),
  // which repeats characters of one byte, kitty, foot and WezTerm, which repeat any. Under
  // screen, TERM_PROGRAM names the terminal screen runs in, not screen, and counts for
  // nothing.
  static TRepeat RepeatForTerm(const char* term, const char* termProgram = nullptr);

 private:
  // The emitters of a frame, each appending to `out` and keeping track of the cursor and
  // colours its bytes leave: the clear that begins a full frame; the unchanged cells before
  // the changed cell (x, y), rewritten where that is shorter than moving over them; the cell
  // (x, y) and the equal cells after it that need drawing, as one REP where that is shorter
  // (the last cell drawn is returned); the cursor, placed, shaped and shown or hidden.
  void Clear(std::string& out);
  void CrossGap(std::string& out, const TCellBuffer& screen, int x, int y);
  int DrawRun(std::string& out, const TCellBuffer& screen, int x, int y, bool full);
  void PlaceCursor(std::string& out, const TCellBuffer& screen, const TCursorState& cursor);
  void MoveTo(std::string& out, int x, int y, const TCellBuffer& screen);
  // Whether `cell` looks right drawn in the attribute `attr` (-1: unknown).
  bool Looks(const TCell& cell, int attr) const;
  void SetAttr(std::string& out, const TCell& cell);

  TColorMode Mode_;
  bool Synchronized_ = false;
  TRepeat Repeat_ = TRepeat::None;
  TCellBuffer Last_;
  bool Valid_ = false;
  int CurX_ = -1;        // where the terminal's cursor is, -1 when unknown
  int CurY_ = -1;
  int Attr_ = -1;        // the attribute the terminal draws with, -1 when unknown
  int CursorShown_ = -1; // -1 unknown, 0 hidden, 1 shown
  int CursorShape_ = -1; // the DECSCUSR value last sent
};

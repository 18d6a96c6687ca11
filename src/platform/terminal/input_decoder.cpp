// platform/terminal/input_decoder.cpp: the key tables and the sequence grammar.
//
// Escape sequences are parsed by their grammar (CSI parameters, intermediates, final byte;
// SS3 with an optional modifier digit), then looked up in small tables of which key each form
// names. The tables hold every common form side by side, so no terminal description is needed.
#include "platform/terminal/input_decoder.h"

#include <array>
#include <cstddef>

#include "platform/terminal/cell_buffer.h"
#include "platform/terminal/key_codes.h"

namespace {

constexpr char EscChar = 0x1B;

// A key with no character and its PC codes with Shift, Ctrl and Alt held. Shifted cursor keys
// keep their plain code, as on the PC: the Shift bits tell them apart.
struct TKeyRow {
  std::uint16_t Plain, Shifted, Ctrl, Alt;
};

enum TKeyId : std::uint8_t {
  kUp, kDown, kRight, kLeft, kHome, kEnd, kIns, kDel, kPgUp, kPgDn,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12, kBackTab,
};

constexpr std::array<TKeyRow, 23> KeyRows = {{
    {kbUp, kbUp, kbCtrlUp, kbAltUp},
    {kbDown, kbDown, kbCtrlDown, kbAltDown},
    {kbRight, kbRight, kbCtrlRight, kbAltRight},
    {kbLeft, kbLeft, kbCtrlLeft, kbAltLeft},
    {kbHome, kbHome, kbCtrlHome, kbAltHome},
    {kbEnd, kbEnd, kbCtrlEnd, kbAltEnd},
    {kbIns, kbShiftIns, kbCtrlIns, kbAltIns},
    {kbDel, kbShiftDel, kbCtrlDel, kbAltDel},
    {kbPgUp, kbPgUp, kbCtrlPgUp, kbAltPgUp},
    {kbPgDn, kbPgDn, kbCtrlPgDn, kbAltPgDn},
    // F1..F10: plain 0x3B.., Shift 0x54.., Ctrl 0x5E.., Alt 0x68.. (scan codes, high byte)
    {0x3B00, 0x5400, 0x5E00, 0x6800}, {0x3C00, 0x5500, 0x5F00, 0x6900},
    {0x3D00, 0x5600, 0x6000, 0x6A00}, {0x3E00, 0x5700, 0x6100, 0x6B00},
    {0x3F00, 0x5800, 0x6200, 0x6C00}, {0x4000, 0x5900, 0x6300, 0x6D00},
    {0x4100, 0x5A00, 0x6400, 0x6E00}, {0x4200, 0x5B00, 0x6500, 0x6F00},
    {0x4300, 0x5C00, 0x6600, 0x7000}, {0x4400, 0x5D00, 0x6700, 0x7100},
    {kbF11, kbShiftF11, kbCtrlF11, kbAltF11},
    {kbF12, kbShiftF12, kbCtrlF12, kbAltF12},
    {kbShiftTab, kbShiftTab, kbShiftTab, kbShiftTab},
}};

struct TFinalKey {
  char Final;
  TKeyId Key;
};

// CSI [1;m] X: xterm's cursor keys and F1-F4 (with modifiers CSI 1;5P ...), Shift-Tab as CSI Z.
constexpr TFinalKey CsiLetters[] = {
    {'A', kUp}, {'B', kDown}, {'C', kRight}, {'D', kLeft}, {'H', kHome}, {'F', kEnd},
    {'P', kF1}, {'Q', kF2}, {'R', kF3}, {'S', kF4}, {'Z', kBackTab},
};
// SS3 [m] X: application cursor mode, VT100 F1-F4, and old xterm's ESC O 5 P.
constexpr TFinalKey Ss3Letters[] = {
    {'A', kUp}, {'B', kDown}, {'C', kRight}, {'D', kLeft}, {'H', kHome}, {'F', kEnd},
    {'P', kF1}, {'Q', kF2}, {'R', kF3}, {'S', kF4},
};
// rxvt: Shift+arrows as CSI a..d, Ctrl+arrows as SS3 a..d.
constexpr TFinalKey RxvtArrows[] = {{'a', kUp}, {'b', kDown}, {'c', kRight}, {'d', kLeft}};
// Linux console: F1-F5 as CSI [ A..E.
constexpr TFinalKey ConsoleLetters[] = {{'A', kF1}, {'B', kF2}, {'C', kF3}, {'D', kF4}, {'E', kF5}};

struct TNumberKey {
  int Number;
  TKeyId Key;
  int Mods = 0;
};
// CSI n [;m] ~ (VT220 and xterm), also CSI n $ / ^ / @ (rxvt's Shift, Ctrl, Ctrl+Shift).
// Home and End come as 1/4 (VT220, console, tmux) and as 7/8 (rxvt).
constexpr TNumberKey TildeKeys[] = {
    {1, kHome}, {2, kIns}, {3, kDel}, {4, kEnd}, {5, kPgUp}, {6, kPgDn}, {7, kHome}, {8, kEnd},
    {11, kF1}, {12, kF2}, {13, kF3}, {14, kF4}, {15, kF5}, {17, kF6}, {18, kF7}, {19, kF8},
    {20, kF9}, {21, kF10}, {23, kF11}, {24, kF12},
    // rxvt and the Linux console agree on Shift-F3..F10 as the VT220's F13..F20.
    {25, kF3, 1}, {26, kF4, 1}, {28, kF5, 1}, {29, kF6, 1}, {31, kF7, 1}, {32, kF8, 1},
    {33, kF9, 1}, {34, kF10, 1},
};

struct TKeypadChar {
  char Final;
  char Char;
};
// The numeric keypad in application mode (SS3 M is its Enter).
constexpr TKeypadChar KeypadChars[] = {
    {'M', '\r'}, {'X', '='}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'},
    {'o', '/'}, {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'},
    {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'},
};

// xterm modifier parameter: 1 + (Shift 1 | Alt 2 | Ctrl 4 | Meta 8). Meta counts as Alt.
constexpr int ModShift = 1, ModAlt = 2, ModCtrl = 4, ModMeta = 8;

// The progressive keyboard protocol (CSI code ; mods : event ; text u).
//
// The report's modifier field, less one, as bits, and what each counts as among the xterm
// modifiers: Super and Meta as Meta (so as Alt), as in the xterm forms. Hyper (16) and Num
// Lock (128) count as nothing; Caps Lock shifts letters of its own (UnicodeKey).
constexpr int ReportShift = 1, ReportAlt = 2, ReportCtrl = 4, ReportSuper = 8, ReportMeta = 32,
              ReportCapsLock = 64;
struct TModifierBit {
  int Bit, Mods;   // a modifier's bit in a report, and the xterm modifiers it counts as
};
constexpr TModifierBit ReportModifiers[] = {
    {ReportShift, ModShift}, {ReportAlt, ModAlt}, {ReportCtrl, ModCtrl},
    {ReportSuper, ModMeta},  {ReportMeta, ModMeta},
};

// Keys without a character by their code in the protocol's table of functional keys: the
// keypad's cursor block (the main ones keep their legacy forms).
struct TCodeKey {
  int Code;
  TKeyId Key;
};
constexpr TCodeKey FunctionalCodes[] = {
    {57417, kLeft}, {57418, kRight}, {57419, kUp}, {57420, kDown}, {57421, kPgUp},
    {57422, kPgDn}, {57423, kHome}, {57424, kEnd}, {57425, kIns}, {57426, kDel},
};
// Keys the legacy encoding sends as control bytes, the keypad's Enter among them: the byte,
// the byte with Ctrl (Ctrl-Enter sends LF), and whether Shift makes the key Shift-Tab.
struct TControlCode {
  int Code;
  std::uint8_t Byte, CtrlByte;
  bool ShiftIsBackTab = false;
};
constexpr TControlCode ControlCodes[] = {
    {27, 0x1B, 0x1B}, {13, '\r', '\n'},  {57414, '\r', '\n'},
    {9, '\t', '\t', true}, {127, 0x7F, 0x7F}, {8, 0x7F, 0x7F},
};
// The keypad's keys that type.
struct TCodeChar {
  int Code;
  char Char;
};
constexpr TCodeChar CodeChars[] = {
    {57399, '0'}, {57400, '1'}, {57401, '2'}, {57402, '3'}, {57403, '4'}, {57404, '5'},
    {57405, '6'}, {57406, '7'}, {57407, '8'}, {57408, '9'}, {57409, '.'}, {57410, '/'},
    {57411, '*'}, {57412, '-'}, {57413, '+'}, {57415, '='}, {57416, ','},
};
// The codes of keys that type nothing (modifiers, locks, media keys) lie in Unicode's
// private use area.
constexpr int PrivateUseFirst = 0xE000, PrivateUseEnd = 0xF900;
// What Shift makes of a key on a US keyboard, for a report that does not carry its text.
constexpr char UsShifted[][2] = {
    {'1', '!'}, {'2', '@'}, {'3', '#'}, {'4', '$'}, {'5', '%'}, {'6', '^'}, {'7', '&'},
    {'8', '*'}, {'9', '('}, {'0', ')'}, {'-', '_'}, {'=', '+'}, {'[', '{'}, {']', '}'},
    {'\\', '|'}, {';', ':'}, {'\'', '"'}, {',', '<'}, {'.', '>'}, {'/', '?'}, {'`', '~'},
};
// The protocol's event types (a sub-field of the modifiers).
constexpr int EventPress = 1, EventRelease = 3;

// One report's fields: the key's code (always the unshifted key), its modifiers (as the
// xterm parameter less one), its event type and the text it types (flag 16), when given.
struct TKeyReport {
  int Code = 0;
  int Mods = 0;
  int Event = EventPress;
  char32_t Text = 0;
};

TKeyReport ParseKeyReport(std::string_view params) {
  TKeyReport r;
  int field = 0, sub = 0;
  long value = 0;
  bool any = false;
  const auto store = [&] {
    if (!any) return;
    if (field == 0 && sub == 0) r.Code = int(value);
    else if (field == 1 && sub == 0) r.Mods = value > 1 ? int(value - 1) : 0;
    else if (field == 1 && sub == 1) r.Event = int(value);
    else if (field == 2 && sub == 0) r.Text = char32_t(value);
  };
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      if (value < 0x110000) value = value * 10 + (c - '0');
      any = true;
      continue;
    }
    store();
    if (c == ':') ++sub;
    else field++, sub = 0;
    value = 0;
    any = false;
  }
  store();
  return r;
}

template <class Table>
const TKeyId* FindFinal(const Table& table, char final) {
  for (const auto& row : table)
    if (row.Final == final) return &row.Key;
  return nullptr;
}

std::uint16_t ShiftBits(int mods) {
  std::uint16_t bits = 0;
  if (mods & ModShift) bits |= kbLeftShift;
  if (mods & (ModAlt | ModMeta)) bits |= kbAltShift;
  if (mods & ModCtrl) bits |= kbCtrlShift;
  return bits;
}

TInputEvent KeyEvent(std::uint16_t code, std::uint8_t ch, std::uint16_t shift = 0) {
  TInputEvent e;
  e.Kind = TInputEvent::TKind::Key;
  e.KeyCode = code;
  e.CharCode = ch;
  e.Shift = shift;
  return e;
}

TInputEvent NamedKey(TKeyId id, int mods) {
  const TKeyRow& row = KeyRows[id];
  std::uint16_t code = row.Plain;
  if (mods & ModCtrl) code = row.Ctrl;
  else if (mods & (ModAlt | ModMeta)) code = row.Alt;
  else if (mods & ModShift) code = row.Shifted;
  std::uint16_t shift = ShiftBits(mods);
  if (id == kBackTab) shift |= kbLeftShift;
  return KeyEvent(code, 0, shift);
}

TInputEvent PrintableKey(char c) { return KeyEvent(CharKeyCode(c), std::uint8_t(c)); }

// Control characters as the PC keys that send them. Backspace comes as DEL or as BS.
TInputEvent ControlKey(std::uint8_t b) {
  switch (b) {
    case 0x1B: return KeyEvent(kbEsc, 0x1B);
    case 0x0D: return KeyEvent(kbEnter, 0x0D);
    case 0x0A: return KeyEvent(kbCtrlEnter, 0x0A, kbCtrlShift);
    case 0x09: return KeyEvent(kbTab, 0x09);
    case 0x08:
    case 0x7F: return KeyEvent(kbBack, 0x08);
    case 0x00: return KeyEvent(0x0300, 0, kbCtrlShift);   // Ctrl-@, Ctrl-Space
    case 0x1C: return KeyEvent(0x2B1C, 0x1C, kbCtrlShift);
    case 0x1D: return KeyEvent(0x1B1D, 0x1D, kbCtrlShift);
    case 0x1E: return KeyEvent(0x071E, 0x1E, kbCtrlShift);
    case 0x1F: return KeyEvent(0x0C1F, 0x1F, kbCtrlShift);
    default: return KeyEvent(GetCtrlCode(char('A' + b - 1)), b, kbCtrlShift);
  }
}

// Alt + a key that has a character: the PC reports the scan code alone (Alt-X 0x2D00),
// with its own codes for the digits and '-' '='.
TInputEvent AltOf(TInputEvent e, std::uint8_t byte) {
  e.Shift |= kbAltShift;
  if (byte >= 0x20 && byte < 0x7F) {
    const std::uint16_t alt = GetAltCode(char(byte));
    e.KeyCode = alt ? alt : std::uint16_t(ScanCodeOf(char(byte)) << 8);
    e.CharCode = 0;
  } else if (byte < 0x20 || byte == 0x7F) {
    e.KeyCode &= 0xFF00;
    e.CharCode = 0;
  }
  return e;
}

struct TStep {
  std::size_t Used = 0;
  bool Incomplete = false;
};

// Longest sequence and string kept while the rest is awaited; anything longer is skipped
// to its end (the terminal's own replies are far shorter, but for the clipboard's).
constexpr std::size_t MaxSequence = 128;
constexpr std::size_t MaxString = 1024;
// Longest terminal name passed on.
constexpr std::size_t MaxName = 64;

constexpr char Bel = 0x07, Can = 0x18, Sub = 0x1A;

// The bytes of a control sequence (ECMA-48): parameters, intermediates, the final byte.
bool IsParameter(char c) { return std::uint8_t(c) >= 0x30 && std::uint8_t(c) <= 0x3F; }
bool IsIntermediate(char c) { return std::uint8_t(c) >= 0x20 && std::uint8_t(c) <= 0x2F; }
bool IsFinal(char c) { return std::uint8_t(c) >= 0x40 && std::uint8_t(c) <= 0x7E; }
// Control strings: Esc, an introducer, the string, then ST (Esc \) or BEL. Each is dropped
// whole but for the first row that it starts as and that passes it on, as that event with
// the rest of the string as its text.
struct TStringForm {
  char Introducer;
  std::string_view Prefix;
  bool Passed;
  TInputEvent::TKind Kind;
};
constexpr TStringForm StringForms[] = {
    {'P', ">|", true, TInputEvent::TKind::TerminalName},   // DCS > | name: XTVERSION's answer
    {'P', "", false, {}},   // other DCS: a setting's report (DECRQSS), a capability (XTGETTCAP)
    {']', "", false, {}},   // OSC: colours, the clipboard, titles
    {'_', "", false, {}},   // APC: kitty's graphics
    {'^', "", false, {}},   // PM
    {'X', "", false, {}},   // SOS
};

bool IsStringIntroducer(char c) {
  for (const TStringForm& f : StringForms)
    if (f.Introducer == c) return true;
  return false;
}

// A mouse report's button code as bits: the button (0-2; 3 is a release in the old
// encoding, or no button), the modifiers held, motion, and the wheel (button 0 up, 1 down).
constexpr int MouseButton = 3, MouseShift = 4, MouseMeta = 8, MouseCtrl = 16, MouseMotion = 32,
              MouseWheel = 64;
constexpr TModifierBit MouseModifiers[] = {{MouseShift, ModShift}, {MouseMeta, ModAlt}, {MouseCtrl, ModCtrl}};

std::uint8_t ButtonBit(int b) {
  switch (b & MouseButton) {
    case 0: return mbLeftButton;
    case 1: return mbMiddleButton;
    case 2: return mbRightButton;
    default: return 0;
  }
}

// Parses the bytes of one Decode call; keeps the decoder's mouse buttons and paste state.
class TParser {
 public:
  TParser(std::uint8_t& buttons, bool pasteMode, bool& inPaste, TInputDecoder::TSkip& skip,
          std::vector<TInputEvent>& out)
      : Buttons_(buttons), PasteMode_(pasteMode), InPaste_(inPaste), Skip_(skip), Out_(out) {}

  // One key, character or report at the start of s. With `final`, no more bytes will come,
  // so a cut-off sequence is settled instead of waited for.
  TStep One(std::string_view s, bool final) {
    const auto b = std::uint8_t(s[0]);
    if (b != std::uint8_t(EscChar)) return Char(s, final);
    if (s.size() == 1) {
      if (!final) return {0, true};
      Out_.push_back(KeyEvent(kbEsc, 0x1B));
      return {1};
    }
    if (s[1] == '[' || s[1] == 'O') {
      const std::size_t mark = Out_.size();
      TStep step = Sequence(s, 0);
      if (!step.Incomplete) return step;
      Out_.resize(mark);
      if (!final) return step;
      // Cut off for good: Esc + '[' alone was Alt-[, anything longer is dropped.
      if (s.size() == 2) {
        Out_.push_back(AltOf(PrintableKey(s[1]), std::uint8_t(s[1])));
        return {2};
      }
      return {s.size()};
    }
    if (IsStringIntroducer(s[1])) return String(s, final);
    if (s[1] == EscChar) {
      // Esc Esc [ A: some terminals send Alt + a cursor key this way.
      if (s.size() == 2 && !final) return {0, true};
      if (s.size() > 2 && (s[2] == '[' || s[2] == 'O')) {
        const std::size_t mark = Out_.size();
        TStep step = Sequence(s.substr(1), ModAlt);
        if (!step.Incomplete) return {step.Used + 1};
        Out_.resize(mark);
        if (!final) return step;
      }
      Out_.push_back(KeyEvent(kbEsc, 0x1B));
      return {1};
    }
    // Esc + a character in the same read: Alt + that key.
    const std::size_t mark = Out_.size();
    TStep step = Char(s.substr(1), final);
    if (step.Incomplete) return step;
    for (std::size_t i = mark; i < Out_.size(); ++i)
      if (Out_[i].Kind == TInputEvent::TKind::Key) Out_[i] = AltOf(Out_[i], std::uint8_t(s[1]));
    return {step.Used + 1};
  }

 private:
  TStep Char(std::string_view s, bool final) {
    const auto b = std::uint8_t(s[0]);
    if (b < 0x20 || b == 0x7F) {
      Out_.push_back(ControlKey(b));
      return {1};
    }
    if (b < 0x80) {
      Out_.push_back(PrintableKey(char(b)));
      return {1};
    }
    return Utf8(s, final);
  }

  // A UTF-8 character, reported as its CP437 glyph (scan code 0, as the PC reports characters
  // typed by code); characters that CP437 lacks and malformed bytes are dropped.
  TStep Utf8(std::string_view s, bool final) {
    const auto b = std::uint8_t(s[0]);
    std::size_t len = 0;
    char32_t cp = 0;
    if (b >= 0xC2 && b < 0xE0) len = 2, cp = b & 0x1F;
    else if (b >= 0xE0 && b < 0xF0) len = 3, cp = b & 0x0F;
    else if (b >= 0xF0 && b < 0xF5) len = 4, cp = b & 0x07;
    else return {1};
    for (std::size_t k = 1; k < len; ++k) {
      if (k >= s.size()) return final ? TStep{s.size()} : TStep{0, true};
      const auto c = std::uint8_t(s[k]);
      if ((c & 0xC0) != 0x80) return {k};
      cp = (cp << 6) | (c & 0x3F);
    }
    const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return {len};
    const int glyph = UnicodeToCp437(cp);
    if (glyph >= 0) Out_.push_back(KeyEvent(std::uint16_t(glyph), std::uint8_t(glyph)));
    return {len};
  }

  // s starts with Esc and a string introducer. The string ends with ST (Esc \) or BEL;
  // CAN or SUB cancel it, and any other Esc ends it and begins what follows. What it
  // carries is passed on as StringForms say.
  TStep String(std::string_view s, bool final) {
    if (s.size() == 2) {
      if (!final) return {0, true};
      // Cut off for good: Alt + that key.
      Out_.push_back(AltOf(PrintableKey(s[1]), std::uint8_t(s[1])));
      return {2};
    }
    for (std::size_t k = 2; k < s.size(); ++k) {
      const char c = s[k];
      if (c == Can || c == Sub) return {k + 1};
      if (c == Bel) {
        Report(s[1], s.substr(2, k - 2));
        return {k + 1};
      }
      if (c != EscChar) continue;
      if (k + 1 == s.size()) break;   // ST, or what follows: the next byte says
      if (s[k + 1] != '\\') return {k};
      Report(s[1], s.substr(2, k - 2));
      return {k + 2};
    }
    if (final) return {s.size()};
    if (s.size() <= MaxString) return {0, true};
    // Too long to keep: dropped as it comes, but for an Esc that may begin its end.
    Skip_ = TInputDecoder::TSkip::String;
    return {s.back() == EscChar ? s.size() - 1 : s.size()};
  }

  void Report(char introducer, std::string_view text) {
    for (const TStringForm& f : StringForms) {
      if (f.Introducer != introducer || !text.starts_with(f.Prefix)) continue;
      if (!f.Passed) return;
      TInputEvent e;
      e.Kind = f.Kind;
      e.Text = std::string(text.substr(f.Prefix.size(), MaxName));
      Out_.push_back(e);
      return;
    }
  }

  // What a sequence that cannot go on at s[j] comes to: CAN and SUB end it, an Esc ends it
  // and begins the next, anything else makes it invalid, and it is dropped to its end.
  TStep Invalid(std::string_view s, std::size_t j) {
    if (s[j] == EscChar) return {j};
    if (s[j] != Can && s[j] != Sub) Skip_ = TInputDecoder::TSkip::Sequence;
    return {j + 1};
  }

  // s starts with ESC [ or ESC O. `extraMods` are modifiers implied by a prefix.
  TStep Sequence(std::string_view s, int extraMods) {
    if (s.size() < 3) return {0, true};
    if (s[1] == 'O') return Ss3(s, extraMods);
    if (s[2] == '[') {
      if (s.size() < 4) return {0, true};
      if (const TKeyId* key = FindFinal(ConsoleLetters, s[3])) Emit(*key, extraMods);
      return {4};
    }
    if (s[2] == 'M') return X10Mouse(s);
    // Generic CSI: parameter bytes, intermediate bytes, one final byte. A mouse report's
    // coordinates may be negative (a drag past the top left). rxvt's '$' ends a lone number
    // (CSI 3$ is Shift-Del); elsewhere it is an intermediate (CSI ? 2026 ; 2 $ y).
    std::size_t j = 2;
    const bool mouse = s[2] == '<';
    while (j < s.size() && (IsParameter(s[j]) || (mouse && s[j] == '-'))) ++j;
    const std::size_t paramsEnd = j;
    const std::string_view params = s.substr(2, paramsEnd - 2);
    const bool reply = j > 2 && (s[2] == '?' || s[2] == '>' || s[2] == '=');
    const bool number = !params.empty() && params.find_first_not_of("0123456789") == std::string_view::npos;
    if (!(number && j < s.size() && s[j] == '$'))
      while (j < s.size() && IsIntermediate(s[j])) ++j;
    if (j >= s.size()) {
      if (j <= MaxSequence) return {0, true};
      Skip_ = TInputDecoder::TSkip::Sequence;   // too long to keep: dropped to its end
      return {j};
    }
    const char final = s[j];
    if (final != '$' && !IsFinal(final)) return Invalid(s, j);
    const std::string_view intermediates = s.substr(paramsEnd, j - paramsEnd);
    if (mouse) {
      if (intermediates.empty()) SgrMouse(params.substr(1), final);
      return {j + 1};
    }
    // Replies and private forms (CSI ? ..., CSI > ...) carry no key; the answer to a mode
    // query is passed on for the terminal itself.
    if (reply) {
      if (params[0] == '?' && final == 'y' && intermediates == "$") ModeReport(params.substr(1));
      if (params[0] == '?' && final == 'c' && intermediates.empty()) DeviceAttributes(params.substr(1));
      if (params[0] == '?' && final == 'u' && intermediates.empty()) KeyboardFlags(params.substr(1));
      return {j + 1};
    }
    // No key has intermediate bytes.
    if (!intermediates.empty()) return {j + 1};
    std::array<int, 4> p{};
    std::size_t count = Numbers(params, p);
    const int first = count > 0 ? p[0] : 0;
    const int mods = (count > 1 && p[1] > 1 ? p[1] - 1 : 0) | extraMods;
    // The keyboard protocol's event type rides on the modifiers, also in the legacy forms
    // (CSI 1;1:3A, CSI 19;1:3~): a release turns the key into its KeyUp.
    const TKeyReport report = ParseKeyReport(params);
    const std::size_t mark = Out_.size();
    switch (final) {
      case 'u':
        if (j == paramsEnd) UnicodeKey(report, extraMods);
        break;
      case '~':
        // Paste markers, honoured only when we asked for them; never keys either way.
        if (first == 200 || first == 201) InPaste_ = PasteMode_ && first == 200;
        else EmitNumber(first, mods);
        break;
      case '$': EmitNumber(first, mods | ModShift); break;
      case '^': EmitNumber(first, mods | ModCtrl); break;
      case '@': EmitNumber(first, mods | ModCtrl | ModShift); break;
      default:
        if (const TKeyId* key = FindFinal(CsiLetters, final)) {
          // A lone parameter above 1 is an old form of the modifier (CSI 5A).
          const int lone = count == 1 && p[0] > 1 ? p[0] - 1 : 0;
          Emit(*key, mods | lone);
        } else if (const TKeyId* arrow = FindFinal(RxvtArrows, final)) {
          Emit(*arrow, mods | ModShift);
        }
        break;   // anything else (focus reports, unknown keys) is dropped
    }
    if (report.Event == EventRelease)
      for (std::size_t i = mark; i < Out_.size(); ++i) Out_[i].Kind = TInputEvent::TKind::KeyUp;
    return {j + 1};
  }

  // CSI code ; mods : event ; text u. A release reports the unshifted key, as the press of
  // a key typed with Shift could not be matched with it otherwise.
  void UnicodeKey(const TKeyReport& r, int extraMods) {
    int mods = extraMods;
    for (const auto& m : ReportModifiers)
      if (r.Mods & m.Bit) mods |= m.Mods;
    const bool capsLock = (r.Mods & ReportCapsLock) != 0;
    const bool release = r.Event == EventRelease;
    for (const auto& k : FunctionalCodes)
      if (k.Code == r.Code) return Emit(k.Key, mods);
    for (const auto& k : ControlCodes) {
      if (k.Code != r.Code) continue;
      if (k.ShiftIsBackTab && (mods & ModShift)) return Emit(kBackTab, mods);
      TInputEvent e = ControlKey((mods & ModCtrl) ? k.CtrlByte : k.Byte);
      if (mods & (ModAlt | ModMeta)) e = AltOf(e, k.Byte);
      Out_.push_back(e);
      return;
    }
    int code = r.Code;
    for (const auto& k : CodeChars)
      if (k.Code == r.Code) code = std::uint8_t(k.Char);
    if (code < 0x20 || (code >= PrivateUseFirst && code < PrivateUseEnd)) return;
    TInputEvent e;
    if (code < 0x7F && (mods & ModCtrl)) {
      const char lower = char(code >= 'A' && code <= 'Z' ? code + 32 : code);
      if (lower >= 'a' && lower <= 'z') e = ControlKey(std::uint8_t(lower - 'a' + 1));
      else if (lower == ' ' || lower == '2' || lower == '@') e = ControlKey(0);
      else e = PrintableKey(lower), e.Shift |= kbCtrlShift;
    } else if (code < 0x7F) {
      char32_t ch = char32_t(code);
      if (!release) {
        if (r.Text != 0) {
          ch = r.Text;
        } else if (mods & ModShift) {
          for (const auto& pair : UsShifted)
            if (pair[0] == char(code)) ch = char32_t(pair[1]);
        }
        const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
        if (letter && r.Text == 0 && ((mods & ModShift) != 0) != capsLock) ch = char32_t(code >= 'a' ? code - 32 : code);
      }
      if (ch < 0x80) {
        e = PrintableKey(char(ch));
      } else {
        const int glyph = UnicodeToCp437(ch);
        if (glyph < 0) return;
        e = KeyEvent(std::uint16_t(glyph), std::uint8_t(glyph));
      }
      if (mods & ModShift) e.Shift |= kbLeftShift;
    } else {
      const int glyph = UnicodeToCp437(release || r.Text == 0 ? char32_t(code) : r.Text);
      if (glyph < 0) return;
      e = KeyEvent(std::uint16_t(glyph), std::uint8_t(glyph));
    }
    if ((mods & (ModAlt | ModMeta)) && code < 0x7F) e = AltOf(e, std::uint8_t(code));
    Out_.push_back(e);
  }

  // CSI ? flags u: the terminal knows the keyboard protocol, with these flags in force.
  void KeyboardFlags(std::string_view params) {
    std::array<int, 4> p{};
    if (Numbers(params, p) > 1) return;
    TInputEvent e;
    e.Kind = TInputEvent::TKind::KeyboardFlags;
    e.Mode = p[0];
    Out_.push_back(e);
  }

  // ESC O [params] X: parameters as in CSI (ESC O 5 P, ESC O 1 ; 5 P: the modifier is the
  // last number), one final byte. Esc O and a byte that begins no SS3 is Alt-O and that key.
  TStep Ss3(std::string_view s, int extraMods) {
    std::size_t j = 2;
    while (j < s.size() && IsParameter(s[j])) ++j;
    if (j >= s.size()) {
      if (j <= MaxSequence) return {0, true};
      Skip_ = TInputDecoder::TSkip::Sequence;
      return {j};
    }
    const char final = s[j];
    if (!IsFinal(final)) {
      if (j > 2) return Invalid(s, j);
      Out_.push_back(AltOf(PrintableKey('O'), 'O'));
      return {2};
    }
    std::array<int, 4> p{};
    const std::size_t count = Numbers(s.substr(2, j - 2), p);
    const int mod = count == 0 ? 0 : p[std::min<std::size_t>(count, 2) - 1];
    const int mods = (mod > 1 ? mod - 1 : 0) | extraMods;
    if (const TKeyId* key = FindFinal(Ss3Letters, final)) {
      Emit(*key, mods);
    } else if (const TKeyId* arrow = FindFinal(RxvtArrows, final)) {
      Emit(*arrow, mods | ModCtrl);
    } else {
      for (const auto& k : KeypadChars)
        if (k.Final == final)
          Out_.push_back(k.Char == '\r' ? ControlKey(0x0D) : PrintableKey(k.Char));
    }
    return {j + 1};
  }

  // Splits "1;5" into numbers (an empty field counts as 0); returns how many it stored.
  static std::size_t Numbers(std::string_view params, std::array<int, 4>& p) {
    if (params.empty()) return 0;
    std::size_t count = 0;
    int value = 0;
    for (char c : params) {
      if (c >= '0' && c <= '9') {
        if (value < 100000) value = value * 10 + (c - '0');
        continue;
      }
      if (count < p.size()) p[count++] = value;
      value = 0;
    }
    if (count < p.size()) p[count++] = value;
    return count;
  }

  // DECRPM, "mode ; setting": how the terminal stands on a DEC private mode we asked about.
  void ModeReport(std::string_view params) {
    std::array<int, 4> p{};
    if (Numbers(params, p) != 2) return;
    TInputEvent e;
    e.Kind = TInputEvent::TKind::ModeReport;
    e.Mode = p[0];
    e.ModeSetting = p[1];
    Out_.push_back(e);
  }

  // DA1, "class ; features...": what kind of terminal answered.
  void DeviceAttributes(std::string_view params) {
    std::array<int, 4> p{};
    if (Numbers(params, p) == 0) return;
    TInputEvent e;
    e.Kind = TInputEvent::TKind::DeviceAttributes;
    e.Level = p[0];
    Out_.push_back(e);
  }

  void Emit(TKeyId key, int mods) { Out_.push_back(NamedKey(key, mods)); }
  void EmitNumber(int number, int mods) {
    for (const auto& k : TildeKeys)
      if (k.Number == number) return Emit(k.Key, mods | k.Mods);
  }

  void Mouse(int code, int x, int y, bool release) {
    TInputEvent e;
    e.X = x < 0 ? 0 : x;
    e.Y = y < 0 ? 0 : y;
    int mods = 0;
    for (const auto& m : MouseModifiers)
      if (code & m.Bit) mods |= m.Mods;
    e.Shift = ShiftBits(mods);
    if (code & MouseWheel) {
      if ((code & MouseButton) > 1) return;   // sideways scrolling: nothing in a text desktop uses it
      e.Kind = TInputEvent::TKind::MouseWheel;
      e.WheelDelta = (code & MouseButton) == 0 ? -1 : 1;
    } else if (code & MouseMotion) {
      e.Kind = TInputEvent::TKind::MouseMove;
      // A drag that began before we were listening still counts as one.
      Buttons_ |= ButtonBit(code);
    } else if (release) {
      e.Kind = TInputEvent::TKind::MouseUp;
      // The old encoding does not say which button went up.
      Buttons_ = (code & MouseButton) == 3 ? 0 : std::uint8_t(Buttons_ & ~ButtonBit(code));
    } else {
      e.Kind = TInputEvent::TKind::MouseDown;
      Buttons_ |= ButtonBit(code);
    }
    e.Buttons = Buttons_;
    Out_.push_back(e);
  }

  // CSI < b ; x ; y M (press, motion, wheel) or m (release); 1-based cells, which some
  // terminals report below 1 for a drag out past the edge.
  void SgrMouse(std::string_view params, char final) {
    if (final != 'M' && final != 'm') return;
    std::array<int, 4> p{};
    std::size_t count = 0;
    for (std::size_t at = 0; at <= params.size() && count < p.size();) {
      std::size_t end = params.find(';', at);
      if (end == std::string_view::npos) end = params.size();
      const std::string_view field = params.substr(at, end - at);
      const bool negative = field.starts_with('-');
      int value = 0;
      for (char c : field.substr(negative))
        if (c >= '0' && c <= '9' && value < 100000) value = value * 10 + (c - '0');
      p[count++] = negative ? -value : value;
      at = end + 1;
    }
    if (count < 3) return;
    if (final == 'm' && (p[0] & MouseWheel)) return;   // a wheel has nothing to release
    Mouse(p[0], p[1] - 1, p[2] - 1, final == 'm');
  }

  // CSI M b x y, each byte offset by 32; cells 1-based, so 33 is the first.
  TStep X10Mouse(std::string_view s) {
    if (s.size() < 6) return {0, true};
    const int code = std::uint8_t(s[3]) - 32;
    const int x = std::uint8_t(s[4]) - 33, y = std::uint8_t(s[5]) - 33;
    if (code >= 0) Mouse(code, x, y, (code & MouseButton) == 3 && !(code & (MouseMotion | MouseWheel)));
    return {6};
  }

  std::uint8_t& Buttons_;
  const bool PasteMode_;
  bool& InPaste_;
  TInputDecoder::TSkip& Skip_;
  std::vector<TInputEvent>& Out_;
};

}  // namespace

namespace {

// Whether `p` is a sequence under way beyond what a key could be: Esc and an introducer and
// a byte more (or Esc [, as Alt-[ names no command and CSI is the commonest introducer), or
// a character cut in its UTF-8 bytes.
bool Begun(std::string_view p) {
  if (p.size() >= 2 && p[0] == EscChar && p[1] == EscChar) p.remove_prefix(1);
  if (p.empty()) return false;
  if (p[0] != EscChar) return std::uint8_t(p[0]) >= 0xC2;
  if (p.size() >= 2 && p[1] == '[') return true;
  return p.size() >= 3 && (p[1] == 'O' || IsStringIntroducer(p[1]));
}

}  // namespace

std::size_t TInputDecoder::Skip(std::string_view s) {
  for (std::size_t k = 0; k < s.size(); ++k) {
    const char c = s[k];
    if (c == Can || c == Sub) {
      Skip_ = TSkip::None;
      return k + 1;
    }
    if (Skip_ == TSkip::Sequence) {
      if (c == EscChar || IsFinal(c)) {
        Skip_ = TSkip::None;
        return c == EscChar ? k : k + 1;
      }
      continue;
    }
    if (c == Bel) {
      Skip_ = TSkip::None;
      return k + 1;
    }
    if (c != EscChar) continue;
    if (k + 1 == s.size()) return k;   // ST, or what follows: the next byte says
    Skip_ = TSkip::None;
    return s[k + 1] == '\\' ? k + 2 : k;
  }
  return s.size();
}

void TInputDecoder::Decode(bool final, std::vector<TInputEvent>& out) {
  std::size_t pos = 0;
  TParser parser(Buttons_, PasteMode_, InPaste_, Skip_, out);
  while (pos < Pending_.size()) {
    if (Skip_ != TSkip::None) {
      const std::size_t used = Skip(std::string_view(Pending_).substr(pos));
      pos += used;
      if (Skip_ != TSkip::None) break;   // its end is still to come
      continue;
    }
    const bool pasting = InPaste_;
    const std::size_t mark = out.size();
    const TStep step = parser.One(std::string_view(Pending_).substr(pos), final);
    if (step.Incomplete) break;
    pos += step.Used;
    // Pasted text types its characters and nothing else: a pasted line break or escape
    // sequence must not press buttons or run commands.
    if (pasting && InPaste_) {
      std::size_t keep = mark;
      for (std::size_t i = mark; i < out.size(); ++i) {
        const TInputEvent& e = out[i];
        const bool text = e.Kind == TInputEvent::TKind::Key && e.CharCode >= 0x20 &&
                          !(e.Shift & (kbCtrlShift | kbAltShift));
        if (text) out[keep++] = e;
      }
      out.resize(keep);
    }
  }
  Pending_.erase(0, pos);
}

void TInputDecoder::SetPasteMode(bool enabled) {
  PasteMode_ = enabled;
  if (!enabled) InPaste_ = false;
}

void TInputDecoder::Feed(std::string_view bytes, std::int64_t nowMicros, std::vector<TInputEvent>& out) {
  Expire(nowMicros, out);
  Pending_.append(bytes);
  PendingSince_ = nowMicros;
  Decode(false, out);
  if (InPaste_) PasteHeardAt_ = nowMicros;
}

void TInputDecoder::Expire(std::int64_t nowMicros, std::vector<TInputEvent>& out) {
  if (const std::int64_t deadline = Deadline(); deadline >= 0 && nowMicros >= deadline) {
    if (Skip_ != TSkip::None) {
      // Given up: what is left of it (an Esc that never became ST) goes with it.
      Skip_ = TSkip::None;
      Pending_.clear();
    }
    // Bytes that came while pasting are settled as pasted text before the paste may end.
    Decode(true, out);
  }
  if (InPaste_ && nowMicros >= PasteHeardAt_ + PasteTimeoutMicros) InPaste_ = false;
}

std::int64_t TInputDecoder::Deadline() const {
  if (Skip_ != TSkip::None || Begun(Pending_)) return PendingSince_ + SequenceTimeoutMicros;
  return Pending_.empty() ? -1 : PendingSince_ + EscTimeoutMicros;
}

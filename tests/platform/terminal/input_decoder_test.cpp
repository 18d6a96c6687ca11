// Decoder tables: each key in the forms terminals send, mouse in both encodings, and the
// Esc timing.
#include "platform/terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/terminal/key_codes.h"

namespace {

using K = TInputEvent::TKind;
constexpr std::int64_t Late = 1'000'000;   // well past any deadline

// Events for bytes arriving in one read, with nothing after them.
std::vector<TInputEvent> Decode(std::string_view bytes) {
  TInputDecoder d;
  std::vector<TInputEvent> out;
  d.Feed(bytes, 0, out);
  d.Expire(Late, out);
  return out;
}

std::string Hex(unsigned v) {
  char t[8];
  std::snprintf(t, sizeof t, "%04X", v);
  return t;
}

std::string Printable(std::string_view s) {
  std::string p;
  for (unsigned char c : s) p += c == 0x1B ? std::string("\\e") : c < 0x20 || c >= 0x7F ? "\\x" + Hex(c).substr(2) : std::string(1, char(c));
  return p;
}

struct TKeyCase {
  const char* Bytes;
  std::uint16_t Code;
};

TEST(InputDecoder, DecodesEveryCommonFormOfEachKey) {
  const TKeyCase cases[] = {
      // cursor keys: CSI, SS3 (application mode), and modifiers
      {"\x1b[A", kbUp}, {"\x1bOA", kbUp}, {"\x1b[B", kbDown}, {"\x1bOB", kbDown},
      {"\x1b[C", kbRight}, {"\x1bOC", kbRight}, {"\x1b[D", kbLeft}, {"\x1bOD", kbLeft},
      {"\x1b[1;5D", kbCtrlLeft}, {"\x1b[1;5C", kbCtrlRight}, {"\x1bOd", kbCtrlLeft}, {"\x1b[5D", kbCtrlLeft},
      {"\x1b[1;5A", kbCtrlUp}, {"\x1b[1;3A", kbAltUp}, {"\x1b\x1b[A", kbAltUp}, {"\x1b[1;2A", kbUp},
      // Home and End in xterm, VT220/console/tmux and rxvt forms
      {"\x1b[H", kbHome}, {"\x1bOH", kbHome}, {"\x1b[1~", kbHome}, {"\x1b[7~", kbHome},
      {"\x1b[F", kbEnd}, {"\x1bOF", kbEnd}, {"\x1b[4~", kbEnd}, {"\x1b[8~", kbEnd},
      {"\x1b[1;5H", kbCtrlHome}, {"\x1b[1;5F", kbCtrlEnd}, {"\x1b[7^", kbCtrlHome},
      // editing keypad
      {"\x1b[2~", kbIns}, {"\x1b[3~", kbDel}, {"\x1b[5~", kbPgUp}, {"\x1b[6~", kbPgDn},
      {"\x1b[5;5~", kbCtrlPgUp}, {"\x1b[6;5~", kbCtrlPgDn}, {"\x1b[6^", kbCtrlPgDn},
      {"\x1b[2;2~", kbShiftIns}, {"\x1b[3;2~", kbShiftDel}, {"\x1b[3$", kbShiftDel},
      {"\x1b[2;5~", kbCtrlIns}, {"\x1b[3;5~", kbCtrlDel},
      // F1-F4: VT100 SS3, VT220 CSI n~, Linux console CSI [ X; F5 likewise
      {"\x1bOP", kbF1}, {"\x1b[11~", kbF1}, {"\x1b[[A", kbF1},
      {"\x1bOQ", kbF2}, {"\x1b[12~", kbF2}, {"\x1b[[B", kbF2},
      {"\x1bOR", kbF3}, {"\x1b[13~", kbF3}, {"\x1b[[C", kbF3},
      {"\x1bOS", kbF4}, {"\x1b[14~", kbF4}, {"\x1b[[D", kbF4},
      {"\x1b[15~", kbF5}, {"\x1b[[E", kbF5},
      {"\x1b[17~", kbF6}, {"\x1b[18~", kbF7}, {"\x1b[19~", kbF8}, {"\x1b[20~", kbF9},
      {"\x1b[21~", kbF10}, {"\x1b[23~", kbF11}, {"\x1b[24~", kbF12},
      // modified function keys
      {"\x1b[15;5~", kbCtrlF5}, {"\x1b[1;3R", kbAltF3}, {"\x1b[13;3~", kbAltF3}, {"\x1b\x1bOR", kbAltF3},
      {"\x1bO3R", kbAltF3}, {"\x1bO1;5P", kbCtrlF1}, {"\x1bO1;3R", kbAltF3}, {"\x1b[1;2P", kbShiftF1}, {"\x1b[21;2~", kbShiftF10}, {"\x1b[21;5~", kbCtrlF10},
      {"\x1b[21;3~", kbAltF10}, {"\x1b[24;5~", kbCtrlF12}, {"\x1b[1;5P", kbCtrlF1},
      {"\x1b[25~", 0x5600}, {"\x1b[34~", kbShiftF10}, {"\x1b[11^", kbCtrlF1},   // rxvt, console
      {"\x1b[Z", kbShiftTab},
      // characters and control characters
      {"a", 0x1E61}, {"A", 0x1E41}, {" ", kbSpace}, {"1", 0x0231}, {"+", 0x0D2B},
      {"\r", kbEnter}, {"\x1bOM", kbEnter}, {"\n", kbCtrlEnter}, {"\t", kbTab},
      {"\x7f", kbBack}, {"\x08", kbBack}, {"\x01", 0x1E01}, {"\x1a", 0x2C1A}, {"\x0e", 0x310E},
      // Alt + letter / digit as Esc + key in one read
      {"\x1bx", kbAltX}, {"\x1bX", kbAltX}, {"\x1bn", kbAltN}, {"\x1b" "1", kbAlt1},
      {"\x1b" "9", 0x8000}, {"\x1b" "0", kbAlt0}, {"\x1b-", kbAltMinus}, {"\x1b=", kbAltEqual},
      {"\x1b\x7f", 0x0E00},
      // UTF-8 to CP437 (the PC reports such characters with scan code 0)
      {"\xc3\xa9", 0x0082}, {"\xc3\x84", 0x008E}, {"\xe2\x96\x91", 0x00B0}, {"\xe2\x98\xba", 0x0001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Printable(c.Bytes));
    const auto events = Decode(c.Bytes);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Kind, K::Key);
    EXPECT_EQ(Hex(events[0].KeyCode), Hex(c.Code));
  }
}

TEST(InputDecoder, KeysCarryCharacterAndShiftStateLikeTheBios) {
  struct TCase {
    const char* Bytes;
    std::uint8_t Char;
    std::uint16_t Shift;
  } cases[] = {
      {"a", 'a', 0}, {"\r", 0x0D, 0}, {"\x1bx", 0, kbAltShift}, {"\x1bOR", 0, 0},
      {"\x1b[1;5D", 0, kbCtrlShift}, {"\x1b[Z", 0, kbLeftShift}, {"\x1b[1;6C", 0, kbCtrlShift | kbLeftShift},
      {"\x01", 0x01, kbCtrlShift}, {"\xc3\xa9", 0x82, 0}, {"\x7f", 0x08, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Printable(c.Bytes));
    const auto events = Decode(c.Bytes);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].CharCode, c.Char);
    EXPECT_EQ(events[0].Shift, c.Shift);
  }
}

TEST(InputDecoder, DropsWhatIsNoKeyWithoutLosingTheNextOne) {
  // focus reports, replies, unknown keys, characters CP437 lacks, malformed UTF-8, C1 CSI,
  // an endless parameter string
  const char* noise[] = {"\x1b[I", "\x1b[O", "\x1b[>0;95;0c", "\x1b[99~", "\x1b[1;5X",
                         "\xe2\x82\xac", "\xff", "\xc3", "\x9b", "\x80", "\xed\xa0\x80", "\xe0\x80\xaf"};
  for (const char* n : noise) {
    SCOPED_TRACE(Printable(n));
    const auto events = Decode(std::string(n) + "z");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].KeyCode, 0x2C7A);
  }
}

// What a terminal sends of its own accord or in answer to a query, and what no key sends:
// each consumed whole and dropped, the key after it intact.
TEST(InputDecoder, ControlStringsAndRepliesAreDroppedWholeNeverTyped) {
  const std::string clipboard = "\x1b]52;c;" + std::string(6000, 'Q') + "\x07";
  const std::string noise[] = {
      // OSC: colour replies, ended by ST or by BEL; a clipboard reply longer than any kept
      "\x1b]11;rgb:ffff/ffff/dddd\x1b\\", "\x1b]10;rgb:0000/0000/0000\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\",
      clipboard,
      // DCS: a setting's report (DECRQSS), a capability (XTGETTCAP)
      "\x1bP1$r0;1m\x1b\\", "\x1bP1+r544e=787465726d\x1b\\", "\x1bP0$r\x1b\\",
      // APC (kitty's graphics), PM, SOS
      "\x1b_Gi=31;OK\x1b\\", "\x1b^private\x1b\\", "\x1bXstart of string\x1b\\",
      // CAN and SUB cancel a string or a sequence
      "\x1b]11;rgb:ff\x18", "\x1b[1;5\x1a",
      // CSI with intermediate bytes: an ANSI mode's report, a cursor style, no key at all
      "\x1b[2;1$y", "\x1b[4;2$y", "\x1b[1 A", "\x1b[0\"q", "\x1b[?1;2 q", "\x1b[12'z",
      // invalid: a parameter after an intermediate, a byte no sequence holds; dropped to the end
      "\x1b[1;2 5A", "\x1b[1;\x80" "A", "\x1b[3\x01~", "\x1bO1$P", "\x1bO1;5\x7fQ",
      // SS3 with parameters but no key of ours
      "\x1bO1;5~", "\x1bO12;3T",
  };
  for (const std::string& n : noise) {
    SCOPED_TRACE(Printable(n.substr(0, 40)));
    const auto events = Decode(n + "z");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Kind, K::Key);
    EXPECT_EQ(events[0].KeyCode, 0x2C7A);
  }
  // A string aborted by the Esc of what follows: the key after it still counts.
  const auto aborted = Decode("\x1b]11;rgb:ff\x1b[A");
  ASSERT_EQ(aborted.size(), 1u);
  EXPECT_EQ(aborted[0].KeyCode, kbUp);
}

// The answer to XTVERSION names the terminal; it is never typed.
TEST(InputDecoder, TheTerminalsNameIsItsAnswerNotText) {
  for (const auto& [bytes, name] : {std::pair{"\x1bP>|XTerm(390)\x1b\\", "XTerm(390)"},
                                    std::pair{"\x1bP>|tmux 3.3a\x1b\\", "tmux 3.3a"},
                                    std::pair{"\x1bP>|kitty(0.26.5)\x07", "kitty(0.26.5)"}}) {
    SCOPED_TRACE(name);
    const auto out = Decode(std::string(bytes) + "z");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].Kind, K::TerminalName);
    EXPECT_EQ(out[0].Text, name);
    EXPECT_EQ(out[1].KeyCode, 0x2C7A);
  }
}

// A sequence cut by the way the bytes travelled (a pty's buffer, an ssh packet) waits for
// the rest longer than a lone Esc does: once begun it is not a key of its own.
TEST(InputDecoder, ABegunSequenceWaitsForItsEndLongerThanALoneEsc) {
  struct TChunk {
    int AtMs;
    std::string Bytes;
  };
  struct TCase {
    const char* What;
    std::vector<TChunk> Input;
    std::vector<std::uint16_t> Codes;
  };
  const TCase cases[] = {
      {"CSI cut in its parameters", {{0, "\x1b[1;5"}, {100, "D"}}, {kbCtrlLeft}},
      {"CSI cut after its introducer", {{0, "\x1b["}, {100, "A"}}, {kbUp}},
      {"SS3 cut in its parameters", {{0, "\x1bO1;"}, {100, "5P"}}, {kbCtrlF1}},
      {"mouse report cut", {{0, "\x1b[<0;1"}, {150, "0;5M"}}, {0}},
      {"OSC reply cut", {{0, "\x1b]11;rgb:ff"}, {200, "ff/ffff/ffff\x1b"}, {250, "\\z"}}, {0x2C7A}},
      {"a character cut", {{0, "\xc3"}, {100, "\xa9"}}, {0x0082}},
      // Never ended: given up once quiet for the longer wait, and the next key types.
      {"CSI never ended", {{0, "\x1b[1;5"}, {TInputDecoder::SequenceTimeoutMicros / 1000, "z"}}, {0x2C7A}},
      {"OSC never ended", {{0, "\x1b]11;rgb:ff"}, {TInputDecoder::SequenceTimeoutMicros / 1000, "z"}}, {0x2C7A}},
      // A lone Esc keeps its short wait.
      {"Esc, then a letter", {{0, "\x1b"}, {100, "x"}}, {kbEsc, 0x2D78}},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.What);
    TInputDecoder d;
    std::vector<TInputEvent> out;
    for (const TChunk& chunk : t.Input) {
      d.Expire(chunk.AtMs * 1000ll, out);   // as the terminal does while it waits
      d.Feed(chunk.Bytes, chunk.AtMs * 1000ll, out);
    }
    d.Expire(10 * Late, out);
    std::vector<std::uint16_t> codes;
    for (const auto& e : out) codes.push_back(e.Kind == K::Key ? e.KeyCode : 0);
    EXPECT_EQ(codes, t.Codes);
  }
}

TEST(InputDecoder, ModeReportsAreTheTerminalsAnswersNotKeys) {
  // DECRPM, CSI ? mode ; setting $ y. Its '$' once ended the sequence, so the 'y' after it
  // was typed as a key.
  struct TCase {
    const char* Bytes;
    int Mode, Setting;
  } cases[] = {
      {"\x1b[?2026;2$y", 2026, 2}, {"\x1b[?2026;1$y", 2026, 1}, {"\x1b[?2026;0$y", 2026, 0},
      {"\x1b[?2004;4$y", 2004, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Printable(c.Bytes));
    const auto events = Decode(std::string(c.Bytes) + "z");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Kind, K::ModeReport);
    EXPECT_EQ(events[0].Mode, c.Mode);
    EXPECT_EQ(events[0].ModeSetting, c.Setting);
    EXPECT_EQ(events[1].KeyCode, 0x2C7A);
  }
  // Cut anywhere, it waits for the rest; malformed ones are dropped whole.
  TInputDecoder d;
  std::vector<TInputEvent> out;
  d.Feed("\x1b[?2026;", 0, out);
  d.Feed("2$", 1000, out);
  EXPECT_TRUE(out.empty());
  d.Feed("y", 2000, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].Kind, K::ModeReport);
  for (const char* bad : {"\x1b[?2026$y", "\x1b[?2026;2;3$y", "\x1b[?2026;2 y"}) {
    SCOPED_TRACE(Printable(bad));
    const auto events = Decode(std::string(bad) + "z");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].KeyCode, 0x2C7A);
  }
}

TEST(InputDecoder, DeviceAttributesAreTheTerminalsAnswerNotKeys) {
  // DA1, CSI ? class ; features c: xterm, VTE, kitty, tmux, the Linux console.
  struct TCase {
    const char* Bytes;
    int Level;
  } cases[] = {
      {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", 64}, {"\x1b[?65;1;9c", 65}, {"\x1b[?62;c", 62},
      {"\x1b[?1;2c", 1}, {"\x1b[?6c", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Printable(c.Bytes));
    const auto events = Decode(std::string(c.Bytes) + "z");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Kind, K::DeviceAttributes);
    EXPECT_EQ(events[0].Level, c.Level);
    EXPECT_EQ(events[1].KeyCode, 0x2C7A);
  }
}

// The progressive keyboard protocol with every key as an escape code (what the keyboard
// piano pushes): presses, repeats and releases of the same keys, in the CSI u form and in
// the legacy forms that carry an event type.
TEST(InputDecoder, DecodesTheKeyboardProtocolsReportsWithTheirEventTypes) {
  struct TCase {
    const char* Bytes;
    K Kind;
    std::uint16_t Code;
    std::uint8_t Char;
    std::uint16_t Shift = 0;
  } cases[] = {
      // keys that type: press (with and without its text, flag 16), repeat, release
      {"\x1b[122u", K::Key, 0x2C7A, 'z'},
      {"\x1b[122;;122u", K::Key, 0x2C7A, 'z'},
      {"\x1b[122;1:1u", K::Key, 0x2C7A, 'z'},
      {"\x1b[122;1:2u", K::Key, 0x2C7A, 'z'},
      {"\x1b[122;1:3u", K::KeyUp, 0x2C7A, 'z'},
      {"\x1b[50u", K::Key, 0x0332, '2'},
      {"\x1b[50;1:3u", K::KeyUp, 0x0332, '2'},
      {"\x1b[44u", K::Key, 0x332C, ','},
      {"\x1b[59;1:3u", K::KeyUp, 0x273B, ';'},
      // Shift: the text when the report carries it, else the US layout's; a release is
      // the unshifted key, as its press was without Shift
      {"\x1b[97;2;65u", K::Key, 0x1E41, 'A', kbLeftShift},
      {"\x1b[97;2u", K::Key, 0x1E41, 'A', kbLeftShift},
      {"\x1b[61;2;43u", K::Key, 0x0D2B, '+', kbLeftShift},
      {"\x1b[61;2u", K::Key, 0x0D2B, '+', kbLeftShift},
      {"\x1b[50;2:3u", K::KeyUp, 0x0332, '2', kbLeftShift},
      {"\x1b[97;65u", K::Key, 0x1E41, 'A'},   // Caps Lock
      {"\x1b[233;;233u", K::Key, 0x0082, 0x82},   // e acute, CP437 0x82
      // Alt, Ctrl
      {"\x1b[110;3u", K::Key, kbAltN, 0, kbAltShift},
      {"\x1b[120;3u", K::Key, kbAltX, 0, kbAltShift},
      {"\x1b[120;3:3u", K::KeyUp, kbAltX, 0, kbAltShift},
      {"\x1b[97;5u", K::Key, 0x1E01, 0x01, kbCtrlShift},
      // the keys that legacy sends as control bytes
      {"\x1b[27u", K::Key, kbEsc, 0x1B},
      {"\x1b[27;1:3u", K::KeyUp, kbEsc, 0x1B},
      {"\x1b[13u", K::Key, kbEnter, 0x0D},
      {"\x1b[9u", K::Key, kbTab, 0x09},
      {"\x1b[9;2u", K::Key, kbShiftTab, 0, kbLeftShift},
      {"\x1b[127u", K::Key, kbBack, 0x08},
      {"\x1b[32u", K::Key, kbSpace, ' '},
      {"\x1b[32;1:3u", K::KeyUp, kbSpace, ' '},
      // the legacy forms with an event type
      {"\x1b[19;1:3~", K::KeyUp, kbF8, 0},
      {"\x1b[19;1:2~", K::Key, kbF8, 0},
      {"\x1b[1;1:3A", K::KeyUp, kbUp, 0},
      {"\x1b[1;5:3C", K::KeyUp, kbCtrlRight, 0, kbCtrlShift},
      {"\x1b[1;1:2P", K::Key, kbF1, 0},
      // the keypad's own codes
      {"\x1b[57399u", K::Key, 0x0B30, '0'},
      {"\x1b[57414u", K::Key, kbEnter, 0x0D},
      {"\x1b[57419u", K::Key, kbUp, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Printable(c.Bytes));
    const auto out = Decode(c.Bytes);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Kind, c.Kind);
    EXPECT_EQ(Hex(out[0].KeyCode), Hex(c.Code));
    EXPECT_EQ(Hex(out[0].CharCode), Hex(c.Char));
    EXPECT_EQ(out[0].Shift, c.Shift);
  }
  // Modifier keys alone, locks and media keys are no keys of ours.
  for (const char* bytes : {"\x1b[57441;2u", "\x1b[57441;1:3u", "\x1b[57358u", "\x1b[57428u"}) {
    SCOPED_TRACE(Printable(bytes));
    EXPECT_TRUE(Decode(bytes).empty());
  }
}

// The answer to CSI ? u says the terminal knows the protocol; it is never a key.
TEST(InputDecoder, TheKeyboardProtocolsAnswerIsTheTerminalsNotAKey) {
  for (const auto& [bytes, flags] : {std::pair{"\x1b[?0u", 0}, std::pair{"\x1b[?27u", 27}, std::pair{"\x1b[?u", 0}}) {
    SCOPED_TRACE(Printable(bytes));
    const auto out = Decode(std::string(bytes) + "q");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].Kind, K::KeyboardFlags);
    EXPECT_EQ(out[0].Mode, flags);
    EXPECT_EQ(out[1].CharCode, 'q');
  }
}

// A parameter run too long to keep is dropped to its end, however it is split, and never
// typed; one that never ends is given up once the terminal has been quiet for a while.
TEST(InputDecoder, ALongParameterRunIsDroppedToItsEnd) {
  TInputDecoder d;
  std::vector<TInputEvent> out;
  d.Feed("\x1b[?" + std::string(300, '1'), 0, out);
  d.Feed(";2;3", 1000, out);
  d.Feed("4c", 2000, out);
  d.Feed("z", 3000, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].KeyCode, 0x2C7A);
  out.clear();
  d.Feed("\x1b[" + std::string(300, '1'), 10'000, out);
  EXPECT_EQ(d.Deadline(), 10'000 + TInputDecoder::SequenceTimeoutMicros);
  d.Feed("z", 10'000 + TInputDecoder::SequenceTimeoutMicros, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].KeyCode, 0x2C7A);
}

TEST(InputDecoder, LoneEscWaitsForItsDeadline) {
  TInputDecoder d;
  std::vector<TInputEvent> out;
  d.Feed("\x1b", 1000, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(d.Deadline(), 1000 + TInputDecoder::EscTimeoutMicros);
  d.Expire(1000 + TInputDecoder::EscTimeoutMicros - 1, out);   // not enough wait
  EXPECT_TRUE(out.empty());
  d.Expire(1000 + TInputDecoder::EscTimeoutMicros, out);       // enough
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].KeyCode, kbEsc);
  EXPECT_EQ(d.Deadline(), -1);
}

TEST(InputDecoder, EscThenLetterIsAltOnlyWithinTheWait) {
  const std::int64_t t = TInputDecoder::EscTimeoutMicros;
  struct TCase {
    std::int64_t LetterAt;
    std::vector<std::uint16_t> Codes;
  } cases[] = {
      {0, {kbAltX}},              // one read
      {t / 2, {kbAltX}},          // split reads, still within the wait
      {t, {kbEsc, 0x2D78}},       // the letter came late: Esc, then a plain 'x'
      {10 * t, {kbEsc, 0x2D78}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.LetterAt);
    TInputDecoder d;
    std::vector<TInputEvent> out;
    if (c.LetterAt == 0) {
      d.Feed("\x1bx", 0, out);
    } else {
      d.Feed("\x1b", 0, out);
      d.Feed("x", c.LetterAt, out);
    }
    d.Expire(c.LetterAt + Late, out);
    std::vector<std::uint16_t> codes;
    for (const auto& e : out) codes.push_back(e.KeyCode);
    EXPECT_EQ(codes, c.Codes);
  }
}

TEST(InputDecoder, CutOffSequencesSettleAtTheDeadline) {
  struct TCase {
    const char* Bytes;
    std::vector<std::uint16_t> Codes;
  } cases[] = {
      {"\x1b[", {0x1A00}},          // Alt-[
      {"\x1bO", {kbAltO}},          // Alt-O looks like the start of SS3
      {"\x1bP", {kbAltP}},          // ... Alt-P like the start of a DCS string
      {"\x1b]", {0x1B00}},          // ... Alt-] like the start of an OSC string
      {"\x1b\x1b", {kbEsc, kbEsc}},
      {"\x1b[1;", {}},              // half a key: dropped
      {"\xe2\x98", {}},             // half a character: dropped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Printable(c.Bytes));
    TInputDecoder d;
    std::vector<TInputEvent> out;
    d.Feed(c.Bytes, 0, out);
    EXPECT_TRUE(out.empty());
    EXPECT_GE(d.Deadline(), 0);
    d.Feed("z", Late, out);   // the next key, long after
    std::vector<std::uint16_t> codes;
    for (const auto& e : out) codes.push_back(e.KeyCode);
    auto expected = c.Codes;
    expected.push_back(0x2C7A);
    EXPECT_EQ(codes, expected);
  }
}

TEST(InputDecoder, SplitReadsDecodeLikeOneRead) {
  // A session's worth of input; cut anywhere within the wait, it must decode the same.
  const std::string input =
      "ab\x1b[A\x1bOH\x1b[15;5~\x1bx\xc3\xa9\x1b[<0;10;5M\x1b[<32;11;5M\x1b[<0;11;5m\x1b[M !!"
      "\x1b[M#!!\x1b[[B\r\x1b[1;3R\x1b\x1b[B\x1b[200~p\x1b[201~";
  const auto whole = Decode(input);
  ASSERT_EQ(whole.size(), 17u);
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    TInputDecoder d;
    std::vector<TInputEvent> out;
    std::size_t pos = 0;
    std::int64_t now = 0;
    while (pos < input.size()) {
      const std::size_t n = std::min<std::size_t>(1 + random() % 5, input.size() - pos);
      d.Feed(std::string_view(input).substr(pos, n), now, out);
      pos += n;
      now += 1000;
    }
    d.Expire(now + Late, out);
    ASSERT_EQ(out.size(), whole.size()) << "round " << round;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].Kind, whole[i].Kind);
      EXPECT_EQ(out[i].KeyCode, whole[i].KeyCode);
      EXPECT_EQ(out[i].X, whole[i].X);
      EXPECT_EQ(out[i].Buttons, whole[i].Buttons);
    }
  }
}

struct TMouseCase {
  std::string Bytes;
  K Kind;
  int X, Y;
  std::uint8_t Buttons;
  int Wheel;
  std::uint16_t Shift;
};

std::string X10(int code, int x, int y) {
  return std::string("\x1b[M") + char(32 + code) + char(33 + x) + char(33 + y);
}

TEST(InputDecoder, DecodesMouseInSgrAndX10Encodings) {
  const TMouseCase cases[] = {
      // SGR (?1006): 1-based cells, release by 'm'
      {"\x1b[<0;10;5M", K::MouseDown, 9, 4, mbLeftButton, 0, 0},
      {"\x1b[<0;10;5m", K::MouseUp, 9, 4, 0, 0, 0},
      {"\x1b[<2;1;1M", K::MouseDown, 0, 0, mbRightButton, 0, 0},
      {"\x1b[<1;3;3M", K::MouseDown, 2, 2, mbMiddleButton, 0, 0},
      {"\x1b[<32;11;5M", K::MouseMove, 10, 4, mbLeftButton, 0, 0},   // drag (?1002)
      {"\x1b[<64;3;4M", K::MouseWheel, 2, 3, 0, -1, 0},
      {"\x1b[<65;3;4M", K::MouseWheel, 2, 3, 0, 1, 0},
      {"\x1b[<16;1;1M", K::MouseDown, 0, 0, mbLeftButton, 0, kbCtrlShift},
      {"\x1b[<4;1;1M", K::MouseDown, 0, 0, mbLeftButton, 0, kbLeftShift},
      {"\x1b[<0;300;100M", K::MouseDown, 299, 99, mbLeftButton, 0, 0},
      // a drag out past the top left: the edge, never typed as text
      {"\x1b[<32;-1;5M", K::MouseMove, 0, 4, mbLeftButton, 0, 0},
      {"\x1b[<0;5;-3m", K::MouseUp, 4, 0, 0, 0, 0},
      // X10: 32 + button, 33 + cell; release does not name its button
      {X10(0, 9, 4), K::MouseDown, 9, 4, mbLeftButton, 0, 0},
      {X10(3, 9, 4), K::MouseUp, 9, 4, 0, 0, 0},
      {X10(2, 0, 0), K::MouseDown, 0, 0, mbRightButton, 0, 0},
      {X10(32, 10, 4), K::MouseMove, 10, 4, mbLeftButton, 0, 0},
      {X10(64, 2, 3), K::MouseWheel, 2, 3, 0, -1, 0},
      {X10(65, 2, 3), K::MouseWheel, 2, 3, 0, 1, 0},
      {X10(0, 150, 4), K::MouseDown, 150, 4, mbLeftButton, 0, 0},    // bytes above 0x7F, not UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Printable(c.Bytes));
    const auto events = Decode(c.Bytes);
    ASSERT_EQ(events.size(), 1u);
    const auto& e = events[0];
    EXPECT_EQ(e.Kind, c.Kind);
    EXPECT_EQ(e.X, c.X);
    EXPECT_EQ(e.Y, c.Y);
    EXPECT_EQ(e.Buttons, c.Buttons);
    EXPECT_EQ(e.WheelDelta, c.Wheel);
    EXPECT_EQ(e.Shift, c.Shift);
  }
}

TEST(InputDecoder, TracksButtonsAcrossPressDragAndRelease) {
  const auto events = Decode("\x1b[<0;5;5M\x1b[<2;5;5M\x1b[<34;6;5M\x1b[<0;6;5m\x1b[<2;6;5m");
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[1].Buttons, mbLeftButton | mbRightButton);
  EXPECT_EQ(events[2].Kind, K::MouseMove);
  EXPECT_EQ(events[2].Buttons, mbLeftButton | mbRightButton);
  EXPECT_EQ(events[3].Kind, K::MouseUp);
  EXPECT_EQ(events[3].Buttons, mbRightButton);   // still down after the left went up
  EXPECT_EQ(events[4].Buttons, 0);
}

TEST(InputDecoder, BracketedPasteTypesCharactersOnlyAndOnlyWhenAskedFor) {
  // Bytes arriving at a time (in ms); the keys they give.
  struct TChunk {
    int AtMs;
    const char* Bytes;
  };
  struct TCase {
    const char* What;
    bool PasteMode;
    std::vector<TChunk> Input;
    std::vector<std::uint16_t> Codes;
  };
  constexpr std::uint16_t a = 0x1E61, b = 0x3062, c = 0x2E63;
  const TCase cases[] = {
      // A pasted line break, function key or Tab must not press a button or run a command.
      {"paste", true, {{0, "\x1b[200~ab\r\x1b[21~\tc\x1b[201~\r"}}, {a, b, c, kbEnter}},
      {"paste in pieces", true, {{0, "\x1b[20"}, {1, "0~a\r"}, {2, "b\x1b[2"}, {3, "01~\r"}}, {a, b, kbEnter}},
      // Paste mode off: a stray start marker used to swallow every key after it.
      {"stray start, paste off", false, {{0, "\x1b[200~a\r"}, {5, "\x1b[21~\x1b[<0;3;4M"}}, {a, kbEnter, kbF10, 0}},
      {"stray end, paste off", false, {{0, "\x1b[201~\r"}}, {kbEnter}},
      // No end marker: the paste is over once it has been quiet for a second.
      {"quiet for a second ends it", true, {{0, "\x1b[200~a\r"}, {900, "b\r"}, {1899, "\r"}, {2900, "\rc"}},
       {a, b, kbEnter, c}},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.What);
    TInputDecoder d;
    d.SetPasteMode(t.PasteMode);
    std::vector<TInputEvent> out;
    for (const TChunk& chunk : t.Input) d.Feed(chunk.Bytes, chunk.AtMs * 1000ll, out);
    d.Expire(10 * Late, out);
    std::vector<std::uint16_t> codes;
    for (const auto& e : out) codes.push_back(e.Kind == K::Key ? e.KeyCode : 0);
    EXPECT_EQ(codes, t.Codes);
  }

  // Leaving paste mode (a suspend) ends a paste under way.
  TInputDecoder d;
  d.SetPasteMode(true);
  std::vector<TInputEvent> out;
  d.Feed("\x1b[200~a", 0, out);
  d.SetPasteMode(false);
  d.Feed("\r", 1, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].KeyCode, kbEnter);
}

}  // namespace

namespace {

TEST(InputDecoder, SurvivesGarbageAndSettlesEverythingInTheEnd) {
  std::mt19937 random(3);
  TInputDecoder d;
  std::vector<TInputEvent> out;
  std::int64_t now = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string chunk;
    const int n = 1 + int(random() % 16);
    for (int i = 0; i < n; ++i) {
      // lots of Esc, '[', digits and ';' so that half-sequences are common
      const char pool[] = "\x1b[O;0123456789<M~$^@ABCDHFPQRSZmab\xc3\xa9\xe2\x98\x80\xff";
      chunk += random() % 3 ? pool[random() % (sizeof pool - 1)] : char(random() % 256);
    }
    now += random() % 2 ? 1000 : 100'000;
    d.Feed(chunk, now, out);
    for (const auto& e : out) {
      if (e.Kind == TInputEvent::TKind::Key) continue;
      ASSERT_GE(e.X, 0);
      ASSERT_GE(e.Y, 0);
    }
    out.clear();
  }
  d.Expire(now + Late, out);
  EXPECT_EQ(d.Deadline(), -1);
}

}  // namespace

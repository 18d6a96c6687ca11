// Writer: cell changes in, bytes out; and, replayed through a real terminal emulator, the
// bytes must reproduce the frame exactly.
#include "platform/terminal/vt_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <random>
#include <tuple>

#ifdef TIMBRIX_HAVE_VTERM
#include "e2e/support/vterm_screen.h"
#endif

namespace {

const TCell Blank{' ', 0x07};

// A writer that has already drawn an 80x25 frame of blanks.
struct TWriterAfterFirstFrame {
  TVtWriter Writer;
  TCellBuffer Screen{80, 25, Blank};
  TWriterAfterFirstFrame() { Writer.Frame(Screen, {}); }
  std::string Change(int x, int y, TCell cell, TCursorState cursor = {}) {
    Screen.Put(x, y, cell);
    return Writer.Frame(Screen, cursor);
  }
};

TEST(VtWriter, SendsOnlyTheChangedCells) {
  struct TCase {
    std::vector<std::pair<int, int>> Cells;   // cells set to 'X' in 0x1F
    std::string Bytes;
  } cases[] = {
      {{}, ""},
      {{{10, 5}}, "\x1b[6;11H\x1b[97;44mX"},
      {{{0, 0}}, "\x1b[H\x1b[97;44mX"},
      {{{0, 7}}, "\x1b[8H\x1b[97;44mX"},
      // a run: one move, one colour change
      {{{10, 5}, {11, 5}, {12, 5}}, "\x1b[6;11H\x1b[97;44mXXX"},
      // a short gap in the same colours is written over, a long one skipped
      {{{10, 5}, {12, 5}, {14, 5}}, "\x1b[6;11H\x1b[97;44mX\x1b[CX\x1b[CX"},
      // the end of one row and the start of the next: a line break is the cheapest move
      {{{79, 5}, {0, 6}}, "\x1b[6;80H\x1b[97;44mX\r\nX"},
      {{{78, 5}, {2, 5}}, "\x1b[6;3H\x1b[97;44mX\x1b[75CX"},
  };
  for (const auto& c : cases) {
    TWriterAfterFirstFrame w;
    for (auto [x, y] : c.Cells) w.Screen.Put(x, y, TCell{'X', 0x1F});
    const std::string bytes = w.Writer.Frame(w.Screen, {});
    EXPECT_EQ(bytes, c.Bytes) << "cells " << c.Cells.size();
    EXPECT_EQ(w.Writer.Frame(w.Screen, {}), "");   // nothing changed since
  }
}

TEST(VtWriter, RewritesAGapInTheCurrentColoursWhenCheaper) {
  TWriterAfterFirstFrame w;
  w.Screen.Put(10, 5, TCell{'A', 0x07});
  w.Screen.Put(12, 5, TCell{'C', 0x07});
  EXPECT_EQ(w.Writer.Frame(w.Screen, {}), "\x1b[6;11HA C");
}

TEST(VtWriter, MapsPcColoursToAnsi) {
  struct TCase {
    std::uint8_t Attr;
    const char* Sgr16;
    const char* Sgr8;
  } cases[] = {
      {0x01, "\x1b[34m", "\x1b[34m"},              // blue: PC 1, ANSI 4
      {0x04, "\x1b[31m", "\x1b[31m"},              // red: PC 4, ANSI 1
      {0x03, "\x1b[36m", "\x1b[36m"},              // cyan
      {0x06, "\x1b[33m", "\x1b[33m"},              // brown
      {0x02, "\x1b[32m", "\x1b[32m"},
      {0x05, "\x1b[35m", "\x1b[35m"},
      {0x0C, "\x1b[91m", "\x1b[1;31m"},            // bright red: bold in 8 colours
      {0x0E, "\x1b[93m", "\x1b[1;33m"},
      {0x47, "\x1b[41m", "\x1b[41m"},              // red background
      {0x17, "\x1b[44m", "\x1b[44m"},
      {0x97, "\x1b[104m", "\x1b[44m"},             // bright blue background; dim in 8 colours
      {0x70, "\x1b[30;47m", "\x1b[30;47m"},
      {0xF0, "\x1b[30;107m", "\x1b[30;47m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Attr));
    for (auto mode : {TColorMode::Colors16, TColorMode::Colors8}) {
      TVtWriter writer(mode);
      TCellBuffer screen(4, 1, Blank);
      writer.Frame(screen, {});
      screen.Put(1, 0, TCell{'x', c.Attr});
      // after the first frame the cursor waits past the last column: a full move it is
      const std::string expected = std::string("\x1b[1;2H") + (mode == TColorMode::Colors16 ? c.Sgr16 : c.Sgr8) + "x";
      EXPECT_EQ(writer.Frame(screen, {}), expected);
    }
  }
}

TEST(VtWriter, DrawsDataBytesAsGlyphsNeverRaw) {
  struct TCase {
    std::uint8_t Glyph;
    const char* Utf8;
  } cases[] = {
      {0x00, " "}, {0x01, "\xe2\x98\xba"}, {0x07, "\xe2\x80\xa2"}, {0x0A, "\xe2\x97\x99"},
      {0x1B, "\xe2\x86\x90"}, {0x7F, "\xe2\x8c\x82"}, {0x9B, "\xc2\xa2"}, {0xCD, "\xe2\x95\x90"},
      {0xFF, "\xc2\xa0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Glyph));
    TWriterAfterFirstFrame w;
    EXPECT_EQ(w.Change(3, 0, TCell{c.Glyph, 0x07}), std::string("\x1b[1;4H") + c.Utf8);
  }
  // The level blocks that code page 437 lacks go out as their own characters (U+2581 to
  // U+2587); eight eighths are the full block.
  const char* eighths[] = {" ", "\xe2\x96\x81", "\xe2\x96\x82", "\xe2\x96\x83", "\xe2\x96\x84",
                           "\xe2\x96\x85", "\xe2\x96\x86", "\xe2\x96\x87", "\xe2\x96\x88"};
  for (int n = 0; n <= 8; ++n) {
    SCOPED_TRACE(n);
    TWriterAfterFirstFrame w;
    const std::string sent = w.Change(3, 0, LowerEighths(n, 0x1F));
    EXPECT_NE(sent.find(eighths[n]), std::string::npos) << sent;
  }
  // Braille patterns: U+2800 plus the dots, dot 1 the top left and dot 8 the bottom right.
  const struct {
    std::uint8_t Dots;
    const char* Utf8;
  } braille[] = {{0x00, " "}, {BrailleDot(0, 0), "\xe2\xa0\x81"}, {0x1A, "\xe2\xa0\x9a"},
                 {BrailleDot(1, 3), "\xe2\xa2\x80"}, {0xFF, "\xe2\xa3\xbf"}};
  for (const auto& b : braille) {
    SCOPED_TRACE(int(b.Dots));
    TWriterAfterFirstFrame w;
    const std::string sent = w.Change(3, 0, BrailleCell(b.Dots, 0x1F));
    EXPECT_NE(sent.find(b.Utf8), std::string::npos) << sent;
  }
}

TEST(VtWriter, ShowsTheCursorOnlyWhereAnInputLineWantsIt) {
  TWriterAfterFirstFrame w;
  const TCursorState insert{5, 2, true, false}, overwrite{5, 2, true, true}, hidden{};
  EXPECT_EQ(w.Writer.Frame(w.Screen, insert), "\x1b[3 q\x1b[3;6H\x1b[?25h");
  EXPECT_EQ(w.Writer.Frame(w.Screen, insert), "");
  EXPECT_EQ(w.Writer.Frame(w.Screen, overwrite), "\x1b[1 q");
  // drawing moves the cursor away, so it is put back after the cells (here the unchanged
  // blank under the cursor is cheaper to write again than to step over)
  EXPECT_EQ(w.Change(6, 2, TCell{'a', 0x07}, overwrite), " a\x1b[2D");
  EXPECT_EQ(w.Writer.Frame(w.Screen, hidden), "\x1b[?25l");
  EXPECT_EQ(w.Writer.Frame(w.Screen, TCursorState{90, 2, true, false}), "");   // off screen: stays hidden
}

TEST(VtWriter, RedrawsEverythingAfterInvalidateOrResize) {
  TWriterAfterFirstFrame w;
  w.Writer.Invalidate();
  const std::string again = w.Writer.Frame(w.Screen, {});
  EXPECT_EQ(again.rfind("\x1b[0m\x1b[2J", 0), 0u);
  EXPECT_NE(again.find("\x1b[?25l"), std::string::npos);   // cursor state re-sent too
  TCellBuffer bigger(100, 30, Blank);
  const std::string resized = w.Writer.Frame(bigger, {});
  EXPECT_EQ(resized.rfind("\x1b[0m\x1b[2J", 0), 0u);
  EXPECT_GE(resized.size(), 100u * 30u);
}

TEST(VtWriter, EnterAndLeaveAreMirrorImages) {
  EXPECT_EQ(TVtWriter::EnterSequence(), "\x1b[?1049h\x1b[?25l\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[?2004h");
  // Leaving first ends a synchronized update that a crash may have cut off.
  EXPECT_EQ(TVtWriter::LeaveSequence(),
            "\x1b[?2026l\x1b[0m\x1b[?2004l\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[0 q\x1b[?25h\x1b[?1049l");
}

TEST(VtWriter, SynchronizedFramesComeWholeBetweenTheMarks) {
  TWriterAfterFirstFrame w;
  EXPECT_FALSE(w.Writer.Synchronized());
  const std::string plain = w.Change(40, 12, TCell{'X', 0x1F});
  EXPECT_EQ(plain.find("\x1b[?2026"), std::string::npos);
  w.Writer.SetSynchronized(true);
  const std::string synced = w.Change(41, 12, TCell{'Y', 0x1F});
  EXPECT_EQ(synced.rfind("\x1b[?2026h", 0), 0u);
  EXPECT_EQ(synced.substr(synced.size() - 8), "\x1b[?2026l");
  EXPECT_EQ(w.Writer.Frame(w.Screen, {}), "");   // nothing changed: nothing at all
  // Only an answer that says the mode can be switched counts.
  TInputEvent report;
  report.Kind = TInputEvent::TKind::ModeReport;
  for (const auto& [mode, setting, supported] :
       {std::tuple{2026, 1, true}, {2026, 2, true}, {2026, 0, false}, {2026, 4, false}, {2004, 2, false}}) {
    report.Mode = mode;
    report.ModeSetting = setting;
    EXPECT_EQ(TVtWriter::SupportsSynchronizedOutput(report), supported) << mode << ";" << setting;
  }
}

TEST(VtWriter, RepeatsRunsOfEqualCellsWhereTheTerminalCan) {
  const std::string shade = "\xe2\x96\x91";   // CP437 0xB0
  struct TCase {
    const char* What;
    TRepeat Repeat;
    std::function<void(TCellBuffer&)> Paint;
    int Width, Height;
    std::string Bytes;
  } cases[] = {
      {"runs cut at the end of each line", TRepeat::Any, [](TCellBuffer&) {}, 10, 2,
       "\x1b[37;44m" + shade + "\x1b[9b\r\n" + shade + "\x1b[9b"},
      {"a colour change inside a run starts another", TRepeat::Any,
       [](TCellBuffer& b) { for (int x = 5; x < 10; ++x) b.Put(x, 0, TCell{0xB0, 0x1F}); }, 10, 1,
       "\x1b[37;44m" + shade + "\x1b[4b\x1b[97m" + shade + "\x1b[4b"},
      {"only characters of one byte for tmux", TRepeat::Ascii,
       [](TCellBuffer& b) { for (int x = 0; x < 10; ++x) b.Put(x, 1, TCell{'-', 0x17}); }, 10, 2,
       "\x1b[37;44m" + shade + shade + shade + shade + shade + shade + shade + shade + shade + shade + "\r\n-\x1b[9b"},
      {"runs too short to gain anything", TRepeat::Any,
       [](TCellBuffer& b) { b.Fill(TCell{'A', 0x17}), b.Put(4, 0, TCell{'B', 0x17}); }, 10, 1,
       "\x1b[37;44mAAAABAAAAA"},
      {"blanks change the background alone", TRepeat::Any,
       [](TCellBuffer& b) { b.Fill(TCell{' ', 0x70}), b.Put(0, 0, TCell{'A', 0x1F}); }, 10, 1,
       "\x1b[97;44mA\x1b[47m \x1b[8b"},
      {"a terminal without REP gets none", TRepeat::None, [](TCellBuffer&) {}, 10, 1,
       "\x1b[37;44m" + shade + shade + shade + shade + shade + shade + shade + shade + shade + shade},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TVtWriter writer;
    writer.SetRepeat(c.Repeat);
    TCellBuffer screen(c.Width, c.Height, TCell{0xB0, 0x17});
    c.Paint(screen);
    EXPECT_EQ(writer.Frame(screen, {}), "\x1b[0m\x1b[2J\x1b[H" + c.Bytes + "\x1b[?25l");
  }
  // In a later frame only the changed run goes out, and the cursor lands after it.
  TWriterAfterFirstFrame w;
  w.Writer.SetRepeat(TRepeat::Any);
  for (int x = 2; x < 9; ++x) w.Screen.Put(x, 1, TCell{'X', 0x1F});
  EXPECT_EQ(w.Writer.Frame(w.Screen, {}), "\x1b[2;3H\x1b[97;44mX\x1b[6b");
  EXPECT_EQ(w.Change(9, 1, TCell{'Y', 0x1F}), "Y");
}

TEST(VtWriter, TheTerminalsAnswerOrNameSaysWhetherItRepeats) {
  // A class says only that characters of one byte repeat: tmux 3.3 answering 62 repeated
  // no box line.
  TInputEvent answer;
  answer.Kind = TInputEvent::TKind::DeviceAttributes;
  for (const auto& [level, repeat] : {std::pair{64, TRepeat::Ascii}, {65, TRepeat::Ascii}, {62, TRepeat::Ascii},
                                      {1, TRepeat::None}, {6, TRepeat::None}, {61, TRepeat::None}}) {
    answer.Level = level;
    EXPECT_EQ(TVtWriter::RepeatFor(answer), repeat) << level;
  }
  TInputEvent other;
  other.Kind = TInputEvent::TKind::ModeReport;
  other.Level = 64;
  EXPECT_EQ(TVtWriter::RepeatFor(other), TRepeat::None);
  for (const auto& [name, repeat] :
       {std::pair<const char*, std::optional<TRepeat>>{"XTerm(390)", TRepeat::Any}, {"kitty(0.26.5)", TRepeat::Any},
        {"foot(1.16.2)", TRepeat::Any}, {"WezTerm 20230712-072601-f4abf8fd", TRepeat::Any},
        {"tmux 3.3a", TRepeat::Ascii}, {"tmux next-3.4", TRepeat::Ascii}, {"ghostty 1.0.1", std::nullopt},
        {"", std::nullopt}}) {
    EXPECT_EQ(TVtWriter::RepeatForName(name), repeat) << name;
  }
  struct TCase {
    const char* Term;
    const char* Program;
    TRepeat Repeat;
  } cases[] = {
      {"tmux-256color", nullptr, TRepeat::Ascii}, {"tmux", nullptr, TRepeat::Ascii},
      {"screen", "tmux", TRepeat::Ascii},   // tmux with its old default TERM
      {"xterm-kitty", nullptr, TRepeat::Any}, {"foot", nullptr, TRepeat::Any}, {"wezterm", nullptr, TRepeat::Any},
      {"xterm-256color", "WezTerm", TRepeat::Any},
      {"screen-256color", "WezTerm", TRepeat::None},   // screen inside WezTerm
      {"xterm-256color", nullptr, TRepeat::None}, {"screen", nullptr, TRepeat::None}, {"linux", nullptr, TRepeat::None},
      {nullptr, nullptr, TRepeat::None},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TVtWriter::RepeatForTerm(c.Term, c.Program), c.Repeat)
        << (c.Term ? c.Term : "no TERM") << " " << (c.Program ? c.Program : "no TERM_PROGRAM");
}

// The real check of every choice of moves and colours: a terminal emulator fed the bytes
// must show exactly the frames, through many random changes.
TEST(VtWriter, ReplayedFramesMatchTheBufferInATerminal) {
#ifndef TIMBRIX_HAVE_VTERM
  GTEST_SKIP() << TIMBRIX_NO_VTERM;
#else
  for (auto [mode, repeat] : {std::pair{TColorMode::Colors16, TRepeat::None}, {TColorMode::Colors8, TRepeat::None},
                              {TColorMode::Colors16, TRepeat::Any}}) {
    SCOPED_TRACE(mode == TColorMode::Colors16 ? "16 colours" : "8 colours");
    SCOPED_TRACE(repeat == TRepeat::Any ? "with REP" : "without REP");
    TVtWriter writer(mode);
    writer.SetRepeat(repeat);
    // Synchronized frames must show the same (this libvterm ignores the marks, as every
    // terminal without the mode does).
    writer.SetSynchronized(mode == TColorMode::Colors16);
    TVtermScreen terminal(80, 25);
    terminal.Write(TVtWriter::EnterSequence());
    TCellBuffer screen(80, 25, TCell{' ', 0x17});
    std::mt19937 random(42);
    for (int frame = 0; frame < 60; ++frame) {
      const int changes = frame == 0 ? 0 : int(random() % 200);
      for (int i = 0; i < changes; ++i) {
        // Runs and scattered cells, glyphs across the whole code page, colours skewed
        // towards a few so that runs of one colour happen.
        const int x = int(random() % 80), y = int(random() % 25), run = int(random() % 6) + 1;
        const auto attr = std::uint8_t(random() % 3 == 0 ? random() % 256 : (random() % 2 ? 0x17 : 0x70));
        for (int r = 0; r < run; ++r) screen.Put(x + r, y, TCell{std::uint8_t(random() % 256), attr});
        // With REP, long runs of one glyph too, some of them reaching the end of the line.
        if (repeat != TRepeat::None && i % 8 == 0) {
          const TCell same{std::uint8_t(random() % 256), attr};
          for (int r = int(random() % 40); r >= 0; --r) screen.Put(x + r, y, same);
        }
      }
      const TCursorState cursor{int(random() % 80), int(random() % 25), random() % 2 == 0, random() % 2 == 0};
      terminal.Write(writer.Frame(screen, cursor));
      for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 80; ++x) {
          const TCell want = screen.At(x, y);
          const TScreenCell got = terminal.Cell(x, y);
          ASSERT_EQ(got.Glyph, Cp437ToUtf8(want.Glyph)) << "frame " << frame << " at " << x << "," << y;
          // With REP, a blank keeps whatever foreground is set: only its background shows.
          const bool blank = want.Glyph == 0x00 || want.Glyph == 0x20 || want.Glyph == 0xFF;
          if (mode == TColorMode::Colors16 && repeat != TRepeat::None && blank) {
            ASSERT_EQ(terminal.PcAttr(x, y) >> 4, want.Attr >> 4) << "frame " << frame << " at " << x << "," << y;
          } else if (mode == TColorMode::Colors16) {
            ASSERT_EQ(terminal.PcAttr(x, y), want.Attr) << "frame " << frame << " at " << x << "," << y;
          } else {
            ASSERT_EQ(terminal.PcAttr(x, y), want.Attr & 0x77) << "frame " << frame << " at " << x << "," << y;
            ASSERT_EQ(got.Bold, (want.Attr & 0x08) != 0);
          }
        }
      }
      ASSERT_EQ(terminal.CursorVisible(), cursor.Visible);
      if (cursor.Visible) {
        EXPECT_EQ(terminal.Cursor().col, cursor.X);
        EXPECT_EQ(terminal.Cursor().row, cursor.Y);
        EXPECT_EQ(terminal.CursorShape(),
                  cursor.Block ? VTERM_PROP_CURSORSHAPE_BLOCK : VTERM_PROP_CURSORSHAPE_UNDERLINE);
      }
    }
    terminal.Write(TVtWriter::LeaveSequence());
    EXPECT_FALSE(terminal.AltScreen());
    EXPECT_TRUE(terminal.CursorVisible());
  }
#endif
}

// Figures for the record: what one changed cell and one whole frame cost.
TEST(VtWriter, OneCellChangeCostsFarLessThanACursesProgram) {
  TWriterAfterFirstFrame w;
  const std::size_t oneCell = w.Change(40, 12, TCell{'X', 0x1F}).size();
  const std::size_t sameColours = w.Change(50, 13, TCell{'Y', 0x1F}).size();
  TVtWriter fresh;
  TCellBuffer desktop(80, 25, TCell{0xB1, 0x17});   // a desktop pattern in one colour
  for (int x = 0; x < 80; ++x) desktop.Put(x, 0, TCell{' ', 0x70}), desktop.Put(x, 24, TCell{' ', 0x70});
  const std::size_t full = fresh.Frame(desktop, {}).size();
  std::cout << "[ figures  ] one cell, new colour: " << oneCell << " bytes; one cell, same colour: "
            << sameColours << " bytes; full 80x25 frame: " << full << " bytes\n";
  EXPECT_LT(oneCell, 25u);
}

}  // namespace

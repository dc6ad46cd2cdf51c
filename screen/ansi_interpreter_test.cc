#include "screen/ansi_interpreter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "platform/host_screen.h"
#include "screen/local_screen.h"

namespace {

// A fresh 25-row colour screen, the console started on it and the caller
// window set, as the door runs.
class Ansi : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }
  void TearDown() override { host_screen_reset({}); }
  void start(const ScreenShape& shape) {
    setenv("HVKCONSOLE", "none", 1);
    unsetenv("PCB");
    unsetenv("OVCRT");
    host_screen_reset(shape);
    console_init();
    local_window_caller();
  }
};

// --- Colours -----------------------------------------------------------------

struct ColourCase {
  const char* name;
  std::vector<std::string> writes;
  std::uint8_t attribute;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class AnsiColours : public Ansi, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(AnsiColours, Writes_GiveTheAttribute) {
  const ColourCase& c = GetParam();
  for (const std::string& w : c.writes) local_write(w);
  EXPECT_EQ(local_attribute(), c.attribute) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Sgr, AnsiColours,
    ::testing::Values(
        ColourCase{"bright yellow on blue", {"\x1b[1;33;44m"}, 0x1E},
        ColourCase{"reset to light grey on black", {"\x1b[1;33;44m", "\x1b[0m"}, 0x07},
        ColourCase{"split inside a number", {"\x1b[1;3", "1m"}, 0x0C},
        ColourCase{"same in one write", {"\x1b[1;31m"}, 0x0C},
        ColourCase{"split right after ESC", {"\x1b", "[1m"}, 0x0F},
        ColourCase{"split before the letter", {"\x1b[1;", "33m"}, 0x0E},
        ColourCase{"bold kept from the attribute", {"\x1b[1m", "\x1b[32m"}, 0x0A},
        ColourCase{"blink", {"\x1b[5m"}, 0x87},
        ColourCase{"blink kept from the attribute", {"\x1b[5;1m", "\x1b[34m"}, 0x89},
        ColourCase{"colour table", {"\x1b[36;41m"}, 0x43},
        ColourCase{"number wraps past 255", {"\x1b[291m"}, 0x05},  // 291 - 256 = 35, magenta
        ColourCase{"parameters beyond ten ignored", {"\x1b[1;1;1;1;1;1;1;1;1;31;44m"}, 0x0C},
        ColourCase{"eleventh reset ignored", {"\x1b[1;0;0;0;0;0;0;0;0;0;1m", "\x1b[0;0;0;0;0;0;0;0;0;0;0;1m"}, 0x07},
        ColourCase{"empty parameter counts as 1", {"\x1b[;m"}, 0x0F},
        ColourCase{"unknown numbers ignored", {"\x1b[7;4;33m"}, 0x06},
        ColourCase{"no parameter recomputes only", {"\x1b[1;33;44m", "\x1b[m"}, 0x1E}),
    [](const ::testing::TestParamInfo<ColourCase>& info) {
      std::string n;
      for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return n;
    });

TEST_F(Ansi, BareM_RecomputesFromTheInterpretersColoursNotAPreset) {
  local_black_on_light_grey();
  local_write("\x1b[m");
  EXPECT_EQ(local_attribute(), 0x07);
}

TEST_F(Ansi, Monochrome_BackgroundClearsTheForeground) {
  start({25, 7, true});
  const struct {
    const char* seq;
    std::uint8_t attribute;
  } cases[] = {
      {"\x1b[0;30;47m", 0x70},
      {"\x1b[0;1;34;47m", 0x78},
      {"\x1b[0;5;32;41m", 0xC0},
      {"\x1b[0;31m", 0x04},
  };
  for (const auto& c : cases) {
    local_write(c.seq);
    EXPECT_EQ(local_attribute(), c.attribute) << c.seq + 1;
  }
}

TEST_F(Ansi, ColourStart_ComesFromTheAttributeUnderTheCursor) {
  host_screen_set_attribute(0x1E);
  local_write("X");
  local_goto(1, 1);
  console_init();
  local_write("\x1b[m");
  EXPECT_EQ(local_attribute(), 0x1E);
}

TEST_F(Ansi, TextAfterColour_IsWrittenInIt) {
  local_write("\x1b[1;");
  local_write("33mHi\x1b[0m!");
  EXPECT_EQ(host_screen_cell(1, 1).ch, 'H');
  EXPECT_EQ(host_screen_cell(2, 1).attr, 0x0E);
  EXPECT_EQ(host_screen_cell(3, 1).ch, '!');
  EXPECT_EQ(host_screen_cell(3, 1).attr, 0x07);
}

// --- Cursor ------------------------------------------------------------------

struct CursorCase {
  const char* name;
  int from_column;
  int from_row;
  std::string seq;
  int column;
  int row;
};

void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

class AnsiCursor : public Ansi, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(AnsiCursor, Sequence_MovesTheCursorAndSaysSo) {
  const CursorCase& c = GetParam();
  local_goto(c.from_column, c.from_row);
  cursor_moved = false;
  local_write(c.seq);
  EXPECT_EQ(local_cursor_column(), c.column) << c.name;
  EXPECT_EQ(local_cursor_row(), c.row) << c.name;
  EXPECT_TRUE(cursor_moved) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Moves, AnsiCursor,
    ::testing::Values(
        CursorCase{"position row 5 column 10", 1, 1, "\x1b[5;10H", 10, 5},
        CursorCase{"f as H", 1, 1, "\x1b[7;3f", 3, 7}, CursorCase{"H alone is home", 40, 12, "\x1b[H", 1, 1},
        CursorCase{"empty row is 1", 40, 12, "\x1b[;5H", 5, 1}, CursorCase{"zero becomes 1", 40, 12, "\x1b[0;0H", 1, 1},
        CursorCase{"row outside the caller window ignored", 40, 12, "\x1b[24;1H", 40, 12},
        CursorCase{"column outside ignored", 40, 12, "\x1b[1;81H", 40, 12},
        CursorCase{"wrapped row number", 40, 12, "\x1b[258;2H", 2, 2},
        CursorCase{"up one by default", 3, 3, "\x1b[A", 3, 2},
        CursorCase{"up zero does not move", 3, 3, "\x1b[0A", 3, 3},
        CursorCase{"up past the top stops at 1", 3, 3, "\x1b[5A", 3, 1}, CursorCase{"down", 3, 3, "\x1b[4B", 3, 7},
        CursorCase{"down out of the window ignored", 3, 3, "\x1b[99B", 3, 3},
        CursorCase{"right", 3, 3, "\x1b[10C", 13, 3}, CursorCase{"right to column 80", 1, 3, "\x1b[79C", 80, 3},
        CursorCase{"right out of the window ignored", 1, 3, "\x1b[80C", 1, 3},
        CursorCase{"left past column 1 stops at 1", 3, 3, "\x1b[9D", 1, 3},
        CursorCase{"restore without a save goes home", 30, 9, "\x1b[u", 1, 1}),
    [](const ::testing::TestParamInfo<CursorCase>& info) {
      std::string n;
      for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return n;
    });

TEST_F(Ansi, SaveAndRestore_ReturnToTheSavedPlace) {
  local_goto(17, 4);
  local_write("\x1b[s\x1b[10;20Hxyz\x1b[u");
  EXPECT_EQ(local_cursor_column(), 17);
  EXPECT_EQ(local_cursor_row(), 4);
}

TEST_F(Ansi, ColoursAndClears_AreNoCursorMoves) {
  cursor_moved = false;
  local_write("\x1b[1;33m\x1b[K\x1b[2J\x1b[s");
  EXPECT_FALSE(cursor_moved);
}

TEST_F(Ansi, ClearScreen_ClearsTheCallerWindowOnly) {
  local_window_whole();
  local_write(std::string(80 * 25 - 1, '#'));
  local_window_caller();
  local_goto(20, 20);
  local_write("\x1b[44m\x1b[2J");
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(host_screen_row_text(row), std::string(80, ' ')) << row;
  EXPECT_EQ(host_screen_cell(80, 23).attr, 0x17);
  EXPECT_EQ(host_screen_row_text(24), std::string(80, '#'));
  EXPECT_EQ(local_cursor_column(), 1);
  EXPECT_EQ(local_cursor_row(), 1);
}

TEST_F(Ansi, ClearToEndOfLine_StartsAtTheCursor) {
  local_write(std::string(80, '#'));
  local_write("\x1b[1;41H\x1b[K");
  EXPECT_EQ(host_screen_row_text(1), std::string(40, '#') + std::string(40, ' '));
  EXPECT_EQ(host_screen_row_text(2), std::string(80, ' '));
}

TEST_F(Ansi, TextAroundSequences_LandsWhereTheSequencesSay) {
  local_write("AB\x1b[3;5HCD\x1b[?25hE");
  EXPECT_EQ(host_screen_row_text(1).substr(0, 3), "AB ");
  EXPECT_EQ(host_screen_row_text(3).substr(0, 7), "    CDE");
}

TEST_F(Ansi, CharacterAfterEsc_IsSkippedUnseen) {
  local_write(
      "\x1b"
      "5m");  // not "[": still skipped, then "m" ends it
  EXPECT_EQ(local_attribute(), 0x07);
  EXPECT_EQ(host_screen_cell(1, 1).ch, ' ');
  local_write("\x1b");
  local_write("Xx");  // the skipped byte arrives in the next write
  EXPECT_EQ(host_screen_cell(1, 1).ch, ' ');
  local_write("ok");
  EXPECT_EQ(host_screen_row_text(1).substr(0, 2), "ok");
}

TEST_F(Ansi, SequenceFirst_LeavesAParkedCursorWhereItWas) {
  local_goto(30, 9);
  local_park_cursor();
  local_write("\x1b[1;33m\x1b[s");
  EXPECT_FALSE(host_screen_cursor_visible());
  EXPECT_EQ(local_attribute(), 0x0E);
  local_write("\x1b[u");  // the saved place was the parked one, below the window: ignored
  EXPECT_FALSE(host_screen_cursor_visible());
  local_write("x");
  EXPECT_TRUE(host_screen_cursor_visible());
}

// --- Whole texts against byte-at-a-time feeding ------------------------------
//
// Whole texts take the quick ways (runs of glyphs written a row at a time,
// sequences parsed in one pass and remembered by their bytes); one byte per
// write takes none of them. Every text, whole or cut anywhere, must leave
// what the bytes one by one leave.

struct Snapshot {
  std::vector<std::uint8_t> cells;
  int cursor_column, cursor_row;
  bool visible;
  std::uint8_t attribute, foreground, background;
  int saved_column, saved_row;
  bool in_sequence, moved;
  int beeps;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot() {
  Snapshot s{};
  for (int r = 1; r <= host_video_rows(); ++r)
    for (int c = 1; c <= screen_columns; ++c) {
      s.cells.push_back(host_screen_cell(c, r).ch);
      s.cells.push_back(host_screen_cell(c, r).attr);
    }
  s.cursor_column = host_screen_cursor_column();
  s.cursor_row = host_screen_cursor_row();
  s.visible = host_screen_cursor_visible();
  s.attribute = local_attribute();
  s.foreground = ansi.foreground;
  s.background = ansi.background;
  s.saved_column = ansi.saved_column;
  s.saved_row = ansi.saved_row;
  s.in_sequence = ansi.in_sequence;
  s.moved = cursor_moved;
  s.beeps = host_screen_beep_count();
  return s;
}

// Texts as display files and the door's screens hold them, and the odd
// bytes besides: colour and cursor sequences whole, cut, with too many,
// empty or wrapping parameters, unknown letters and stray bytes inside;
// controls; glyphs that look like controls; runs long enough to wrap.
std::string random_text(std::mt19937& random) {
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  static const char* const sequences[] = {"\x1b[0m",
                                          "\x1b[0;1;33m",
                                          "\x1b[0;1m",
                                          "\x1b[0;31m",
                                          "\x1b[0;1;36;44m",
                                          "\x1b[0;5;47m",
                                          "\x1b[m",
                                          "\x1b[;m",
                                          "\x1b[1;1;1;1;1;1;1;1;1;31;44m",
                                          "\x1b[0;0;0;0;0;0;0;0;0;0;0;1m",
                                          "\x1b[291m",
                                          "\x1b[K",
                                          "\x1b[2J",
                                          "\x1b[5;10H",
                                          "\x1b[H",
                                          "\x1b[;5f",
                                          "\x1b[3A",
                                          "\x1b[B",
                                          "\x1b[12C",
                                          "\x1b[D",
                                          "\x1b[s",
                                          "\x1b[u",
                                          "\x1b[?25h",
                                          "\x1b[1:2m",
                                          "\x1b"
                                          "5m",
                                          "\x1b\x1b[1m",
                                          "\x1b[1;3\r3m",
                                          "\x1b[99;99H",
                                          "\x1b[7;4;33m",
                                          "\x1bM",
                                          "\x1b[0;1;34m\xcd\xcd\xcd",
                                          "\x1b[1x",
                                          "\x1b[",
                                          "\x1b"};
  std::string s;
  const int pieces = 1 + pick(12);
  for (int i = 0; i < pieces; ++i) {
    switch (pick(7)) {
      case 0:
      case 1: s += sequences[pick(sizeof sequences / sizeof sequences[0])]; break;
      case 2: {
        // A colour sequence of random parameters.
        s += "\x1b[";
        for (int k = pick(13); k > 0; --k) {
          if (pick(5) > 0) s += std::to_string(pick(300));
          s += ';';
        }
        if (pick(2)) s += std::to_string(pick(50));
        s += "mHJKABCDfsuz"[pick(12)];
        break;
      }
      case 3: s += "\r\n\b\a\r"[pick(5)]; break;
      case 4: s += std::string(static_cast<std::size_t>(1 + pick(100)), "x\xcd \xdb"[pick(4)]); break;
      case 5: {
        // Glyphs of every kind, controls and ESC now and then among them.
        for (int k = 1 + pick(40); k > 0; --k) s += static_cast<char>(pick(6) == 0 ? pick(32) : 32 + pick(224));
        break;
      }
      default: s += "Three numbers stand between you and the prize. "; break;
    }
  }
  return s;
}

class AnsiWholeAndByByte : public Ansi {
 protected:
  struct Start {
    ScreenShape shape;
    bool caller_window;
    std::uint8_t attribute;
    int column, row;
    bool parked;
  };
  // The same start each time: shape, window, colours, cursor.
  void begin(const Start& s) {
    start(s.shape);
    if (!s.caller_window) local_window_whole();
    local_set_attribute(s.attribute);
    ansi_reset(s.attribute);
    local_goto(s.column, s.row);
    if (s.parked) local_park_cursor();
  }
  Snapshot by_bytes(const Start& s, const std::vector<std::string>& writes) {
    begin(s);
    for (const std::string& w : writes)
      for (char c : w) local_write(std::string_view(&c, 1));
    return snapshot();
  }
  Snapshot by_writes(const Start& s, const std::vector<std::string>& writes) {
    begin(s);
    for (const std::string& w : writes) local_write(w);
    return snapshot();
  }
};

TEST_F(AnsiWholeAndByByte, RandomTextsWholeOrCutAnywhere_LeaveTheSameScreen) {
  std::mt19937 random(20240611);
  const Start starts[] = {
      {{}, true, 0x07, 1, 1, false},
      {{}, false, 0x1E, 75, 25, false},
      {{}, true, 0x4F, 40, 12, true},
      {{50, 3, true}, false, 0x07, 80, 50, false},
      {{25, 7, true}, true, 0x70, 1, 23, false},
  };
  for (int round = 0; round < 150; ++round) {
    const Start& s = starts[round % (sizeof starts / sizeof starts[0])];
    // Several texts in a row, so a sequence left open and the remembered
    // sequences carry from one to the next.
    std::vector<std::string> texts;
    for (int k = 1 + static_cast<int>(random() % 4); k > 0; --k) texts.push_back(random_text(random));
    const Snapshot expected = by_bytes(s, texts);
    ASSERT_EQ(by_writes(s, texts), expected) << "round " << round << " whole";
    // Every cut of the joined text into two writes.
    std::string joined;
    for (const std::string& t : texts) joined += t;
    for (std::size_t cut = 0; cut <= joined.size(); cut += 1 + joined.size() / 40) {
      ASSERT_EQ(by_writes(s, {joined.substr(0, cut), joined.substr(cut)}), expected)
          << "round " << round << " cut at " << cut;
    }
  }
}

// The window narrower than the screen: rows are written and scrolled within
// it, never beyond its edges.
TEST_F(AnsiWholeAndByByte, RandomTextsInANarrowWindow_LeaveTheSameScreen) {
  std::mt19937 random(7);
  for (int round = 0; round < 60; ++round) {
    std::vector<std::string> texts = {random_text(random), random_text(random)};
    auto run = [&](bool by_byte) {
      start({});
      local_window_whole();
      local_write(std::string(80 * 25 - 1, '#'));
      host_screen_set_window(11, 3, 36, 9);
      ansi_reset(0x07);
      for (const std::string& t : texts) {
        if (by_byte)
          for (char c : t) local_write(std::string_view(&c, 1));
        else local_write(t);
      }
      return snapshot();
    };
    const Snapshot expected = run(true);
    ASSERT_EQ(run(false), expected) << "round " << round;
  }
}

// A whole sequence's end is found among the bytes after ESC eight or
// sixteen at a time: every byte value at every place of the first sixteen,
// with text enough behind it and without, must end a sequence (or not) as
// the bytes one by one do, met the first time and again.
TEST_F(AnsiWholeAndByByte, EveryByteAtEveryPlaceAfterEsc_EndsTheSequenceAsByteByByte) {
  const Start s{{}, true, 0x07, 1, 1, false};
  for (std::size_t place = 1; place < 16; ++place) {
    for (int b = 0; b < 256; ++b) {
      for (std::size_t behind : {0, 3, 20}) {
        std::string text = "\x1b[" + std::string(place - 1, '1');
        text += static_cast<char>(b);
        text += "m" + std::string(behind, 'x');
        // Twice: the second time from what was remembered of the first.
        const Snapshot expected = by_bytes(s, {text, text});
        ASSERT_EQ(by_writes(s, {text, text}), expected)
            << "byte " << b << " at " << place << ", " << behind << " behind";
      }
    }
  }
}

// A display's lines reach the screen as the line's text and then "\r" and
// "\n" as texts of their own, or as "line\r\n" in one text: both, and the
// same bytes cut into two texts at every place, leave the same screen, with
// the cells kept and given up, in the caller window and on the whole screen.
TEST_F(AnsiWholeAndByByte, DisplayLinesAsOneTextOrSeveral_LeaveTheSameScreen) {
  const std::vector<std::string> lines = {
      "\x1b[0;1;34m" + std::string(77, '\xcd'),
      "\x1b[0;1;33m    HOW TO CRACK THE TUMBRIX VAULT",
      "\x1b[0mprize.  Break the vault and the \x1b[0;1mprize\x1b[0m is yours, along with a place on",
      "\x1b[0;1;36mthe roll.  You have \x1b[0;1;33mfive\x1b[0;1;36m guesses for each of three numbers; after each",
      "",
      "\x1b[0mguess the dial tells you \x1b[0;1;32mhigher\x1b[0m or \x1b[0;1;31mlower\x1b[0m.",
      "\x1b[0;1;32mJOHN, you have \x1b[0;1;33m26,112\x1b[0;1;32m minutes left for this call, and a line that"
      " runs past the right margin.",
  };
  std::vector<std::string> separate;
  std::vector<std::string> joined_lines;
  std::string all;
  for (const std::string& line : lines) {
    if (!line.empty()) separate.push_back(line);
    separate.push_back("\r");
    separate.push_back("\n");
    joined_lines.push_back(line + "\r\n");
    all += line + "\r\n";
  }
  for (bool keep : {true, false}) {
    for (bool caller_window : {true, false}) {
      SCOPED_TRACE(std::string(keep ? "cells kept" : "no cells") + (caller_window ? ", caller window" : ""));
      const Start s{{}, caller_window, 0x07, 1, caller_window ? 22 : 24, false};
      auto run = [&](const std::vector<std::string>& writes) {
        begin(s);
        host_screen_keep_cells(keep);
        for (int pass = 0; pass < 3; ++pass)  // past the bottom, so the lines scroll
          for (const std::string& w : writes) local_write(w);
        return snapshot();
      };
      const Snapshot expected = run(separate);
      ASSERT_EQ(run(joined_lines), expected);
      ASSERT_EQ(run({all}), expected);
      for (std::size_t cut = 1; cut < all.size(); ++cut)
        ASSERT_EQ(run({all.substr(0, cut), all.substr(cut)}), expected) << "cut at " << cut;
    }
  }
}

// Sequences met again are carried out from what was remembered of them:
// the same bytes must act the same from any state, and sequences that share
// a place in the memory must not be taken for one another.
TEST_F(Ansi, SequencesMetAgain_ActAsTheFirstTime) {
  struct Case {
    const char* seq;
    std::uint8_t from;
    std::uint8_t attribute;
  } cases[] = {
      {"\x1b[0;1;33m", 0x07, 0x0E}, {"\x1b[0;1;33m", 0x1F, 0x0E}, {"\x1b[1m", 0x07, 0x0F},
      {"\x1b[1m", 0x1E, 0x1E},      {"\x1b[5m", 0x0E, 0x8E},      {"\x1b[44m", 0x8E, 0x9E},
      {"\x1b[m", 0x9E, 0x9E},       {"\x1b[0m", 0x9E, 0x07},      {"\x1b[1;31m", 0x07, 0x0C},
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      local_set_attribute(c.from);
      ansi_reset(c.from);
      local_write(c.seq);
      EXPECT_EQ(local_attribute(), c.attribute) << c.seq + 1 << " pass " << pass;
    }
  }
  // Many different short sequences, so that some share a place.
  for (int pass = 0; pass < 2; ++pass) {
    for (int fg = 30; fg <= 37; ++fg)
      for (int bg = 40; bg <= 47; ++bg) {
        ansi_reset(0x07);
        local_set_attribute(0x07);
        local_write("\x1b[" + std::to_string(fg) + ";" + std::to_string(bg) + "m");
        const std::uint8_t pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        EXPECT_EQ(local_attribute(), pc[fg - 30] | pc[bg - 40] << 4) << fg << ";" << bg << " pass " << pass;
      }
  }
  local_goto(1, 1);
  for (int pass = 0; pass < 2; ++pass) {
    local_write("\x1b[3;7H");
    EXPECT_EQ(local_cursor_column(), 7);
    EXPECT_EQ(local_cursor_row(), 3);
    local_write("\x1b[3;7f\x1b[2C");
    EXPECT_EQ(local_cursor_column(), 9);
  }
}

}  // namespace

/*
 * Writes ANSI escape sequences to the local screen with local_write and checks the attribute, the
 * cursor, the cells and the cursor_moved flag that result. The fixture resets the screen and
 * starts the console again before each test. Two tables, one for colours and one for cursor moves,
 * hold the cases that differ only in their numbers; the single tests cover text mixed with
 * sequences, clearing, saving and the start colours. Sequences are also cut between two writes, so
 * the interpreter has to carry its state from one call to the next.
 */
#include "console/ansi_interpreter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <string>
#include <vector>

#include "console/local_screen.h"
#include "platform/host_screen.h"

namespace {

// A fresh 25-row colour screen, the console started on it and the caller
// window set, as the door runs.
class Ansi : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }
  // Puts the default shape back, so that the monochrome screen of one test does not outlast it.
  void TearDown() override { host_screen_reset({}); }
  // Tests call this again to change the shape after SetUp has run. The screen is reset before
  // console_init, which takes its start colours from the attribute it finds there.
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
  // One local_write call per element, so a sequence can be cut at any byte.
  std::vector<std::string> writes;
  // PC text attribute: foreground in bits 0 to 2, bold 8, background in bits 4 to 6, blink 0x80.
  // Bright yellow on blue is 6 + 8 + 0x10 = 0x1E.
  std::uint8_t attribute;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class AnsiColours : public Ansi, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(AnsiColours, Writes_GiveTheAttribute) {
  const ColourCase& c = GetParam();
  for (const std::string& w : c.writes) local_write(w);
  EXPECT_EQ(local_attribute(), c.attribute) << c.name;
}

// ANSI counts red 1, blue 4 and cyan 6 where the attribute has red 4, blue 1 and cyan 3, so 36;41
// gives 0x43. Ten parameters are kept: after nine 1s, 31 is the tenth and still sets red, while 44
// is the eleventh and leaves the background black.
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
        ColourCase{"parameters beyond ten ignored",
                   {"\x1b[1;1;1;1;1;1;1;1;1;31;44m"}, 0x0C},
        ColourCase{"eleventh reset ignored", {"\x1b[1;0;0;0;0;0;0;0;0;0;1m", "\x1b[0;0;0;0;0;0;0;0;0;0;0;1m"}, 0x07},
        ColourCase{"empty parameter counts as 1", {"\x1b[;m"}, 0x0F},
        ColourCase{"unknown numbers ignored", {"\x1b[7;4;33m"}, 0x06},
        ColourCase{"no parameter recomputes only", {"\x1b[1;33;44m", "\x1b[m"}, 0x1E}),
    [](const ::testing::TestParamInfo<ColourCase>& info) {
      std::string n;
      // googletest takes only letters, digits and underscores in a test name. The cast keeps
      // isalnum defined for negative char values.
      for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return n;
    });

// The preset changes the screen's attribute but not the colours the interpreter holds, so a bare m
// brings back their 0x07.
TEST_F(Ansi, BareM_RecomputesFromTheInterpretersColoursNotAPreset) {
  local_black_on_light_grey();
  local_write("\x1b[m");
  EXPECT_EQ(local_attribute(), 0x07);
}

// A background drops the foreground colour but keeps bold and blink: 1;34;47 gives 0x70 + 8 =
// 0x78, and 5;32;41 gives 0x80 + 0x40 = 0xC0. Each sequence begins with 0 because colours carry
// over from the case before.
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
    // The + 1 steps over the ESC byte, so the message shows the readable part.
    EXPECT_EQ(local_attribute(), c.attribute) << c.seq + 1;
  }
}

TEST_F(Ansi, ColourStart_ComesFromTheAttributeUnderTheCursor) {
  host_screen_set_attribute(0x1E);
  local_write("X");
  // Writing X left the cursor on column 2; it has to stand on the coloured cell when console_init
  // reads the attribute.
  local_goto(1, 1);
  console_init();
  local_write("\x1b[m");
  EXPECT_EQ(local_attribute(), 0x1E);
}

TEST_F(Ansi, TextAfterColour_IsWrittenInIt) {
  local_write("\x1b[1;");
  local_write("33mHi\x1b[0m!");
  // host_screen_cell takes the column first, then the row.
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
  // Cleared after local_goto, so that only the sequence under test can set it.
  cursor_moved = false;
  local_write(c.seq);
  EXPECT_EQ(local_cursor_column(), c.column) << c.name;
  EXPECT_EQ(local_cursor_row(), c.row) << c.name;
  // Expected even where the position stays the same: the flag reports a cursor sequence, not a
  // changed position.
  EXPECT_TRUE(cursor_moved) << c.name;
}

// Sequences give the row first, the cases the column first. Row 258 wraps to 258 - 256 = 2. Up and
// left stop at 1, but a target below or right of the caller window is ignored whole: 79 right from
// column 1 reaches 80, while 80 right would be 81 and leaves the cursor at 1.
INSTANTIATE_TEST_SUITE_P(
    Moves, AnsiCursor,
    ::testing::Values(
        CursorCase{"position row 5 column 10", 1, 1, "\x1b[5;10H", 10, 5},
        CursorCase{"f as H", 1, 1, "\x1b[7;3f", 3, 7},
        CursorCase{"H alone is home", 40, 12, "\x1b[H", 1, 1},
        CursorCase{"empty row is 1", 40, 12, "\x1b[;5H", 5, 1},
        CursorCase{"zero becomes 1", 40, 12, "\x1b[0;0H", 1, 1},
        CursorCase{"row outside the caller window ignored", 40, 12, "\x1b[24;1H", 40, 12},
        CursorCase{"column outside ignored", 40, 12, "\x1b[1;81H", 40, 12},
        CursorCase{"wrapped row number", 40, 12, "\x1b[258;2H", 2, 2},
        CursorCase{"up one by default", 3, 3, "\x1b[A", 3, 2},
        CursorCase{"up zero does not move", 3, 3, "\x1b[0A", 3, 3},
        CursorCase{"up past the top stops at 1", 3, 3, "\x1b[5A", 3, 1},
        CursorCase{"down", 3, 3, "\x1b[4B", 3, 7},
        CursorCase{"down out of the window ignored", 3, 3, "\x1b[99B", 3, 3},
        CursorCase{"right", 3, 3, "\x1b[10C", 13, 3},
        CursorCase{"right to column 80", 1, 3, "\x1b[79C", 80, 3},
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
  // The clear does send the cursor home, yet it is not reported as a move.
  local_write("\x1b[1;33m\x1b[K\x1b[2J\x1b[s");
  EXPECT_FALSE(cursor_moved);
}

TEST_F(Ansi, ClearScreen_ClearsTheCallerWindowOnly) {
  local_window_whole();
  // One character short of the full screen, so the cursor ends on the last cell and does not step
  // past it.
  local_write(std::string(80 * 25 - 1, '#'));
  local_window_caller();
  local_goto(20, 20);
  local_write("\x1b[44m\x1b[2J");
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(host_screen_row_text(row), std::string(80, ' ')) << row;
  // Cleared cells take the current colours, here light grey on blue.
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
  // The unknown ?25h is swallowed without a trace: E lands in column 7, right after CD in columns
  // 5 and 6.
  local_write("AB\x1b[3;5HCD\x1b[?25hE");
  EXPECT_EQ(host_screen_row_text(1).substr(0, 3), "AB ");
  EXPECT_EQ(host_screen_row_text(3).substr(0, 7), "    CDE");
}

TEST_F(Ansi, CharacterAfterEsc_IsSkippedUnseen) {
  // The literal is split because 5 is a hex digit and would join the \x1b escape. Had the 5
  // counted as a parameter, the attribute would be 0x87.
  local_write("\x1b" "5m");  // not "[": still skipped, then "m" ends it
  EXPECT_EQ(local_attribute(), 0x07);
  EXPECT_EQ(host_screen_cell(1, 1).ch, ' ');
  local_write("\x1b");
  // X is the skipped byte, and x then ends the sequence as its letter, so neither is shown and
  // "ok" starts in column 1.
  local_write("Xx");  // the skipped byte arrives in the next write
  EXPECT_EQ(host_screen_cell(1, 1).ch, ' ');
  local_write("ok");
  EXPECT_EQ(host_screen_row_text(1).substr(0, 2), "ok");
}

}  // namespace

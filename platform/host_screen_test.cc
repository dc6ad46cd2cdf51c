/*
 * Checks the screen in two settings: as a model in memory, read back cell by cell, and drawn on a
 * pseudo-terminal whose master end the test reads as the sysop's terminal would. The screen, the
 * keyboard and the environment variables are shared by the whole process, so the fixtures set them
 * before a test and put them back after it. The heavier model tests run the same bytes twice,
 * whole and one at a time or with and without cells, and compare the resulting states. The
 * terminal tests first read away what earlier steps sent, so that a search finds only the output
 * of the step under test.
 */
#include "platform/host_screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/cp437_glyphs.h"
#include "platform/host_keyboard.h"
#include "platform/host_wait.h"
#include "test_support/caller_line.h"

namespace {

// --- The model ---------------------------------------------------------------

class ScreenModel : public ::testing::Test {
 protected:
  // The default shape gives 25 rows and light grey on black, and a reset also makes writes keep
  // their cells again, whatever the test before left.
  void SetUp() override { host_screen_reset({}); }
  void TearDown() override { host_screen_reset({}); }
  // A row's text is 80 characters with its trailing blanks, so an expected text must be as long to
  // compare equal.
  static std::string pad_to_row(std::string s) {
    s.resize(80, ' ');
    return s;
  }
};

// From column 79, a and b fill columns 79 and 80, and c goes to column 1 of row 2, which leaves
// the cursor in column 2.
TEST_F(ScreenModel, WriteAtRightEdge_WrapsToNextRowOfWindow) {
  host_screen_goto(79, 1);
  host_screen_write("abc");
  EXPECT_EQ(host_screen_cell(79, 1).ch, 'a');
  EXPECT_EQ(host_screen_cell(80, 1).ch, 'b');
  EXPECT_EQ(host_screen_cell(1, 2).ch, 'c');
  EXPECT_EQ(host_screen_cursor_column(), 2);
  EXPECT_EQ(host_screen_cursor_row(), 2);
}

TEST_F(ScreenModel, LineFeedOnWindowBottom_ScrollsOnlyTheWindow) {
  // Row 24 lies just below the window set next, so a scroll that took one row too many would move
  // this text.
  host_screen_goto(1, 24);
  host_screen_write("status");
  host_screen_set_window(1, 1, 80, 23);
  for (int i = 1; i <= 23; ++i) {
    host_screen_write("line " + std::to_string(i));
    // The last line gets no line end: one here would already scroll, and the single scroll under
    // test would be the second.
    if (i < 23) host_screen_write("\r\n");
  }
  // Changed only after the lines are written, so 0x1F in column 80, which "new" does not reach,
  // can come only from the scroll's blank fill.
  host_screen_set_attribute(0x1F);
  host_screen_write("\r\nnew");
  EXPECT_EQ(host_screen_row_text(1).substr(0, 6), "line 2");
  EXPECT_EQ(host_screen_row_text(22).substr(0, 7), "line 23");
  EXPECT_EQ(host_screen_row_text(23).substr(0, 4), "new ");
  // The row that scrolled in is blank in the current attribute.
  EXPECT_EQ(host_screen_cell(80, 23).attr, 0x1F);
  EXPECT_EQ(host_screen_row_text(24).substr(0, 6), "status");
}

TEST_F(ScreenModel, ControlBytes_BehaveAsThePcTeletype) {
  host_screen_goto(5, 3);
  // Two steps left from column 5 give column 3.
  host_screen_write("\b\b");
  EXPECT_EQ(host_screen_cursor_column(), 3);
  host_screen_write("\n");
  EXPECT_EQ(host_screen_cursor_column(), 3);  // LF keeps the column
  EXPECT_EQ(host_screen_cursor_row(), 4);
  host_screen_write("\r");
  EXPECT_EQ(host_screen_cursor_column(), 1);
  host_screen_write("\b");  // no step past the window's left edge
  EXPECT_EQ(host_screen_cursor_column(), 1);
  // The count is compared with a reading taken just before, so the check does not rest on what it
  // started from.
  int beeps = host_screen_beep_count();
  host_screen_write("\a");
  EXPECT_EQ(host_screen_beep_count(), beeps + 1);
  EXPECT_EQ(host_screen_cell(1, 4).ch, ' ');  // a bell leaves no mark
  // A tab takes one cell as a glyph and does not move to a tab stop, so the byte after it lands in
  // column 2.
  host_screen_write("\t\x01");                // other control codes are glyphs
  EXPECT_EQ(host_screen_cell(1, 4).ch, 9);
  EXPECT_EQ(host_screen_cell(2, 4).ch, 1);
}

TEST_F(ScreenModel, SmallWindow_CoordinatesAndWritesStayInside) {
  // Columns 11 to 20 and rows 3 to 5, so the window's own coordinates run from 1 to 10 and from 1
  // to 3.
  host_screen_set_window(11, 3, 20, 5);
  EXPECT_EQ(host_screen_where_x(), 1);
  EXPECT_EQ(host_screen_where_y(), 1);
  EXPECT_EQ(host_screen_cursor_column(), 11);
  EXPECT_EQ(host_screen_cursor_row(), 3);
  // Column 11 of a window ten wide, then row 4 of one three high: each is one step outside, the
  // nearest value that must be refused.
  host_screen_goto(11, 1);  // outside: ignored
  host_screen_goto(1, 4);
  EXPECT_EQ(host_screen_where_y(), 1);
  // Column 9, row 2 of the window is column 19, row 4 of the screen: w and x fill columns 19 and
  // 20, then y and z wrap to columns 11 and 12 of row 5.
  host_screen_goto(9, 2);
  host_screen_write("wxyz");
  EXPECT_EQ(host_screen_cell(19, 4).ch, 'w');
  EXPECT_EQ(host_screen_cell(20, 4).ch, 'x');
  EXPECT_EQ(host_screen_cell(11, 5).ch, 'y');
  EXPECT_EQ(host_screen_cell(21, 4).ch, ' ');
  // Window column 5 is screen column 15, so this clear covers columns 15 to 20 and must leave z in
  // column 12.
  host_screen_goto(5, 3);
  host_screen_clear_eol();
  EXPECT_EQ(host_screen_cell(12, 5).ch, 'z');
  host_screen_goto(1, 3);
  host_screen_clear_eol();
  EXPECT_EQ(host_screen_cell(11, 5).ch, ' ');
}

TEST_F(ScreenModel, ClearWindow_BlanksWindowInAttributeAndHomesCursor) {
  // 1999 characters, one short of the full screen: the last cell would wrap the cursor below the
  // bottom row and scroll.
  host_screen_write(std::string(80 * 25 - 1, 'X'));
  host_screen_set_window(1, 1, 80, 23);
  host_screen_set_attribute(0x17);
  // Moved away from the top left first, so that the cursor's return there is the clear's doing.
  host_screen_goto(10, 10);
  host_screen_clear_window();
  EXPECT_EQ(host_screen_cell(80, 23).ch, ' ');
  EXPECT_EQ(host_screen_cell(80, 23).attr, 0x17);
  // Row 24 is outside the window and keeps its text.
  EXPECT_EQ(host_screen_cell(1, 24).ch, 'X');
  EXPECT_EQ(host_screen_cursor_column(), 1);
  EXPECT_EQ(host_screen_cursor_row(), 1);
}

TEST_F(ScreenModel, ParkedCursor_IsHiddenUntilTextReturnsItToTheWindow) {
  host_screen_set_window(1, 1, 80, 23);
  // Row 26 is one below the 25 rows. The window starts at row 1, so its own row number for the
  // cursor is 26 as well.
  host_screen_park_cursor(1, 26);
  EXPECT_FALSE(host_screen_cursor_visible());
  EXPECT_EQ(host_screen_where_y(), 26);
  // A write cannot land below the window: the cursor comes back to the bottom row, 23, in the
  // column it was parked in, and is shown again.
  host_screen_write("x");
  EXPECT_TRUE(host_screen_cursor_visible());
  EXPECT_EQ(host_screen_cell(1, 23).ch, 'x');
}

TEST_F(ScreenModel, VideoServices_AnswerFromTheShape) {
  EXPECT_EQ(host_video_rows(), 25);
  EXPECT_EQ(host_video_char_rows(), 24);
  EXPECT_EQ(host_video_ega_info() & 0x08, 0);
  EXPECT_EQ(host_video_mode(), 3);
  // Rows, video mode and whether an EGA or VGA is active, in the order of ScreenShape's fields.
  host_screen_reset({50, 7, false});
  EXPECT_EQ(host_video_rows(), 50);
  EXPECT_EQ(host_video_char_rows(), 49);
  EXPECT_NE(host_video_ega_info() & 0x08, 0);
  EXPECT_EQ(host_video_mode(), 7);
  // The row count is held between 25 and 60: 10 becomes 25, and 200 below becomes 60.
  host_screen_reset({10});
  EXPECT_EQ(host_video_rows(), screen_min_rows);
  host_screen_reset({200});
  EXPECT_EQ(host_video_rows(), screen_max_rows);
}

TEST_F(ScreenModel, AttributeAtCursor_IsTheCellsAttribute) {
  host_screen_set_attribute(0x1E);
  host_screen_write("A");
  host_screen_goto(1, 1);
  EXPECT_EQ(host_video_attribute_at_cursor(), 0x1E);
  // This cell was not written, so it still has the reset's 0x07 although the current attribute is
  // 0x1E.
  host_screen_goto(2, 1);
  EXPECT_EQ(host_video_attribute_at_cursor(), 0x07);
}

TEST_F(ScreenModel, ScrollingOnAndOn_KeepsTheRowsInTheirOrder) {
  // The whole screen, then the caller window above two status rows.
  for (int bottom : {25, 23}) {
    host_screen_reset({});
    host_screen_goto(1, 25);
    host_screen_write("status");
    host_screen_set_window(1, 1, 80, bottom);
    for (int i = 1; i <= 100; ++i) host_screen_write("line " + std::to_string(i) + "\r\n");
    for (int row = 1; row < bottom; ++row)
      EXPECT_EQ(host_screen_row_text(row), pad_to_row("line " + std::to_string(100 - bottom + 1 + row))) << row;
    EXPECT_EQ(host_screen_row_text(bottom), std::string(80, ' '));
    // With the bottom at 25 the status row is part of the window and gets overwritten, so it can
    // be checked only for the smaller window.
    if (bottom < 25) {
      EXPECT_EQ(host_screen_row_text(25), pad_to_row("status"));
    }
  }
}

// A scroll of whole rows moves the window's part of the row table in blocks:
// windows of every height, at the top and at the bottom of the tallest
// screen, keep their rows in order and leave the rows around them alone.
TEST_F(ScreenModel, WholeRowWindowsOfEveryHeight_ScrollTheirRowsOnly) {
  for (int height = 1; height <= screen_max_rows; ++height) {
    // The window at the top, at the bottom and in the middle of the screen. A height of 1 gives
    // the tops 1, 60 and 30; a height of 60 gives 1 three times.
    for (int top : {1, screen_max_rows - height + 1, (screen_max_rows - height) / 2 + 1}) {
      const int bottom = top + height - 1;
      host_screen_reset({screen_max_rows});
      for (int row = 1; row <= screen_max_rows; ++row) {
        host_screen_goto(1, row);
        // A numbered text in each row, so that a row moved by mistake shows both that it moved and
        // where it came from.
        host_screen_write("outside " + std::to_string(row));
      }
      host_screen_set_window(1, top, screen_columns, bottom);
      host_screen_clear_window();
      for (int i = 1; i <= height + 3; ++i) host_screen_write("\r\nline " + std::to_string(i));
      for (int row = 1; row <= screen_max_rows; ++row) {
        const int line = row - top + 4;  // the last height lines, the newest at the bottom
        const std::string expected =
            row < top || row > bottom ? "outside " + std::to_string(row) : "line " + std::to_string(line);
        ASSERT_EQ(host_screen_row_text(row), pad_to_row(expected))
            << "window rows " << top << ".." << bottom << ", row " << row;
      }
    }
  }
}

TEST_F(ScreenModel, NarrowWindowScrolling_MovesOnlyItsOwnCells) {
  host_screen_write(std::string(80 * 25 - 1, '#'));
  host_screen_set_window(11, 3, 20, 5);
  host_screen_set_attribute(0x1F);
  host_screen_write("one\r\ntwo\r\nthree\r\nfour");
  // Eight characters in, so the 14 taken are columns 9 to 22: the ten of the window with two
  // neighbours on each side. The window was not cleared, so # still stands behind the moved words.
  EXPECT_EQ(host_screen_row_text(3).substr(8, 14), "##two#########");
  EXPECT_EQ(host_screen_row_text(4).substr(8, 14), "##three#######");
  // The row that scrolled in was blanked before "four" was written, so blanks follow the word up
  // to column 20 and the # beyond stays.
  EXPECT_EQ(host_screen_row_text(5).substr(8, 14), "##four      ##");
  EXPECT_EQ(host_screen_cell(20, 5).attr, 0x1F);
  EXPECT_EQ(host_screen_cell(21, 5).attr, 0x07);
  EXPECT_EQ(host_screen_row_text(2), std::string(80, '#'));
  EXPECT_EQ(host_screen_row_text(6), std::string(80, '#'));
}

// Long writes go eight bytes at a time while a word holds no control: every
// glyph, control and edge must land as it would byte by byte.
TEST_F(ScreenModel, LongWritesWithControlsAndLowGlyphs_LandByteByByte) {
  // Bytes are written from the given column of row 1. The expected row1 is read from that same
  // column on and row2 from column 1, each for as many characters as it has.
  struct Case {
    const char* name;
    int column;
    std::string bytes;
    std::string row1;
    std::string row2;
    // The wrap comes at once after column 80 and does not wait for the next glyph: eight bytes
    // from column 73 end with the cursor at column 1 of row 2.
    int cursor_column;
    int cursor_row;
  } cases[] = {
      {"plain run", 1, "abcdefghijklmnopqrstu", "abcdefghijklmnopqrstu", "", 22, 1},
      {"CR inside a word", 1, "abcdefghij\rXY", "XYcdefghij", "", 3, 1},
      {"LF then BS inside a word", 1, "abcdef\nghi\b\bZ", "abcdef", "      gZi", 9, 2},
      {"bell leaves no mark", 1, "abcd\aefgh", "abcdefgh", "", 9, 1},
      {"low bytes that are glyphs", 1,
       "a\x01\x02\x09\x0b\x0c\x0e\x1b\x1a"
       "b",
       "a\x01\x02\x09\x0b\x0c\x0e\x1b\x1a"
       "b",
       "", 11, 1},
      {"wrap inside a word", 75, "abcdefghijkl", "abcdef", "ghijkl", 7, 2},
      {"wrap exactly at the edge", 73, "abcdefgh", "abcdefgh", "", 1, 2},
  };
  for (const Case& c : cases) {
    host_screen_reset({});
    host_screen_set_attribute(0x4E);
    host_screen_goto(c.column, 1);
    host_screen_write(c.bytes);
    const std::string row1 = host_screen_row_text(1).substr(static_cast<std::size_t>(c.column - 1));
    EXPECT_EQ(row1.substr(0, c.row1.size()), c.row1) << c.name;
    EXPECT_EQ(host_screen_row_text(2).substr(0, c.row2.size()), c.row2) << c.name;
    EXPECT_EQ(host_screen_cursor_column(), c.cursor_column) << c.name;
    EXPECT_EQ(host_screen_cursor_row(), c.cursor_row) << c.name;
    // Two neighbouring cells, since cells written several at a time must each get the attribute.
    EXPECT_EQ(host_screen_cell(c.column, 1).attr, 0x4E) << c.name;
    EXPECT_EQ(host_screen_cell(c.column + 1, 1).attr, 0x4E) << c.name;
  }
}

// Writes fill whole rows sixteen cells at a time where no control stands;
// any block, in any window, must leave what its bytes one at a time leave.
TEST_F(ScreenModel, RandomBlocksInAnyWindow_LandAsTheirBytesOneByOne) {
  // A fixed seed gives the same blocks in each run of the test, so a failing round can be
  // repeated.
  std::mt19937 random(99);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // The full screen, the caller's window, one 26 columns wide, one of 11 columns at the right
  // edge, and a single row of 17 columns in which each wrap scrolls.
  const ScreenWindow windows[] = {{1, 1, 80, 25}, {1, 1, 80, 23}, {11, 3, 36, 9}, {70, 20, 80, 25}, {1, 5, 17, 5}};
  auto state = [] {
    std::vector<int> s;
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) {
        s.push_back(host_screen_cell(c, r).ch);
        s.push_back(host_screen_cell(c, r).attr);
      }
    s.push_back(host_screen_cursor_column());
    s.push_back(host_screen_cursor_row());
    // Both runs start with a reset, so this compares equal only as long as a reset puts the bell
    // count back to the same value.
    s.push_back(host_screen_beep_count());
    return s;
  };
  for (int round = 0; round < 200; ++round) {
    const ScreenWindow& w = windows[round % 5];
    std::string bytes;
    for (int k = pick(300); k > 0; --k) {
      const int kind = pick(10);
      // About one byte in ten is a control, one in ten any byte below 32, which may be a control
      // too, and the rest run from 32 to 255.
      bytes += static_cast<char>(kind == 0 ? "\r\n\b\a"[pick(4)] : kind == 1 ? pick(32) : 32 + pick(224));
    }
    const int column = 1 + pick(w.right - w.left + 1);
    const std::uint8_t attr = static_cast<std::uint8_t>(pick(256));
    auto run = [&](bool one_by_one) {
      host_screen_reset({});
      // Dots in the reset's attribute tell a cell that was left alone from one that was blanked.
      host_screen_write(std::string(80 * 25 - 1, '.'));
      host_screen_set_window(w.left, w.top, w.right, w.bottom);
      // This draws from the shared generator inside the run, so the two runs get the same row only
      // if they start from the same generator state.
      host_screen_goto(column, 1 + pick(w.bottom - w.top + 1));
      host_screen_set_attribute(attr);
      if (one_by_one)
        for (char c : bytes) host_screen_write(std::string_view(&c, 1));
      else host_screen_write(bytes);
      return state();
    };
    std::mt19937 same = random;  // both runs start the cursor on the same row
    const std::vector<int> expected = run(true);
    // pick refers to random itself, so putting the saved state back makes the second run draw the
    // same row as the first.
    random = same;
    ASSERT_EQ(run(false), expected) << "round " << round;
  }
}

// A write first finds its next stop, sixteen, eight or four bytes at a time
// and then in the blocks that end the bytes, and only then writes the glyphs
// before it: a stop, or a low glyph that is none, at every place of writes
// of every length up to three blocks, from columns that wrap at every place,
// with the cells kept and given up, must leave what the bytes one by one do.
TEST_F(ScreenModel, OneStopAtEveryPlaceOfEveryLength_LandsAsTheBytesOneByOne) {
  auto state = [] {
    std::vector<int> s;
    // Character and attribute packed into one number: 0xCD in attribute 0x1E gives 0xCD1E.
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) s.push_back(host_screen_cell(c, r).ch << 8 | host_screen_cell(c, r).attr);
    s.push_back(host_screen_cursor_column());
    s.push_back(host_screen_cursor_row());
    s.push_back(host_screen_beep_count());
    return s;
  };
  // The four controls, the ESC, at which only the escape write stops, and three low bytes that are
  // plain glyphs to both kinds of write.
  const char odd_bytes[] = {'\r', '\n', '\b', '\a', '\x1b', '\x01', '\x0e', '\x1a'};
  for (bool keep : {true, false}) {
    for (std::size_t length = 1; length <= 48; ++length) {
      // The place equal to the length is past the last byte, so that round writes the filler with
      // no odd byte in it.
      for (std::size_t at = 0; at <= length; ++at) {
        for (char odd : odd_bytes) {
          // The filler has its top bit set, which a scan of several bytes at once must not take
          // for a control.
          std::string bytes(length, '\xcd');
          if (at < length) bytes[at] = odd;
          // Spreads the start over the columns so that the wrap falls at differing places: length
          // 10 with the stop at 4 gives 82, which is 2 past 80, so column 3.
          const int column = 1 + static_cast<int>((length * 7 + at * 3) % 80);
          auto run = [&](bool one_by_one, bool to_escape) {
            host_screen_reset({});
            // Has to follow the reset, which would make the screen keep its cells again.
            host_screen_keep_cells(keep);
            // Row 24 leaves one row below: a wrap reaches row 25, and a line feed after it
            // scrolls.
            host_screen_goto(column, 24);
            host_screen_set_attribute(0x1E);
            std::size_t taken = 0;
            if (to_escape) {
              if (one_by_one) {
                for (char c : bytes) {
                  // A lone ESC writes nothing and returns 0, so the count of the bytes before it
                  // is what the whole write must return.
                  if (host_screen_write_to_escape(std::string_view(&c, 1)) == 0) break;
                  ++taken;
                }
              } else {
                taken = host_screen_write_to_escape(bytes);
              }
            } else if (one_by_one) {
              for (char c : bytes) host_screen_write(std::string_view(&c, 1));
            } else {
              host_screen_write(bytes);
            }
            std::vector<int> s = state();
            s.push_back(static_cast<int>(taken));
            return s;
          };
          for (bool to_escape : {false, true}) {
            const std::vector<int> expected = run(true, to_escape);
            ASSERT_EQ(run(false, to_escape), expected)
                << "length " << length << " stop at " << at << " byte " << int{odd} << (to_escape ? " to ESC" : "")
                << (keep ? "" : " no cells");
          }
        }
      }
    }
  }
  host_screen_keep_cells(true);
}

TEST_F(ScreenModel, WriteToEscape_StopsBeforeTheEscAndLeavesAParkedCursorForOneInFront) {
  // Two letters, CR, LF and two letters stand before the ESC, so it is at position 6.
  EXPECT_EQ(host_screen_write_to_escape("ab\r\ncd\x1b[0mef"), 6u);
  EXPECT_EQ(host_screen_row_text(1).substr(0, 3), "ab ");
  EXPECT_EQ(host_screen_row_text(2).substr(0, 3), "cd ");
  EXPECT_EQ(host_screen_cursor_column(), 3);
  // From column 3, 78 go on row 2 and the other 22 on row 3.
  EXPECT_EQ(host_screen_write_to_escape(std::string(100, 'x')), 100u);
  EXPECT_EQ(host_screen_cursor_row(), 3);
  host_screen_park_cursor(1, 26);
  // With an ESC in front, or with no bytes at all as below, nothing is written, so the parked
  // cursor must stay hidden.
  EXPECT_EQ(host_screen_write_to_escape("\x1b[s"), 0u);
  EXPECT_FALSE(host_screen_cursor_visible());
  EXPECT_EQ(host_screen_write_to_escape(""), 0u);
  EXPECT_FALSE(host_screen_cursor_visible());
  // A bell puts no glyph on the screen, yet it counts as a byte written and brings the cursor
  // back.
  EXPECT_EQ(host_screen_write_to_escape("\a\x1b"), 1u);
  EXPECT_TRUE(host_screen_cursor_visible());
}

// A screen that gives up its cells against one that keeps them: the same
// writes, clears, moves and windows leave both with the same cursor, window,
// attribute and bells after every step, and the writes that stop at an ESC
// take the same bytes.
TEST_F(ScreenModel, CellsGivenUp_LeaveCursorWindowAttributeAndBellsAsTheCellsDo) {
  struct Step {
    char op;  // w write, e write to escape, b write a byte, g go to, n window, c clear window, l clear to end of line,
              // p park, a attribute
    std::string bytes;
    // A go to or park uses x and y, a window all four, and an attribute step carries its value in
    // x.
    int x = 0, y = 0, x2 = 0, y2 = 0;
  };
  std::string low_glyphs;
  // All bytes from 0 to 31, so the four controls and the ESC are among them.
  for (int b = 0; b < 32; ++b) low_glyphs += static_cast<char>(b);
  const std::vector<std::vector<Step>> sequences = {
      // A display: colours and text, a line end each as texts of their own, past the bottom.
      {{'a', "", 0x1E},
       {'w', std::string(79, 'x')},
       {'b', "\r"},
       {'b', "\n"},
       {'w', std::string(500, '\xcd')},
       {'w', "\r\n\r\n\r\n"},
       {'w', std::string(3000, 'y') + "\r\n"},
       {'e', "abc\x1b[0m"},
       {'e', "\x1b[1m"},
       {'w', low_glyphs + low_glyphs},
       {'b', "\a"},
       {'b', "\x1b"},
       {'b', "\xdb"}},
      // A window with a wrap at its edge, a scroll inside it, a clear and a parked cursor.
      {{'n', "", 11, 3, 36, 9},
       {'g', "", 20, 2},
       {'w', std::string(40, 'z') + "\n\n\n\n\n\n\n\b\b"},
       {'l', ""},
       {'c', ""},
       {'p', "", 1, 26},
       {'e', "\x1b[K"},
       {'w', "q"},
       {'p', "", 1, 26},
       {'b', "r"},
       {'n', "", 70, 20, 80, 25},
       {'w', std::string(200, 'k')},
       {'g', "", 11, 1},
       {'g', "", 1, 1}},
      // Lines of the width and one short of it, the bottom row of a full screen.
      {{'g', "", 1, 25},
       {'w', std::string(80, 'a')},
       {'w', std::string(79, 'b') + "\r"},
       {'e', std::string(17, 'c') + "\x07\x08\x0a\x0d" + std::string(33, 'd') + "\x1b"},
       {'w', "\t\x0c\x1a"}},
  };
  // The cells are left out on purpose: they are what the two screens may differ in.
  auto state = [] {
    const ScreenWindow w = host_screen_window();
    return std::vector<int>{host_screen_cursor_column(),
                            host_screen_cursor_row(),
                            host_screen_where_x(),
                            host_screen_where_y(),
                            w.left,
                            w.top,
                            w.right,
                            w.bottom,
                            host_screen_attribute(),
                            host_screen_beep_count(),
                            host_screen_cursor_visible()};
  };
  auto run = [&state](const std::vector<Step>& steps, bool keep) {
    host_screen_reset({});
    host_screen_keep_cells(keep);
    std::vector<std::vector<int>> states;
    for (const Step& st : steps) {
      // Stays -1 for steps that return no count, so their entries compare equal.
      int taken = -1;
      switch (st.op) {
        case 'w': host_screen_write(st.bytes); break;
        case 'e': taken = static_cast<int>(host_screen_write_to_escape(st.bytes)); break;
        case 'b': host_screen_write_byte(static_cast<std::uint8_t>(st.bytes[0])); break;
        case 'g': host_screen_goto(st.x, st.y); break;
        case 'n': host_screen_set_window(st.x, st.y, st.x2, st.y2); break;
        case 'c': host_screen_clear_window(); break;
        case 'l': host_screen_clear_eol(); break;
        case 'p': host_screen_park_cursor(st.x, st.y); break;
        case 'a': host_screen_set_attribute(static_cast<std::uint8_t>(st.x)); break;
      }
      // Recorded after each step, so a difference is reported at the step that caused it and not
      // only at the end.
      states.push_back(state());
      states.back().push_back(taken);
    }
    return states;
  };
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    SCOPED_TRACE("sequence " + std::to_string(i));
    const auto kept = run(sequences[i], true);
    const auto given_up = run(sequences[i], false);
    // The loop below uses one index for both lists, so their lengths must agree first.
    ASSERT_EQ(kept.size(), given_up.size());
    for (std::size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(kept[k], given_up[k]) << "step " << k;
  }
  // Kept again, the cells start blank in light grey.
  host_screen_reset({});
  host_screen_keep_cells(false);
  host_screen_write("written while nobody kept it");
  host_screen_keep_cells(true);
  EXPECT_EQ(host_screen_row_text(1), std::string(80, ' '));
  EXPECT_EQ(host_screen_cell(1, 1).attr, 0x07);
  EXPECT_TRUE(host_screen_keeps_cells());
  host_screen_keep_cells(false);
  // The reset alone must turn keeping on again; the fixture's resets between tests rely on that.
  host_screen_reset({});
  EXPECT_TRUE(host_screen_keeps_cells());
}

TEST(Cp437Glyphs, UpperHalf_MapsBackToItsByte) {
  for (int b = 128; b < 256; ++b) EXPECT_EQ(cp437_of_unicode(cp437_glyphs[b]), b) << b;
  EXPECT_EQ(cp437_glyphs[0xCD], U'═');
  EXPECT_EQ(cp437_glyphs[0xC9], U'╔');
  EXPECT_EQ(cp437_glyphs[24], U'↑');
  EXPECT_EQ(cp437_high_byte_of(U'█'), 0xDB);
  // This face is code page 437's character 1, in the lower half, so a lookup among the high bytes
  // finds none.
  EXPECT_EQ(cp437_high_byte_of(U'☺'), -1);
}

// --- On a terminal -------------------------------------------------------------

long long now_ms() {
  timespec ts;
  // The monotonic clock does not jump when the system time is set, so a deadline taken from it
  // holds.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A pseudo-terminal of 30 rows and 100 columns as the sysop's terminal, named
// by HVKCONSOLE, with TERM=xterm.
class ScreenOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    // O_NOCTTY keeps the new terminal from becoming the test process's controlling terminal.
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    path = ptsname(master);
    winsize ws{};
    // More rows than the minimum of 25, so a test can tell that the count came from the terminal.
    ws.ws_row = 30;
    ws.ws_col = 100;
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
    // Opened briefly to record the modes before the screen makes them raw; later checks compare
    // with these.
    int slave = open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    close(slave);
    const char* t = std::getenv("TERM");
    // Copied, because the setenv below may make the pointer from getenv invalid.
    old_term = t ? t : "";
    setenv("TERM", "xterm", 1);
    setenv("HVKCONSOLE", path.c_str(), 1);
    // An open does nothing on a screen that is already open, so it is closed first to make the new
    // settings count.
    host_screen_close();
    host_screen_open();
  }
  void TearDown() override {
    // Comes while the master is still open, because closing writes the restoring sequences and the
    // last rows to the terminal.
    host_screen_close();
    setenv("HVKCONSOLE", "none", 1);
    if (old_term.empty()) unsetenv("TERM");
    else setenv("TERM", old_term.c_str(), 1);
    host_screen_reset({});
    host_keyboard_clear();
    if (master >= 0) close(master);
  }
  // What the terminal received, read until it has been quiet for a while.
  std::string received(int quiet_ms = 60) { return test_support::read_with_timeout(master, quiet_ms, quiet_ms); }
  bool slave_modes_as_before() {
    int slave = open(path.c_str(), O_RDWR | O_NOCTTY);
    termios now{};
    tcgetattr(slave, &now);
    close(slave);
    // Local, input and output flags, which hold echo, line input and the line end translation.
    return now.c_lflag == before.c_lflag && now.c_iflag == before.c_iflag && now.c_oflag == before.c_oflag;
  }
  int master = -1;
  std::string path;
  termios before{};
  std::string old_term;
};

TEST_F(ScreenOnPty, Open_TakesTheTerminalsRowsAndItsAlternateScreen) {
  ASSERT_TRUE(host_screen_on_terminal());
  EXPECT_EQ(host_video_rows(), 30);
  EXPECT_EQ(host_video_mode(), 3);
  EXPECT_NE(received().find("\x1b[?1049h"), std::string::npos);
  EXPECT_FALSE(slave_modes_as_before());  // raw while the door runs
}

TEST_F(ScreenOnPty, BoxInColour_ReachesTheTerminalAsUnicodeWithColours) {
  ASSERT_TRUE(host_screen_on_terminal());
  // Reads away what opening the screen sent.
  received();
  host_screen_set_attribute(0x1E);  // bright yellow on blue
  host_screen_write(cp437(u8"╔═╗").view());
  host_screen_flush();
  std::string out = received();
  EXPECT_NE(out.find("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"), std::string::npos) << out;  // ╔═╗
  // In 0x1E the foreground is 6 plus the bright bit and the background is 1. The PC counts blue as
  // 1 and red as 4 and ANSI the other way round, so 6 becomes yellow, 33, blue becomes 44, and the
  // bright bit is sent as bold.
  EXPECT_NE(out.find("\x1b[33m"), std::string::npos);
  EXPECT_NE(out.find("\x1b[44m"), std::string::npos);
  // Bold, as xterm's sgr writes it or as a bare SGR 1.
  EXPECT_TRUE(out.find("\x1b[0;1m") != std::string::npos || out.find("\x1b[1m") != std::string::npos) << out;
}

TEST_F(ScreenOnPty, StreamOfWrites_DrawsAtMostEveryInterval_IdleWaitDrawsTheRest) {
  ASSERT_TRUE(host_screen_on_terminal());
  received();
  host_screen_write("P");
  // Draws without regard to the interval and starts it anew for the write that follows.
  host_screen_flush();
  host_screen_write("Q");
  host_screen_flush_if_due();  // P was drawn just now: Q waits
  std::string out = received(30);
  EXPECT_NE(out.find('P'), std::string::npos);
  EXPECT_EQ(out.find('Q'), std::string::npos);
  host_run_yield_hooks();  // the idle wait draws what is left
  // Waiting out 30 ms of quiet here also lets the interval of about 20 ms pass, so R is due at
  // once.
  EXPECT_NE(received(30).find('Q'), std::string::npos);
  host_screen_write("R");
  host_screen_flush_if_due();  // the last drawing is older than the interval
  EXPECT_NE(received(30).find('R'), std::string::npos);
}

TEST_F(ScreenOnPty, Close_RestoresScreenCursorAndModes) {
  ASSERT_TRUE(host_screen_on_terminal());
  // Row 40 is below the 30 rows and parking hides the cursor, so the close has a hidden cursor to
  // show again.
  host_screen_park_cursor(1, 40);
  host_screen_flush();
  received();
  host_screen_close();
  std::string out = received();
  EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos) << out;
  EXPECT_TRUE(slave_modes_as_before());
  EXPECT_FALSE(host_screen_on_terminal());
}

TEST_F(ScreenOnPty, EmergencyRestore_LeavesTheTerminalUsable) {
  ASSERT_TRUE(host_screen_on_terminal());
  received();
  host_screen_emergency_restore();
  std::string out = received();
  EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos) << out;
  // Leaving the alternate screen is not enough: a terminal still in raw mode would not echo or
  // edit what is typed at the shell.
  EXPECT_TRUE(slave_modes_as_before());
}

TEST_F(ScreenOnPty, SuspendAndResume_HandTheTerminalOverAndRedraw) {
  ASSERT_TRUE(host_screen_on_terminal());
  host_screen_write("shell test");
  host_screen_flush();
  received();
  host_screen_suspend();
  EXPECT_NE(received().find("\x1b[?1049l"), std::string::npos);
  EXPECT_TRUE(slave_modes_as_before());
  // While the shell has the terminal, the screen's side must not read its keys.
  EXPECT_FALSE(host_keyboard_attached());
  host_screen_resume();
  std::string out = received();
  EXPECT_NE(out.find("\x1b[?1049h"), std::string::npos);
  // This text was already drawn before the suspend, so drawing only the changes would leave it
  // out; a resume has to draw the whole screen.
  EXPECT_NE(out.find("shell test"), std::string::npos);
  EXPECT_TRUE(host_keyboard_attached());
}

TEST_F(ScreenOnPty, ScrolledScreen_IsDrawnWithEveryRowWhereItNowStands) {
  ASSERT_TRUE(host_screen_on_terminal());
  host_screen_flush();
  received();
  for (int i = 1; i <= 40; ++i) host_screen_write("row " + std::to_string(i) + " of the stream\r\n");
  host_screen_flush();
  const std::string out = received();
  // 30 rows: rows 1..29 hold the rows 12..40 of the stream, the last is blank.
  for (int i = 12; i <= 40; ++i) EXPECT_NE(out.find("row " + std::to_string(i) + " of"), std::string::npos) << i;
  EXPECT_EQ(host_screen_row_text(1).substr(0, 6), "row 12");
}

TEST_F(ScreenOnPty, TerminalResized_RedrawsTheWholeModel) {
  ASSERT_TRUE(host_screen_on_terminal());
  host_screen_write("kept across a resize");
  host_screen_flush();
  received();
  winsize ws{};
  ws.ws_row = 40;
  ws.ws_col = 120;
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
  // Sent by hand, since the kernel signals the processes that have this as their controlling
  // terminal, and the test does not.
  raise(SIGWINCH);
  host_run_yield_hooks();
  // The text had been drawn and read away before, so it appears again only if the screen is drawn
  // in full.
  EXPECT_NE(received().find("kept across a resize"), std::string::npos);
  EXPECT_EQ(host_video_rows(), 30);  // the PC screen keeps its shape
}

TEST_F(ScreenOnPty, KeysTypedOnTheTerminal_ReachTheKeyboard) {
  ASSERT_TRUE(host_screen_on_terminal());
  // The sequence xterm sends for F1, then Enter.
  ASSERT_EQ(write(master, "\x1bOP\r", 4), 4);
  std::string keys;
  long long end = now_ms() + 1000;
  // F1 arrives as two bytes, a zero and the scan code 0x3B, and Enter as one, so three are
  // awaited, for a second at most.
  while (keys.size() < 3 && now_ms() < end) {
    if (host_keyboard_ready()) keys += static_cast<char>(host_keyboard_read());
    else host_yield(5);
  }
  // The length is given because the text starts with a zero byte, which would otherwise end it.
  EXPECT_EQ(keys, std::string("\0\x3B\r", 3));  // Enter stays CR in the terminal's modes
}

TEST(ScreenSetting, PathThatIsNoTerminal_LeavesScreenInMemoryWithNote) {
  host_screen_close();
  setenv("HVKCONSOLE", "/nonexistent/tty", 1);
  ::testing::internal::CaptureStderr();
  host_screen_open();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(host_screen_on_terminal());
  // The note on standard error names the path that was set.
  EXPECT_NE(err.find("/nonexistent/tty"), std::string::npos);
  host_screen_close();
  // This one can be opened but is no terminal, so it fails at a later point than the missing path.
  setenv("HVKCONSOLE", "/dev/null", 1);
  ::testing::internal::CaptureStderr();
  host_screen_open();
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(host_screen_on_terminal());
  host_screen_close();
  // Also leaves the setting at memory only for whatever test runs next.
  setenv("HVKCONSOLE", "none", 1);
  host_screen_open();
  EXPECT_FALSE(host_screen_on_terminal());
  host_screen_close();
}

}  // namespace

/*
 * Exercises the local screen layer against a host screen of a chosen shape with no console
 * attached, then checks the resulting cells, cursor, attributes and keys. Each test begins with a
 * fresh console from the fixture, and the layout tests start it again with their own shape and
 * environment. The environment and the host screen are process-wide, so the fixture clears PCB and
 * OVCRT, the screen and the keyboard after each test.
 */
#include "screen/local_screen.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <string>

#include "platform/host_keyboard.h"
#include "platform/host_screen.h"
#include "screen/ansi_interpreter.h"
#include "screen/screen_reset.h"

namespace {

void set_env(const char* name, const char* value) {
  // A null value removes the variable, while an empty string leaves it set but empty; the layout
  // cases need both states.
  if (value) setenv(name, value, 1);
  else unsetenv(name);
}

class LocalScreen : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }
  void TearDown() override {
    unsetenv("PCB");
    unsetenv("OVCRT");
    host_screen_reset({});
    host_keyboard_clear();
  }
  // The environment and the screen shape have to be in place before console_init, which reads both
  // to choose caller_rows and direct_video. Leaving out pcb or ovcrt removes that variable, so
  // nothing set in the developer's shell can change a result.
  void start(const ScreenShape& shape, const char* pcb = nullptr, const char* ovcrt = nullptr) {
    setenv("HVKCONSOLE", "none", 1);
    set_env("PCB", pcb);
    set_env("OVCRT", ovcrt);
    host_screen_reset(shape);
    console_init();
  }
};

// --- The layout ----------------------------------------------------------------

struct LayoutCase {
  const char* name;
  ScreenShape shape;
  const char* pcb;
  const char* ovcrt;
  int caller_rows;
  bool direct_video;
};

// GoogleTest finds this by its name and argument types, and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class ConsoleLayout : public LocalScreen, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ConsoleLayout, Init_SplitsTheScreen) {
  const LayoutCase& c = GetParam();
  // SetUp has already started a default console, so this second start also shows that console_init
  // replaces an earlier layout.
  start(c.shape, c.pcb, c.ovcrt);
  EXPECT_EQ(caller_rows, c.caller_rows) << c.name;
  EXPECT_EQ(direct_video, c.direct_video) << c.name;
  ScreenWindow w = host_screen_window();
  EXPECT_EQ(w.top, 1);
  EXPECT_EQ(w.bottom, c.caller_rows + 2) << c.name << ": the window is the whole screen";
  EXPECT_EQ(local_screen_rows(), c.caller_rows + 2);
}

// With direct video and EGA information present, caller_rows is the screen's rows less two, so 43
// rows give 41. The other cases fall back to 23, and the lower-case and empty values show which
// settings do not count.
INSTANTIATE_TEST_SUITE_P(
    Rows, ConsoleLayout,
    ::testing::Values(LayoutCase{"25 rows", {25, 3, true}, nullptr, nullptr, 23, true},
                      LayoutCase{"50 rows direct video", {50, 3, true}, nullptr, nullptr, 48, true},
                      LayoutCase{"43 rows direct video", {43, 3, true}, nullptr, nullptr, 41, true},
                      LayoutCase{"50 rows with PCB=/BIO", {50, 3, true}, "/BIO", nullptr, 23, false},
                      LayoutCase{"50 rows with /BIO among others", {50, 3, true}, "/M:3 /BIO", nullptr, 23, false},
                      LayoutCase{"50 rows with lower-case /bio", {50, 3, true}, "/bio", nullptr, 48, true},
                      LayoutCase{"50 rows with OVCRT set", {50, 3, true}, nullptr, "1", 23, false},
                      LayoutCase{"50 rows with OVCRT empty", {50, 3, true}, nullptr, "", 48, true},
                      LayoutCase{"50 rows without EGA or VGA", {50, 3, false}, nullptr, nullptr, 23, true},
                      LayoutCase{"50 rows monochrome VGA", {50, 7, true}, nullptr, nullptr, 48, true}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) {
      std::string n;
      // GoogleTest accepts only letters, digits and underscores here, so "PCB=/BIO" becomes
      // "PCB__BIO". Two names that differ only in punctuation would collide. The cast is needed
      // because isalnum is undefined for negative char values.
      for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return n;
    });

TEST_F(LocalScreen, WholeScreenWithBio_StopsAtRow25OnA50RowScreen) {
  start({50, 3, true}, "/BIO");
  local_window_whole();
  // Row 25 is the last row of the window, 23 + 2, although the screen itself has 50. The line feed
  // must therefore scroll the window, leaving the x on row 25 and row 26 untouched.
  local_goto(1, 25);
  local_write("\r\nx");  // the whole screen's last row scrolls
  EXPECT_EQ(host_screen_cell(1, 25).ch, 'x');
  EXPECT_EQ(host_screen_cell(1, 26).ch, ' ');
}

TEST_F(LocalScreen, CallerWindowText_ScrollsAboveTheStatusRows) {
  local_window_whole();
  local_goto(1, 24);
  local_write("status one");
  local_goto(1, 25);
  local_write("status two");
  local_window_caller();
  for (int i = 1; i <= 30; ++i) local_write("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(host_screen_row_text(1).substr(0, 8), "line 9  ");
  EXPECT_EQ(host_screen_row_text(22).substr(0, 8), "line 30 ");
  EXPECT_EQ(host_screen_row_text(23), std::string(80, ' '));
  EXPECT_EQ(local_cursor_row(), 23);
  EXPECT_EQ(host_screen_row_text(24).substr(0, 10), "status one");
  EXPECT_EQ(host_screen_row_text(25).substr(0, 10), "status two");
}

// --- Primitives ----------------------------------------------------------------

TEST_F(LocalScreen, Goto_ValuesBelowOneBecomeOne) {
  local_goto(30, 10);
  local_goto(0, 0);
  EXPECT_EQ(local_cursor_column(), 1);
  EXPECT_EQ(local_cursor_row(), 1);
  local_goto(-5, 4);
  EXPECT_EQ(local_cursor_column(), 1);
  EXPECT_EQ(local_cursor_row(), 4);
}

TEST_F(LocalScreen, MoveToColumn_BackOnTheRowOrBlanksForward) {
  local_write("abcdef");
  local_move_to_column(3);
  EXPECT_EQ(local_cursor_column(), 3);
  EXPECT_EQ(host_screen_row_text(1).substr(0, 6), "abcdef");  // moving back erases nothing
  local_black_on_light_grey();
  local_goto(10, 1);
  local_move_to_column(15);
  EXPECT_EQ(local_cursor_column(), 15);
  // The five blanks written from column 10 to 14 carry the current attribute, which proves that
  // moving right paints cells and does not just move the cursor.
  for (int c = 10; c < 15; ++c) EXPECT_EQ(host_screen_cell(c, 1).attr, 0x70) << c;
  local_move_to_column(15);
  EXPECT_EQ(local_cursor_column(), 15);
  local_move_to_column(200);  // never past the edge onto the next row
  EXPECT_EQ(local_cursor_column(), 80);
  EXPECT_EQ(local_cursor_row(), 1);
}

TEST_F(LocalScreen, WriteCharAndBlank_AdvanceTheCursor) {
  local_write_char('Z');
  local_write_blank();
  local_write_char('\x18');  // up arrow glyph, not a control
  EXPECT_EQ(host_screen_row_text(1).substr(0, 3), "Z \x18");
  EXPECT_EQ(local_cursor_column(), 4);
}

TEST_F(LocalScreen, ColourPresets_AreThePcAttributes) {
  local_bright_white_on_black();
  EXPECT_EQ(local_attribute(), 0x0F);
  local_black_on_light_grey();
  EXPECT_EQ(local_attribute(), 0x70);
  local_blinking_black_on_light_grey();
  EXPECT_EQ(local_attribute(), 0xF0);
}

TEST_F(LocalScreen, SaveAndRestoreAttribute_NestInOrder) {
  // The saves stack up as 0x1E and then 0x70, while 0x0F is never saved, so the restores give 0x70
  // first and 0x1E second.
  local_set_attribute(0x1E);
  local_save_attribute();
  local_black_on_light_grey();
  local_save_attribute();
  local_bright_white_on_black();
  local_restore_attribute();
  EXPECT_EQ(local_attribute(), 0x70);
  local_restore_attribute();
  EXPECT_EQ(local_attribute(), 0x1E);
  local_restore_attribute();  // nothing saved: unchanged
  EXPECT_EQ(local_attribute(), 0x1E);
}

TEST_F(LocalScreen, ClearWindowAndEol_UseTheCurrentAttribute) {
  // 240 characters fill rows 1 to 3 completely, so the clears below have text to remove. Clearing
  // from column 5 of row 2 leaves 4 of them and blanks the other 76.
  local_write(std::string(80 * 3, 'x'));
  local_window_caller();
  local_set_attribute(0x1F);
  local_goto(5, 2);
  local_clear_eol();
  EXPECT_EQ(host_screen_row_text(2), std::string(4, 'x') + std::string(76, ' '));
  EXPECT_EQ(host_screen_cell(80, 2).attr, 0x1F);
  local_clear_window();
  EXPECT_EQ(host_screen_row_text(1), std::string(80, ' '));
  EXPECT_EQ(local_cursor_row(), 1);
}

TEST_F(LocalScreen, ParkCursor_PutsItBelowTheScreenHidden) {
  local_window_caller();
  local_park_cursor();
  EXPECT_FALSE(host_screen_cursor_visible());
  EXPECT_EQ(host_screen_cursor_column(), 1);
  // With 23 caller rows this is row 26, outside the caller window set above, so the parking
  // position is not held to the window.
  EXPECT_EQ(host_screen_cursor_row(), caller_rows + 3);
  local_goto(1, 1);
  EXPECT_TRUE(host_screen_cursor_visible());
}

TEST_F(LocalScreen, Bell_BeepsWithoutMovingTheCursor) {
  // The test compares against the count taken beforehand, so beeps from earlier tests do not
  // matter.
  int beeps = host_screen_beep_count();
  local_write("ab\a");
  EXPECT_EQ(host_screen_beep_count(), beeps + 1);
  EXPECT_EQ(local_cursor_column(), 3);
}

// --- The keyboard ------------------------------------------------------------------

TEST_F(LocalScreen, NoConsole_NoKeyEverArrivesAndReadDoesNotWait) {
  EXPECT_FALSE(host_screen_on_terminal());
  EXPECT_FALSE(local_key_ready());
  EXPECT_EQ(local_read_key(), 0);
}

TEST_F(LocalScreen, PushedSysopKeys_ArriveAsThePcSendsThem) {
  // The length is given because the first byte is zero, and a plain C string would end there. The
  // second byte, 0x44, is the 68 read back below.
  host_keyboard_push(std::string("\0\x44", 2));  // F10
  host_keyboard_push_terminal("\x1b[1;2R");      // Shift-F3 from an xterm
  ASSERT_TRUE(local_key_ready());
  EXPECT_EQ(local_read_key(), 0);
  EXPECT_EQ(local_read_key(), 68);
  EXPECT_EQ(local_read_key(), 0);
  // The terminal's escape sequence arrives in the same two-byte form as the key pushed directly:
  // 0, then the scan code.
  EXPECT_EQ(local_read_key(), 86);
  EXPECT_FALSE(local_key_ready());
}

TEST_F(LocalScreen, ScreenReset_PutsTheLayerBackAsAtProgramStart) {
  // Every piece of state that the reset should restore is first moved off its starting value;
  // otherwise the checks would pass even if the reset did nothing.
  caller_rows = 10;
  direct_video = false;
  local_set_attribute(0x1E);
  local_save_attribute();
  local_write("\x1b[1;31m\x1b[5");  // a colour, then a sequence left open
  cursor_moved = true;
  screen_reset();
  EXPECT_EQ(caller_rows, 23);
  EXPECT_TRUE(direct_video);
  EXPECT_FALSE(cursor_moved);
  EXPECT_FALSE(ansi.in_sequence);
  EXPECT_EQ(ansi.foreground, 7);
  EXPECT_EQ(ansi.background, 0);
  // Nothing saved is left to restore.
  local_set_attribute(0x4F);
  // Had the earlier save survived the reset, this would bring back 0x1E instead of leaving 0x4F.
  local_restore_attribute();
  EXPECT_EQ(local_attribute(), 0x4F);
}

}  // namespace

// The output path's edge cases: the pending ^K line, the caller-alarm rule for
// a leading BEL, one keyboard poll per call, the cursor and clear sequences,
// @X codes with graphics on and off, and erase_prompt in both modes. What each
// call emitted is read from the capture file, which gets every output text.
#include "caller_io/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "caller_io/output_state.h"
#include "door/door_run.h"
#include "door/session_state.h"
#include "foundation/dos_files.h"
#include "platform/host_keyboard.h"
#include "platform/host_screen.h"
#include "platform/pc_hardware.h"
#include "screen/local_screen.h"
#include "serial/com_port.h"
#include "test_support/caller_line.h"
#include "test_support/kit_world_fixture.h"

namespace {

namespace fs = std::filesystem;

// Fixture for a door run with its capture file open. A test calls the output functions and then
// reads through emitted() what went out. It starts without a serial line, and put_caller_on_line
// adds one where the caller's side matters.
class OutputTest : public test_support::KitWorld {
 protected:
  OutputTest() : KitWorld("hvk-output-") {}
  void SetUp() override {
    KitWorld::SetUp();
    set_program_arguments(0, nullptr);
    door_init();
    console_init();
    session.capture_name = "OUT.CAP";
    open_capture();
    // emitted() reads this file, so a test without an open capture stops here.
    ASSERT_TRUE(session.capture_open);
  }
  void TearDown() override {
    close_capture();
    // The descriptors are still -1 unless put_caller_on_line made the pair.
    if (caller_fd_ >= 0) close(caller_fd_);
    if (door_fd_ >= 0) close(door_fd_);
    // The variable names a descriptor number that has just been closed, so a later test must not
    // find it.
    unsetenv("HVKCOM1");
    KitWorld::TearDown();
  }

  // What the output path emitted since the last call.
  std::string emitted() {
    // Closing brings the text written so far into the file before it is read. Reopening has to
    // append, because seen_ is an offset into the whole file: after "one" and then "two", seen_ is
    // 3 and the second call returns "two".
    close_capture();
    std::ifstream in(dir_ / "OUT.CAP", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    open_capture();
    const std::string fresh = all.substr(seen_);
    seen_ = all.size();
    return fresh;
  }

  // A remote caller on COM1 through the BIOS driver.
  void put_caller_on_line() {
    // One end of the socket pair plays the caller, the other is handed to the port as "fd:N". The
    // variable must be set and the port and hardware state reset before com_open.
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    caller_fd_ = sv[0];
    door_fd_ = sv[1];
    setenv("HVKCOM1", ("fd:" + std::to_string(door_fd_)).c_str(), 1);
    com_reset();
    pc_hardware_reset();
    session.local_mode = false;
    com.port = 1;
    com.via_bios = true;
    com_open();
  }
  // Closes the port before reading the caller's end, so it belongs after a test's last output.
  std::string caller_received() {
    com_close();
    return test_support::read_with_timeout(caller_fd_, 200, 200);
  }

  std::string screen_row(int row) const { return host_screen_row_text(row); }

  std::size_t seen_ = 0;
  int caller_fd_ = -1;
  int door_fd_ = -1;
};

// The count of 9000 lies above 8000, so even an empty text brings out the mark. The count drops to
// 2000 and the mark's own line end makes it 2001, which is no longer "unshown", so "next" follows
// without a second mark.
TEST_F(OutputTest, PendingCancel_ShowsTheMarkOnce_EvenBeforeAnEmptyText) {
  line_count = line_count_cancel_unshown;
  emit_text("");
  EXPECT_EQ(emitted(), "^K\r\n");
  EXPECT_EQ(line_count, line_count_cancelled + 1);
  emit_text("next");
  EXPECT_EQ(emitted(), "next");
}

// The keyboard is polled after the text has gone out: "one" leaves whole, the ^K then sets the
// count to 9000 through the cancel hook, and the mark waits for the next call.
TEST_F(OutputTest, LocalCtrlK_CancelsTheOutput_InsteadOfWaitingAsAKey) {
  host_keyboard_push("\x0b");
  emit_text("one");
  EXPECT_TRUE(type_ahead.empty());
  EXPECT_TRUE(cancel_unshown(line_count));
  emit_text("two");
  EXPECT_EQ(emitted(), "one^K\r\ntwo");
}

// An empty text still polls, and a long one takes no more than one key. The third call finds the
// keyboard empty and leaves the two keys as they were.
TEST_F(OutputTest, EachCallPollsTheKeyboardOnce) {
  host_keyboard_push("xy");
  emit_text("");
  EXPECT_EQ(type_ahead.str(), "x");
  emit_text("a long text that takes a while to show");
  EXPECT_EQ(type_ahead.str(), "xy");
  emit_text("b");
  EXPECT_EQ(type_ahead.str(), "xy");
}

// The flag fields hold " 0" for off and "-1" for on. With the alarm off the BEL must also stay out
// of current_line, which erase_prompt measures.
TEST_F(OutputTest, LeadingBell_WithTheCallerAlarmOff_ReachesOnlyTheCallerAndTheCapture) {
  put_caller_on_line();
  session.pcb_sys.caller_alarm_on.put(" 0");
  current_line = "prompt";
  const int beeps = host_screen_beep_count();
  emit_text("\a");
  EXPECT_EQ(emitted(), "\a");
  EXPECT_EQ(current_line.str(), "prompt");
  EXPECT_EQ(host_screen_beep_count(), beeps);
  EXPECT_EQ(caller_received(), "\a");
}

TEST_F(OutputTest, LeadingBell_WithTheCallerAlarmOn_SoundsLocallyToo) {
  session.pcb_sys.caller_alarm_on.put("-1");
  const int beeps = host_screen_beep_count();
  emit_text("\a");
  EXPECT_EQ(host_screen_beep_count(), beeps + 1);
}

// new_line sends CR LF: the CR empties current_line and the LF is then added to it, so a fresh
// line starts with "\n" and not empty.
TEST_F(OutputTest, CurrentLine_RestartsAtACarriageReturn) {
  emit_text("abc");
  emit_text("def");
  EXPECT_EQ(current_line.str(), "abcdef");
  new_line();
  EXPECT_EQ(current_line.str(), "\n");
  emit_text("x");
  EXPECT_EQ(current_line.str(), "\nx");
}

// goto_xy takes the column first but the sequence carries the row first, so (31, 18) becomes
// 18;31. Zeros are passed on as they are, not raised to 1.
TEST_F(OutputTest, CursorAndClearSequences_WhateverTheGraphics) {
  for (bool graphics : {false, true}) {
    session.graphics_mode = graphics;
    goto_xy(31, 18);
    goto_xy(0, 0);
    clear_screen();
    clear_eol();
    EXPECT_EQ(emitted(), "\x1b[18;31f\x1b[0;0f\x1b[2J\x1b[K");
  }
}

// The PC's colour bits run the other way round from ANSI's: background 1 is blue, 44, and 4 is
// red, 41. In "@XCE" the C is 8 + 4, blink (5) on red (41), and the E is bright (1) yellow (33).
// Lower-case digits, non-hex digits and short codes give nothing.
TEST_F(OutputTest, AtX_Codes) {
  session.graphics_mode = true;
  struct Case {
    const char* code;
    const char* sequence;
  } cases[] = {
      {"@X1F", "\x1b[0;1;44m"},
      {"@X07", "\x1b[0m"},
      {"@X0E", "\x1b[0;1;33m"},
      {"@XCE", "\x1b[0;1;33;5;41m"},
      {"@X1f", ""},
      {"@XG0", ""},
      {"@X0", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(at_x_text(c.code).str(), c.sequence) << c.code;
}

// Display files translate their codes straight into the line they build.
TEST_F(OutputTest, AppendAtX_GivesTheLineWhatAppendingTheTranslationGives) {
  const char* codes[] = {"@X1F", "@X07", "@XCE", "@X1f", "@XG0", "@X0", "@X", "@X00", "@XFF"};
  for (bool graphics : {true, false}) {
    session.graphics_mode = graphics;
    // The lengths near 255 test the cut at the line's capacity: after 250 characters the 4 of
    // "\x1b[0m" fit, but the 9 that "@X1F" gives do not.
    for (std::size_t before : {0u, 10u, 245u, 250u, 255u}) {
      for (const char* code : codes) {
        const std::uint16_t saved_before = saved_attribute;
        local_set_attribute(0x1E);
        Str255 by_text = std::string(before, 'x');
        last_colour = "stale";
        by_text.append(at_x_text(code));
        const std::string colour_by_text = last_colour.str();
        const std::uint16_t saved_by_text = saved_attribute;

        // "@X00" writes saved_attribute and "@XFF" reads it, so the second way must start from the
        // value the first one had.
        saved_attribute = saved_before;
        local_set_attribute(0x1E);
        Str255 appended = std::string(before, 'x');
        last_colour = "stale";
        append_at_x_text(appended, code);
        EXPECT_EQ(appended.str(), by_text.str()) << code << " after " << before << (graphics ? " graphics" : "");
        EXPECT_EQ(last_colour.str(), colour_by_text) << code;
        EXPECT_EQ(saved_attribute, saved_by_text) << code;
      }
    }
  }
}

// A LOCAL run passes its text on without a copy when nothing on the way can
// change it; a pending ^K line can, so the text shown is the one passed in.
TEST_F(OutputTest, LocalRun_TextThatTheOutputChangesOnTheWay_IsShownAsPassed) {
  close_capture();
  session.local_mode = true;
  current_line = "hello";
  emit_text(current_line);
  EXPECT_EQ(current_line.str(), "hellohello");
  EXPECT_EQ(screen_row(1).substr(0, 6), "hello ");
  // The text passed in is current_line itself. The pending mark's line end restarts that line at
  // "\n" before the text is shown, yet "again" must still appear whole on row 2.
  current_line = "again";
  line_count = line_count_cancel_unshown;
  emit_text(current_line);
  EXPECT_EQ(screen_row(1).substr(5, 3), "^K ");
  EXPECT_EQ(screen_row(2).substr(0, 6), "again ");
  EXPECT_EQ(current_line.str(), "\nagain");
  open_capture();
}

// 0x1E is background 1 and foreground E, hence 1;33;44. Setting 0x07 in between shows that "@XFF"
// uses the remembered attribute, not the current one.
TEST_F(OutputTest, AtX00_RemembersTheScreenAttribute_AndAtXFFBringsItBack) {
  session.graphics_mode = true;
  local_set_attribute(0x1E);
  EXPECT_EQ(at_x_text("@X00").str(), "");
  local_set_attribute(0x07);
  EXPECT_EQ(at_x_text("@XFF").str(), "\x1b[0;1;33;44m");
}

TEST_F(OutputTest, WithoutGraphics_EveryColourIsEmpty) {
  session.graphics_mode = true;
  // Fills last_colour while graphics are on, so that finding it empty later proves that
  // colour_text cleared it.
  colour_text(1);
  ASSERT_FALSE(last_colour.empty());
  session.graphics_mode = false;
  for (int i = 0; i <= 8; ++i) EXPECT_EQ(colour_text(i).str(), "") << i;
  EXPECT_TRUE(last_colour.empty());
  EXPECT_EQ(at_x_text("@X1F").str(), "");
  EXPECT_EQ(sgr_text("0;1").str(), "");
  default_colour();
  EXPECT_EQ(emitted(), "");
}

// With graphics the clear sequence covers the whole line, so the extra 5 has no effect on what is
// sent.
TEST_F(OutputTest, ErasePrompt_WithGraphics_ClearsToTheLineEnd) {
  session.graphics_mode = true;
  current_line = "Your choice? ABCDEFGH";
  erase_prompt(5);
  EXPECT_EQ(emitted(), "\r\x1b[K\x1b[0m");
}

// The 8 characters of the prompt and the extra 3 make 11 spaces, between a CR that goes back to
// column 1 and another that returns there.
TEST_F(OutputTest, ErasePrompt_WithoutGraphics_OverwritesTheLineAndTheExtra) {
  session.graphics_mode = false;
  current_line = "Choice? ";
  erase_prompt(3);
  EXPECT_EQ(emitted(), "\r" + std::string(11, ' ') + "\r");
  // The count is taken modulo 256.
  current_line = std::string(250, 'x');
  // 250 + 10 is 260, which leaves 4 spaces.
  erase_prompt(10);
  EXPECT_EQ(emitted(), "\r" + std::string(4, ' ') + "\r");
}

// Changing the flag takes effect at the next emit_text, without setting up the screen again.
TEST_F(OutputTest, DisplayFlagOff_KeepsTheLocalScreenBlank) {
  session.pcb_sys.display_on.put(" 0");
  emit_text("hidden");
  EXPECT_EQ(screen_row(1).find("hidden"), std::string::npos);
  session.pcb_sys.display_on.put("-1");
  emit_text("shown");
  EXPECT_NE(screen_row(1).find("shown"), std::string::npos);
}

}  // namespace

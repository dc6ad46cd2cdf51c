/*
 * Draws the sysop's status pages on the in-memory local screen and compares the result with text
 * worked out column by column. StatusLine fills the user record on top of the console fixture's
 * session, so a test changes just the fields it is about, calls show_status and reads the two rows
 * back with status_row and columns. Colours are checked on single cells, because the row text does
 * not carry them. The later tests look at what drawing, opening and closing do to the cursor, the
 * window and the rows above.
 */
#include "console/status_line.h"

#include <cmath>
#include <cstring>

#include "console/console_test_fixture.h"
#include "platform/terminal_keys.h"

namespace {

constexpr std::uint8_t grey_status = 0x70;      // black on light grey
constexpr std::uint8_t blinking_status = 0xF0;  // blinking black on light grey
constexpr std::uint8_t bright_white = 0x0F;     // bright white on black

// A positive whole number as PCBoard's 8-byte Microsoft Binary Format real.
void put_mbf_double(std::uint8_t bytes[8], double value) {
  std::memset(bytes, 0, 8);
  // Zero needs its own way out: an exponent byte of 0 is what marks zero in this format, while the
  // steps below would store 128, which reads as 0.5.
  if (value <= 0) return;
  int exponent = 0;
  double m = std::frexp(value, &exponent);  // value = m * 2^exponent, m in [0.5, 1)
  // For 4096, frexp gives m = 0.5 and exponent 13, so the mantissa is 2^55. Clearing bit 55 leaves
  // seven zero bytes, and the last byte becomes 13 + 128 = 141.
  auto mantissa = static_cast<std::uint64_t>(std::ldexp(m, 56));
  mantissa &= ~(std::uint64_t{1} << 55);  // the implied top bit carries the sign
  // The lowest byte goes first. Byte 6 ends up with the cleared sign bit on top, which is what
  // makes the number positive.
  for (int i = 0; i < 7; ++i) bytes[i] = static_cast<std::uint8_t>(mantissa >> (8 * i));
  bytes[7] = static_cast<std::uint8_t>(exponent + 128);
}

class StatusLine : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    UserRecord& user = session.user_record;
    user.city.put("SPRINGFIELD, IL");
    user.last_date_on.put("920115");
    user.times_on = 12;
    user.uploads = 3;
    user.downloads = 4;
    put_mbf_double(user.total_up_bytes, 4096);
    put_mbf_double(user.total_down_bytes, 1024);
    user.data_phone.put("555-123-4567");
    user.home_phone.put("555-765-4321");
    user.expiry_date.put("931231");
    user.password.put("SECRET");
    user.comment1.put("FIRST COMMENT");
    user.comment2.put("SECOND COMMENT");
    // Runs the encoder above against the program's own decoder, so that a wrong figure on a page
    // points to the page and not to this set-up.
    ASSERT_EQ(long_of_mbf_double(user.total_up_bytes), 4096);
  }
};

// A door name and the column its first letter must stand in, which is 67 less the length: 12
// letters give 55, 6 give 61 and 20 give 47.
struct DoorNameCase {
  const char* door_name;
  int column;
};

// Without this overload googletest would print the struct as raw bytes in its failure messages.
void PrintTo(const DoorNameCase& c, std::ostream* os) { *os << '"' << c.door_name << '"'; }

class StatusDoorName : public StatusLine, public ::testing::WithParamInterface<DoorNameCase> {};

TEST_P(StatusDoorName, CallerPage_DoorNameEndsAtColumn66) {
  const DoorNameCase& c = GetParam();
  session.door_name = c.door_name;
  session.pcb_sys.sysop_flag.put("N");
  show_status(status_page_caller);
  const std::string row = status_row(1);
  const int length = static_cast<int>(std::strlen(c.door_name));
  EXPECT_EQ(columns(row, c.column, c.column + length - 1), c.door_name) << row;
  // The name ends at 66 whatever its length, so the fields after it stay put: a blank at 67, the
  // logon time at 68 to 72, the flag at 73 and the time at 74 to 78.
  EXPECT_EQ(columns(row, 67, 73), " 10:00N") << "a blank, the logon time, the sysop flag";
  EXPECT_EQ(columns(row, 74, 78), time_text().view());
  EXPECT_EQ(host_screen_cell(73, caller_rows + 1).attr, blinking_status) << "the sysop flag blinks";
  EXPECT_EQ(host_screen_cell(74, caller_rows + 1).attr, grey_status);
  EXPECT_EQ(host_screen_cell(c.column, caller_rows + 1).attr, grey_status);
}

INSTANTIATE_TEST_SUITE_P(Lengths, StatusDoorName,
                         ::testing::Values(DoorNameCase{"Tumbrix v3.3", 55}, DoorNameCase{"Halvek", 61},
                                           DoorNameCase{"ABCDEFGHIJKLMNOPQRST", 47}),
                         [](const ::testing::TestParamInfo<DoorNameCase>& info) {
                           // Named by column because googletest accepts no blanks or dots in a
                           // test name, and the door names have them.
                           return "AtColumn" + std::to_string(info.param.column);
                         });

TEST_F(StatusLine, CallerPage_ShowsTheCallAndTheFiguresAndSwitches) {
  session.pcb_sys.error_corrected.put("-1");
  session.pcb_sys.printer_on.put("-1");
  session.pcb_sys.caller_alarm_on.put("-1");
  session.pcb_sys.page_bell_on.put(" 0");
  print_output = true;
  session.capture_open = true;
  show_status(status_page_caller);
  // The flag was set without opening a file, so it goes back as soon as the page is drawn.
  session.capture_open = false;
  EXPECT_EQ(columns(status_row(1), 1, 39), " (14400E) SOME CALLER - SPRINGFIELD, IL");
  // The caller's city starts at column 25 and its field is 24 wide, so its trailing blanks reach
  // column 48.
  EXPECT_EQ(columns(status_row(1), 40, 48), std::string(9, ' ')) << "the city as stored, 24 places";
  const std::string line2 = status_row(2);
  // The date is 920115 turned round, Sec0=20 is conference 0 with level 20, and 4096 bytes show as
  // 4k. Inside the brackets stand the printer and alarm switches; the P and F behind them are
  // print_output and the open capture.
  EXPECT_EQ(columns(line2, 1, 55), " (01-15-92)  #On=12  Sec0=20  Up=3/4k  Dn=4/1k  (PA)PF ");
  EXPECT_EQ(columns(line2, 66, 79), "0 (Home)=Help ");
  for (int column = 1; column <= 79; ++column) {
    EXPECT_EQ(host_screen_cell(column, caller_rows + 2).attr, grey_status) << "column " << column;
  }
}

TEST_F(StatusLine, CallerPage_WithoutSecurityLevel_ShowsOnlyTheSwitches) {
  session.security_level = 0;
  session.pcb_sys.error_corrected.put(" 0");
  session.pcb_sys.caller_alarm_on.put(" 0");
  show_status(status_page_caller);
  EXPECT_EQ(columns(status_row(1), 1, 9), " (14400) ");
  // With level 0 the figures string stays empty, so the switches move to the start of the row. All
  // three are off here, which leaves the brackets empty.
  EXPECT_EQ(columns(status_row(2), 1, 10), "  ()      ");
  EXPECT_EQ(columns(status_row(2), 66, 66), std::string(1, activity_code));
}

TEST_F(StatusLine, CallerPage_WithTheLargestFigures_NeverScrollsTheScreen) {
  // A marker in the first row: a single scroll of the whole screen would push it out.
  local_write("TOP ROW");
  UserRecord& user = session.user_record;
  // The largest unsigned 16-bit counts, with the largest signed 32-bit totals and signed 16-bit
  // level below, stretch the line as far as its numbers go. Text past column 79 must be cut before
  // it is written, and the move to column 66 then puts the help hint over the tail.
  user.times_on = 65535;
  user.uploads = 65535;
  user.downloads = 65535;
  put_mbf_double(user.total_up_bytes, 2147483647.0);
  put_mbf_double(user.total_down_bytes, 2147483647.0);
  session.security_level = 32767;
  session.pcb_sys.printer_on.put("-1");
  session.pcb_sys.page_bell_on.put("-1");
  print_output = true;
  show_status(status_page_caller);
  EXPECT_EQ(columns(host_screen_row_text(1), 1, 7), "TOP ROW");
  EXPECT_EQ(columns(status_row(1), 55, 66), "Tumbrix v3.3");
  EXPECT_EQ(columns(status_row(2), 1, 11), " (01-15-92)");
  EXPECT_EQ(columns(status_row(2), 66, 79), "0 (Home)=Help ");
}

TEST_F(StatusLine, HelpPage_IsTheKeyList) {
  show_status(status_page_help);
  // Compared over all 80 columns: the text ends at column 74 and the last six must be blank. The
  // two escapes are the up and down arrows of the PC character set.
  EXPECT_EQ(status_row(1),
            "  Alt-  N=Next  X=Exit  F=File-Out  I=File-In  P=Prt-On   \x18\x19=+/-5min  v3.4"
            "      ");
  EXPECT_EQ(columns(status_row(2), 1, 79),
            "  F2=Lkout F3=Print F4=Page F5=DOS           F7=Alarm F8=Dump F9=Disp F10=Chat ");
}

TEST_F(StatusLine, AreasPage_MarksConferenceZeroAtColumn8AndTheCallerInIt) {
  show_status(status_page_areas);
  // Off a network the node part is one blank, and six more bring the M to column 8.
  EXPECT_EQ(columns(status_row(1), 1, 9), "       M ");
  EXPECT_EQ(columns(status_row(2), 1, 10), " Areas: 0 ");
  show_status(status_page_areas);
  EXPECT_EQ(columns(status_row(1), 8, 8), "M") << "the same page again";
}

TEST_F(StatusLine, AreasPage_OnANetwork_ShowsTheNodeBrightFirst) {
  session.pcb_dat.network = true;
  savestr(session.pcb_dat.node_id, "2");
  show_status(status_page_areas);
  // The node number and the blank after it take two columns instead of one, so the M moves from
  // column 8 to 9. Grey begins again at column 3.
  EXPECT_EQ(columns(status_row(1), 1, 10), "2       M ");
  EXPECT_EQ(host_screen_cell(1, caller_rows + 1).attr, bright_white);
  EXPECT_EQ(host_screen_cell(3, caller_rows + 1).attr, grey_status);
}

TEST_F(StatusLine, DetailsPage_ShowsThePasswordOnlyAsTwelveStars) {
  show_status(status_page_details);
  const std::string line1 = status_row(1);
  // The stars count the field's twelve places and not the six letters of SECRET, so the password's
  // length does not show either.
  EXPECT_EQ(columns(line1, 1, 64), "  555-123-4567  /  555-765-4321   E/D: 931231  P/W: ************");
  EXPECT_EQ(line1.find("SECRET"), std::string::npos);
  EXPECT_EQ(status_row(2).find("SECRET"), std::string::npos);
  EXPECT_EQ(columns(status_row(2), 1, 73), "  C1: FIRST COMMENT                    C2: SECOND COMMENT                ");
}

TEST_F(StatusLine, EveryPage_CoversColumns1To79SoNothingOfTheLastPageStays) {
  // The details page fills far more of both rows than the areas page, so anything the second
  // drawing failed to cover would still be there.
  show_status(status_page_details);
  show_status(status_page_areas);
  EXPECT_EQ(columns(status_row(1), 9, 79), std::string(71, ' '));
  EXPECT_EQ(columns(status_row(2), 10, 79), std::string(70, ' '));
  for (int column = 1; column <= 79; ++column) {
    EXPECT_EQ(host_screen_cell(column, caller_rows + 1).attr, grey_status) << "column " << column;
  }
}

TEST_F(StatusLine, AnyPage_GoesToTheLocalScreenOnly_AndPutsCursorAndColourBack) {
  local_window_caller();
  // A position and a colour that none of the pages use, so finding them again means they were
  // restored and not left over from the drawing.
  local_goto(10, 5);
  local_set_attribute(0x1E);
  for (int page : {status_page_caller, status_page_help, status_page_areas, status_page_details}) {
    show_status(page);
    EXPECT_EQ(local_cursor_column(), 10) << "page " << page;
    EXPECT_EQ(local_cursor_row(), 5) << "page " << page;
    EXPECT_EQ(local_attribute(), 0x1E) << "page " << page;
    EXPECT_EQ(host_screen_window().bottom, caller_rows) << "the caller window again";
  }
  EXPECT_EQ(caller_sees(), "");
}

TEST_F(StatusLine, CursorInTheStatusRows_ComesBackOnTheLastCallerRow) {
  local_window_whole();
  local_goto(7, caller_rows + 2);
  show_status(status_page_caller);
  // The column is kept and just the row is brought up, because both status rows lie outside the
  // caller window.
  EXPECT_EQ(local_cursor_column(), 7);
  EXPECT_EQ(local_cursor_row(), caller_rows);
}

TEST_F(StatusLine, Init_WithTheCursorBelowTheWindow_ScrollsTwoRowsUp) {
  local_window_whole();
  local_goto(1, caller_rows + 1);
  local_write("THE COMMAND THAT STARTED THE DOOR");
  // From the last row both line ends of status_init scroll. The text written one row higher
  // therefore moves from caller_rows + 1 to caller_rows - 1, clear of the status lines.
  local_goto(1, caller_rows + 2);
  status_init();
  EXPECT_EQ(columns(host_screen_row_text(caller_rows - 1), 1, 33), "THE COMMAND THAT STARTED THE DOOR");
  EXPECT_EQ(host_screen_window().bottom, caller_rows);
  EXPECT_EQ(local_cursor_column(), 1);
  EXPECT_EQ(local_cursor_row(), caller_rows);
  EXPECT_EQ(columns(status_row(1), 55, 66), "Tumbrix v3.3");
  EXPECT_EQ(columns(status_row(2), 67, 78), " (Home)=Help");
}

TEST_F(StatusLine, Init_WithTheCursorAbove_DoesNotScroll) {
  local_write("FIRST ROW");
  status_init();
  EXPECT_EQ(columns(host_screen_row_text(1), 1, 9), "FIRST ROW");
  // No line ends are written in this case, but the cursor still goes to the last caller row.
  EXPECT_EQ(local_cursor_row(), caller_rows);
}

TEST_F(StatusLine, Close_BlanksBothRowsAndLeavesTheWholeScreen) {
  status_init();
  status_close();
  // All 80 columns are checked, one more than the pages themselves fill.
  EXPECT_EQ(status_row(1), std::string(80, ' '));
  EXPECT_EQ(status_row(2), std::string(80, ' '));
  EXPECT_EQ(host_screen_window().bottom, caller_rows + 2);
  EXPECT_EQ(local_cursor_column(), 1);
  EXPECT_EQ(local_cursor_row(), caller_rows);
}

}  // namespace

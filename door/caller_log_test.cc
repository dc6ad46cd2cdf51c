// The caller log's widths and its printer copy, the fatal path's reports, the
// record I/O with its fixed failure messages, the input-error counter, the
// pause a local key ends, and the run-time failure text.
#include "door/caller_log.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

#include "caller_io/macros.h"
#include "caller_io/output.h"
#include "door/door_run.h"
#include "door/door_test_fixture.h"
#include "foundation/text_helpers.h"
#include "platform/host_keyboard.h"

namespace door_test {
namespace {

// Drives the caller log, the printer copy, the fatal path and the record I/O against real files
// and a captured screen, then compares the exact text they leave. Names under C:\PCB reach the
// files that board() gives, so a test prepares a file by one name and the code opens it by the
// other. Calls that may end the run go through ended(), which gives the exit code, 99 after a
// fatal error and -1 when the call simply returned. The flag for a fatal error in progress
// outlives that ending, so a test that expects a second report calls reset_caller_log() first.
class CallerLogTest : public LoggedDoorTest {
 protected:
  void SetUp() override {
    LoggedDoorTest::SetUp();
    savestr(session.pcb_dat.users_file, "C:\\PCB\\USERS");
  }
};

// --- The caller log ------------------------------------------------------------

TEST_F(CallerLogTest, LogLines_AreExactly62ColumnsAndCrLf) {
  // The six-space indent counts towards the 62 columns: 6 + 70 is cut to 62, which leaves 56 of
  // the x's. The shorter lines are filled instead, 16 columns by 46 spaces and 13 by 49.
  const std::string seventy(70, 'x');
  log_line(seventy, false);
  log_line("ten chars.", false);
  log_raw("at the margin");
  const std::string log = read_file(board("CALLER"));
  EXPECT_EQ(log, "      " + seventy.substr(0, 56) + "\r\n" + "      ten chars." + std::string(46, ' ') + "\r\n" +
                     "at the margin" + std::string(49, ' ') + "\r\n");
}

TEST_F(CallerLogTest, LogLine_ShowsOnlyWhenAsked_AndExpandsMacros) {
  session.full_name = "JOHN DOE";
  // The screen and the log expand macros separately: log_line hands the unexpanded text to both
  // display_line and log_raw.
  log_line("@USER@ quietly", false);
  EXPECT_EQ(screen_text().find("quietly"), std::string::npos);
  log_line("@USER@ aloud", true);
  EXPECT_NE(screen_text().find("JOHN DOE aloud"), std::string::npos);
  const auto log = caller_log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], log_line_of("      JOHN DOE quietly"));
}

TEST_F(CallerLogTest, LogLine_WithoutALogName_IsSilent) {
  free_str(session.pcb_dat.caller_log);
  log_line("nowhere", false);
  EXPECT_FALSE(fs::exists(board("CALLER")));
}

TEST_F(CallerLogTest, LogLine_AppendsFromTheEndMark) {
  // The 0x1A at the end is the DOS end-of-file mark. The new line must start on top of it, since
  // text after the mark would be lost to a reader that stops there.
  write_file(board("CALLER"), "first line\r\n\x1a");
  log_raw("second");
  EXPECT_EQ(read_file(board("CALLER")), "first line\r\n" + log_line_of("second") + "\r\n");
}

// --- The printer ---------------------------------------------------------------

TEST_F(CallerLogTest, Printer_GetsLogLinesWhenSwitchedOn) {
  const std::string printer = (dir_ / "LPT1.TXT").string();
  print_to(printer);
  log_raw("printed");
  // The printer gets the text before it is padded, so its line ends right after the last
  // character, unlike the 62-column line in the log.
  EXPECT_EQ(read_file(printer), "printed\r\n");
  log_line("indented", false);
  EXPECT_EQ(read_file(printer), "printed\r\n      indented\r\n");
}

TEST_F(CallerLogTest, Printer_OffOrWithoutAPort_PrintsNothing) {
  const std::string printer = (dir_ / "LPT1.TXT").string();
  print_to(printer);
  // log_raw prints only when the first character of printer_on is '-'. Port 0, used below, is the
  // other way out: print_text returns before it writes a byte.
  session.pcb_sys.printer_on.put(" 0");
  log_raw("not printed");
  print_to(printer, 0);
  log_raw("not printed either");
  EXPECT_FALSE(fs::exists(printer));
}

TEST_F(CallerLogTest, PrinterTimeOut_SwitchesPrintingOff) {
  // A printer file in a directory that does not exist makes the host write report a time-out.
  // print_output is set beforehand so that the false checked below must come from that time-out.
  print_to((dir_ / "no-such-dir" / "LPT1.TXT").string());
  print_output = true;
  log_raw("lost");
  EXPECT_EQ(session.pcb_sys.printer_on.view(), " 0");
  EXPECT_FALSE(print_output);
  EXPECT_EQ(caller_log().back(), log_line_of("lost")) << "the log itself goes on";
}

// --- The fatal path ------------------------------------------------------------

TEST_F(CallerLogTest, Error_ReachesDoorErrTheLogAndTheScreen) {
  session.door_name = "Tumbrix v3.3";
  session.full_name = "JOHN DOE";
  savestr(session.pcb_dat.node_id, "2");
  EXPECT_EQ(ended([] { error(" Invalid command parameters"); }), 99);
  const auto err = door_err();
  ASSERT_EQ(err.size(), 2u);
  EXPECT_EQ(err[0], "01-15-92 14:30 (2) JOHN DOE in Tumbrix v3.3 3.40 of 04-01-91");
  // The two spaces after the colon are right: error() adds "Error: " and the text brings its own
  // leading space. The space in front is the one fatal_error puts before the message in $door.err,
  // while the caller log indents by six.
  EXPECT_EQ(err[1], " Error:  Invalid command parameters");
  EXPECT_EQ(caller_log().back(), log_line_of("      Error:  Invalid command parameters"));
  const std::string screen = screen_text();
  EXPECT_NE(screen.find("01-15-92 14:30 (2) JOHN DOE in Tumbrix v3.3 3.40 of 04-01-91"), std::string::npos);
  EXPECT_NE(screen.find("Error:  Invalid command parameters"), std::string::npos);
  EXPECT_NE(screen.find("(15 second delay) Press (Enter): "), std::string::npos);
}

TEST_F(CallerLogTest, FatalError_TellsTheCallerOnlyOutsideLocalMode) {
  for (bool local : {true, false}) {
    host_screen_reset(ScreenShape{});
    // Without this reset the second pass would meet the guard in fatal_error and end at once,
    // still with code 99 but with nothing on the screen.
    reset_caller_log();
    session.local_mode = local;
    EXPECT_EQ(ended([] { fatal_error("stop"); }), 99);
    EXPECT_EQ(screen_text().find("Fatal Error!  Returning to system...") != std::string::npos, !local);
  }
}

TEST_F(CallerLogTest, DoorErr_GrowsByTwoLinesPerError) {
  write_file(dir_ / "$door.err", "earlier header\r\n earlier message\r\n");
  EXPECT_EQ(ended([] { fatal_error("again"); }), 99);
  const auto err = door_err();
  ASSERT_EQ(err.size(), 4u);
  EXPECT_EQ(err[3], " again");
}

TEST_F(CallerLogTest, CantOpen_NamesTheCodeAndTheFile) {
  set_current_name("C:\\PCB\\MISSING.DAT");
  EXPECT_EQ(ended([] { cant_open(9999); }), 99);
  // $5W$ shows the code with a thousands separator, so 9999 reads 9,999.
  EXPECT_EQ(door_err().back(), " Error: [9,999] Can't open: C:\\PCB\\MISSING.DAT");
}

TEST_F(CallerLogTest, RuntimeFailureHandler_ReportsOnceAsRuntimeError) {
  runtime_failure_handler_installed = true;
  EXPECT_EQ(ended([] { runtime_failure_handler(106, 0x1234ABCD); }), 99);
  // The address is split into its high and low 16 bits, 0x1234 and 0xABCD.
  EXPECT_EQ(door_err().back(), " Runtime error: 106 PC=1234:ABCD");
  EXPECT_FALSE(runtime_failure_handler_installed);
  // Taken out of the chain: a second failure ends the run unreported.
  fs::remove(dir_ / "$door.err");
  // This also clears the guard in fatal_error, so the missing $door.err below is owed to the
  // handler's own flag being off.
  reset_caller_log();
  EXPECT_EQ(ended([] { runtime_failure_handler(200, 0); }), 99);
  EXPECT_FALSE(fs::exists(dir_ / "$door.err"));
}

// The sysop's keyboard as a pipe: what the test writes is typed on it.
using DelayPromptTest = CallerLogTest;

TEST_F(DelayPromptTest, WithAKeyboard_LastsItsTenths) {
  attach_keyboard();
  // The tenths end 100, 200 and 300 ms after the start, so the whole pause is at least 300 ms.
  delay_prompt_tenths = 3;
  const std::int32_t start = ms_since_midnight();
  delay_prompt();
  EXPECT_GE(ms_since_midnight() - start, 300);
  EXPECT_NE(screen_text().find("(15 second delay) Press (Enter): "), std::string::npos);
}

TEST_F(DelayPromptTest, WithAKeyboard_EndsAtAKey_WhichStaysUnread) {
  attach_keyboard();
  delay_prompt_tenths = 150;
  // The key is waiting before the pause begins, so the first pass of the loop returns without any
  // delay.
  ASSERT_EQ(write(keyboard_[1], "x", 1), 1);
  const auto start = std::chrono::steady_clock::now();
  delay_prompt();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ASSERT_TRUE(host_keyboard_ready());
  EXPECT_EQ(host_keyboard_read(), 'x');
}

// HVKCONSOLE=none or no terminal: no key can end the pause, so there is none;
// the prompt still stands on the screen, and a key pushed in stays unread.
TEST_F(DelayPromptTest, WithoutAKeyboard_DoesNotWait) {
  ASSERT_FALSE(host_keyboard_attached());
  delay_prompt_tenths = 150;
  host_keyboard_push("x");
  const auto start = std::chrono::steady_clock::now();
  delay_prompt();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_NE(screen_text().find("(15 second delay) Press (Enter): "), std::string::npos);
  ASSERT_TRUE(host_keyboard_ready());
  EXPECT_EQ(host_keyboard_read(), 'x');
}

// --- Record I/O ----------------------------------------------------------------

TEST_F(CallerLogTest, ReadRecord_PastTheLastRecord_IsReadFailure_FurtherIsBeyondEof) {
  // Five records, numbered 0 to 4. Number 5 passes the check, which refuses only numbers above the
  // count because a write may append there; the read then gets 0 bytes at 5 * 400 = 2,000. Number
  // 6 is refused before any read.
  write_file(board("FIVE"), std::string(5 * 400, 'r'));
  struct Case {
    std::uint16_t number;
    std::string message;
  } cases[] = {
      {5, " Error: READ FAILURE, FN=C:\\PCB\\FIVE B=400 N=0 P=2,000"},
      {6, " Error: ATTEMPTED READ BEYOND EOF, FN=C:\\PCB\\FIVE N=6 EOF=5"},
  };
  for (const auto& c : cases) {
    // The second case needs the guard cleared, or it would end unreported and door_err() would
    // still show the first message.
    reset_caller_log();
    std::uint8_t record[400];
    EXPECT_EQ(ended([&] { read_record("C:\\PCB\\FIVE", c.number, record, 400); }), 99);
    EXPECT_EQ(door_err().back(), c.message);
  }
  std::uint8_t record[400] = {};
  read_record("C:\\PCB\\FIVE", 4, record, 400);
  EXPECT_EQ(record[399], 'r');
}

// A USERS file of 65,536 records or more: every record number reads its record.
TEST_F(CallerLogTest, ReadRecord_InAFileOf65536RecordsOrMore_ReadsTheRecord) {
  const fs::path name = board("BIG");
  {
    std::ofstream out(name, std::ios::binary);
    // Writing only the last byte gives the file its full size of 65,537 records. Cut to 16 bits
    // that count would be 1, and record 3 would be refused as beyond the end.
    out.seekp(65537LL * 400 - 1);
    out.put('\0');
  }
  {
    std::fstream f(name, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(3LL * 400);
    f.write(std::string(400, 'x').data(), 400);
  }
  std::uint8_t record[400] = {};
  EXPECT_EQ(ended([&] { read_record("C:\\PCB\\BIG", 3, record, 400); }), -1) << door_err().back();
  EXPECT_EQ(record[0], 'x');
  // 65,535 is the highest number the 16-bit parameter can hold; its offset of 26,214,000 needs the
  // 32-bit arithmetic.
  EXPECT_EQ(ended([&] { read_record("C:\\PCB\\BIG", 65535, record, 400); }), -1);
}

TEST_F(CallerLogTest, ReadRecord_MissingFile_IsCantOpen9999) {
  std::uint8_t record[400];
  EXPECT_EQ(ended([&] { read_record("C:\\PCB\\NONE", 0, record, 400); }), 99);
  EXPECT_EQ(door_err().back(), " Error: [9,999] Can't open: C:\\PCB\\NONE");
}

TEST_F(CallerLogTest, WriteRecord_AppendsOnePast_RefusesFurther) {
  write_file(board("TWO"), std::string(2 * 10, 'a'));
  const std::uint8_t record[10] = {'b', 'b', 'b', 'b', 'b', 'b', 'b', 'b', 'b', 'b'};
  write_record("C:\\PCB\\TWO", 1, record, 10);
  // Number 2 equals the count of two records, so it appends and makes three. Number 4 is then
  // above the count and would leave a gap, so it is refused.
  write_record("C:\\PCB\\TWO", 2, record, 10);
  EXPECT_EQ(read_file(board("TWO")), std::string(10, 'a') + std::string(20, 'b'));
  EXPECT_EQ(ended([&] { write_record("C:\\PCB\\TWO", 4, record, 10); }), 99);
  EXPECT_EQ(door_err().back(), " Error: ATTEMPTED WRITE BEYOND EOF, FN=C:\\PCB\\TWO N=4 EOF=3");
  reset_caller_log();
  EXPECT_EQ(ended([&] { write_record("C:\\PCB\\NONE", 0, record, 10); }), 99);
  EXPECT_EQ(door_err().back(), " Error: [9,998] Can't open: C:\\PCB\\NONE");
}

TEST_F(CallerLogTest, ErrorFileOf_NamesTheHandlesFile) {
  write_file(board("NAMED"), "x");
  const std::int16_t handle = open_or_fail("C:\\PCB\\NAMED", 0, 1);
  // Opening may leave its own name in current_name, so another is set to prove that error_file_of
  // takes the name from the handle.
  set_current_name("SOMETHING ELSE");
  error_file_of(handle);
  EXPECT_EQ(current_name.str(), "C:\\PCB\\NAMED");
  EXPECT_EQ(macro_arg4.str(), "C:\\PCB\\NAMED");
  dos_close(handle);
}

// --- Input errors ----------------------------------------------------------------

TEST_F(CallerLogTest, InputErrors_TheTwentiethDropsTheCaller_AndZeroResets) {
  // Nineteen errors stay below the limit of 20, and nothing is logged until the count equals it.
  for (int i = 0; i < 19; ++i) count_input_error(20);
  EXPECT_FALSE(session.aborting);
  EXPECT_FALSE(fs::exists(board("CALLER")));
  count_input_error(0);
  for (int i = 0; i < 19; ++i) count_input_error(20);
  EXPECT_FALSE(session.aborting) << "the reset started the count again";
  count_input_error(20);
  EXPECT_TRUE(session.aborting);
  EXPECT_EQ(caller_log().back(), log_line_of("      Excessive Input Errors!"));
}

}  // namespace
}  // namespace door_test

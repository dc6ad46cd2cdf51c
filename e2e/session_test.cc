// Whole sessions over the line kinds a host hands the door: an attempt played
// over a socket pair and the caller leaving with G; the title, the menu and Q
// over stdio as BBS packages run native doors; the title frame in code page
// 437 and in UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "e2e/board_files.h"
#include "e2e/caller_screen.h"
#include "e2e/door_process.h"
#include "e2e/session_checks.h"

namespace {

// The caller's screen once the door has finished drawing it.
CallerScreen screen_of(DoorProcess& door, CallerCharset charset = CallerCharset::cp437) {
  settle(door);
  CallerScreen s;
  s.charset = charset;
  screen_feed(s, door.received);
  return s;
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_ = make_board();
    // Three guesses an attempt, hints on, no lock, no award, two attempts.
    write_config(board_, {"INTERRUPT", "a golden tumbler", "0", "9", "3", "WINROLLS", "N", "Y", "100", "2"});
  }
  void TearDown() override {
    if (!HasFailure()) remove_board(board_);
    else std::printf("the board is kept in %s\n", board_.c_str());
  }

  // Starts the door for the seated caller; the test ends at once if it cannot.
  void start(DoorProcess& door, const DoorLaunch& launch) {
    std::string why;
    ASSERT_TRUE(start_door(door, board_, launch, why)) << why;
  }

  fs::path board_;
};

TEST_F(SessionTest, SocketPair_AnAttemptPlayedThenG_LogsTheCallerOffAutomatically) {
  SeatedCaller caller = caller_logged_on(4);
  seat_caller(board_, caller);
  const std::string sys_before = read_file(board_ / "PCBOARD.SYS");
  const std::string user_before = users_record(board_, caller.user_number);
  const int first_minute = minute_of_day_now();

  DoorProcess door;
  start(door, DoorLaunch{});
  ASSERT_SEES(door, "Press (Enter) to continue:");
  expect_title_screen(screen_of(door));

  ASSERT_TRUE(send_keys(door, "\r"));
  ASSERT_SEES(door, "Your Command, JOHN? ");
  {
    CallerScreen s = screen_of(door);
    EXPECT_EQ(screen_row(s, 2), "Tumbrix v3.3 Menu:") << screen_dump(s);
    EXPECT_EQ(screen_row(s, 4), "(I) Instructions.");
    EXPECT_EQ(screen_row(s, 5), "(A) Attempt to Break the Vault.");
    EXPECT_EQ(screen_row(s, 6), "(D) Display information about the prize.");
    EXPECT_EQ(screen_row(s, 7), "(Q) Return to The Tumbler's Den.");
    EXPECT_EQ(screen_row(s, 8), "(G) Goodbye, hang up.");
    EXPECT_EQ(screen_row(s, 10), "You have 2 attempt(s) left during this session.");
    EXPECT_EQ(screen_row(s, 11), "Each new attempt will have a different combination!");
  }

  ASSERT_TRUE(send_keys(door, "A\r"));
  ASSERT_SEES(door, "Enter digit number one   : ");
  {
    CallerScreen s = screen_of(door);
    EXPECT_EQ(screen_text(s, 25, 1, 8), "┌─────┬─") << screen_dump(s);
    EXPECT_EQ(screen_at(s, 48, 7), U'σ');
    EXPECT_EQ(screen_text(s, 71, 1, 8), "Guesses:");
    EXPECT_EQ(screen_text(s, 1, 1, 12), "Last Winner:");
    EXPECT_EQ(screen_text(s, 1, 3, 11), "No one yet!");
    EXPECT_EQ(screen_text(s, 1, 7, 8), "JOHN DOE");
    EXPECT_EQ(screen_text(s, 1, 9, 15), "Guesses used: 0");
    EXPECT_EQ(screen_text(s, 1, 10, 15), "Guesses left: 3");
    EXPECT_EQ(screen_text(s, 1, 11, 15), "Games left  : 1");
    EXPECT_EQ(screen_row(s, 15), "The combination is between 1 and 9.");
    EXPECT_EQ(screen_row(s, 16), "Today's prize is: a golden tumbler");
    EXPECT_EQ(screen_row(s, 17), "") << "the sysop's line reached the caller";
  }
  EXPECT_EQ(door.received.find("SysOp, the combination is"), std::string::npos);

  // Guess 1: 0 0 0 never matches (every number is 1..9).
  for (const char* number : {"0\r", "0\r", "0\r"}) ASSERT_TRUE(send_keys(door, number));
  ASSERT_SEES(door, "Want to try again: (Enter)=yes?");
  {
    CallerScreen s = screen_of(door);
    EXPECT_EQ(screen_at(s, 15, 9), U'1') << screen_dump(s);
    EXPECT_EQ(screen_at(s, 15, 10), U'2');
    EXPECT_EQ(screen_text(s, 71, 3, 8), " 0  0  0") << "history row 3";
    EXPECT_EQ(screen_text(s, 31, 18, 6), "higher");
    EXPECT_EQ(screen_text(s, 31, 19, 6), "higher");
    EXPECT_EQ(screen_text(s, 31, 20, 6), "higher");
  }
  // Again (Enter): guess 2 with two-digit numbers, which never match either.
  ASSERT_TRUE(send_keys(door, "\r"));
  ASSERT_SEES(door, "Enter digit number one   : ");
  for (const char* number : {"12\r", "0\r", "15\r"}) ASSERT_TRUE(send_keys(door, number));
  ASSERT_SEES(door, "Want to try again: (Enter)=yes?");
  {
    CallerScreen s = screen_of(door);
    EXPECT_EQ(screen_text(s, 71, 4, 8), "12  0 15") << "history row 4\n" << screen_dump(s);
    EXPECT_EQ(screen_text(s, 31, 18, 5), "lower");
    EXPECT_EQ(screen_text(s, 31, 19, 6), "higher");
    EXPECT_EQ(screen_text(s, 31, 20, 5), "lower");
  }
  // Guess 3 is the last: no question, the combination is revealed.
  ASSERT_TRUE(send_keys(door, "\r"));
  ASSERT_SEES(door, "Enter digit number one   : ");
  for (const char* number : {"0\r", "0\r", "0\r"}) ASSERT_TRUE(send_keys(door, number));
  ASSERT_SEES(door, "The correct combination was: ");
  ASSERT_SEES(door, "Press (Enter) to continue:");
  EXPECT_EQ(screen_text(screen_of(door), 71, 5, 8), "        ") << "the last guess is not in the history";
  ASSERT_TRUE(send_keys(door, "\r"));
  ASSERT_SEES(door, "You have ");
  ASSERT_SEES(door, "1");
  ASSERT_SEES(door, " attempt(s) left during this session.");
  ASSERT_SEES(door, "Your Command, JOHN? ");

  ASSERT_TRUE(send_keys(door, "G\r"));
  ASSERT_SEES(door, "Thanks for calling ");
  ASSERT_SEES(door, "Minutes Used: ");
  EXPECT_TRUE(wait_closed(door, Millis(5000))) << "the door did not hang up after G";
  ASSERT_TRUE(wait_exit(door, Millis(5000))) << "the door did not end after G";
  EXPECT_EQ(door.exit_code, 0) << door_stderr(door);
  const int last_minute = minute_of_day_now();

  std::vector<std::string> log = caller_log_lines(board_);
  expect_log_lines_are_62_columns(log);
  int attempts = index_of(log, logged("JOHN DOE used 1 attempt(s)"));
  EXPECT_GE(attempts, 0) << joined(log);
  EXPECT_EQ(attempts, static_cast<int>(log.size()) - 4) << "the attempts line comes just before the logoff\n"
                                                        << joined(log);
  int used = expect_logoff_lines(log, "JOHN DOE", "Automatically");
  EXPECT_GE(used, first_minute - caller.logon_minute + 1);
  EXPECT_LE(used, last_minute - caller.logon_minute + 1);
  EXPECT_NE(door.received.find("Minutes Used: " + std::to_string(used)), std::string::npos);

  expect_blanked_pcboard_sys(sys_before, read_file(board_ / "PCBOARD.SYS"));
  expect_logged_off_user(user_before, users_record(board_, caller.user_number), caller, used);
  expect_played_today(board_, "JOHN DOE");
  EXPECT_FALSE(fs::exists(board_ / "WINROLLS"));
}

// A telnet client talks telnet between the keys: its answers to the door's
// offer, a window size, a NOP inside a command. None of it is a key.
TEST_F(SessionTest, TelnetLine_ClientCommandsBetweenKeysAreNotKeys) {
  seat_caller(board_, caller_logged_on(1));
  DoorProcess door;
  DoorLaunch launch;
  launch.line = CallerLine::telnet_fd;
  start(door, launch);
  ASSERT_SEES(door, "Press (Enter) to continue:");
  EXPECT_NE(door.received.find("\xFF\xFB\x01"), std::string::npos) << "no WILL ECHO offer";
  // DO ECHO, DO SGA, WILL NAWS, the window size (80 x 25), then Enter as CR NUL.
  ASSERT_TRUE(send_keys(door, std::string("\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x1F"
                                          "\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0\r\0",
                                          20)));
  ASSERT_SEES(door, "Your Command, JOHN? ");
  ASSERT_TRUE(send_keys(door, "\xFF\xF1Q\xFF\xF1\r\n"));  // NOP, Q, NOP, CR LF
  ASSERT_SEES(door, "Returning to: The Tumbler's Den, please wait...");
  ASSERT_TRUE(wait_exit(door, Millis(5000)));
  EXPECT_EQ(door.exit_code, 0) << door_stderr(door);
  std::vector<std::string> log = caller_log_lines(board_);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), logged("JOHN DOE used 0 attempt(s)")) << joined(log);
}

// The ways Linux BBS packages run native doors: the caller on fd 0 and 1, as
// one socket or as two pipes, with the console off or left to its default
// (which is off for a stdio caller).
struct StdioCase {
  const char* name;
  CallerLine line;
  const char* console;
};

void PrintTo(const StdioCase& c, std::ostream* os) { *os << c.name; }

class StdioSessionTest : public SessionTest, public ::testing::WithParamInterface<StdioCase> {};

TEST_P(StdioSessionTest, TitleMenuAndQ_ReturnToTheBoardWithPcboardSysWrittenBackWhole) {
  SeatedCaller caller = caller_logged_on(2);
  seat_caller(board_, caller);
  const std::string sys_before = read_file(board_ / "PCBOARD.SYS");
  const std::string user_before = users_record(board_, caller.user_number);

  DoorProcess door;
  DoorLaunch launch;
  launch.line = GetParam().line;
  launch.console = GetParam().console;
  start(door, launch);
  ASSERT_SEES(door, "Press (Enter) to continue:");
  expect_title_screen(screen_of(door));
  ASSERT_TRUE(send_keys(door, "\r"));
  ASSERT_SEES(door, "(Q) Return to The Tumbler's Den.");
  ASSERT_SEES(door, "Your Command, JOHN? ");
  ASSERT_TRUE(send_keys(door, "Q\r"));
  ASSERT_SEES(door, "Returning to: The Tumbler's Den, please wait...");
  ASSERT_TRUE(wait_exit(door, Millis(5000))) << "the door did not end after Q\n" << received_tail(door);
  EXPECT_EQ(door.exit_code, 0) << door_stderr(door);
  EXPECT_TRUE(wait_closed(door, Millis(2000))) << "fd 1 stayed open after the door ended";
  // Nothing after the door's own output: no terminal sequences of a console.
  EXPECT_EQ(door.received.find("\x1B[?1049h"), std::string::npos) << "the console drew on the caller's line";

  expect_whole_pcboard_sys(sys_before, read_file(board_ / "PCBOARD.SYS"));
  EXPECT_EQ(users_record(board_, caller.user_number), user_before) << "Q must leave the USERS record as it was";
  std::vector<std::string> log = caller_log_lines(board_);
  expect_log_lines_are_62_columns(log);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), logged("JOHN DOE used 0 attempt(s)")) << joined(log);
  for (const std::string& l : log) {
    EXPECT_EQ(l.find(" Off "), std::string::npos) << "a caller who returns is not logged off: " << l;
    EXPECT_EQ(l.find("Minutes Used"), std::string::npos) << l;
  }
  EXPECT_FALSE(fs::exists(board_ / "TUMBRX.DAT")) << "no attempt, no play recorded";
}

INSTANTIATE_TEST_SUITE_P(Lines, StdioSessionTest,
                         ::testing::Values(StdioCase{"SocketConsoleNone", CallerLine::stdio_socket, "none"},
                                           StdioCase{"PipesConsoleNone", CallerLine::stdio_pipes, "none"},
                                           StdioCase{"SocketConsoleUnset", CallerLine::stdio_socket, nullptr},
                                           StdioCase{"PipesConsoleUnset", CallerLine::stdio_pipes, nullptr}),
                         [](const ::testing::TestParamInfo<StdioCase>& info) { return std::string(info.param.name); });

// The title frame's ╔ and ═ as the caller's character set carries them.
struct CharsetCase {
  const char* name;
  const char* setting;  // HVKCHARSET
  CallerCharset charset;
  std::string top_left;     // ╔
  std::string double_line;  // ═
  std::string foreign;      // ╔ as the other character set would send it
};

void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.name; }

class CharsetSessionTest : public SessionTest, public ::testing::WithParamInterface<CharsetCase> {};

TEST_P(CharsetSessionTest, TitleFrame_ArrivesInTheCallersCharacterSet) {
  const CharsetCase& c = GetParam();
  seat_caller(board_, caller_logged_on(1));
  DoorProcess door;
  DoorLaunch launch;
  launch.charset = c.setting;
  start(door, launch);
  ASSERT_SEES(door, "Press (Enter) to continue:");
  settle(door);
  EXPECT_NE(door.received.find(c.top_left), std::string::npos) << received_tail(door);
  EXPECT_NE(door.received.find(c.double_line + c.double_line + c.double_line), std::string::npos);
  EXPECT_EQ(door.received.find(c.foreign), std::string::npos) << "the other character set's bytes arrived";
  CallerScreen s = screen_of(door, c.charset);
  EXPECT_EQ(s.bad_utf8, 0) << "malformed UTF-8 reached the caller";
  expect_title_screen(s);

  // The status board's dial, another character of the upper half.
  ASSERT_TRUE(send_keys(door, "\rA\r"));
  ASSERT_SEES(door, "Enter digit number one   : ");
  s = screen_of(door, c.charset);
  EXPECT_EQ(screen_at(s, 48, 7), U'σ') << screen_dump(s);
  EXPECT_EQ(screen_text(s, 25, 12, 3), "└──");
  EXPECT_EQ(s.bad_utf8, 0);
  // A caller who hangs up mid-attempt ends the test quickly.
  hang_up(door);
  ASSERT_TRUE(wait_exit(door, Millis(5000)));
  EXPECT_EQ(door.exit_code, 0) << door_stderr(door);
}

INSTANTIATE_TEST_SUITE_P(
    Charsets, CharsetSessionTest,
    ::testing::Values(CharsetCase{"Cp437ByDefault", nullptr, CallerCharset::cp437, "\xC9", "\xCD", "\xE2\x95\x94"},
                      CharsetCase{"Cp437", "cp437", CallerCharset::cp437, "\xC9", "\xCD", "\xE2\x95\x94"},
                      CharsetCase{"Utf8", "utf8", CallerCharset::utf8, "\xE2\x95\x94", "\xE2\x95\x90", "\xC9\xCD"}),
    [](const ::testing::TestParamInfo<CharsetCase>& info) { return std::string(info.param.name); });

}  // namespace

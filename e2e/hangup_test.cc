// A caller who goes away in the middle of an attempt, in each way a host shows
// it: the connection closed, SIGHUP, SIGTERM (hosts send SIGHUP, then SIGTERM,
// then SIGKILL a few seconds apart), stdin's pipe closed, a pty's master
// closed. Each time the door logs the caller off abnormally within 5 seconds,
// blanks PCBOARD.SYS, writes the USERS record and ends with exit code 0. And
// the pty itself: the door opens the device raw and leaves its speed and
// character format alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "e2e/board_files.h"
#include "e2e/door_process.h"
#include "e2e/session_checks.h"

namespace {

enum class HangUp { close_line, sighup, sigterm, sighup_then_sigterm };

struct HangUpCase {
  const char* name;
  CallerLine line;
  HangUp how;
  // A modem locked at a higher speed than the caller's connection, as BBS
  // modems commonly are.
  const char* connect_speed = "38400";
  bool offhook_on_drop = false;  // PCBOARD.DAT line 61
};

void hang_up_by(DoorProcess& door, HangUp how) {
  switch (how) {
    case HangUp::close_line: hang_up(door); break;
    case HangUp::sighup: kill(door.pid, SIGHUP); break;
    case HangUp::sigterm: kill(door.pid, SIGTERM); break;
    case HangUp::sighup_then_sigterm:
      // The second signal comes while the door is logging the caller off.
      kill(door.pid, SIGHUP);
      pump(door, Millis(30));
      kill(door.pid, SIGTERM);
      break;
  }
}

void PrintTo(const HangUpCase& c, std::ostream* os) { *os << c.name; }

class HangUpTest : public ::testing::TestWithParam<HangUpCase> {
 protected:
  void SetUp() override {
    board_ = make_board();
    write_config(board_, {"INTERRUPT", "a golden tumbler", "0", "9", "3", "WINROLLS", "N", "Y", "100", "2"});
  }
  void TearDown() override {
    if (!HasFailure()) remove_board(board_);
    else std::printf("the board is kept in %s\n", board_.c_str());
  }
  fs::path board_;
};

TEST_P(HangUpTest, CallerGoneMidAttempt_IsLoggedOffAbnormallyWithinFiveSeconds) {
  const HangUpCase& c = GetParam();
  SeatedCaller caller = caller_logged_on(3);
  caller.connect_speed = c.connect_speed;
  seat_caller(board_, caller);
  if (c.offhook_on_drop) set_pcboard_dat_line(board_, 61, "-1");
  const std::string sys_before = read_file(board_ / "PCBOARD.SYS");
  const std::string user_before = users_record(board_, caller.user_number);
  const int first_minute = minute_of_day_now();

  DoorProcess door;
  DoorLaunch launch;
  launch.line = c.line;
  std::string why;
  ASSERT_TRUE(start_door(door, board_, launch, why)) << why;
  ASSERT_SEES(door, "Press (Enter) to continue:");
  ASSERT_TRUE(send_keys(door, "\r"));
  ASSERT_SEES(door, "Your Command, JOHN? ");
  ASSERT_TRUE(send_keys(door, "A\r"));
  ASSERT_SEES(door, "Enter digit number one   : ");
  ASSERT_TRUE(send_keys(door, "0\r0\r0\r"));
  ASSERT_SEES(door, "Want to try again: (Enter)=yes?");

  auto gone = std::chrono::steady_clock::now();
  hang_up_by(door, c.how);
  bool ended = wait_exit(door, Millis(5000), false);
  auto took = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - gone);
  // What a host's SIGKILL would leave behind if the door were still running.
  const std::string sys_after = read_file(board_ / "PCBOARD.SYS");
  const std::string user_after = users_record(board_, caller.user_number);
  const std::vector<std::string> log = caller_log_lines(board_);
  if (!ended) {
    bool later = wait_exit(door, Millis(20000));
    took = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - gone);
    ADD_FAILURE() << "the door was still running 5 seconds after the caller went (a host kills it then); it "
                  << (later ? "ended after " + std::to_string(took.count()) + " ms" : std::string("never ended"))
                  << "; the files below are as the kill would have left them. Received last:\n"
                  << received_tail(door, 300) << "\nstderr:\n"
                  << door_stderr(door);
  } else {
    EXPECT_LT(took.count(), 5000);
    EXPECT_EQ(door.exit_code, 0) << door_stderr(door);
    if (c.how != HangUp::close_line) {
      EXPECT_TRUE(wait_closed(door, Millis(1000))) << "the door ended without hanging the caller's line up";
    }
  }

  expect_log_lines_are_62_columns(log);
  int carrier = index_of(log, logged("Carrier Lost ..."));
  int attempts = index_of(log, logged("JOHN DOE used 1 attempt(s)"));
  EXPECT_GE(carrier, 0) << "no Carrier Lost line\n" << joined(log);
  EXPECT_GT(attempts, carrier) << joined(log);
  int used = expect_logoff_lines(log, "JOHN DOE", "Abnormally");
  EXPECT_GE(used, first_minute - caller.logon_minute + 1);
  EXPECT_LE(used, minute_of_day_now() - caller.logon_minute + 1);
  expect_blanked_pcboard_sys(sys_before, sys_after);
  expect_logged_off_user(user_before, user_after, caller, used);
  expect_played_today(board_, "JOHN DOE");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, HangUpTest,
    ::testing::Values(
        HangUpCase{"SocketClosed", CallerLine::socket_fd, HangUp::close_line},
        HangUpCase{"Sighup", CallerLine::socket_fd, HangUp::sighup},
        HangUpCase{"Sigterm", CallerLine::socket_fd, HangUp::sigterm},
        HangUpCase{"SighupThenSigterm", CallerLine::socket_fd, HangUp::sighup_then_sigterm},
        HangUpCase{"TelnetSocketClosed", CallerLine::telnet_fd, HangUp::close_line},
        HangUpCase{"StdioPipesClosed", CallerLine::stdio_pipes, HangUp::close_line},
        HangUpCase{"StdioSocketSighup", CallerLine::stdio_socket, HangUp::sighup},
        HangUpCase{"PtyMasterClosed", CallerLine::pty, HangUp::close_line},
        HangUpCase{"PtySigterm", CallerLine::pty, HangUp::sigterm},
        HangUpCase{"SocketClosedModemFasterThanCaller", CallerLine::socket_fd, HangUp::close_line, "14400"},
        HangUpCase{"SighupModemFasterThanCaller", CallerLine::socket_fd, HangUp::sighup, "14400"},
        HangUpCase{"StdioPipesClosedModemFasterThanCaller", CallerLine::stdio_pipes, HangUp::close_line, "14400"},
        HangUpCase{"SocketClosedOffHookOnDrop", CallerLine::socket_fd, HangUp::close_line, "38400", true}),
    [](const ::testing::TestParamInfo<HangUpCase>& info) { return std::string(info.param.name); });

// A caller whose line stalls: the door's output cannot leave (the caller reads
// nothing), and then the host hangs up. The door must not stay stuck in its
// output; it logs the caller off as for any hang-up.
TEST_F(HangUpTest, StalledOutputThenSighup_IsLoggedOffAbnormallyWithinFiveSeconds) {
  SeatedCaller caller = caller_logged_on(2);
  seat_caller(board_, caller);
  const std::string sys_before = read_file(board_ / "PCBOARD.SYS");
  DoorProcess door;
  DoorLaunch launch;
  launch.door_send_buffer = 1;  // the smallest the system allows: a few kilobytes
  door.reading = false;
  std::string why;
  ASSERT_TRUE(start_door(door, board_, launch, why)) << why;
  // Typed ahead: past the title, an attempt, a guess; the status board alone
  // is more than the buffers hold.
  ASSERT_TRUE(send_keys(door, "\rA\r1\r2\r3\r"));
  pump(door, Millis(1500));  // reads nothing: the door's output fills up
  int status = 0;
  ASSERT_EQ(waitpid(door.pid, &status, WNOHANG), 0) << "the door ended on its own";

  auto gone = std::chrono::steady_clock::now();
  kill(door.pid, SIGHUP);
  bool ended = wait_exit(door, Millis(5000));
  auto took = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - gone);
  ASSERT_TRUE(ended) << "the door was still stuck 5 seconds after SIGHUP; stderr:\n" << door_stderr(door);
  EXPECT_LT(took.count(), 5000);
  EXPECT_EQ(door.exit_code, 0) << door_stderr(door);
  door.reading = true;
  wait_closed(door, Millis(1000));
  EXPECT_EQ(door.plain.find("Want to try again"), std::string::npos)
      << "the door's output never stalled, so this test showed nothing";
  std::vector<std::string> log = caller_log_lines(board_);
  expect_log_lines_are_62_columns(log);
  expect_logoff_lines(log, "JOHN DOE", "Abnormally");
  expect_blanked_pcboard_sys(sys_before, read_file(board_ / "PCBOARD.SYS"));
  EXPECT_EQ(users_record(board_, caller.user_number).substr(users::last_date_on, 6), today_yymmdd());
}

// The pty stands for a serial device a host set up: 2400 bit/s, 7 bits, even
// parity. The door must read it raw (no echo, no line editing, CR kept) without
// touching that speed and format, and put it back as it was when it ends.
class PtyDeviceTest : public HangUpTest {};

TEST_F(PtyDeviceTest, SerialDevice_OpenedRawWithItsSpeedAndFormatKept_AndPutBackAtTheEnd) {
  seat_caller(board_, caller_logged_on(1));
  DoorProcess door;
  DoorLaunch launch;
  launch.line = CallerLine::pty;
  termios host{};
  launch.set_up_device = [&host](int device) {
    // As the host left the device before starting the door.
    if (tcgetattr(device, &host) != 0) return false;
    cfsetispeed(&host, B2400);
    cfsetospeed(&host, B2400);
    host.c_cflag = (host.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7 | PARENB;
    return tcsetattr(device, TCSANOW, &host) == 0 && tcgetattr(device, &host) == 0;
  };
  std::string why;
  ASSERT_TRUE(start_door(door, board_, launch, why)) << why;

  ASSERT_SEES(door, "Press (Enter) to continue:");
  termios during{};
  ASSERT_EQ(tcgetattr(door.to_door, &during), 0);
  EXPECT_EQ(cfgetospeed(&during), static_cast<speed_t>(B2400)) << "the door changed the device's speed";
  EXPECT_EQ(cfgetispeed(&during), static_cast<speed_t>(B2400));
  // (A pty keeps 8 bits without parity whatever is asked; the format is the
  // one the host's request left.)
  EXPECT_EQ(during.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB), host.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB))
      << "the door changed the character format";
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG)) << "the device is not raw";
  EXPECT_FALSE(during.c_iflag & (ICRNL | IXON | ISTRIP)) << "input is translated";
  EXPECT_FALSE(during.c_oflag & OPOST) << "output is translated";

  ASSERT_TRUE(send_keys(door, "\r"));
  ASSERT_SEES(door, "Your Command, JOHN? ");
  ASSERT_TRUE(send_keys(door, "Q\r"));
  ASSERT_SEES(door, "Returning to: The Tumbler's Den, please wait...");
  ASSERT_TRUE(wait_exit(door, Millis(5000)));
  EXPECT_EQ(door.exit_code, 0) << door_stderr(door);

  termios after{};
  ASSERT_EQ(tcgetattr(door.to_door, &after), 0);
  EXPECT_EQ(after.c_lflag, host.c_lflag) << "local modes not put back";
  EXPECT_EQ(after.c_iflag, host.c_iflag) << "input modes not put back";
  EXPECT_EQ(after.c_oflag, host.c_oflag) << "output modes not put back";
  EXPECT_EQ(after.c_cflag, host.c_cflag) << "control modes not put back";
}

}  // namespace

// The real door against what a careless host or a hostile sysop's disk hands
// it: runs killed in the middle of a win (the next start clears what they
// left), display files that are a FIFO or /dev/zero (treated as missing; a
// hang-up or SIGTERM still ends the call within 2 s), a PCBOARD.SYS that may
// not be written at exit (the USERS record stays as it was) and another
// program's lock on PCBOARD.SYS at start (named as a lock).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/board_files.h"
#include "e2e/door_process.h"
#include "e2e/session_checks.h"

namespace {

using Clock = std::chrono::steady_clock;

class SpecialFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_ = make_board();
    // Three guesses, hints on, the vault locked after a win, two attempts.
    write_config(board_, {"INTERRUPT", "a golden tumbler", "0", "20", "3", "WINROLLS", "Y", "Y", "100", "2"});
  }
  void TearDown() override {
    if (!HasFailure()) remove_board(board_);
    else std::printf("the board is kept in %s\n", board_.c_str());
  }

  void start(DoorProcess& door, const DoorLaunch& launch = DoorLaunch{}) {
    std::string why;
    ASSERT_TRUE(start_door(door, board_, launch, why)) << why;
  }

  // The scratch files in the board, by name.
  std::vector<std::string> scratch_files() const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(board_)) {
      const std::string n = e.path().filename().string();
      if (n.size() > 5 && n[0] == '$' && n.substr(n.size() - 4) == ".TMP") found.push_back(n);
    }
    return found;
  }

  fs::path board_;
};

// --- Runs killed during a win ------------------------------------------------

TEST_F(SpecialFilesTest, KilledDuringAWin_TheNextStartClearsItsScratchFiles_ButNotALiveNodes) {
  write_file(board_ / "TUMBRX.CMB", "12\r\n15\r\n7\r\n");
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> pause_us(0, 30000);
  pid_t last_killed = -1;
  for (int round = 0; round < 6; ++round) {
    // Each round's caller has not played yet, and the vault is open.
    fs::remove(board_ / "TUMBRX.LCK");
    fs::remove(board_ / "TUMBRX.DAT");
    seat_caller(board_, caller_logged_on(2));
    DoorProcess door;
    start(door);
    ASSERT_SEES(door, "Press (Enter) to continue:");
    ASSERT_TRUE(send_keys(door, "\rA\r"));
    ASSERT_SEES(door, "Enter digit number one   : ");
    ASSERT_TRUE(send_keys(door, "12\r15\r"));
    ASSERT_SEES(door, "Enter digit number three : ");
    // The win rewrites TUMBRX.LCK, TUMBRX.CNF and, at exit, PCBOARD.SYS.
    ASSERT_TRUE(send_keys(door, "7\r"));
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
    kill(door.pid, SIGKILL);
    wait_exit(door, Millis(5000));
    last_killed = door.pid;
  }
  // What a kill inside a rewrite leaves, whether or not one of these fell there;
  // and the scratch file of a node at work now (this test), which must stay.
  write_file(board_ / ("$" + std::to_string(last_killed) + ".TMP"), "half a TUMBRX.CNF");
  const std::string live = "$" + std::to_string(getpid()) + ".TMP";
  write_file(board_ / live, "being written");

  fs::remove(board_ / "TUMBRX.LCK");
  fs::remove(board_ / "TUMBRX.DAT");
  seat_caller(board_, caller_logged_on(1));
  DoorProcess door;
  start(door);
  ASSERT_SEES(door, "Press (Enter) to continue:");
  EXPECT_EQ(scratch_files(), std::vector<std::string>{live}) << "cleared at start, before the game";
  ASSERT_TRUE(send_keys(door, "\rQ\r"));
  ASSERT_TRUE(wait_exit(door, Millis(5000)));
  EXPECT_EQ(door.exit_code, 0) << door_stderr(door);
  EXPECT_EQ(scratch_files(), std::vector<std::string>{live});
}

// --- Display files that are no files ------------------------------------------

enum class Special { fifo, dev_zero };
enum class Gone { hang_up, sigterm };

struct SpecialCase {
  const char* name;
  const char* file;  // what the menu key shows
  const char* key;
  Special special;
  Gone gone;
};

void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.name; }

class SpecialDisplayFile : public SpecialFilesTest, public ::testing::WithParamInterface<SpecialCase> {};

TEST_P(SpecialDisplayFile, IsMissingWithALogLine_AndTheCallEndsWithinTwoSecondsOfTheCallerGoing) {
  const SpecialCase& c = GetParam();
  const fs::path file = board_ / c.file;
  fs::remove(file);
  if (c.special == Special::fifo) ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
  else fs::create_symlink("/dev/zero", file);
  seat_caller(board_, caller_logged_on(2));
  DoorProcess door;
  start(door);
  ASSERT_SEES(door, "Press (Enter) to continue:");
  ASSERT_TRUE(send_keys(door, "\r"));
  ASSERT_SEES(door, "Your Command, JOHN? ");
  // The door goes on as for a missing file: its pause after the display,
  // then the menu again.
  ASSERT_TRUE(send_keys(door, std::string(c.key) + "\r"));
  ASSERT_SEES(door, "Press (Enter) to continue:");
  ASSERT_TRUE(send_keys(door, "\r"));
  ASSERT_SEES(door, "Your Command, JOHN? ");

  const auto gone = Clock::now();
  if (c.gone == Gone::hang_up) hang_up(door);
  else kill(door.pid, SIGTERM);
  const bool ended = wait_exit(door, Millis(5000));
  const auto took = std::chrono::duration_cast<Millis>(Clock::now() - gone);
  ASSERT_TRUE(ended) << "still running 5 s after the caller went; stderr:\n" << door_stderr(door);
  EXPECT_LT(took.count(), 2000);
  EXPECT_EQ(door.exit_code, 0) << door_stderr(door);
  const std::vector<std::string> log = caller_log_lines(board_);
  expect_log_lines_are_62_columns(log);
  EXPECT_GE(index_of(log, logged(std::string("Not a regular file: ") + c.file)), 0) << joined(log);
  expect_logoff_lines(log, "JOHN DOE", "Abnormally");
}

INSTANTIATE_TEST_SUITE_P(
    Files, SpecialDisplayFile,
    ::testing::Values(SpecialCase{"PrizeFifoHangUp", "TUMBRX.SCR", "D", Special::fifo, Gone::hang_up},
                      SpecialCase{"PrizeFifoSigterm", "TUMBRX.SCR", "D", Special::fifo, Gone::sigterm},
                      SpecialCase{"HelpDevZeroHangUp", "TUMBRX.HLP", "I", Special::dev_zero, Gone::hang_up},
                      SpecialCase{"HelpDevZeroSigterm", "TUMBRX.HLP", "I", Special::dev_zero, Gone::sigterm},
                      SpecialCase{"PrizeDevZeroHangUp", "TUMBRX.SCR", "D", Special::dev_zero, Gone::hang_up},
                      SpecialCase{"HelpFifoSigterm", "TUMBRX.HLP", "I", Special::fifo, Gone::sigterm}),
    [](const ::testing::TestParamInfo<SpecialCase>& info) { return std::string(info.param.name); });

// --- PCBoard's files that fight back ------------------------------------------

// The door started as an ordinary user (the superuser may write any file):
// the test gives up its own rights while the door is forked, so the door has
// none to take back.
// The board is open to everyone but for the file made read-only.
bool start_as_user(DoorProcess& door, const fs::path& board, const fs::path& read_only, std::string& why) {
  const bool root = geteuid() == 0;
  if (root) {
    for (const auto& e : fs::recursive_directory_iterator(board))
      if (!e.is_symlink()) fs::permissions(e.path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(board, fs::perms::all, fs::perm_options::add);
  }
  fs::permissions(read_only, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  if (root) {
    if (setegid(65534) != 0 || seteuid(65534) != 0) {
      why = "seteuid failed";
      return false;
    }
  }
  const bool started = start_door(door, board, DoorLaunch{}, why);
  if (root && (seteuid(0) != 0 || setegid(0) != 0)) std::abort();
  return started;
}

TEST_F(SpecialFilesTest, ReadOnlyPcboardSys_FatalNamingIt_AndTheUsersRecordStaysAsItWas) {
#ifdef HVK_SANITIZED
  // A program started with another effective user runs in secure mode: the
  // sanitizers then read none of their settings, and the leak checker, which
  // cannot look at such a process, ends it with an error of its own.
  GTEST_SKIP() << "not under the sanitizers: the door would run with another effective user";
#endif
  const SeatedCaller caller = caller_logged_on(3);
  seat_caller(board_, caller);
  const std::string users_before = read_file(board_ / "USERS");
  const std::string sys_before = read_file(board_ / "PCBOARD.SYS");
  DoorProcess door;
  std::string why;
  ASSERT_TRUE(start_as_user(door, board_, board_ / "PCBOARD.SYS", why)) << why;
  ASSERT_SEES(door, "Press (Enter) to continue:");
  ASSERT_TRUE(send_keys(door, "\rQ\r"));
  ASSERT_TRUE(wait_exit(door, Millis(10000))) << door_stderr(door);
  EXPECT_EQ(door.exit_code, 99);
  EXPECT_EQ(read_file(board_ / "USERS"), users_before) << "the USERS record was written back alone";
  EXPECT_EQ(read_file(board_ / "PCBOARD.SYS"), sys_before);
  const std::vector<std::string> err = crlf_lines(board_ / "$door.err");
  ASSERT_EQ(err.size(), 2u);
  EXPECT_EQ(err[1].substr(0, 27), " Error: [112] Access denied") << err[1];
  EXPECT_NE(err[1].find("PCBOARD.SYS"), std::string::npos) << err[1];
  EXPECT_TRUE(scratch_files().empty());
}

TEST_F(SpecialFilesTest, PcboardSysLockedByAnotherProgramAtStart_IsReportedAsALock) {
  seat_caller(board_, caller_logged_on(1));
  const int fd = open((board_ / "PCBOARD.SYS").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;  // from 0, length 0: the whole file
  ASSERT_EQ(fcntl(fd, F_SETLK, &whole), 0);
  DoorProcess door;
  DoorLaunch launch;
  launch.env = {"RETRY_COUNT=1"};  // one read, one 3-second pause
  start(door, launch);
  const bool ended = wait_exit(door, Millis(15000));
  close(fd);
  ASSERT_TRUE(ended) << door_stderr(door);
  EXPECT_EQ(door.exit_code, 99);
  const std::vector<std::string> err = crlf_lines(board_ / "$door.err");
  ASSERT_EQ(err.size(), 2u);
  EXPECT_EQ(err[1].substr(0, 43), " Error: [9,990] Locked by another program: ") << err[1];
  EXPECT_NE(err[1].find("PCBOARD.SYS"), std::string::npos) << err[1];
}

}  // namespace

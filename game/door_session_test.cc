// Whole door runs as a caller plays them: the real tumbrx started by a
// stand-in PCBoard on a copy of the demo board, the caller on a socket pair
// (HVKCOM1=fd:N), keys typed ahead, everything the caller received read back,
// and the files the door wrote checked afterwards.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "door/pcboard_records.h"
#include "game/caller_records_test_support.h"
#include "game/game_test_files.h"
#include "test_support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Caller = TestCaller;

struct RunResult {
  int exit_code = -1;
  std::string received;  // every byte the caller received
};

class DoorSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(fs::path(TUMBRX_SOURCE_DIR) / "demo" / "board", board_, fs::copy_options::recursive);
    config({"INTERRUPT", "a golden tumbler", "10", "9", "3", "WINROLLS", "Y", "Y", "100", "2"});
  }
  void TearDown() override {
    if (HasFailure()) temp_.keep();
  }

  void config(std::initializer_list<std::string> lines) { write_file(board_ / "TUMBRX.CNF", crlf_lines(lines)); }

  // Adds (or replaces) the caller's USERS record and writes PCBOARD.SYS for them.
  void caller_on_line(const Caller& c, std::uint16_t user_number = 2) {
    std::string users = read_file(board_ / "USERS");
    users.resize(std::max<std::size_t>(users.size(), user_number * 400u), '\0');
    std::memcpy(users.data() + (user_number - 1) * 400, user_record_of(c).data(), 400);
    write_file(board_ / "USERS", users);
    write_file(board_ / "PCBOARD.SYS", pcboard_sys_of(c, user_number));
  }

  // Runs tumbrx CONFIG SYSTEM_DIR [extra] with the caller's keys typed ahead.
  RunResult run(const std::string& keys, const std::string& extra = "") {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(sv[0]);
      if (chdir(board_.c_str()) != 0) _exit(120);
      std::string line = "fd:" + std::to_string(sv[1]);
      setenv("HVKCOM1", line.c_str(), 1);
      setenv("HVKCONSOLE", "none", 1);
      unsetenv("HVKDEBUG");
      if (extra.empty()) execl(TUMBRX_PROGRAM, "tumbrx", "TUMBRX.CNF", ".", static_cast<char*>(nullptr));
      else execl(TUMBRX_PROGRAM, "tumbrx", "TUMBRX.CNF", ".", extra.c_str(), static_cast<char*>(nullptr));
      _exit(121);
    }
    close(sv[1]);
    RunResult result;
    std::size_t sent = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      pollfd p{sv[0], static_cast<short>(POLLIN | (sent < keys.size() ? POLLOUT : 0)), 0};
      if (poll(&p, 1, 100) > 0) {
        if (p.revents & POLLOUT) {
          ssize_t n = write(sv[0], keys.data() + sent, keys.size() - sent);
          if (n > 0) sent += static_cast<std::size_t>(n);
        }
        if (p.revents & (POLLIN | POLLHUP)) {
          char buf[4096];
          ssize_t n = read(sv[0], buf, sizeof buf);
          if (n <= 0) break;
          result.received.append(buf, static_cast<std::size_t>(n));
        }
      }
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        ADD_FAILURE() << "the door did not finish; it sent:\n" << result.received;
        break;
      }
    }
    close(sv[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
  }

  std::string caller_log() { return read_file(board_ / "CALLER"); }

  test_support::TempDir temp_{"tumbrx-session-"};
  fs::path board_ = temp_.path();
};

// A caller-log line as the door writes it: six spaces, the text, blanks to 62.
std::string logged(const std::string& text) {
  std::string line = "      " + text;
  line.resize(62, ' ');
  return line + "\r\n";
}

}  // namespace

TEST_F(DoorSessionTest, AnsiGateDeclined_ReturnsToPcboardWithoutTheClosingNotice) {
  Caller c;
  c.graphics = 'N';
  caller_on_line(c);
  RunResult r = run("N\r");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.received.find("This door uses ANSI graphics and you're not currently in the graphics mode."),
            std::string::npos);
  EXPECT_NE(r.received.find("Returning to: PCBoard, please wait..."), std::string::npos);
  EXPECT_EQ(r.received.find("Tumbrix v3.3 is available"), std::string::npos);
  std::string log = caller_log();
  EXPECT_NE(log.find(logged("JOHN DOE not an ANSI user!")), std::string::npos);
  EXPECT_EQ(log.find("attempt(s)"), std::string::npos);
}

TEST_F(DoorSessionTest, FixedCombinationWin_WritesEveryFile) {
  caller_on_line(Caller{});
  write_file(board_ / "TUMBRX.CMB", "12\r\n150\r\n7\r\n");
  write_file(board_ / "TUMBRX.ADJ", "30\r\n60\r\n");
  // Title Enter; A; a wrong guess; try again; the right one.
  RunResult r = run("\rA\r1\r2\r3\r\r12\r99\r7\r");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.received.find("That's right!, You've broke into the vault!"), std::string::npos);
  EXPECT_NE(r.received.find("You win a golden tumbler"), std::string::npos);
  EXPECT_NE(r.received.find('\a'), std::string::npos);
  // The configuration file comes back whole, with the winner and the largest fixed number.
  EXPECT_EQ(read_file(board_ / "TUMBRX.CNF"), crlf_lines({"INTERRUPT", "a golden tumbler", "10", "99", "3", "WINROLLS",
                                                          "Y", "Y", "100", "2", "JOHN DOE"}));
  std::string winners = read_file(board_ / "WINROLLS");
  EXPECT_EQ(winners.substr(0, 2), "\r\n");
  EXPECT_NE(winners.find("@X0EJOHN DOE @X0Cbroke the vault at@X0E "), std::string::npos);
  EXPECT_EQ(read_file(board_ / "TUMBRX.LCK").substr(0, 16), "Vault Locked at ");
  std::string dat = read_file(board_ / "TUMBRX.DAT");
  ASSERT_EQ(dat.size(), 36u);
  EXPECT_EQ(dat.substr(9, 10), ",JOHN DOE ");
  std::string users = read_file(board_ / "USERS");
  EXPECT_EQ(static_cast<unsigned char>(users[400 + 107]), 60);
  std::string log = caller_log();
  EXPECT_NE(log.find(logged("JOHN DOE broke the vault!")), std::string::npos);
  EXPECT_NE(log.find(logged("JOHN DOE used 1 attempt(s)")), std::string::npos);
  // A caller who returns normally: PCBOARD.SYS written back whole, no Off line.
  EXPECT_EQ(read_file(board_ / "PCBOARD.SYS").substr(84, 8), "JOHN DOE");
  EXPECT_EQ(log.find("Off "), std::string::npos);
}

TEST_F(DoorSessionTest, LockGate_RefusesTheNextCallerAfterALockingWin) {
  caller_on_line(Caller{});
  write_file(board_ / "TUMBRX.LCK", "Vault Locked at 10:00\r\n");
  config({"INTERRUPT", "a prize", "0", "9", "3", "WINROLLS", "Y", "Y", "100", "2", "ANNE WINNER"});
  RunResult r = run("");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.received.find("ANNE WINNER has already broke into the vault today!"), std::string::npos);
  EXPECT_NE(caller_log().find(logged("JOHN DOE ejected because door was locked")), std::string::npos);
  EXPECT_NE(caller_log().find(logged("JOHN DOE used 0 attempt(s)")), std::string::npos);
}

TEST_F(DoorSessionTest, SecurityGate_RefusesACallerAtTheLimit) {
  Caller c;
  c.security = 100;
  caller_on_line(c);
  write_file(board_ / "TUMBRX.MAX", "Your level is too high for this door.\r\n");
  RunResult r = run("\r");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.received.find("Your level is too high for this door."), std::string::npos);
  EXPECT_NE(caller_log().find(logged("JOHN DOE ejected because of sec. level")), std::string::npos);
}

TEST_F(DoorSessionTest, RandomLoss_RevealsTheCombinationAndThePlayedTodayGateFollows) {
  caller_on_line(Caller{});
  // Title; A; three wrong guesses (0 never matches); Enter after the reveal; G.
  RunResult r = run("\rA\r0\r0\r0\r\r0\r0\r0\r\r0\r0\r0\r\rG\r");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.received.find("The correct combination was:"), std::string::npos);
  EXPECT_EQ(r.received.find("SysOp, the combination is"), std::string::npos);
  EXPECT_NE(caller_log().find(logged("JOHN DOE used 1 attempt(s)")), std::string::npos);

  caller_on_line(Caller{});  // the board's next call: PCBOARD.SYS anew
  RunResult again = run("\r");
  EXPECT_NE(again.received.find("You've already played today, JOHN. Please try again tomorrow!"), std::string::npos);
  EXPECT_NE(caller_log().find(logged("JOHN DOE had already played today!")), std::string::npos);
}

TEST_F(DoorSessionTest, TypedAhead_SAndDShowBothWithoutTheMenuBetween) {
  caller_on_line(Caller{});
  write_file(board_ / "adopt.dat", "ADOPT THIS DOOR\r\n");
  write_file(board_ / "TUMBRX.SCR", "PRIZE INFORMATION\r\n");
  RunResult r = run("\rS D\r\rQ\r");
  EXPECT_EQ(r.exit_code, 0);
  std::size_t adopt = r.received.find("ADOPT");
  std::size_t prize = r.received.find("PRIZE");
  ASSERT_NE(adopt, std::string::npos);
  ASSERT_NE(prize, std::string::npos);
  EXPECT_LT(adopt, prize);
  // The menu stands once before S and once after D, not between them.
  std::string between = r.received.substr(adopt, prize - adopt);
  EXPECT_EQ(between.find("Menu:"), std::string::npos);
  EXPECT_NE(r.received.find("Returning to:"), std::string::npos);
}

TEST_F(DoorSessionTest, ThirdAttemptWithTwoAllowed_IsRefused) {
  caller_on_line(Caller{});
  RunResult r = run("\rA\r0\r0\r0\r\r0\r0\r0\r\r0\r0\r0\r\rA\r0\r0\r0\r\r0\r0\r0\r\r0\r0\r0\r\rA\r\rG\r");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.received.find("You can only try 2 times per session!"), std::string::npos);
  EXPECT_NE(caller_log().find(logged("JOHN DOE used 2 attempt(s)")), std::string::npos);
}

// A caller's name is data wherever it goes: control characters arrive as '?',
// and its signs are never a macro or a colour code, in the caller log, the
// configuration file, the play register, the winners file and the next
// caller's screen.
TEST_F(DoorSessionTest, HostileNames_StayDataInEveryFileAndOnTheNextCallersScreen) {
  struct Case {
    std::string name;  // as PCBOARD.SYS holds it (25 characters at most)
    std::string kept;  // as the door shows, logs and stores it
  } cases[] = {
      {std::string("EVIL\x1a"
                   "NAME"),
       "EVIL?NAME"},
      {"EVIL\r\nLAST WINNER", "EVIL??LAST WINNER"},
      {"EVIL\nX", "EVIL?X"},
      {"EVIL\x1b[2J\x07X", "EVIL?[2J?X"},
      {std::string("NUL\0NAME", 8), "NUL?NAME"},
      {"FF\xff"
       "NAME",
       "FF\xff"
       "NAME"},
      {"EVIL@X4F", "EVIL@X4F"},
      {"$SYSOP$", "$SYSOP$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    for (const char* file : {"TUMBRX.DAT", "WINROLLS", "CALLER", "TUMBRX.LCK"}) fs::remove(board_ / file);
    config({"INTERRUPT", "a golden tumbler", "10", "9", "3", "WINROLLS", "Y", "Y", "100", "2"});
    Caller winner;
    winner.name = c.name;
    winner.first = "EVIL";
    caller_on_line(winner);
    write_file(board_ / "TUMBRX.CMB", "7\r\n8\r\n9\r\n");
    RunResult won = run("\rA\r7\r8\r9\r");
    EXPECT_EQ(won.exit_code, 0);
    const std::string log = caller_log();
    EXPECT_NE(log.find(logged(c.kept + " broke the vault!")), std::string::npos) << log;
    for (char bad : {'\x1a', '\x1b', '\0', '\a'}) EXPECT_EQ(log.find(bad), std::string::npos);
    const std::string cnf = read_file(board_ / "TUMBRX.CNF");
    EXPECT_EQ(cnf,
              crlf_lines({"INTERRUPT", "a golden tumbler", "10", "9", "3", "WINROLLS", "Y", "Y", "100", "2", c.kept}));
    const std::string dat = read_file(board_ / "TUMBRX.DAT");
    ASSERT_EQ(dat.size(), 36u);
    EXPECT_EQ(dat.substr(10, c.kept.size()), c.kept);
    const std::string winners = read_file(board_ / "WINROLLS");
    EXPECT_NE(winners.find("@X0E" + c.kept + " @X0Cbroke the vault at"), std::string::npos) << winners;
    EXPECT_EQ(std::count(winners.begin(), winners.end(), '\n'), 2);

    // The next caller finds the vault locked by the winner, named as he was,
    // and nothing of the name acts.
    fs::remove(board_ / "TUMBRX.CMB");
    Caller next;
    next.name = "NEXT CALLER";
    next.first = "NEXT";
    caller_on_line(next);
    RunResult seen = run("");
    EXPECT_EQ(seen.exit_code, 0);
    EXPECT_NE(seen.received.find(c.kept + " has already broke into the vault today!"), std::string::npos)
        << seen.received;
    EXPECT_EQ(seen.received.find("\x1b[2J?"), std::string::npos);
    EXPECT_EQ(seen.received.find('\x1a'), std::string::npos);
  }
}

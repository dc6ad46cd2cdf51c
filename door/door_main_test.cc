// The program's ends: the real tumbrx without arguments (its usage, $door.err
// and exit code 99, with a sysop's key ending the pause on its terminal), and
// run-time failures, crashes and stray exceptions routed to the fatal path.
#include "door/door_main.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <regex>
#include <stdexcept>

#include "caller_io/output.h"
#include "door/door_test_fixture.h"
#include "foundation/runtime_error.h"

namespace door_test {
namespace {

class DoorMainTest : public DoorTest {};

TEST_F(DoorMainTest, ProgramWithoutArguments_ShowsUsage_WritesDoorErr_AndEnds99) {
  // The sysop's terminal is a pseudo-terminal whose keys this test types, so
  // the fifteen-second pause ends at the first Enter.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  const std::string notes = (dir_ / "stderr.txt").string();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("HVKCONSOLE", terminal.c_str(), 1);
    setenv("TERM", "xterm", 1);
    const int err = open(notes.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    execl(TUMBRX_PROGRAM, "tumbrx", static_cast<char*>(nullptr));
    _exit(120);
  }
  int status = 0;
  bool ended = false;
  // Never block on a pty the door has left: the Enter presses are best effort.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) > 0 && (p.revents & POLLIN)) {
      char buf[4096];
      (void)!read(master, buf, sizeof buf);
    }
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) (void)!write(master, "\r", 1);
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(master);
  ASSERT_TRUE(ended) << "the door did not end";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 99);
  const auto err = door_err();
  ASSERT_EQ(err.size(), 2u);
  EXPECT_TRUE(
      std::regex_match(err[0], std::regex(R"(\d\d-\d\d-\d\d \d\d:\d\d \(\$NODE\$\)  in Halvek 3\.40 of 04-01-91)")))
      << err[0];
  EXPECT_EQ(err[1], " Error:  Invalid command parameters");
  const std::string shown = read_file(notes);
  EXPECT_NE(shown.find("Usage:   PROGRAM CONFIG_FILE SYSTEM_DIR [LOCAL]\n"
                       "Example: halvek halvek.cnf c:\\pcb2 LOCAL\n"),
            std::string::npos)
      << shown;
}

TEST_F(DoorMainTest, RuntimeError_GoesThroughTheFatalPath_AndWritesNothingBack) {
  const std::string sys_before = read_file(board("PCBOARD.SYS"));
  const std::string users_before = read_file(board("USERS"));
  put_caller_on_line();
  EXPECT_EQ(run_remote([] {
              session.door_name = "Tumbrix v3.3";
              session.user_record.security = 99;
              raise_runtime_error(runtime_invalid_numeric_format);
            }),
            99);
  const auto err = door_err();
  ASSERT_EQ(err.size(), 2u);
  EXPECT_EQ(err[0], "01-15-92 14:30 (1) JOHN DOE in Tumbrix v3.3 3.40 of 04-01-91");
  EXPECT_TRUE(std::regex_match(err[1], std::regex(" Runtime error: 106 PC=[0-9A-F]{4}:[0-9A-F]{4}"))) << err[1];
  EXPECT_EQ(caller_log().back(), log_line_of("      " + err[1].substr(1)));
  EXPECT_NE(received().find("Fatal Error!  Returning to system..."), std::string::npos);
  EXPECT_EQ(read_file(board("PCBOARD.SYS")), sys_before);
  EXPECT_EQ(read_file(board("USERS")), users_before);
}

TEST_F(DoorMainTest, CrashesAndStrayExceptions_AreRuntimeErrors) {
  struct Case {
    const char* what;
    void (*fault)();
    std::string pattern;
  } cases[] = {
      {"division by zero",
       [] {
         volatile int dividend = 7;
         volatile int zero = 0;
         volatile int quotient = dividend / zero;
         (void)quotient;
       },
       " Runtime error: 200 PC=[0-9A-F]{4}:[0-9A-F]{4}"},
      {"memory fault",
       [] {
         volatile std::uintptr_t unmapped = 8;
         *reinterpret_cast<volatile int*>(unmapped) = 1;
       },
       " Runtime error: 216 PC=[0-9A-F]{4}:[0-9A-F]{4}"},
      {"exception", [] { throw std::runtime_error("stray"); }, " Runtime error: 217 PC=0000:0000"},
  };
  for (const auto& c : cases) {
    fs::remove(dir_ / "$door.err");
    write_file(board("PCBOARD.SYS"), sys_bytes(caller_sys()));
    EXPECT_EQ(run_remote(c.fault), 99) << c.what;
    const auto err = door_err();
    ASSERT_EQ(err.size(), 2u) << c.what;
    EXPECT_TRUE(std::regex_match(err[1], std::regex(c.pattern))) << c.what << ": " << err[1];
  }
}

TEST_F(DoorMainTest, FailureDuringTheReport_IsNotReportedAgain) {
  // Output while the capture file is marked open but is not: every text shown
  // fails, the report's own output included.
  EXPECT_EQ(run_remote([] {
              session.capture_open = true;
              display_text("x");
            }),
            99);
  const auto err = door_err();
  ASSERT_EQ(err.size(), 2u);
  EXPECT_TRUE(std::regex_match(err[1], std::regex(" Runtime error: 103 PC=.*"))) << err[1];
}

}  // namespace
}  // namespace door_test

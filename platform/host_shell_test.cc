/*
 * Exercises host_run_shell with real child processes, judging it by exit status, by files the
 * scripts write and by what appears on a pseudo-terminal. The first three tests pass -1 as the
 * terminal and run small scripts from a temporary directory. The last two use a pty whose slave
 * side is the shell's terminal, while the test types and reads on the master side. The Ctrl-C test
 * forks a process to play the door, since taking a controlling terminal needs a session of its
 * own.
 */
#include "platform/host_shell.h"
#include "test_support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

std::string read_file(const std::string& path) {
  // A file that cannot be opened reads as an empty string, so a script that never ran shows up as
  // a failed comparison.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads what a pty's other side has written, until `until` appears or the
// time is up.
std::string read_until(int fd, const std::string& until, int ms) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The whole text is searched again after each read, so a match split over two reads is found.
  // The time limit covers the whole wait, and on timeout the partial text is returned for the
  // caller to check.
  while (got.find(until) == std::string::npos) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) break;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

struct Pty {
  int master = -1;
  int slave = -1;
  std::string slave_name;

  bool open_pair() {
    // O_NOCTTY on both sides keeps the test process from acquiring the pty as its own controlling
    // terminal.
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    slave_name = ptsname(master);
    slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    return slave >= 0;
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
};

class HostShell : public ::testing::Test {
 protected:
  // An executable script in the test's directory.
  std::string script(const std::string& name, const std::string& body) {
    std::string path = (dir_ / name).string();
    // The temporary stream closes at the end of this statement; executing a file still open for
    // writing would fail with ETXTBSY.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
    return path;
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Must stay declared before dir_, which is initialised from it.
  test_support::TempDir temp_{"hvk-shell-"};
  std::filesystem::path dir_ = temp_.path();
};

TEST_F(HostShell, EmptyOrMissingProgram_ReturnsAtOnceNotStarted) {
  EXPECT_EQ(host_run_shell("", -1, ""), host_shell_not_started);
  // This name passes the empty check, so the failure comes from execv in the child and travels
  // back as an errno through the report pipe.
  EXPECT_EQ(host_run_shell(path("no-such-shell"), -1, ""), host_shell_not_started);
  std::ofstream(path("not-executable")) << "#!/bin/sh\nexit 0\n";
  EXPECT_EQ(host_run_shell(path("not-executable"), -1, ""), host_shell_not_started);
}

TEST_F(HostShell, Program_RunsAndGivesItsExitStatus) {
  std::string marker = path("ran");
  EXPECT_EQ(host_run_shell(script("s", "echo yes > " + marker + "\nexit 3\n"), -1, "ignored"), 3);
  EXPECT_EQ(read_file(marker), "yes\n");
  // The shell kills itself with signal 15, so the result is 128 + 15 = 143.
  EXPECT_EQ(host_run_shell(script("k", "kill -TERM $$\n"), -1, ""), 128 + SIGTERM);
}

TEST_F(HostShell, Child_GetsNoDescriptorOfTheDoorAndDefaultSignals) {
  int held[2];
  ASSERT_EQ(pipe(held), 0);  // inherited by default: the child must close it
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  // An ignored signal stays ignored across exec, so the mask check below passes only if the child
  // resets SIGINT to its default.
  sigaction(SIGINT, &ignore, &before);  // the door ignores Ctrl-C
  std::string out = path("out");
  std::string body = "if [ -e /proc/$$/fd/" + std::to_string(held[1]) + " ]; then echo held; else echo closed; fi > " +
                     out + "\n" + "grep SigIgn /proc/$$/status >> " + out + "\n" + "if [ -t 0 ]; then echo tty >> " +
                     out + "; fi\n";
  EXPECT_EQ(host_run_shell(script("fds", body), -1, ""), 0);
  std::string got = read_file(out);
  EXPECT_EQ(got.substr(0, got.find('\n')), "closed");
  std::size_t at = got.find("SigIgn:");
  ASSERT_NE(at, std::string::npos);
  // Skips the seven characters of "SigIgn:"; stoull passes over the whitespace and reads hex.
  // Signal n is bit n - 1, so SIGINT (2) is mask 0x2.
  unsigned long long ignored_mask = std::stoull(got.substr(at + 7), nullptr, 16);
  EXPECT_EQ(ignored_mask & (1ull << (SIGINT - 1)), 0u) << "Ctrl-C must reach the shell's programs";
  EXPECT_EQ(got.find("tty"), std::string::npos) << "without a terminal the shell reads /dev/null";

  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN) << "the door's own handling comes back";
  sigaction(SIGINT, &before, nullptr);
  close(held[0]);
  close(held[1]);
}

TEST_F(HostShell, Terminal_CarriesTheNoticeAndTheShell) {
  Pty pty;
  ASSERT_TRUE(pty.open_pair());
  // What the sysop types waits in the terminal before the shell starts.
  std::string typed = "echo $((6*7)); tty; exit\n";
  ASSERT_EQ(write(pty.master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  // The literal is split after \x18 because the D of "Door" would otherwise be read as another hex
  // digit.
  EXPECT_EQ(host_run_shell("/bin/sh", pty.slave,
                           "\r\nType EXIT to return to \x18"
                           "Door\r\n"),
            0);
  std::string shown = read_until(pty.master, pty.slave_name, 2000);
  EXPECT_NE(shown.find("Type EXIT to return to \xE2\x86\x91"
                       "Door"),
            std::string::npos)
      << "the notice, code page 437 shown as Unicode: " << shown;
  // The terminal's echo of the typed line shows 6*7, so 42 comes from the shell's evaluation.
  EXPECT_NE(shown.find("42"), std::string::npos) << shown;
  EXPECT_NE(shown.find(pty.slave_name), std::string::npos) << "the shell's terminal is the sysop's: " << shown;
}

// The door on its controlling terminal: Ctrl-C typed in the shell ends the
// shell, never the door, and the door has its terminal's foreground back.
TEST_F(HostShell, CtrlC_ReachesTheShellAndNotTheDoor) {
  Pty pty;
  ASSERT_TRUE(pty.open_pair());
  std::string shell = script("slow", "echo ready\nsleep 5\necho survived\n");
  pid_t door = fork();
  ASSERT_GE(door, 0);
  if (door == 0) {
    // A freshly forked child leads no process group, so setsid succeeds; the pty can then become
    // its controlling terminal, which leads host_run_shell to choose the foreground handover.
    setsid();
    if (ioctl(pty.slave, TIOCSCTTY, 0) != 0) _exit(10);
    signal(SIGINT, SIG_IGN);
    int result = host_run_shell(shell, pty.slave, "");
    if (result != 128 + SIGINT) _exit(11);
    if (tcgetpgrp(pty.slave) != getpgrp()) _exit(12);
    _exit(0);
  }
  std::string shown = read_until(pty.master, "ready", 3000);
  ASSERT_NE(shown.find("ready"), std::string::npos) << shown;
  // The shell takes a Ctrl-C that comes before its next command starts for
  // itself, so the sysop's key is pressed until the shell ends.
  int status = 0;
  pid_t r = 0;
  // 300 passes of 10 ms are about 3 seconds, less than the script's sleep of 5, so a return within
  // the loop is not the script finishing by itself. The key goes out every tenth pass, roughly
  // each 100 ms.
  for (int i = 0; i < 300 && (r = waitpid(door, &status, WNOHANG)) == 0; ++i) {
    if (i % 10 == 0) {
      ASSERT_EQ(write(pty.master, "\x03", 1), 1);
    }
    usleep(10000);
  }
  if (r == 0) {
    kill(door, SIGKILL);
    waitpid(door, &status, 0);
    FAIL() << "the door did not come back from the shell";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "the door itself was ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no terminal, 11: the shell was not interrupted, 12: foreground not back";
}

}  // namespace

// Through tumbserve, the stand-in host, as a raw TCP client: the host copies
// the demo board into a node and starts the door on the caller's socket with
// the telnet protocol. With --charset utf8 the title frame arrives as UTF-8
// (E2 95 94 for ╔); a played attempt and G leave the node's TUMBRX.DAT and
// caller log behind; stopping the host logs a playing caller off.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <regex>
#include <string>

#include "e2e/board_files.h"
#include "e2e/caller_screen.h"
#include "e2e/door_process.h"
#include "e2e/session_checks.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// tumbserve on a port of its own, its report on a pipe.
struct Host {
  pid_t pid = -1;
  int report = -1;
  std::string said;
  int port = 0;

  ~Host() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (report >= 0) close(report);
  }
};

void read_report(Host& host, Millis wait) {
  pollfd p{host.report, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return;
  char buf[4096];
  ssize_t n = read(host.report, buf, sizeof buf);
  if (n > 0) host.said.append(buf, static_cast<std::size_t>(n));
}

bool host_says(Host& host, const std::string& text, Millis within) {
  auto until = Clock::now() + within;
  while (host.said.find(text) == std::string::npos) {
    if (Clock::now() > until) return false;
    read_report(host, Millis(50));
  }
  return true;
}

bool start_host(Host& host, const fs::path& work, const char* charset, std::string& why) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    why = "pipe";
    return false;
  }
  std::string work_text = work.string();
  std::vector<std::string> args = {"tumbserve", "--port",       "0",      "--board", DEMO_BOARD,
                                   "--door",    TUMBRX_PROGRAM, "--work", work_text};
  if (charset) {
    args.push_back("--charset");
    args.push_back(charset);
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The doors get nothing of ours that would change them: no HVK setting.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "HVK", 3) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  host.pid = fork();
  if (host.pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    execve(TUMBSERVE_PROGRAM, argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  host.report = out[0];
  if (!host_says(host, "listening on 127.0.0.1:", Millis(5000)) || !host_says(host, "\n", Millis(1000))) {
    why = "tumbserve did not start listening: " + host.said;
    return false;
  }
  std::smatch m;
  if (!std::regex_search(host.said, m, std::regex("listening on 127\\.0\\.0\\.1:([0-9]+)"))) {
    why = "no port in: " + host.said;
    return false;
  }
  host.port = std::stoi(m[1]);
  return true;
}

// The caller's TCP connection, driven with the door helpers (no door process
// of our own: tumbserve started it).
bool call(DoorProcess& caller, int port, std::string& why) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    why = std::string("cannot connect: ") + std::strerror(errno);
    if (s >= 0) close(s);
    return false;
  }
  fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
  caller.to_door = caller.from_door = s;
  caller.telnet = true;
  caller.exited = true;  // nothing of ours to wait for or kill
  return true;
}

bool stop_host(Host& host, Millis within) {
  kill(host.pid, SIGTERM);
  auto until = Clock::now() + within;
  for (;;) {
    int status = 0;
    if (waitpid(host.pid, &status, WNOHANG) == host.pid) {
      host.pid = -1;
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (Clock::now() > until) return false;
    read_report(host, Millis(20));
  }
}

class ServeTest : public ::testing::Test {
 protected:
  void SetUp() override { work_ = make_temp_dir("tumbserve-e2e"); }
  void TearDown() override {
    if (!HasFailure()) remove_board(work_);
    else std::printf("the nodes are kept in %s\n", work_.c_str());
  }
  fs::path work_;
};

TEST_F(ServeTest, Utf8Caller_PlaysAnAttemptAndLeavesWithG_TheNodeKeepsTheFiles) {
  Host host;
  std::string why;
  ASSERT_TRUE(start_host(host, work_, "utf8", why)) << why;
  DoorProcess caller;
  ASSERT_TRUE(call(caller, host.port, why)) << why;

  ASSERT_SEES(caller, "Press (Enter) to continue:");
  settle(caller);
  EXPECT_NE(caller.received.find("\xE2\x95\x94"), std::string::npos) << "no ╔ as UTF-8";
  EXPECT_NE(caller.received.find("\xE2\x95\x90\xE2\x95\x90"), std::string::npos) << "no ═ as UTF-8";
  EXPECT_NE(caller.received.find("\xFF\xFB\x01"), std::string::npos) << "no telnet WILL ECHO offer";
  EXPECT_NE(caller.received.find("\xFF\xFB\x03"), std::string::npos) << "no telnet WILL SUPPRESS-GO-AHEAD offer";
  {
    CallerScreen s;
    s.charset = CallerCharset::utf8;
    screen_feed(s, without_telnet(caller.received));
    EXPECT_EQ(s.bad_utf8, 0);
    expect_title_screen(s);
  }
  // Enter as a telnet client sends it in its default mode: CR NUL.
  ASSERT_TRUE(send_keys(caller, std::string("\r\0", 2)));
  ASSERT_SEES(caller, "Your Command, DEMO? ");
  ASSERT_TRUE(send_keys(caller, "A\r\n"));  // and as CR LF
  for (const char* answer : {"\r", "\r", "N\r"}) {
    ASSERT_SEES(caller, "Enter digit number one   : ");
    ASSERT_TRUE(send_keys(caller, "0\r0\r0\r"));  // 0 is never in the combination
    ASSERT_SEES(caller, "Want to try again: (Enter)=yes?");
    ASSERT_TRUE(send_keys(caller, answer));
  }
  ASSERT_SEES(caller, "The correct combination was:");
  ASSERT_SEES(caller, "Press (Enter) to continue:");
  ASSERT_TRUE(send_keys(caller, "\r"));
  ASSERT_SEES(caller, "Your Command, DEMO? ");
  ASSERT_TRUE(send_keys(caller, "G\r"));
  ASSERT_SEES(caller, "Minutes Used: ");
  EXPECT_TRUE(wait_closed(caller, Millis(5000))) << "the door did not hang up after G";
  EXPECT_TRUE(host_says(host, "node 1: door ended with exit code 0", Millis(5000))) << host.said;

  fs::path node = work_ / "node1";
  expect_played_today(node, "DEMO CALLER");
  std::vector<std::string> log = caller_log_lines(node);
  expect_log_lines_are_62_columns(log);
  EXPECT_GE(index_of(log, logged("DEMO CALLER used 1 attempt(s)")), 0) << joined(log);
  expect_logoff_lines(log, "DEMO CALLER", "Automatically");
  // The host's board itself is untouched: every node works on its own copy.
  EXPECT_FALSE(fs::exists(fs::path(DEMO_BOARD) / "TUMBRX.DAT"));
  EXPECT_TRUE(stop_host(host, Millis(5000))) << host.said;
}

TEST_F(ServeTest, HostStoppedWhileACallerPlays_TheDoorLogsTheCallerOffAndHangsUp) {
  Host host;
  std::string why;
  ASSERT_TRUE(start_host(host, work_, nullptr, why)) << why;
  DoorProcess caller;
  ASSERT_TRUE(call(caller, host.port, why)) << why;
  ASSERT_SEES(caller, "Press (Enter) to continue:");
  settle(caller);
  EXPECT_NE(caller.received.find("\xCD\xCD\xCD"), std::string::npos) << "the frame in code page 437 by default";
  ASSERT_TRUE(send_keys(caller, "\r"));
  ASSERT_SEES(caller, "Your Command, DEMO? ");
  ASSERT_TRUE(send_keys(caller, "A\r"));
  ASSERT_SEES(caller, "Enter digit number one   : ");

  auto stop = Clock::now();
  EXPECT_TRUE(stop_host(host, Millis(8000))) << host.said;
  EXPECT_LT(std::chrono::duration_cast<Millis>(Clock::now() - stop).count(), 5000)
      << "the door took longer than a host's grace to log its caller off";
  EXPECT_TRUE(wait_closed(caller, Millis(1000)));
  EXPECT_NE(host.said.find("node 1: door ended with exit code 0"), std::string::npos) << host.said;
  std::vector<std::string> log = caller_log_lines(work_ / "node1");
  EXPECT_GE(index_of(log, logged("DEMO CALLER used 1 attempt(s)")), 0) << joined(log);
  expect_logoff_lines(log, "DEMO CALLER", "Abnormally");
}

}  // namespace

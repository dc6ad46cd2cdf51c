// tumbserve as a sysop runs it: a real process on a free loopback port, with a
// stand-in door script that notes what the door was given and then runs
// standin_door on the caller's line.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "test_support/temp_dir.h"
#include "tools/loopback_listener.h"

namespace fs = std::filesystem;

namespace {

// Twelve bytes of telnet: WILL echo (1), WILL suppress go-ahead (3), WILL binary (0) and DO binary
// (0). The zeros are added as one-character strings because a literal would end at them.
const std::string offer = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB" + std::string(1, '\0') + "\xFF\xFD" + std::string(1, '\0');

// A missing file gives an empty string; the tests below use that to tell whether the door left a
// note.
std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads from fd until the text holds what, or ms pass.
std::string read_until(int fd, const std::string& what, int ms = 3000) {
  std::string got;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The whole text is searched each time, as the awaited words may be split between two reads.
  while (got.find(what) == std::string::npos) {
    // The time left is worked out anew each round, so a slow trickle of bytes cannot stretch the
    // deadline.
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) break;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  // Also returned on timeout, end of file or error, so the caller must check the text. Bytes that
  // came in the same read after the awaited words are included, and a later call will not see
  // them.
  return got;
}

// Throws away whatever arrives before the end. A read error, such as a reset connection, counts as
// the end too.
bool sees_end_of_file(int fd, int ms = 3000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) return false;
    char buf[256];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return true;
  }
}

// Returns -1 when the connection fails; otherwise the caller of this function closes the
// descriptor.
int connect_to(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A short write fails the test, but the assertion leaves only this helper: the test itself goes
// on.
void send_all(int fd, const std::string& s) {
  ASSERT_EQ(write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
}

// One tumbserve run in a scratch directory; stopped with SIGTERM at the end.
class Tumbserve : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(root / "seen");
    door = root / "door.sh";
    std::ofstream(door) << "#!/bin/sh\n"
                           "# Notes what the door was given, then plays it on the line.\n"
                           "out=\"$SEEN_DIR/$(basename \"$PWD\")\"\n"
                           "mkdir -p \"$out\"\n"
                           "cp PCBOARD.SYS USERS \"$out/\"\n"
                           "pwd > \"$out/cwd\"\n"
                           "echo \"$@\" > \"$out/args\"\n"
                           "env | grep '^HVK' | sort > \"$out/env\"\n"
                           "exec \"$STANDIN_DOOR\"\n";
    fs::permissions(door, fs::perms::owner_all);
  }
  // After a test has called stop() itself, pid is -1 and this second call does nothing.
  void TearDown() override { stop(); }
  // Starts tumbserve and reads its first line; the port it got becomes port.
  void start(std::vector<std::string> extra = {}) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    // Port 0 lets the system choose a free port, which the first output line then reports. Extra
    // options go last, so one that repeats an option here wins.
    std::vector<std::string> args = {TUMBSERVE_PROGRAM, "--port",   "0",
                                     "--board",         DEMO_BOARD, "--door",
                                     door.string(),     "--work",   (root / "work").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      // Set in the child only, and inherited through tumbserve by the door script.
      setenv("SEEN_DIR", (root / "seen").c_str(), 1);
      setenv("STANDIN_DOOR", STANDIN_DOOR, 1);
      // A charset in the tester's own environment would otherwise reach the door and break the
      // test that expects none.
      unsetenv("HVKCHARSET");
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Leaves without running the test program's exit handlers or flushing its copied buffers a
      // second time.
      _exit(127);
    }
    // With this end left open, read_until would wait out its time instead of seeing end of file
    // when tumbserve dies early.
    close(out[1]);
    output = out[0];
    first_line = read_until(output, "\n");
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(first_line, m, std::regex("^listening on 127\\.0\\.0\\.1:(\\d+) \\(loopback only\\)\n")))
        << first_line;
    port = std::stoi(m[1]);
  }
  // Stops tumbserve as a sysop's SIGTERM would, with a bounded wait.
  int stop() {
    // Also keeps kill() from getting 0 or -1, which would signal a whole group or every process it
    // may reach.
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    int status = -1;
    // 150 waits of 20 ms make 3 seconds. tumbserve grants its doors 10, so a door that lingers
    // after SIGTERM shows up as the -2 below.
    for (int i = 0; i < 150; ++i) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        close(output);
        // A death by signal is told apart from an exit code: SIGTERM, 15, would give 143.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    pid = -1;
    close(output);
    return -2;
  }
  std::string seen(const std::string& node, const std::string& file) {
    // Waits up to 100 * 20 ms = 2 seconds for env, the last note, and then reads the file whether
    // or not it came.
    for (int i = 0; i < 100 && !fs::exists(root / "seen" / node / "env"); ++i) usleep(20000);
    return bytes_of(root / "seen" / node / file);
  }
  test_support::TempDir temp{"tumbserve_test-"};
  fs::path root = temp.path(), door;
  pid_t pid = -1;
  int output = -1;
  int port = 0;
  std::string first_line;
};

}  // namespace

TEST(LoopbackListener, BindsTheLoopbackAddressOnly) {
  int port = 0;
  std::string error;
  int fd = listen_on_loopback(0, port, error);
  ASSERT_GE(fd, 0) << error;
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  // Asks the system for the bound address, so a listener on all interfaces would fail here.
  EXPECT_EQ(ntohl(a.sin_addr.s_addr), INADDR_LOOPBACK);
  EXPECT_EQ(ntohs(a.sin_port), port);
  EXPECT_GT(port, 0);
  close(fd);
}

TEST(LoopbackListener, PortInUse_ReportedNotTaken) {
  int port = 0;
  std::string error;
  int first = listen_on_loopback(0, port, error);
  ASSERT_GE(first, 0);
  int again = 0;
  // The first listener must still be open at this point, or the port would be free again.
  EXPECT_EQ(listen_on_loopback(port, again, error), -1);
  EXPECT_NE(error.find("127.0.0.1:" + std::to_string(port)), std::string::npos);
  close(first);
}

TEST_F(Tumbserve, Caller_GetsTheTelnetOfferAndADoorOnItsOwnNode) {
  start({"--charset", "utf8"});
  int caller = connect_to(port);
  ASSERT_GE(caller, 0);
  std::string greeting = read_until(caller, "stand-in door\r\n");
  // The offer has to be the very first bytes, ahead of any text from the door.
  EXPECT_EQ(greeting.substr(0, offer.size()), offer);

  // Keys arrive without telnet; the door's answer comes back through it.
  send_all(caller, "h\xFF\xFB\x18i");
  // Waits for the later key and looks for the earlier one in the same text; waiting for [h] first
  // could swallow [i]. Between the two keys goes a telnet WILL for option 24.
  EXPECT_NE(read_until(caller, "[i]").find("[h]"), std::string::npos);
  send_all(caller, "q");
  EXPECT_NE(read_until(caller, "bye\r\n").find("bye\r\n"), std::string::npos);
  // The end arrives only when tumbserve has closed its own copy of the socket as well as the door.
  EXPECT_TRUE(sees_end_of_file(caller));
  close(caller);

  fs::path node = root / "work" / "node1";
  EXPECT_EQ(seen("node1", "cwd"), node.string() + "\n");
  EXPECT_EQ(seen("node1", "args"), "TUMBRX.CNF .\n");
  std::string env = seen("node1", "env");
  EXPECT_NE(env.find("HVKCOM1=telnet:3\n"), std::string::npos) << env;
  EXPECT_NE(env.find("HVKCONSOLE=none\n"), std::string::npos) << env;
  EXPECT_NE(env.find("HVKCHARSET=utf8\n"), std::string::npos) << env;

  std::string sys = seen("node1", "PCBOARD.SYS");
  ASSERT_EQ(sys.size(), 144u);
  EXPECT_EQ(sys.substr(18, 5), "38400");
  EXPECT_EQ(sys.substr(23, 2), std::string("\x02\x00", 2));
  EXPECT_EQ(sys.substr(84, 11), "DEMO CALLER");
  std::string users = seen("node1", "USERS");
  ASSERT_EQ(users.size(), 800u);
  // The demo board's own user fills the first 400 bytes, so the caller's name opens the second
  // record.
  EXPECT_EQ(users.substr(400, 11), "DEMO CALLER");
  EXPECT_EQ(stop(), 0);
}

TEST_F(Tumbserve, TwoCallersAtOnce_EachHasItsOwnNode) {
  start();
  int a = connect_to(port);
  int b = connect_to(port);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(read_until(a, "stand-in door\r\n").find("stand-in door"), std::string::npos);
  EXPECT_NE(read_until(b, "stand-in door\r\n").find("stand-in door"), std::string::npos);
  send_all(b, "x");
  EXPECT_NE(read_until(b, "[x]").find("[x]"), std::string::npos);
  // The two directories need only differ; which caller got which node is not assumed.
  std::string cwd_a = seen("node1", "cwd"), cwd_b = seen("node2", "cwd");
  EXPECT_NE(cwd_a, "");
  EXPECT_NE(cwd_b, "");
  EXPECT_NE(cwd_a, cwd_b);
  // Without --charset the door keeps its own bytes.
  EXPECT_EQ(seen("node1", "env").find("HVKCHARSET"), std::string::npos);
  close(a);
  close(b);
  EXPECT_EQ(stop(), 0);
}

TEST_F(Tumbserve, NodesOfAnEarlierRun_AreLeftAndNewOnesNumberedPastThem) {
  // Makes tumbserve's mkdir of node1 fail as already existing, which moves the numbering on to
  // node2.
  fs::create_directories(root / "work" / "node1");
  std::ofstream(root / "work" / "node1" / "keep") << "sysop's";
  start();
  int a = connect_to(port);
  ASSERT_GE(a, 0);
  read_until(a, "stand-in door\r\n");
  EXPECT_NE(seen("node2", "cwd"), "");
  EXPECT_EQ(bytes_of(root / "work" / "node1" / "keep"), "sysop's");
  close(a);
}

TEST_F(Tumbserve, DoorThatCannotRun_RefusedAtStart) {
  // Without the execute bit the door fails the check made before listening. start() is not used
  // here because it expects the listening line.
  fs::permissions(door, fs::perms::owner_read | fs::perms::owner_write);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    // No --board is given, so the built-in default must exist: the board is checked before the
    // door.
    execl(TUMBSERVE_PROGRAM, TUMBSERVE_PROGRAM, "--port", "0", "--door", door.c_str(), "--work",
          (root / "work").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string err = read_until(out[0], "\n");
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  // 1 is the refusal of a path; bad options would give 2 and a failed exec 127.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(err.find("--door"), std::string::npos) << err;
}

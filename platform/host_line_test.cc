#include "platform/host_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/host_wait.h"

namespace {

// Reads what the door side sent, waiting up to ms for the first bytes.
std::string read_peer(int fd, int ms = 500) {
  std::string got;
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, got.empty() ? ms : 20) > 0) {
    char buf[8192];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

bool peer_sees_end_of_file(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 500) <= 0) return false;
  char c;
  return read(fd, &c, 1) == 0;
}

// Pumps the line until the received count reaches want, or gives up.
void pump_until_input(int port, std::size_t want) {
  for (int i = 0; i < 100 && line_input_count(port) < want; ++i) {
    host_yield(5);
    line_pump(port);
  }
}

std::string take_all(int port) {
  std::string s;
  while (line_input_count(port) > 0) s += static_cast<char>(line_input_take(port));
  return s;
}

// Port 1 bound to one end of a socket pair; the test plays the caller on the other.
class HostLineOverSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    setenv("HVKCOM1", ("fd:" + std::to_string(fds[0])).c_str(), 1);
    host_line_reset();
    line_open(1);
  }
  void TearDown() override {
    host_line_reset();
    unsetenv("HVKCOM1");
    close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
  }
  void peer_write(const std::string& s) { ASSERT_EQ(write(fds[1], s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  int fds[2] = {-1, -1};
};

}  // namespace

TEST(HostLineSetting, ValuesReadAsTheirStreams) {
  struct Case {
    int port;
    const char* value;
    LineKind kind;
    int fd;
    const char* path;
    bool valid;
  };
  const Case cases[] = {
      {1, nullptr, LineKind::device, -1, "/dev/ttyS0", true},
      {3, "", LineKind::device, -1, "/dev/ttyS2", true},
      {1, "stdio", LineKind::stdio, -1, "", true},
      {1, "STDIO", LineKind::stdio, -1, "", true},
      {2, "fd:5", LineKind::descriptor, 5, "", true},
      {2, "fd:", LineKind::descriptor, -1, "", false},
      {2, "fd:3x", LineKind::descriptor, -1, "", false},
      {4, "telnet:7", LineKind::telnet, 7, "", true},
      {1, "/dev/ttyUSB0", LineKind::device, -1, "/dev/ttyUSB0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    LineSetting s = parse_line_setting(c.port, c.value);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.valid, c.valid);
    if (c.valid && c.fd >= 0) {
      EXPECT_EQ(s.fd, c.fd);
    }
    EXPECT_EQ(s.path, c.path);
  }
}

TEST_F(HostLineOverSocket, ReceivedBlock_IsReadWholeAndInOrder) {
  peer_write("hello, vault");
  pump_until_input(1, 12);
  EXPECT_EQ(take_all(1), "hello, vault");
  EXPECT_TRUE(line_carrier(1));
}

TEST_F(HostLineOverSocket, PeerCloses_CarrierLostAfterTheLastBytes) {
  peer_write("bye");
  close(fds[1]);
  fds[1] = -1;
  pump_until_input(1, 3);
  line_pump(1);
  EXPECT_FALSE(line_carrier(1));
  EXPECT_EQ(take_all(1), "bye");
}

TEST_F(HostLineOverSocket, WriteToClosedPeer_IsLostCarrierNotACrash) {
  close(fds[1]);
  fds[1] = -1;
  for (int i = 0; i < 2000; ++i) EXPECT_TRUE(line_output_put(1, 'x'));
  line_flush(1);
  EXPECT_FALSE(line_carrier(1));
  // With no one to reach, output is taken and dropped, never held.
  EXPECT_TRUE(line_output_put(1, 'y'));
  EXPECT_TRUE(line_output_empty(1));
}

TEST_F(HostLineOverSocket, SmallOutput_WaitsForTheNextYield) {
  for (char c : std::string("abc")) line_output_put(1, static_cast<std::uint8_t>(c));
  EXPECT_FALSE(line_output_empty(1));
  pollfd p{fds[1], POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0);
  line_pump(1);
  EXPECT_EQ(read_peer(fds[1]), "abc");
  EXPECT_TRUE(line_output_empty(1));
}

TEST_F(HostLineOverSocket, HostTakesNoMore_PutRefusesUntilItCan) {
  line_set_output_budget(1, 0);
  int taken = 0;
  while (line_output_put(1, 'z') && taken < 100000) ++taken;
  EXPECT_GT(taken, 0);
  EXPECT_LT(taken, 100000);
  line_set_output_budget(1, -1);
  line_pump(1);
  EXPECT_TRUE(line_output_put(1, 'z'));
  line_pump(1);
  EXPECT_EQ(read_peer(fds[1]).size(), static_cast<std::size_t>(taken + 1));
}

TEST_F(HostLineOverSocket, DtrLowered_HangsUpTheSocket) {
  line_output_put(1, '!');
  line_set_dtr(1, false);
  EXPECT_EQ(read_peer(fds[1]), "!");
  EXPECT_TRUE(peer_sees_end_of_file(fds[1]));
  EXPECT_FALSE(line_carrier(1));
  // Raising DTR again cannot call the caller back.
  line_set_dtr(1, true);
  EXPECT_FALSE(line_carrier(1));
}

TEST_F(HostLineOverSocket, HangupSignal_IsLostCarrier) {
  EXPECT_TRUE(line_carrier(1));
  raise(SIGHUP);
  EXPECT_FALSE(line_carrier(1));
}

TEST_F(HostLineOverSocket, ModemLinesOfAStream_CtsUpCarrierWhileOpen) {
  ModemLines m = line_modem_lines(1);
  EXPECT_TRUE(m.cts);
  EXPECT_TRUE(m.dcd);
  EXPECT_FALSE(m.ri);
}

TEST(HostLine, DescriptorNotOpen_NoCarrierAndOutputDropped) {
  setenv("HVKCOM2", "fd:987", 1);
  host_line_reset();
  line_open(2);
  EXPECT_FALSE(line_carrier(2));
  EXPECT_TRUE(line_output_put(2, 'a'));
  EXPECT_STRNE(line_open_error(2), "");
  host_line_reset();
  unsetenv("HVKCOM2");
}

TEST(HostLine, MissingDevice_NoCarrier) {
  setenv("HVKCOM3", "/nonexistent/ttyS9", 1);
  host_line_reset();
  line_open(3);
  EXPECT_FALSE(line_carrier(3));
  host_line_reset();
  unsetenv("HVKCOM3");
}

TEST(HostLine, PtyDevice_OpenedRawAndHangsUpWhenTheOtherSideCloses) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  setenv("HVKCOM4", ptsname(master), 1);
  host_line_reset();
  line_open(4);
  EXPECT_TRUE(line_carrier(4));

  // Raw: CR and ^S arrive as sent, nothing is echoed, LF goes out alone.
  ASSERT_EQ(write(master, "a\r\x13", 3), 3);
  pump_until_input(4, 3);
  EXPECT_EQ(take_all(4), "a\r\x13");
  line_output_put(4, 'x');
  line_output_put(4, '\n');
  line_pump(4);
  EXPECT_EQ(read_peer(master), "x\n");

  close(master);
  for (int i = 0; i < 50 && line_carrier(4); ++i) {
    host_yield(5);
    line_pump(4);
  }
  EXPECT_FALSE(line_carrier(4));
  host_line_reset();
  unsetenv("HVKCOM4");
}

TEST(HostLine, Stdio_ReadsFd0WritesFd1AndDtrLowClosesBoth) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The door as a BBS package runs it: the caller on stdin and stdout.
    close(pair[1]);
    dup2(pair[0], 0);
    dup2(pair[0], 1);
    close(pair[0]);
    setenv("HVKCOM1", "stdio", 1);
    host_line_reset();
    line_open(1);
    pump_until_input(1, 2);
    if (take_all(1) != "hi") _exit(2);
    line_output_put(1, 'H');
    line_output_put(1, 'I');
    line_set_dtr(1, false);
    _exit(line_carrier(1) ? 3 : 0);
  }
  close(pair[0]);
  ASSERT_EQ(write(pair[1], "hi", 2), 2);
  EXPECT_EQ(read_peer(pair[1], 2000), "HI");
  EXPECT_TRUE(peer_sees_end_of_file(pair[1]));
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(pair[1]);
}

// The caller's line in a drop-file run and the forms that come with it: the
// descriptor that the drop file names (line_set_handoff), connect:PORT and
// connect:PATH, the caller on the door's stdio (a pty or pipes, as hosts start
// native doors), hang-ups as hosts make them, and HVKCHARSET=auto.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/charset_probe.h"
#include "platform/host_line.h"
#include "platform/host_line_test_support.h"
#include "platform/host_screen.h"
#include "platform/host_wait.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string question(reinterpret_cast<const char*>(charset_probe_question), sizeof charset_probe_question);
const std::string wipe(reinterpret_cast<const char*>(charset_probe_wipe), sizeof charset_probe_wipe);

long ms_since(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Reads until marker has come (or ms passed) and returns all that came.
std::string read_until(int fd, const std::string& marker, int ms = 3000) {
  std::string got;
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (got.find(marker) == std::string::npos) {
    long left = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

void send_door(int port, const std::string& s) {
  line_output_write(port, reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  line_pump(port);
}

// A clean line environment for each test: no HVKCOMn, no HVKCHARSET, nothing
// open and no hand-off declared; the same again afterwards.
class LineEnvironment : public ::testing::Test {
 protected:
  void SetUp() override { clear(); }
  void TearDown() override {
    clear();
    for (int fd : to_close)
      if (fd >= 0) close(fd);
  }
  static void clear() {
    host_line_reset();
    for (int n = 1; n <= host_line_count; ++n) unsetenv(("HVKCOM" + std::to_string(n)).c_str());
    unsetenv("HVKCHARSET");
  }
  // A socket pair whose first end is the door's (above 2 even when the test
  // runs without standard input); the second is returned.
  int socket_pair(int& door_end) {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    door_end = fcntl(fds[0], F_DUPFD_CLOEXEC, 10);
    close(fds[0]);
    to_close.push_back(door_end);
    to_close.push_back(fds[1]);
    return fds[1];
  }
  std::vector<int> to_close;
};

// --- The settings as written ---------------------------------------------------

TEST(HostLineSetting, HandoffAndConnectForms) {
  struct Case {
    const char* value;
    LineKind kind;
    bool handoff;
    int tcp_port;
    const char* path;
    bool valid;
  };
  const Case cases[] = {
      {nullptr, LineKind::device, true, 0, "/dev/ttyS0", true},
      {"fd", LineKind::descriptor, true, 0, "", true},
      {"FD", LineKind::descriptor, true, 0, "", true},
      {"telnet", LineKind::telnet, true, 0, "", true},
      {"fd:7", LineKind::descriptor, false, 0, "", true},
      {"stdio", LineKind::stdio, false, 0, "", true},
      {"connect:2323", LineKind::connect, false, 2323, "", true},
      {"connect:65535", LineKind::connect, false, 65535, "", true},
      {"connect:0", LineKind::connect, false, 0, "", false},
      {"connect:65536", LineKind::connect, false, 0, "", false},
      {"connect:99999999", LineKind::connect, false, 0, "", false},
      {"connect:", LineKind::connect, false, 0, "", false},
      {"connect:/run/bbs/node1.sock", LineKind::connect, false, 0, "/run/bbs/node1.sock", true},
      {"connect:node1.sock", LineKind::connect, false, 0, "node1.sock", true},
      {"fdx", LineKind::device, false, 0, "fdx", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    LineSetting s = parse_line_setting(1, c.value);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.handoff, c.handoff);
    EXPECT_EQ(s.valid, c.valid);
    EXPECT_EQ(s.tcp_port, c.tcp_port);
    EXPECT_EQ(s.path, c.path);
    if (c.handoff && c.kind != LineKind::device) {
      EXPECT_EQ(s.fd, -1);
    }
  }
}

TEST(HostDescriptor, OpenAndSocketAsTheProcessHasThem) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  EXPECT_TRUE(host_descriptor_open(sv[0]));
  EXPECT_TRUE(host_descriptor_is_socket(sv[0]));
  EXPECT_TRUE(host_descriptor_open(pipe_fds[0]));
  EXPECT_FALSE(host_descriptor_is_socket(pipe_fds[0]));
  const int closed = sv[1];
  close(sv[1]);
  EXPECT_FALSE(host_descriptor_open(closed));
  EXPECT_FALSE(host_descriptor_is_socket(closed));
  EXPECT_FALSE(host_descriptor_open(-1));
  EXPECT_FALSE(host_descriptor_is_socket(-1));
  close(sv[0]);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

// --- What the hand-off binds a port to ------------------------------------------

// What port 1 turns out to be.
enum class Bound {
  named_plain,   // the socket the drop file names, bytes as they are
  named_telnet,  // that socket, speaking telnet
  stdio,         // fd 0 and 1
  not_stdio,     // the device path (not opened here)
  no_line,       // a line that cannot be opened
};

TEST_F(LineEnvironment, Handoff_EachSettingAndDescriptorBindsTheLineItNames) {
  // What the drop file names: the row's kind of descriptor.
  enum class Named { none_declared, socket, fd0, minus_one, pipe, closed };
  struct Case {
    const char* name;
    const char* value;  // HVKCOM1
    Named named;
    Bound bound;
  };
  const Case cases[] = {
      {"unset, no hand-off", nullptr, Named::none_declared, Bound::not_stdio},
      {"unset, a socket above 2", nullptr, Named::socket, Bound::named_plain},
      {"unset, descriptor 0", nullptr, Named::fd0, Bound::stdio},
      {"unset, -1", nullptr, Named::minus_one, Bound::stdio},
      {"unset, a pipe", nullptr, Named::pipe, Bound::stdio},
      {"unset, a closed descriptor", nullptr, Named::closed, Bound::stdio},
      {"fd, a socket", "fd", Named::socket, Bound::named_plain},
      {"fd, no hand-off", "fd", Named::none_declared, Bound::no_line},
      {"fd, -1", "fd", Named::minus_one, Bound::no_line},
      {"fd, a closed descriptor", "fd", Named::closed, Bound::no_line},
      {"fd, descriptor 0", "fd", Named::fd0, Bound::stdio},
      {"telnet, a socket", "telnet", Named::socket, Bound::named_telnet},
      {"telnet, no hand-off", "telnet", Named::none_declared, Bound::no_line},
      {"telnet, -1", "telnet", Named::minus_one, Bound::no_line},
      {"stdio, a socket named", "stdio", Named::socket, Bound::stdio},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // `fd` naming descriptor 0 binds it only where this process has one.
    if (c.value && c.named == Named::fd0 && !host_descriptor_open(0)) continue;
    clear();
    int door_end = -1;
    const int peer = socket_pair(door_end);
    int pipe_fds[2] = {-1, -1};
    ASSERT_EQ(pipe(pipe_fds), 0);
    int closed_fd = -1;
    {
      int sv[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
      close(sv[0]);
      close(sv[1]);
      closed_fd = sv[0];
    }
    if (c.value) setenv("HVKCOM1", c.value, 1);
    switch (c.named) {
      case Named::none_declared: break;
      case Named::socket: line_set_handoff(1, door_end); break;
      case Named::fd0: line_set_handoff(1, 0); break;
      case Named::minus_one: line_set_handoff(1, -1); break;
      case Named::pipe: line_set_handoff(1, pipe_fds[0]); break;
      case Named::closed: line_set_handoff(1, closed_fd); break;
    }
    // A line that is about to be stdio is known as such before it opens.
    EXPECT_EQ(line_uses_stdio(1), c.bound == Bound::stdio);
    EXPECT_EQ(line_any_stdio(), c.bound == Bound::stdio);
    switch (c.bound) {
      case Bound::stdio:
      case Bound::not_stdio: break;  // the test's own stdio and the host's serial port stay untouched
      case Bound::no_line:
        line_open(1);
        EXPECT_FALSE(line_carrier(1));
        EXPECT_NE(std::strstr(line_open_error(1), "names no open descriptor"), nullptr) << line_open_error(1);
        EXPECT_TRUE(line_output_put(1, 'x'));  // taken and dropped
        break;
      case Bound::named_plain:
      case Bound::named_telnet: {
        line_open(1);
        EXPECT_TRUE(line_carrier(1));
        EXPECT_FALSE(line_uses_stdio(1));
        std::string offer;
        if (c.bound == Bound::named_telnet) {
          offer = read_peer(peer);
          ASSERT_FALSE(offer.empty());
          EXPECT_EQ(offer[0], '\xFF');
        }
        send_door(1,
                  "\xFF"
                  "A");
        EXPECT_EQ(read_peer(peer), c.bound == Bound::named_telnet ? "\xFF\xFF"
                                                                    "A"
                                                                  : "\xFF"
                                                                    "A");
        ASSERT_EQ(write(peer, "k", 1), 1);
        pump_until_input(1, 1);
        EXPECT_EQ(take_all(1), "k");
        break;
      }
    }
    host_line_reset();
    close(pipe_fds[0]);
    close(pipe_fds[1]);
  }
}

TEST_F(LineEnvironment, UsesStdio_TheSettingsAndTheHandoffAsTheyStand) {
  EXPECT_FALSE(line_any_stdio());
  setenv("HVKCOM3", "STDIO", 1);
  EXPECT_TRUE(line_uses_stdio(3));
  EXPECT_FALSE(line_uses_stdio(1));
  EXPECT_TRUE(line_any_stdio());
  unsetenv("HVKCOM3");
  // A descriptor form on fd 0 or 1 is the door's standard input or output too.
  setenv("HVKCOM2", "fd:1", 1);
  EXPECT_TRUE(line_uses_stdio(2));
  setenv("HVKCOM2", "telnet:0", 1);
  EXPECT_TRUE(line_uses_stdio(2));
  setenv("HVKCOM2", "fd:7", 1);
  EXPECT_FALSE(line_uses_stdio(2));
  unsetenv("HVKCOM2");
  EXPECT_FALSE(line_uses_stdio(0));
  EXPECT_FALSE(line_uses_stdio(9));
  // An unset port in a drop-file run, and the reset that forgets the run.
  line_set_handoff(5, -1);
  EXPECT_TRUE(line_uses_stdio(5));
  EXPECT_TRUE(line_any_stdio());
  host_line_reset();
  EXPECT_FALSE(line_uses_stdio(5));
  EXPECT_FALSE(line_any_stdio());
}

// --- connect:PORT and connect:PATH -----------------------------------------------

// A listening socket the test opens, and the HVKCOMn value that reaches it.
struct Listener {
  int fd = -1;
  std::string value;
  std::string path;
  ~Listener() {
    if (fd >= 0) close(fd);
    if (!path.empty()) unlink(path.c_str());
  }
};

void listen_tcp(Listener& l, int backlog = 4) {
  l.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(l.fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(l.fd, backlog), 0);
  socklen_t len = sizeof a;
  ASSERT_EQ(getsockname(l.fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  l.value = "connect:" + std::to_string(ntohs(a.sin_port));
}

void listen_unix(Listener& l) {
  char dir[] = "/tmp/hvkline.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  l.path = std::string(dir) + "/node1.sock";
  l.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strcpy(a.sun_path, l.path.c_str());
  ASSERT_EQ(bind(l.fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(l.fd, 4), 0);
  l.value = "connect:" + l.path;
}

int accept_within(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, ms) != 1) return -1;
  return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
}

TEST_F(LineEnvironment, Connect_ReachesTheListenerAndHangsUpLikeASocket) {
  for (bool tcp : {true, false}) {
    SCOPED_TRACE(tcp ? "connect:PORT" : "connect:PATH");
    for (bool peer_closes : {true, false}) {
      SCOPED_TRACE(peer_closes ? "the host closes" : "the door drops DTR");
      clear();
      Listener listener;
      if (tcp) listen_tcp(listener);
      else listen_unix(listener);
      setenv("HVKCOM1", listener.value.c_str(), 1);
      line_set_handoff(1, 0);  // a drop file's word does not change an explicit form
      EXPECT_FALSE(line_uses_stdio(1));
      line_open(1);
      EXPECT_STREQ(line_open_error(1), "");
      EXPECT_TRUE(line_carrier(1));
      int host = accept_within(listener.fd, 2000);
      ASSERT_GE(host, 0);
      send_door(1, "hello");
      EXPECT_EQ(read_peer(host), "hello");
      ASSERT_EQ(write(host, "k\r", 2), 2);
      pump_until_input(1, 2);
      EXPECT_EQ(take_all(1), "k\r");
      if (peer_closes) {
        close(host);
        for (int i = 0; i < 100 && line_carrier(1); ++i) {
          host_yield(10);
          line_pump(1);
        }
        EXPECT_FALSE(line_carrier(1));
      } else {
        line_set_dtr(1, false);
        EXPECT_TRUE(peer_sees_end_of_file(host));
        EXPECT_FALSE(line_carrier(1));
        close(host);
      }
    }
  }
}

TEST_F(LineEnvironment, Connect_TheLineOwnsTheSocketAndClosesIt) {
  Listener listener;
  listen_tcp(listener);
  setenv("HVKCOM1", listener.value.c_str(), 1);
  line_open(1);
  int host = accept_within(listener.fd, 2000);
  ASSERT_GE(host, 0);
  host_line_reset();
  EXPECT_TRUE(peer_sees_end_of_file(host));
  close(host);
}

TEST_F(LineEnvironment, Connect_NoOneThere_NoCarrierAndTheReason) {
  // A port that is bound but does not listen refuses; a path without a socket
  // is not found.
  int bound = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ASSERT_EQ(getsockname(bound, reinterpret_cast<sockaddr*>(&a), &len), 0);
  to_close.push_back(bound);
  const std::string values[] = {"connect:" + std::to_string(ntohs(a.sin_port)), "connect:/nonexistent/node1.sock",
                                "connect:/tmp/" + std::string(120, 'x')};
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    clear();
    setenv("HVKCOM1", value.c_str(), 1);
    const auto start = Clock::now();
    line_open(1);
    EXPECT_LT(ms_since(start), 2000);
    EXPECT_FALSE(line_carrier(1));
    EXPECT_NE(std::strstr(line_open_error(1), "HVKCOM1: connect:"), nullptr) << line_open_error(1);
    EXPECT_TRUE(line_output_put(1, 'x'));
  }
}

TEST_F(LineEnvironment, Connect_HostThatNeverAccepts_GivesUpWithinTheBound) {
  // A full backlog: the kernel lets the connection's SYN go unanswered.
  Listener listener;
  listen_tcp(listener, 0);
  int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  to_close.push_back(filler);
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ASSERT_EQ(getsockname(listener.fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  setenv("HVKCOM1", listener.value.c_str(), 1);
  const auto start = Clock::now();
  line_open(1);
  EXPECT_LT(ms_since(start), 15000);
  EXPECT_FALSE(line_carrier(1));
  EXPECT_NE(std::strstr(line_open_error(1), "no connection within"), nullptr) << line_open_error(1);
}

// --- The caller on the door's stdio, in a child process as a host starts it ----

// A door process with the caller on its stdio: a pty (cooked, as hosts hand it
// over) or two pipes. The test is the host and the caller's terminal.
struct DoorOnStdio {
  bool pty = false;
  int master = -1;     // pty: the host's side
  int held = -1;       // pty: the slave, kept open here to read its modes
  int to_door = -1;    // pipes: the door's stdin
  int from_door = -1;  // pipes: the door's stdout
  pid_t child = -1;

  // Starts body in the child, on stdio; its result is the child's exit code.
  // The child ends by exit() (so the line puts the terminal back) or, should
  // it hang, by an alarm.
  void start(bool use_pty, const std::function<int()>& body) {
    pty = use_pty;
    int in_pipe[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    std::string slave;
    if (pty) {
      master = posix_openpt(O_RDWR | O_NOCTTY);
      ASSERT_GE(master, 0);
      ASSERT_EQ(grantpt(master), 0);
      ASSERT_EQ(unlockpt(master), 0);
      slave = ptsname(master);
      held = open(slave.c_str(), O_RDWR | O_NOCTTY);
      ASSERT_GE(held, 0);
    } else {
      ASSERT_EQ(pipe(in_pipe), 0);
      ASSERT_EQ(pipe(out_pipe), 0);
    }
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(20);
      if (pty) {
        int fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
        dup2(fd, 0);
        dup2(fd, 1);
        close(fd);
        close(master);
        close(held);
      } else {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) close(fd);
      }
      std::exit(body());
    }
    if (!pty) {
      close(in_pipe[0]);
      close(out_pipe[1]);
      to_door = in_pipe[1];
      from_door = out_pipe[0];
    }
  }
  int reads_from() const { return pty ? master : from_door; }
  int writes_to() const { return pty ? master : to_door; }
  void caller_types(const std::string& s) const {
    ASSERT_EQ(write(writes_to(), s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  // The child's exit code (-1: it did not exit by itself), reading what it
  // still sends meanwhile so that it never waits on a full pty.
  int wait() {
    if (child < 0) return -1;
    int status = 0;
    for (;;) {
      pid_t r = waitpid(child, &status, WNOHANG);
      if (r == child) break;
      if (r < 0) return -1;
      pollfd p{reads_from(), POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char buf[4096];
        if (read(reads_from(), buf, sizeof buf) <= 0) {
          waitpid(child, &status, 0);
          break;
        }
      }
    }
    child = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~DoorOnStdio() {
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    for (int fd : {master, held, to_door, from_door})
      if (fd >= 0) close(fd);
  }
};

// The child's side: port 1 unset, in a drop-file run that names descriptor 0
// (or -1 for pipes, as hosts without a socket write it).
void open_door_line(int named, const char* charset) {
  host_line_reset();
  unsetenv("HVKCOM1");
  if (charset) setenv("HVKCHARSET", charset, 1);
  else unsetenv("HVKCHARSET");
  line_set_handoff(1, named);
  line_open(1);
}

// Pumps until a key comes or carrier goes, for at most about 10 s.
std::string door_waits_for_key() {
  for (int i = 0; i < 200 && line_input_count(1) == 0 && line_carrier(1); ++i) {
    host_yield(50);
    line_pump(1);
  }
  return take_all(1);
}

TEST(HostLineStdio, Handoff_RawTerminalOrPipesAndOutputAtEveryYield) {
  struct Case {
    const char* name;
    bool pty;
    const char* answer;  // the caller's terminal's cursor report
    const char* box;     // what the door's 0xC9 becomes
  };
  const Case cases[] = {
      {"pty, a UTF-8 terminal", true, "\x1B[24;2R", "\xE2\x95\x94"},
      {"pipes, a code-page-437 terminal", false, "\x1B[1;3R", "\xC9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorOnStdio door;
    door.start(c.pty, [&c] {
      open_door_line(c.pty ? 0 : -1, "auto");
      if (!line_uses_stdio(1) || !line_carrier(1)) return 2;
      termios t{};
      if (c.pty && (tcgetattr(0, &t) != 0 || (t.c_lflag & (ICANON | ECHO)) || (t.c_oflag & OPOST))) return 3;
      send_door(1, "\xC9 key?");
      if (door_waits_for_key() != "z") return 4;
      send_door(1, "got it");
      return 0;
    });
    // The caller's terminal answers the question once it has seen it.
    std::string seen = read_until(door.reads_from(), question);
    ASSERT_NE(seen.find(question), std::string::npos);
    door.caller_types(c.answer);
    // The prompt arrives while the door waits for the key: nothing of it is
    // left in a buffer.
    seen = read_until(door.reads_from(), " key?");
    EXPECT_EQ(seen, wipe + c.box + " key?");
    door.caller_types("z");
    EXPECT_NE(read_until(door.reads_from(), "got it").find("got it"), std::string::npos);
    EXPECT_EQ(door.wait(), 0);
    if (c.pty) {
      // Back as the host handed it over, cooked.
      termios t{};
      ASSERT_EQ(tcgetattr(door.held, &t), 0);
      EXPECT_TRUE(t.c_lflag & ICANON);
      EXPECT_TRUE(t.c_lflag & ECHO);
    }
  }
}

// WWIV and Magicka run a door on a terminal and name the caller's own socket
// in DOOR32.SYS as well; the socket is theirs while the door speaks on stdio.
TEST(HostLineStdio, Handoff_ASocketBesideATerminal_LeavesTheCallerOnStdio) {
  for (bool pty : {true, false}) {
    SCOPED_TRACE(pty ? "terminal on stdio" : "pipes on stdio");
    DoorOnStdio door;
    door.start(pty, [] {
      int pair[2];
      if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0 || dup2(pair[0], 7) != 7) return 5;
      open_door_line(7, nullptr);
      return line_uses_stdio(1) ? 0 : 2;
    });
    EXPECT_EQ(door.wait(), pty ? 0 : 2);
  }
}

TEST(HostLineStdio, HostsHangUps_AreEachALostCarrier) {
  enum class HangUp { sighup_pty_left_open, end_of_file_alone, sighup_then_sigterm };
  struct Case {
    const char* name;
    HangUp how;
  };
  const Case cases[] = {
      {"SIGHUP alone, the pty left open", HangUp::sighup_pty_left_open},
      {"end of file alone, no signal", HangUp::end_of_file_alone},
      {"SIGHUP, then SIGTERM", HangUp::sighup_then_sigterm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorOnStdio door;
    door.start(true, [] {
      open_door_line(0, nullptr);
      send_door(1, "ready");
      for (int i = 0; i < 200 && line_carrier(1); ++i) {
        host_yield(50);
        line_pump(1);
      }
      return line_carrier(1) ? 5 : 0;
    });
    ASSERT_NE(read_until(door.master, "ready").find("ready"), std::string::npos);
    switch (c.how) {
      case HangUp::sighup_pty_left_open: kill(door.child, SIGHUP); break;
      case HangUp::end_of_file_alone:
        // The host closes its side; the slave held here keeps the pty itself.
        close(door.master);
        door.master = -1;
        close(door.held);
        door.held = -1;
        break;
      case HangUp::sighup_then_sigterm:
        kill(door.child, SIGHUP);
        kill(door.child, SIGTERM);
        break;
    }
    if (door.master < 0) {
      int status = 0;
      waitpid(door.child, &status, 0);
      door.child = -1;
      EXPECT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
      EXPECT_EQ(door.wait(), 0);
    }
  }
}

TEST(HostLineStdio, SysopsScreen_NeverTakesTheCallersTerminal) {
  struct Case {
    const char* name;
    bool handoff;  // a drop-file run with HVKCOM1 unset: the caller is on fd 0/1
    bool screen_on_terminal;
  };
  const Case cases[] = {
      {"drop-file run, HVKCOM1 unset", true, false},
      {"no drop file, HVKCOM1 a socket", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorOnStdio door;
    door.start(true, [&c] {
      unsetenv("HVKCONSOLE");
      setenv("TERM", "xterm", 1);
      host_line_reset();
      int sv[2];
      socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
      if (c.handoff) {
        unsetenv("HVKCOM1");
        line_set_handoff(1, 0);
      } else {
        setenv("HVKCOM1", ("fd:" + std::to_string(sv[0])).c_str(), 1);
      }
      host_screen_open();
      const bool on = host_screen_on_terminal();
      host_screen_close();
      return on == c.screen_on_terminal ? 0 : 6;
    });
    EXPECT_EQ(door.wait(), 0);
  }
}

// --- HVKCHARSET=auto on a socket ------------------------------------------------

// COM1 on a socket pair with HVKCHARSET=auto; what the caller's side holds
// before the line opens is there when the question arrives.
class AutoCharset : public LineEnvironment {
 protected:
  void open_line(const char* form, const std::string& waiting) {
    int door_end = -1;
    peer = socket_pair(door_end);
    setenv("HVKCOM1", (std::string(form) + std::to_string(door_end)).c_str(), 1);
    setenv("HVKCHARSET", "auto", 1);
    if (!waiting.empty()) {
      ASSERT_EQ(write(peer, waiting.data(), waiting.size()), static_cast<ssize_t>(waiting.size()));
    }
    const auto start = Clock::now();
    line_open(1);
    open_ms = ms_since(start);
  }
  // What the door's box corner becomes on the wire.
  std::string box_corner() {
    send_door(1, "\xC9");
    return read_peer(peer);
  }
  int peer = -1;
  long open_ms = 0;
};

TEST_F(AutoCharset, TheTerminalsAnswerDecidesAndNeverReachesTheDoor) {
  struct Case {
    const char* name;
    std::string waiting;  // what the caller's side sent
    bool utf8;
    std::string keys;  // what the door then reads, in code page 437
  };
  const std::string e_acute = "\xC3\xA9";
  const Case cases[] = {
      {"column 2: UTF-8", "\x1B[5;2R", true, ""},
      {"column 3: code page 437", "\x1B[5;3R", false, ""},
      {"another column", "\x1B[5;7R", false, ""},
      {"keys around the answer, UTF-8",
       "ab\x1B[12;2R"
       "c" +
           e_acute,
       true, "abc\x82"},
      {"keys around the answer, cp437", "x" + e_acute + "\x1B[1;3Ry", false, "x" + e_acute + "y"},
      {"an arrow key is no answer", "\x1B[A", false, "\x1B[A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    open_line("fd:", c.waiting);
    EXPECT_TRUE(line_carrier(1));
    EXPECT_EQ(read_peer(peer), question + wipe);
    pump_until_input(1, c.keys.size());
    line_pump(1);
    EXPECT_EQ(take_all(1), c.keys);
    EXPECT_EQ(box_corner(), c.utf8 ? "\xE2\x95\x94" : "\xC9");
  }
}

TEST_F(AutoCharset, NoAnswer_Cp437WithinAFractionOfASecond) {
  open_line("fd:", "");
  EXPECT_GE(open_ms, charset_probe_wait_ms - 50);
  EXPECT_LT(open_ms, 3000);
  EXPECT_EQ(read_peer(peer), question + wipe);
  EXPECT_EQ(box_corner(), "\xC9");
  // An answer that comes late is still no key; what follows it is.
  ASSERT_EQ(write(peer, "\x1B[3;2Rk", 7), 7);
  pump_until_input(1, 1);
  line_pump(1);
  EXPECT_EQ(take_all(1), "k");
  EXPECT_EQ(box_corner(), "\xC9");
}

TEST_F(AutoCharset, Telnet_TheAnswerPassesTheProtocolFirst) {
  const std::string IAC = "\xFF", DO = "\xFD", NOP = "\xF1";
  const std::string BINARY(1, '\0');
  // The client agrees to binary, types a key, and its terminal's answer comes
  // with a command inside it; a UTF-8 key follows.
  open_line("telnet:", IAC + DO + BINARY + "q\x1B[2;" + IAC + NOP + "2R" + "\xC3\xA9");
  EXPECT_TRUE(line_carrier(1));
  std::string wire = read_peer(peer);
  // Outside binary mode the question's CR goes as CR NUL.
  std::string telnet_question = question;
  telnet_question.insert(1, 1, '\0');
  const std::size_t at = wire.find(telnet_question);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(static_cast<unsigned char>(wire[0]), 0xFF);  // the offer came first
  std::string after = wire.substr(at + telnet_question.size());
  std::erase(after, '\0');
  EXPECT_EQ(after, wipe);
  pump_until_input(1, 2);
  EXPECT_EQ(take_all(1), "q\x82");
  EXPECT_EQ(box_corner(), "\xE2\x95\x94");
}

TEST_F(AutoCharset, LineWithoutCarrier_AsksNothing) {
  setenv("HVKCOM1", "fd:987", 1);
  setenv("HVKCHARSET", "auto", 1);
  const auto start = Clock::now();
  line_open(1);
  EXPECT_LT(ms_since(start), charset_probe_wait_ms);
  EXPECT_FALSE(line_carrier(1));
}

}  // namespace

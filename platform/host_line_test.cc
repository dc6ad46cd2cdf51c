#include "platform/host_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/host_line_test_support.h"
#include "platform/host_wait.h"
#include "test_support/steady_clock.h"

namespace {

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
  void peer_write(const std::string& s) {
    ASSERT_EQ(write(fds[1], s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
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
  int master = pty_for_port(4);
  ASSERT_GE(master, 0);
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

namespace {

// Bytes the encoders treat specially among ordinary ones: IAC, CR alone and
// before LF, box drawing and the upper half.
std::string mixed_door_bytes(std::size_t n) {
  const std::string pattern = std::string("ab\xFF\r\ncd\r") + "\xC9\xCD\xBB" + "e\xE3" + std::string(1, '\0') + "\xB0z";
  std::string s;
  while (s.size() < n) s += pattern;
  s.resize(n);
  return s;
}

// Two lines of the same kind side by side, COM1 and COM2, each on its own
// socket pair, so the block write and the byte-by-byte write can be compared.
struct LinePair {
  int one[2] = {-1, -1};
  int two[2] = {-1, -1};
  LinePair(const char* form, const char* charset) {
    socketpair(AF_UNIX, SOCK_STREAM, 0, one);
    socketpair(AF_UNIX, SOCK_STREAM, 0, two);
    setenv("HVKCOM1", (std::string(form) + std::to_string(one[0])).c_str(), 1);
    setenv("HVKCOM2", (std::string(form) + std::to_string(two[0])).c_str(), 1);
    if (charset) setenv("HVKCHARSET", charset, 1);
    else unsetenv("HVKCHARSET");
    host_line_reset();
    line_open(1);
    line_open(2);
  }
  ~LinePair() {
    host_line_reset();
    unsetenv("HVKCOM1");
    unsetenv("HVKCOM2");
    unsetenv("HVKCHARSET");
    for (int fd : {one[0], one[1], two[0], two[1]}) close(fd);
  }
};

}  // namespace

TEST(HostLineBlock, WriteBlock_TakesAndSendsWhatTheBytesOneByOneWould) {
  struct Case {
    const char* form;
    const char* charset;
    long budget;  // what the host takes before it stops; negative: all
  };
  const Case cases[] = {
      {"fd:", nullptr, -1},       {"fd:", nullptr, 5000},    {"fd:", nullptr, 0},
      {"fd:", "utf8", -1},        {"fd:", "utf8", 3001},     {"telnet:", nullptr, -1},
      {"telnet:", nullptr, 4097}, {"telnet:", "utf8", 6007}, {"telnet:", "utf8", 0},
  };
  const std::string data = mixed_door_bytes(48000);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form) + (c.charset ? c.charset : "cp437") + ", budget " + std::to_string(c.budget));
    LinePair lines(c.form, c.charset);
    if (std::string(c.form) == "telnet:") {
      // The offer has gone out; each side's client reads it alike.
      std::string offer_one = read_peer(lines.one[1]);
      EXPECT_EQ(offer_one, read_peer(lines.two[1]));
      EXPECT_FALSE(offer_one.empty());
    }
    line_set_output_budget(1, c.budget);
    line_set_output_budget(2, c.budget);
    std::size_t by_block = line_output_write(1, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    std::size_t by_byte = 0;
    while (by_byte < data.size() && line_output_put(2, static_cast<std::uint8_t>(data[by_byte]))) ++by_byte;
    EXPECT_EQ(by_block, by_byte);
    if (c.budget >= 0) {
      EXPECT_LT(by_block, data.size());
    }
    line_set_output_budget(1, -1);
    line_set_output_budget(2, -1);
    line_pump(1);
    line_pump(2);
    std::string got_one = read_peer(lines.one[1]);
    std::string got_two = read_peer(lines.two[1]);
    EXPECT_EQ(got_one.size(), got_two.size());
    EXPECT_TRUE(got_one == got_two);
  }
}

// A socket writes 16 KiB at a time while the door is busy; a device (a serial
// port, here a pty) 4 KiB, and with a host that takes nothing it holds no more
// than about that block: the rest waits in the driver, where an XOFF or a ^K
// still reaches it.
TEST(HostLine, WriteBlock_ReachesTheHostInWholeBlocksOfTheLinesSize) {
  struct Case {
    const char* name;
    bool device;
    std::size_t block;
  };
  for (const Case c : {Case{"socket", false, 16384}, Case{"pty device", true, 4096}}) {
    SCOPED_TRACE(c.name);
    int door_fd = -1;
    int peer = -1;
    if (c.device) {
      peer = pty_for_port(1);
      ASSERT_GE(peer, 0);
    } else {
      int fds[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
      door_fd = fds[0];
      peer = fds[1];
      setenv("HVKCOM1", ("fd:" + std::to_string(door_fd)).c_str(), 1);
    }
    host_line_reset();
    line_open(1);
    std::string data(c.block + 10, 'w');
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    EXPECT_EQ(line_output_write(1, bytes, c.block - 1), c.block - 1);
    pollfd p{peer, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0);  // nothing written yet
    EXPECT_EQ(line_output_write(1, bytes + c.block - 1, 11), 11u);
    ASSERT_EQ(poll(&p, 1, 500), 1);  // the block went without a yield
    std::string first;
    while (first.size() < c.block && poll(&p, 1, 100) == 1) {
      char buf[65536];
      ssize_t n = read(peer, buf, std::min(sizeof buf, c.block - first.size()));
      if (n <= 0) break;
      first.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(first.size(), c.block);
    EXPECT_FALSE(line_output_empty(1));
    line_pump(1);  // the rest at the next yield
    EXPECT_EQ(read_peer(peer).size(), 10u);

    line_set_output_budget(1, 0);
    const std::string lots(4 * c.block, 'z');
    const std::size_t held = line_output_write(1, reinterpret_cast<const std::uint8_t*>(lots.data()), lots.size());
    EXPECT_GE(held, c.block);
    EXPECT_LE(held, c.block + 4);
    host_line_reset();
    unsetenv("HVKCOM1");
    close(peer);
    if (door_fd >= 0) close(door_fd);
  }
}

TEST_F(HostLineOverSocket, WriteBlockToLostLine_IsTakenWholeAndDropped) {
  close(fds[1]);
  fds[1] = -1;
  std::string data(20000, 'x');
  EXPECT_EQ(line_output_write(1, reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), data.size());
  EXPECT_FALSE(line_carrier(1));
  EXPECT_TRUE(line_output_empty(1));
}

TEST_F(HostLineOverSocket, Levels_ShowTheLineAsEachCallLeftIt) {
  const LineLevels& levels = line_levels[1];
  EXPECT_EQ(levels.received, 0u);
  EXPECT_TRUE(levels.output_empty);
  EXPECT_EQ(levels.modem_status, 0xB0);  // CTS, DSR, DCD
  peer_write("abc");
  pump_until_input(1, 3);
  EXPECT_EQ(levels.received, 3u);
  line_input_take(1);
  EXPECT_EQ(levels.received, 2u);
  line_input_drop(1, 5);
  EXPECT_EQ(levels.received, 0u);
  line_output_put(1, 'o');
  EXPECT_FALSE(levels.output_empty);
  line_flush(1);
  EXPECT_TRUE(levels.output_empty);
  close(fds[1]);
  fds[1] = -1;
  line_pump(1);
  EXPECT_EQ(levels.modem_status, 0x10);  // the stream is gone: only CTS stays up
  host_line_reset();
  EXPECT_EQ(levels.modem_status, 0);
}

TEST_F(HostLineOverSocket, HangupSignal_ReachesTheLevelsAtTheNextCall) {
  EXPECT_EQ(line_levels[1].modem_status & 0x80, 0x80);
  raise(SIGHUP);
  EXPECT_NE(line_hangup_signal, 0);
  line_modem_lines(1);
  EXPECT_EQ(line_levels[1].modem_status & 0x80, 0);
}

// line_output_write's shortcut for the usual text against the general path:
// the same texts to two lines of the same kind, one through each, give the
// same counts, the same levels after every text and the same bytes at the
// caller's end, whatever the host takes and whether the line is lost on the
// way.
TEST(HostLineBlock, Shortcut_SendsAndLeavesTheLineAsTheGeneralPath) {
  enum class Event { none, host_stops, peer_closes, hangup_signal };
  struct Case {
    const char* form;
    const char* charset;
    Event event;
  };
  const Case cases[] = {
      {"fd:", nullptr, Event::none},
      {"fd:", nullptr, Event::host_stops},
      {"fd:", nullptr, Event::peer_closes},
      {"fd:", nullptr, Event::hangup_signal},
      {"fd:", "utf8", Event::none},
      {"telnet:", nullptr, Event::none},
      {"telnet:", nullptr, Event::host_stops},
  };
  // Texts about the sizes a display sends, and some that fill or pass a block.
  const std::size_t sizes[] = {1, 2, 15, 16, 17, 80, 255, 1, 1, 4095, 4096, 4097, 16383, 16384, 3, 40000, 7};
  const std::string data = mixed_door_bytes(40000);
  auto bytes = [&data] { return reinterpret_cast<const std::uint8_t*>(data.data()); };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form) + (c.charset ? c.charset : "cp437") + ", event " +
                 std::to_string(static_cast<int>(c.event)));
    LinePair lines(c.form, c.charset);
    std::string got_one = read_peer(lines.one[1], 50);
    std::string got_two = read_peer(lines.two[1], 50);
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
      SCOPED_TRACE("text " + std::to_string(i));
      if (i == 6) {
        switch (c.event) {
          case Event::none: break;
          case Event::host_stops:
            line_set_output_budget(1, 9000);
            line_set_output_budget(2, 9000);
            break;
          case Event::peer_closes:
            close(lines.one[1]);
            close(lines.two[1]);
            lines.one[1] = lines.two[1] = -1;
            break;
          case Event::hangup_signal: line_hangup_signal = 1; break;
        }
      }
      const std::size_t fast = line_output_write(1, bytes(), sizes[i]);
      const std::size_t general = line_output_write_general(2, bytes(), sizes[i]);
      EXPECT_EQ(fast, general);
      EXPECT_EQ(line_levels[1].output_empty, line_levels[2].output_empty);
      EXPECT_EQ(line_levels[1].modem_status, line_levels[2].modem_status);
      EXPECT_EQ(line_output_empty(1), line_output_empty(2));
      if (i % 5 == 4) {
        line_pump(1);
        line_pump(2);
      }
    }
    line_set_output_budget(1, -1);
    line_set_output_budget(2, -1);
    line_pump(1);
    line_pump(2);
    line_hangup_signal = 0;
    if (lines.one[1] >= 0) {
      got_one += read_peer(lines.one[1]);
      got_two += read_peer(lines.two[1]);
      EXPECT_EQ(got_one.size(), got_two.size());
      EXPECT_TRUE(got_one == got_two);
      EXPECT_FALSE(got_one.empty());
    }
  }
}

// The shortcut's limit is published by the calls that change a line: after
// each kind of call, with texts between them, the shortcut on one line and
// the general path on its twin take the same bytes and leave the same
// levels, and the callers receive the same.
TEST(HostLineBlock, ShortcutAfterEachKindOfCall_LeavesTheLineAsTheGeneralPath) {
  struct Call {
    const char* what;
    void (*on)(int port);
  };
  const Call calls[] = {
      {"pump", [](int port) { line_pump(port); }},
      {"flush", [](int port) { line_flush(port); }},
      {"modem lines", [](int port) { line_modem_lines(port); }},
      {"input dropped", [](int port) { line_input_drop(port, 16); }},
      {"CTS held and let go",
       [](int port) {
         line_hold_cts_for_test(true);
         line_hold_cts_for_test(false);
       }},
      {"host stops, then pump",
       [](int port) {
         line_set_output_budget(port, 0);
         line_pump(port);
       }},
      {"host goes on, then pump",
       [](int port) {
         line_set_output_budget(port, -1);
         line_pump(port);
       }},
      {"DTR dropped", [](int port) { line_set_dtr(port, false); }},
  };
  const std::size_t sizes[] = {80, 1, 1, 255, 3000, 17, 16383, 2};
  const std::string data = mixed_door_bytes(20000);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  LinePair lines("fd:", nullptr);
  std::string got_one = read_peer(lines.one[1], 50);
  std::string got_two = read_peer(lines.two[1], 50);
  for (const Call& c : calls) {
    SCOPED_TRACE(c.what);
    c.on(1);
    c.on(2);
    for (std::size_t n : sizes) {
      SCOPED_TRACE(n);
      EXPECT_EQ(line_output_write(1, bytes, n), line_output_write_general(2, bytes, n));
      EXPECT_EQ(line_levels[1].output_empty, line_levels[2].output_empty);
      EXPECT_EQ(line_levels[1].modem_status, line_levels[2].modem_status);
      EXPECT_EQ(line_levels[1].shortcut_limit, line_levels[2].shortcut_limit);
    }
    got_one += read_peer(lines.one[1], 20);
    got_two += read_peer(lines.two[1], 20);
  }
  line_pump(1);
  line_pump(2);
  got_one += read_peer(lines.one[1], 50);
  got_two += read_peer(lines.two[1], 50);
  EXPECT_EQ(got_one.size(), got_two.size());
  EXPECT_TRUE(got_one == got_two);
  EXPECT_FALSE(got_one.empty());
}

namespace {
void pump_first_line() { line_pump(1); }
}  // namespace

// What the line takes in a wait's first look, before it blocks (a key, or the
// end of a caller who hung up), ends that wait: it does not sleep on to the
// next second with the byte unseen.
TEST_F(HostLineOverSocket, BytesOrHangUpTakenBeforeTheWaitBlocks_EndTheWait) {
  host_add_yield_hook(pump_first_line);
  for (const bool hang_up : {false, true}) {
    SCOPED_TRACE(hang_up ? "hang-up" : "key");
    if (hang_up) {
      close(fds[1]);
      fds[1] = -1;
    } else {
      peer_write("k");
    }
    // Just past a whole second, a wait told the next one would sleep almost
    // a second.
    test_support::just_past_a_second();
    const std::int64_t start = test_support::steady_ms();
    host_wait_until_next_second();
    host_yield(1);
    EXPECT_LT(test_support::steady_ms() - start, 400);
    if (hang_up) EXPECT_FALSE(line_carrier(1));
    else EXPECT_EQ(line_input_count(1), 1u);
  }
  host_remove_yield_hook(pump_first_line);
}

// A second run in the same process binds COM1 afresh: what the first run's
// settings opened (the stream, the character set, the test switches) is gone
// after host_line_reset, and the new run's bytes reach only its own line.
TEST(HostLineReset, SecondRunWithAnotherSetting_WritesToTheNewLineOnly) {
  struct Case {
    const char* name;
    const char* first_charset;  // HVKCHARSET of the first run (nullptr: unset)
    bool first_holds_cts;
    std::string second_sees;  // what the second run's "\xB0!" reaches its caller as
  };
  const Case cases[] = {
      {"plain after plain", nullptr, false, "\xB0!"},
      {"plain after utf8", "utf8", false, "\xB0!"},
      {"plain after CTS held", nullptr, true, "\xB0!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int first[2], second[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, first), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, second), 0);
    setenv("HVKCOM1", ("fd:" + std::to_string(first[0])).c_str(), 1);
    if (c.first_charset) setenv("HVKCHARSET", c.first_charset, 1);
    else unsetenv("HVKCHARSET");
    host_line_reset();
    line_open(1);
    line_hold_cts_for_test(c.first_holds_cts);
    line_output_put(1, 'a');
    line_flush(1);
    EXPECT_EQ(read_peer(first[1]), "a");

    // The next run: another socket, the character set unset.
    unsetenv("HVKCHARSET");
    setenv("HVKCOM1", ("fd:" + std::to_string(second[0])).c_str(), 1);
    host_line_reset();
    line_open(1);
    EXPECT_TRUE(line_modem_lines(1).cts);
    line_output_put(1, '\xB0');
    line_output_put(1, '!');
    line_flush(1);
    EXPECT_EQ(read_peer(second[1]), c.second_sees);
    EXPECT_EQ(read_peer(first[1], 100), "");

    host_line_reset();
    unsetenv("HVKCOM1");
    for (int fd : {first[0], first[1], second[0], second[1]}) close(fd);
  }
}

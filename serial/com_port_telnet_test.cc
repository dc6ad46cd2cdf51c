// The caller's line speaking telnet and UTF-8, seen through the serial driver
// as the door uses it: the test plays the caller's client on a socket pair.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/host_line.h"
#include "platform/host_wait.h"
#include "platform/pc_hardware.h"
#include "serial/caller_line_test_support.h"
#include "serial/com_port.h"
#include "test_support/caller_line.h"

namespace {

using caller_line_support::keys_received;
using caller_line_support::settle;

enum class Driver { interrupts, bios };

const char* driver_name(Driver d) { return d == Driver::interrupts ? "interrupt driver" : "BIOS driver"; }

const std::string IAC = "\xFF", WILL = "\xFB", WONT = "\xFC", DO = "\xFD", DONT = "\xFE", SB = "\xFA", SE = "\xF0";
const std::string BINARY(1, '\0');
const std::string ECHO_ = "\x01", SGA = "\x03", TTYPE = "\x18";

std::string offer() { return IAC + WILL + ECHO_ + IAC + WILL + SGA + IAC + WILL + BINARY + IAC + DO + BINARY; }

// What the client receives, until want bytes came or ms passed.

// COM1 bound to one end of a socket pair with the given HVKCOM1 form and
// character set; the test is the caller's client at the other end.
class HostLineProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    com.local = false;
    com.seven_bit = false;
    com.ignore_cts = false;
  }
  void TearDown() override {
    close_line();
    com.port = 0;
    com.local = false;
    com.via_bios = true;
    unsetenv("HVKCOM1");
    unsetenv("HVKCHARSET");
  }
  void open_line(const char* form, const char* charset, Driver d) {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    setenv("HVKCOM1", (std::string(form) + std::to_string(fds[0])).c_str(), 1);
    if (charset) setenv("HVKCHARSET", charset, 1);
    else unsetenv("HVKCHARSET");
    com_reset();
    pc_hardware_reset();
    com.port = 1;
    com.via_bios = d == Driver::bios;
    com_open();
  }
  void close_line() {
    if (fds[0] < 0) return;
    com_close();
    com_reset();
    pc_hardware_reset();
    close(fds[0]);
    close(fds[1]);
    fds[0] = fds[1] = -1;
  }
  void client_sends(const std::string& s) {
    ASSERT_EQ(write(fds[1], s.data(), s.size()), static_cast<ssize_t>(s.size()));
    settle();
  }
  std::string door_sends(const std::string& s, std::size_t expect) {
    send_to_caller(s);
    com_drain();
    settle();
    return test_support::read_count(fds[1], expect);
  }
  int fds[2] = {-1, -1};
};

}  // namespace

TEST_F(HostLineProtocol, Telnet_ClientSeesTheOfferAndTheDoorSeesOnlyKeys) {
  for (Driver d : {Driver::interrupts, Driver::bios}) {
    SCOPED_TRACE(driver_name(d));
    open_line("telnet:", nullptr, d);
    settle();
    EXPECT_EQ(test_support::read_count(fds[1], offer().size()), offer());

    // The client answers the offer and asks for more, with keys in between,
    // a window-size subnegotiation and its Enter as CR LF.
    client_sends(IAC + DO + ECHO_ + "a" + IAC + DO + SGA + IAC + DO + BINARY + IAC + WILL + BINARY + "b" + IAC + WILL +
                 TTYPE + IAC + SB + "\x1F" + std::string("\x00\x50\x00\x18", 4) + IAC + SE + "c" + IAC + IAC + "\r\n");
    EXPECT_EQ(keys_received(), "abc\xFF\r");
    // Only the request that was not an answer is answered.
    EXPECT_EQ(test_support::read_count(fds[1], 3), IAC + DONT + TTYPE);

    // A subnegotiation and an Enter split across reads.
    client_sends("x" + IAC + SB);
    client_sends("\x18" + BINARY + "VT100" + IAC);
    client_sends(SE + "y\r");
    client_sends(std::string(1, '\0') + "z");
    EXPECT_EQ(keys_received(), "xy\rz");
    close_line();
  }
}

TEST_F(HostLineProtocol, Telnet_DoorsFFIsDoubledOnTheWire) {
  open_line("telnet:", nullptr, Driver::interrupts);
  settle();
  test_support::read_count(fds[1], offer().size());
  client_sends(IAC + DO + BINARY);
  EXPECT_EQ(door_sends("\xFF"
                       "A\r\n",
                       5),
            "\xFF\xFF"
            "A\r\n");
}

TEST_F(HostLineProtocol, Telnet_CallerHangsUp_CarrierLost) {
  open_line("telnet:", nullptr, Driver::interrupts);
  EXPECT_TRUE(com_carrier());
  close(fds[1]);
  fds[1] = socket(AF_UNIX, SOCK_STREAM, 0);  // a harmless stand-in for TearDown
  settle();
  EXPECT_FALSE(com_carrier());
}

TEST_F(HostLineProtocol, HostsTerminateSignal_IsLostCarrierLikeHangUp) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGHUP");
    open_line("telnet:", nullptr, Driver::interrupts);
    EXPECT_TRUE(com_carrier());
    raise(sig);
    EXPECT_FALSE(com_carrier());
    EXPECT_EQ(com_read_key(), lost_key);
    close_line();
  }
}

TEST_F(HostLineProtocol, Utf8OverFd_BoxCornerGoesOutAsThreeBytesAndTypingComesBackAsCp437) {
  for (Driver d : {Driver::interrupts, Driver::bios}) {
    SCOPED_TRACE(driver_name(d));
    open_line("fd:", "utf8", d);
    EXPECT_EQ(door_sends("\xC9\xCD"
                         "\x1B[1m\r\n",
                         12),
              "\xE2\x95\x94\xE2\x95\x90\x1B[1m\r\n");
    // No telnet on fd:N: 0xFF is the no-break space, sent as such.
    EXPECT_EQ(door_sends("\xFF", 2), "\xC2\xA0");
    client_sends("caf\xC3");
    client_sends("\xA9\xE2\x82\xAC!");
    EXPECT_EQ(keys_received(), "caf\x82!");
    close_line();
  }
}

TEST_F(HostLineProtocol, Utf8OverTelnet_BothLayersApply) {
  open_line("telnet:", "UTF-8", Driver::interrupts);
  settle();
  EXPECT_EQ(test_support::read_count(fds[1], offer().size()), offer());
  client_sends(IAC + DO + BINARY + "\xE2\x95" + IAC + IAC);  // a broken sequence, then 0xFF: both dropped
  client_sends(
      "\xE2\x95\x9D"
      "q");
  EXPECT_EQ(keys_received(), "\xBCq");
  EXPECT_EQ(door_sends("\xBC", 3), "\xE2\x95\x9D");
}

TEST_F(HostLineProtocol, Cp437ByDefault_BytesPassUnchanged) {
  for (const char* charset : {static_cast<const char*>(nullptr), "cp437", "latin9"}) {
    SCOPED_TRACE(charset ? charset : "(unset)");
    open_line("fd:", charset, Driver::interrupts);
    EXPECT_EQ(door_sends("\xC9\xFF", 2), "\xC9\xFF");
    client_sends("\xC3\xA9");
    EXPECT_EQ(keys_received(), "\xC3\xA9");
    close_line();
  }
}

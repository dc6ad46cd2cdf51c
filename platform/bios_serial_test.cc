#include "platform/bios_serial.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/host_wait.h"
#include "platform/pc_hardware.h"

namespace {

// COM2 (DX = 1) over a socket pair; the test is the caller at fds[1].
class BiosSerial : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    setenv("HVKCOM2", ("fd:" + std::to_string(fds[0])).c_str(), 1);
    pc_hardware_reset();
    saved_timeout = bios_serial_timeout_ms;
    bios_serial_timeout_ms = 50;
  }
  void TearDown() override {
    bios_serial_timeout_ms = saved_timeout;
    pc_hardware_reset();
    unsetenv("HVKCOM2");
    close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
  }
  std::uint8_t ah(std::uint16_t ax) { return static_cast<std::uint8_t>(ax >> 8); }
  int fds[2] = {-1, -1};
  int saved_timeout = 0;
};

}  // namespace

TEST_F(BiosSerial, Status_DataReadyInAhAndCarrierInAl) {
  std::uint16_t ax = bios_serial(bios_serial_status, 0, 1);
  EXPECT_EQ(ah(ax) & 0x01, 0);
  EXPECT_EQ(ax & 0x80, 0x80);
  ASSERT_EQ(write(fds[1], "k", 1), 1);
  for (int i = 0; i < 50 && !(ah(bios_serial(bios_serial_status, 0, 1)) & 0x01); ++i) host_yield(5);
  EXPECT_EQ(ah(bios_serial(bios_serial_status, 0, 1)) & 0x01, 0x01);
  ax = bios_serial(bios_serial_receive, 0, 1);
  EXPECT_EQ(ah(ax), 0);
  EXPECT_EQ(ax & 0xFF, 'k');
}

TEST_F(BiosSerial, ReceiveWithNothingSent_TimesOut) {
  EXPECT_EQ(ah(bios_serial(bios_serial_receive, 0, 1)) & 0x80, 0x80);
}

TEST_F(BiosSerial, Send_ReachesTheCaller) {
  for (char c : std::string("ok\r\n")) EXPECT_EQ(ah(bios_serial(bios_serial_send, static_cast<std::uint8_t>(c), 1)) & 0x80, 0);
  host_yield(0);
  char buf[8] = {};
  pollfd p{fds[1], POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 500), 1);
  EXPECT_EQ(read(fds[1], buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "ok\r\n");
}

TEST_F(BiosSerial, CallerGone_NoCarrierAndSendDoesNotWait) {
  EXPECT_EQ(bios_serial(bios_serial_status, 0, 1) & 0x80, 0x80);
  close(fds[1]);
  fds[1] = -1;
  host_yield(5);
  EXPECT_EQ(bios_serial(bios_serial_status, 0, 1) & 0x80, 0);
  EXPECT_EQ(ah(bios_serial(bios_serial_send, 'x', 1)) & 0x80, 0);
}

TEST_F(BiosSerial, PortBeyondCom8_ReturnsZero) { EXPECT_EQ(bios_serial(bios_serial_status, 0, 8), 0); }

/*
 * Checks the INT 14h calls from the far end of a real socket: the door's side goes through
 * bios_serial or the block send, and the test reads, writes, stalls or hangs up as the caller. The
 * fixture puts the line in the environment and resets the hardware before the first call, and
 * shortens the shared time-out so that waits which must fail stay brief. Tests that hold back
 * output set the line's budget only after a status call has opened it, and lift it before reading
 * what arrived.
 */
#include "platform/bios_serial.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/host_line.h"
#include "platform/host_wait.h"
#include "platform/pc_hardware.h"
#include "test_support/caller_line.h"

namespace {

// COM2 (DX = 1) over a socket pair; the test is the caller at fds[1].
class BiosSerial : public ::testing::Test {
 protected:
  // The environment variable is set before the reset, so the UART models start afresh with the
  // socket as COM2. The time-out is a global, so its old value is kept for TearDown to put back.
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
    // A test that hangs up closes this end itself and leaves -1, which keeps the descriptor from
    // being closed twice.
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
  // Asks up to 50 times, yielding between tries, because the byte needs a moment to arrive. Status
  // does not consume it: the receive below still gets the k.
  for (int i = 0; i < 50 && !(ah(bios_serial(bios_serial_status, 0, 1)) & 0x01); ++i) host_yield(5);
  EXPECT_EQ(ah(bios_serial(bios_serial_status, 0, 1)) & 0x01, 0x01);
  ax = bios_serial(bios_serial_receive, 0, 1);
  // Receive masks the line status with 0x1E, so data ready (bit 0) is gone and 0 means neither an
  // error nor a time-out.
  EXPECT_EQ(ah(ax), 0);
  EXPECT_EQ(ax & 0xFF, 'k');
}

TEST_F(BiosSerial, ReceiveWithNothingSent_TimesOut) {
  EXPECT_EQ(ah(bios_serial(bios_serial_receive, 0, 1)) & 0x80, 0x80);
}

TEST_F(BiosSerial, Send_ReachesTheCaller) {
  for (char c : std::string("ok\r\n"))
    EXPECT_EQ(ah(bios_serial(bios_serial_send, static_cast<std::uint8_t>(c), 1)) & 0x80, 0);
  host_yield(0);
  char buf[8] = {};
  pollfd p{fds[1], POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 500), 1);
  EXPECT_EQ(read(fds[1], buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "ok\r\n");
}

// A hang-up clears the carrier bit, yet a send still finds the transmitter ready and returns
// without the time-out bit, so a door writing to a lost caller is not held up.
TEST_F(BiosSerial, CallerGone_NoCarrierAndSendDoesNotWait) {
  EXPECT_EQ(bios_serial(bios_serial_status, 0, 1) & 0x80, 0x80);
  close(fds[1]);
  fds[1] = -1;
  host_yield(5);
  EXPECT_EQ(bios_serial(bios_serial_status, 0, 1) & 0x80, 0);
  EXPECT_EQ(ah(bios_serial(bios_serial_send, 'x', 1)) & 0x80, 0);
}

TEST_F(BiosSerial, PortBeyondCom8_ReturnsZero) { EXPECT_EQ(bios_serial(bios_serial_status, 0, 8), 0); }

namespace {

const std::uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// A caller who reads 1,000 bytes each time the door yields.
void slow_caller() { line_set_output_budget(2, 1000); }

}  // namespace

TEST_F(BiosSerial, SendBlock_ReachesTheCallerWholeAndInOrder) {
  std::string text;
  // Steps of 7 run through all 256 byte values before repeating (i = 37 gives 259, stored as 3),
  // so zero and high bytes are covered and a lost or swapped byte shows.
  for (int i = 0; i < 3000; ++i) text += static_cast<char>(i * 7);
  EXPECT_EQ(bios_serial_send_block(1, bytes_of(text), text.size()), text.size());
  host_yield(0);
  EXPECT_TRUE(test_support::read_count(fds[1], text.size()) == text);
}

TEST_F(BiosSerial, SendBlockToSlowCaller_WaitsForTheTransmitterAndLosesNothing) {
  // The fixture's 50 ms could run out on a loaded machine and drop bytes, so the full second is
  // used here.
  bios_serial_timeout_ms = 1000;
  std::string text(20000, 's');
  for (std::size_t i = 0; i < text.size(); i += 97) text[i] = 'T';
  bios_serial(bios_serial_status, 0, 1);  // opens the line
  line_set_output_budget(2, 0);
  // With the budget at 0, output moves on only when the waiting send yields and this hook grants
  // another 1,000 bytes.
  host_add_yield_hook(slow_caller);
  std::size_t sent = bios_serial_send_block(1, bytes_of(text), text.size());
  host_remove_yield_hook(slow_caller);
  EXPECT_EQ(sent, text.size());
  line_set_output_budget(2, -1);
  host_yield(0);
  host_yield(0);
  EXPECT_TRUE(test_support::read_count(fds[1], text.size()) == text);
}

TEST_F(BiosSerial, SendBlockToStalledCaller_EachLaterByteTimesOutAsSingleSendsWould) {
  // COM3 beside COM2, through single INT 14h sends. The hosts take nothing:
  // their buffers fill, THR holds one more byte, and from then on every byte
  // waits for the time-out and is not sent.
  int three[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, three), 0);
  setenv("HVKCOM3", ("fd:" + std::to_string(three[0])).c_str(), 1);
  pc_hardware_reset();
  bios_serial(bios_serial_status, 0, 1);  // opens both lines
  bios_serial(bios_serial_status, 0, 2);
  line_set_output_budget(2, 0);
  line_set_output_budget(3, 0);
  std::string text(16386, 'q');
  text += "XYZ";

  auto start = std::chrono::steady_clock::now();
  std::size_t block_sent = bios_serial_send_block(1, bytes_of(text), text.size());
  auto took = std::chrono::steady_clock::now() - start;
  std::size_t single_sent = 0;
  // 0x8000 is bit 7 of AH seen in the whole of AX: the time-out mark, so only bytes that were
  // taken are counted.
  for (char c : text)
    if (!(bios_serial(bios_serial_send, static_cast<std::uint8_t>(c), 2) & 0x8000)) ++single_sent;
  EXPECT_EQ(block_sent, single_sent);
  EXPECT_EQ(block_sent, 16386u);
  // The last three bytes, XYZ, each wait out the time-out: at 50 ms, at least 150 ms in all.
  EXPECT_GE(took, std::chrono::milliseconds(bios_serial_timeout_ms) * 3);

  line_set_output_budget(2, -1);
  line_set_output_budget(3, -1);
  host_yield(0);
  host_yield(0);
  std::string by_block = test_support::read_count(fds[1], block_sent);
  EXPECT_EQ(by_block.size(), block_sent);
  EXPECT_TRUE(by_block == test_support::read_count(three[1], single_sent));
  unsetenv("HVKCOM3");
  close(three[0]);
  close(three[1]);
}

// The count returned is what the UART took, not what a caller received: with the line gone all
// 10,000 bytes count as sent, in less than a single time-out.
TEST_F(BiosSerial, SendBlockToGoneCaller_TakesEverythingAtOnce) {
  close(fds[1]);
  fds[1] = -1;
  host_yield(5);
  std::string text(10000, 'g');
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(bios_serial_send_block(1, bytes_of(text), text.size()), text.size());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(bios_serial_timeout_ms));
}

TEST_F(BiosSerial, SendBlockBeyondCom8_SendsNothing) {
  const std::uint8_t b = 'x';
  EXPECT_EQ(bios_serial_send_block(8, &b, 1), 0u);
}

// A caller who reads nothing: once his socket is full, a send waits for the
// BIOS's time-out asleep, woken only by the line, never every few ms.
TEST_F(BiosSerial, SendToAStalledCaller_SleepsUntilTheTimeOut) {
  bios_serial_timeout_ms = 1000;
  // Small socket buffers make the line stall after fewer sends.
  const int small = 4096;
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  bios_serial(bios_serial_status, 0, 1);  // opens the line
  std::uint64_t waits = 0;
  auto took = std::chrono::steady_clock::duration::zero();
  bool timed_out = false;
  // Sends until one times out. The time and the wait count are overwritten on every pass, so the
  // checks below see the timed-out send alone.
  for (int i = 0; i < 1000000 && !timed_out; ++i) {
    const std::uint64_t before = host_wait_count();
    const auto start = std::chrono::steady_clock::now();
    timed_out = (bios_serial(bios_serial_send, 'f', 1) & 0x8000) != 0;
    took = std::chrono::steady_clock::now() - start;
    waits = host_wait_count() - before;
  }
  ASSERT_TRUE(timed_out);
  EXPECT_GE(took, std::chrono::milliseconds(950));
  EXPECT_LT(took, std::chrono::milliseconds(1600));
  // Waking every 10 ms would make about 100 waits in the second; a handful leaves room only for
  // wakes by the line and the time-out itself.
  EXPECT_LE(waits, 6u);
}

/*
 * Drives the emulated COM1 UART through its I/O ports while the test plays the caller at the other
 * end of a socket pair, and compares register values with the bytes that arrive. Input goes from
 * the peer's write into the line's count while the host yields, and is then read at the data port;
 * output goes from THR to the socket on a yield. An output budget of 0 makes the host take
 * nothing, which brings on the busy states, and -1 lets it take bytes again. Reading IIR, LSR or
 * MSR can clear what it reports, so the order of the port reads matters.
 */
#include "platform/uart_model.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/host_line.h"
#include "platform/host_wait.h"
#include "platform/interrupts.h"
#include "platform/pc_hardware.h"
#include "test_support/caller_line.h"

namespace {

constexpr std::uint16_t base = 0x3F8;

std::string read_peer(int fd, int ms = 500) { return test_support::read_with_timeout(fd, ms, 20); }

// COM1's UART at 3F8h over a socket pair; the test is the caller at fds[1].
class UartOverSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    setenv("HVKCOM1", ("fd:" + std::to_string(fds[0])).c_str(), 1);
    pc_hardware_reset();
    line_attach(1, base, 4);
  }
  void TearDown() override {
    pc_hardware_reset();
    unsetenv("HVKCOM1");
    close(fds[0]);
    // A test that closed the caller's end itself leaves -1 here; closing the old number again
    // could hit a descriptor opened since.
    if (fds[1] >= 0) close(fds[1]);
  }
  void peer_send(const std::string& s) {
    // The target includes bytes already waiting: with 3 in the line, sending 14 waits for 17.
    // After 50 yields the wait ends without a failure, so a shortage shows only in the test's own
    // checks.
    std::size_t want = line_input_count(1) + s.size();
    ASSERT_EQ(write(fds[1], s.data(), s.size()), static_cast<ssize_t>(s.size()));
    for (int i = 0; i < 50 && line_input_count(1) < want; ++i) host_yield(5);
  }
  std::uint8_t in(std::uint16_t offset) { return port_in(static_cast<std::uint16_t>(base + offset)); }
  void out(std::uint16_t offset, std::uint8_t v) { port_out(static_cast<std::uint16_t>(base + offset), v); }
  int fds[2] = {-1, -1};
};

}  // namespace

TEST_F(UartOverSocket, ReceivedBytes_ShowDataReadyAndReadInOrder) {
  EXPECT_EQ(in(uart_lsr)&0x01, 0);
  peer_send("AB");
  EXPECT_EQ(in(uart_lsr)&0x01, 0x01);
  EXPECT_EQ(in(uart_data), 'A');
  EXPECT_EQ(in(uart_data), 'B');
  EXPECT_EQ(in(uart_lsr)&0x01, 0);
}

TEST_F(UartOverSocket, TransmittedBytes_ReachTheCallerAtTheNextYield) {
  for (char c : std::string("door")) {
    EXPECT_TRUE(in(uart_lsr)&0x20);
    out(uart_data, static_cast<std::uint8_t>(c));
  }
  // Bit 40h needs the shift register empty as well as THR, so it stays 0 after bit 20h has come
  // back.
  EXPECT_EQ(in(uart_lsr)&0x40, 0);  // not yet on the wire
  host_yield(0);
  EXPECT_EQ(read_peer(fds[1]), "door");
  EXPECT_EQ(in(uart_lsr)&0x60, 0x60);
}

TEST_F(UartOverSocket, HostFull_TransmitterBusyUntilItTakesMore) {
  line_set_output_budget(1, 0);
  int written = 0;
  // The bound of 100000 ends the loop if the transmitter never turns busy, and the assertion after
  // it then fails.
  while ((in(uart_lsr)&0x20) && written < 100000) {
    out(uart_data, 'q');
    ++written;
  }
  ASSERT_LT(written, 100000);
  EXPECT_EQ(in(uart_lsr)&0x20, 0);
  line_set_output_budget(1, -1);
  // The byte held in THR moves on here, which brings bit 20h back; the size checked at the end
  // counts that byte too.
  host_yield(0);
  EXPECT_TRUE(in(uart_lsr)&0x20);
  host_yield(0);
  EXPECT_EQ(read_peer(fds[1]).size(), static_cast<std::size_t>(written));
}

TEST_F(UartOverSocket, Iir_ReportsByPriorityWithFifoBits) {
  EXPECT_EQ(in(uart_iir_fcr), 0x01);
  out(uart_ier, 0x0F);
  EXPECT_EQ(in(uart_iir_fcr), 0x02);  // transmitter empty on enabling it
  EXPECT_EQ(in(uart_iir_fcr), 0x01);  // reading IIR ended it
  // C1h turns the FIFOs on with a receive trigger of 14 bytes. IIR then carries C0h above its
  // cause, so "nothing pending" reads C1h instead of 01h.
  out(uart_iir_fcr, 0xC1);
  EXPECT_EQ(in(uart_iir_fcr), 0xC1);
  peer_send("xyz");
  EXPECT_EQ(in(uart_iir_fcr), 0xCC);  // below the trigger: character time-out
  // 3 + 14 = 17 bytes now wait, past the trigger of 14, so the cause goes from time-out (0Ch) to
  // data available (04h).
  peer_send(std::string(14, 'f'));
  EXPECT_EQ(in(uart_iir_fcr), 0xC4);
  uart_inject_line_error(1, 0x04);
  EXPECT_EQ(in(uart_iir_fcr), 0xC6);  // line status comes before data
  // The mask 9Eh covers error bits 1 to 4 and bit 7, which flags an error in the FIFO: 80h with
  // the injected 04h gives 84h.
  EXPECT_EQ(in(uart_lsr)&0x9E, 0x84);
  EXPECT_EQ(in(uart_lsr)&0x1E, 0);  // reading LSR cleared it
  // With the FIFOs off the C0h bits go, but input still waits, so the cause stays 04h.
  out(uart_iir_fcr, 0x00);
  EXPECT_EQ(in(uart_iir_fcr), 0x04);
}

TEST_F(UartOverSocket, FifoReset_DropsWhatTheReceiverHolds) {
  out(uart_iir_fcr, 0xC1);
  peer_send(std::string(20, 'r'));
  // C3h is C1h plus bit 1, the receiver reset. It drops the 16 bytes of a full FIFO, so 20 - 16 =
  // 4 stay in the line behind it.
  out(uart_iir_fcr, 0xC3);
  EXPECT_EQ(line_input_count(1), 4u);
}

TEST_F(UartOverSocket, Ns16450_HasNoFifo) {
  uart_set_chip(1, UartChip::ns16450);
  out(uart_iir_fcr, 0xC1);
  EXPECT_EQ(in(uart_iir_fcr), 0x01);
}

TEST_F(UartOverSocket, DivisorLatch_SharesTheDataAndIerAddresses) {
  out(uart_ier, 0x03);
  // Bit 7 of LCR is DLAB: while it is set, the two writes below go to the divisor, so IER must
  // still hold 03h once it is cleared.
  out(uart_lcr, 0x83);
  out(uart_data, 0x06);
  out(uart_ier, 0x00);
  EXPECT_EQ(in(uart_data), 0x06);
  out(uart_lcr, 0x03);
  EXPECT_EQ(in(uart_ier), 0x03);
  host_yield(0);
  EXPECT_EQ(read_peer(fds[1], 50), "");  // the divisor write sent nothing
}

TEST_F(UartOverSocket, CarrierLost_DcdClearsWithItsDeltaOnce) {
  EXPECT_EQ(in(uart_msr)&0x90, 0x90);
  close(fds[1]);
  fds[1] = -1;
  host_yield(5);
  // One read serves both checks, because reading MSR clears the delta bit 08h.
  std::uint8_t msr = in(uart_msr);
  EXPECT_EQ(msr & 0x80, 0);
  EXPECT_EQ(msr & 0x08, 0x08);
  EXPECT_EQ(in(uart_msr)&0x08, 0);
}

TEST_F(UartOverSocket, DtrCleared_PeerSeesEndOfFile) {
  out(uart_mcr, in(uart_mcr) & ~0x01);
  pollfd p{fds[1], POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 500), 1);
  char c;
  // A read of 0 bytes is end of file; poll reported the socket readable for that, not for data.
  EXPECT_EQ(read(fds[1], &c, 1), 0);
  EXPECT_EQ(in(uart_msr)&0x80, 0);
}

TEST_F(UartOverSocket, UnusedPort_ReadsFF) { EXPECT_EQ(port_in(0x2F8), 0xFF); }

namespace {

// What one way of writing THR leaves behind for a host that takes nothing:
// how many bytes the UART took before it showed busy.
std::size_t taken_by_thr_writes(std::uint16_t at, const std::string& data) {
  std::size_t n = 0;
  // The status is read before each write, so no byte overwrites a waiting one. The count includes
  // the last byte, which stays in THR.
  while (n < data.size() && (port_in(static_cast<std::uint16_t>(at + uart_lsr)) & 0x20))
    port_out(at, static_cast<std::uint8_t>(data[n++]));
  return n;
}

}  // namespace

TEST_F(UartOverSocket, TransmitBlock_AllTaken_TransmitterEmptyWithItsInterrupt) {
  out(uart_ier, 0x02);
  EXPECT_EQ(in(uart_iir_fcr), 0x02);  // the interrupt on enabling it, ended by this read
  UartModel& u = *uart_of_port(1);
  const std::string text = "the vault\r\n";
  EXPECT_EQ(uart_transmit_block(u, reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), text.size());
  // The read before the block ended the first interrupt, so this 02h comes from the block itself.
  EXPECT_EQ(in(uart_iir_fcr), 0x02);
  EXPECT_EQ(in(uart_lsr)&0x60, 0x20);  // empty, but not yet on the wire
  host_yield(0);
  EXPECT_EQ(read_peer(fds[1]), text);
}

TEST_F(UartOverSocket, TransmitBlock_HostFull_TakesWhatThrWritesWouldAndHoldsOneByte) {
  std::string data(20000, '\0');
  // The repeating alphabet makes a lost or doubled byte shift the rest, which the comparison with
  // the peer's text catches.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  // COM2 beside COM1, on its own socket pair: the byte path there.
  int two[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, two), 0);
  setenv("HVKCOM2", ("fd:" + std::to_string(two[0])).c_str(), 1);
  pc_hardware_reset();
  line_attach(1, base, 4);
  line_attach(2, 0x2F8, 3);
  line_set_output_budget(1, 0);
  line_set_output_budget(2, 0);
  std::size_t by_thr = taken_by_thr_writes(0x2F8, data);

  out(uart_ier, 0x02);
  // Ends the interrupt raised by enabling it, which would otherwise still be pending at the check
  // after the block.
  in(uart_iir_fcr);
  std::size_t by_block =
      uart_transmit_block(*uart_of_port(1), reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  EXPECT_EQ(by_block, by_thr);
  EXPECT_LT(by_block, data.size());
  EXPECT_EQ(in(uart_lsr)&0x20, 0);         // the last byte taken waits in THR
  EXPECT_EQ(in(uart_iir_fcr)&0x0F, 0x01);  // no transmitter-empty interrupt while it does
  line_set_output_budget(1, -1);
  host_yield(0);
  EXPECT_EQ(in(uart_lsr)&0x20, 0x20);
  EXPECT_EQ(in(uart_iir_fcr), 0x02);  // it went: the transmitter says so
  host_yield(0);
  EXPECT_TRUE(read_peer(fds[1]) == data.substr(0, by_block));
  pc_hardware_reset();
  unsetenv("HVKCOM2");
  close(two[0]);
  close(two[1]);
}

TEST_F(UartOverSocket, TransmitBlock_DlabSetOrThrFull_IsOneRegisterWrite) {
  UartModel& u = *uart_of_port(1);
  const std::uint8_t bytes[] = {0x30, 'x', 'y'};
  out(uart_lcr, 0x83);
  // With DLAB set the data port is the divisor latch, so the block stops after one byte and leaves
  // 'x' and 'y' to its caller.
  EXPECT_EQ(uart_transmit_block(u, bytes, sizeof bytes), 1u);
  EXPECT_EQ(in(uart_data), 0x30);  // the divisor latch took the first byte
  out(uart_lcr, 0x03);
  host_yield(0);
  EXPECT_EQ(read_peer(fds[1], 50), "");

  line_set_output_budget(1, 0);
  std::string fill(20000, 'f');
  std::size_t taken = uart_transmit_block(u, reinterpret_cast<const std::uint8_t*>(fill.data()), fill.size());
  ASSERT_TRUE(u.thr_full);
  EXPECT_EQ(uart_transmit_block(u, bytes + 1, 2), 1u);  // overwrites the held byte, as the chip's THR does
  line_set_output_budget(1, -1);
  host_yield(0);
  host_yield(0);
  // The last of the taken bytes was the one waiting in THR, and 'x' replaced it: taken - 1 fill
  // bytes arrive, then "x".
  EXPECT_EQ(read_peer(fds[1]), fill.substr(0, taken - 1) + "x");
}

TEST_F(UartOverSocket, PortOutBlock_ToThrIsTheBlockAndToOtherPortsEachByteInTurn) {
  const std::uint8_t text[] = {'o', 'k'};
  EXPECT_EQ(port_out_block(base + uart_data, text, 2), 2u);
  host_yield(0);
  EXPECT_EQ(read_peer(fds[1]), "ok");
  const std::uint8_t masks[] = {0xF8, 0xB8, 0xA8};
  // The mask register holds one value, so reading back A8h shows that the third byte was the last
  // one written.
  EXPECT_EQ(port_out_block(pic_mask_port, masks, 3), 3u);
  EXPECT_EQ(port_in(pic_mask_port), 0xA8);
  EXPECT_EQ(port_out_block(base + uart_scratch, masks, 3), 3u);
  EXPECT_EQ(in(uart_scratch), 0xA8);
  EXPECT_EQ(port_out_block(0x2F8, masks, 3), 3u);  // nothing answers there
}

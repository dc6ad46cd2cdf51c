/*
 * Drives the interrupt controller from both ends: a socket pair plays the caller whose bytes make
 * the UART model raise its line, and port writes play the program that masks, enables and ends
 * interrupts. Handlers record what they saw in globals, which the tests compare with the mask,
 * request and in-service registers. Nothing runs concurrently, so a handler can only run inside a
 * yield, a port access or a call that enables interrupts, and the checks follow directly on those.
 * The last test leaves the UART out and compares the controller's quick answers with its registers
 * over random steps.
 */
#include "platform/interrupts.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/host_line.h"
#include "platform/host_wait.h"
#include "platform/pc_hardware.h"
#include "platform/uart_model.h"

namespace {

constexpr std::uint16_t base = 0x3F8;
constexpr std::uint8_t irq4_vector = 12;

// Shared by the handler and the test body, and put back to its defaults by SetUp. With
// end_interrupt false the handler leaves its line in service.
struct HandlerLog {
  int runs = 0;
  bool interrupts_were_enabled = false;
  bool end_interrupt = true;
  std::string received;
};
HandlerLog log_;

// A minimal receive handler: takes every byte the UART holds.
void test_handler() {
  ++log_.runs;
  log_.interrupts_were_enabled = interrupts_enabled();
  while (!(port_in(base + uart_iir_fcr) & 0x01)) log_.received += static_cast<char>(port_in(base + uart_data));
  // The UART is emptied before this. A line is requested as long as its device holds it, so ending
  // the interrupt with bytes left would have the handler run again.
  if (log_.end_interrupt) port_out(pic_command_port, pic_end_of_interrupt);
}

// COM1's UART at 3F8h, IRQ 4, receive interrupt on and OUT2 set; the line's
// vector and mask bit are each test's choice.
class InterruptDelivery : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // Set before the reset, which has the line's settings read afresh.
    setenv("HVKCOM1", ("fd:" + std::to_string(fds[0])).c_str(), 1);
    pc_hardware_reset();
    log_ = HandlerLog{};
    line_attach(1, base, 4);
    port_out(base + uart_ier, 0x01);
    port_out(base + uart_mcr, 0x0B);
  }
  void TearDown() override {
    pc_hardware_reset();
    unsetenv("HVKCOM1");
    close(fds[0]);
    close(fds[1]);
  }
  void install_and_unmask() {
    set_interrupt_vector(irq4_vector, test_handler);
    // Clears bit 4 only: the power-on mask B8h becomes A8h.
    port_out(pic_mask_port, port_in(pic_mask_port) & ~0x10);
  }
  // The caller sends; the bytes reach the model at the next yields.
  void caller_sends(const std::string& s) {
    // The log keeps growing over several sends in one test, so arrival is measured from here.
    std::size_t before = log_.received.size();
    ASSERT_EQ(write(fds[1], s.data(), s.size()), static_cast<ssize_t>(s.size()));
    // Bytes may end up in either place: still waiting in the line when no handler can run, or
    // already in the log when one did. The 50 turns bound the wait if neither happens.
    for (int i = 0; i < 50 && line_input_count(1) < s.size() && log_.received.size() < before + s.size(); ++i)
      host_yield(5);
  }
  int fds[2] = {-1, -1};
};

}  // namespace

TEST_F(InterruptDelivery, ByteArrives_HandlerRunsAtTheYieldWithInterruptsOff) {
  install_and_unmask();
  caller_sends("hi");
  EXPECT_EQ(log_.runs, 1);
  EXPECT_EQ(log_.received, "hi");
  EXPECT_FALSE(log_.interrupts_were_enabled);
  EXPECT_TRUE(interrupts_enabled());
}

TEST_F(InterruptDelivery, MaskedLine_WaitsUntilUnmasked) {
  set_interrupt_vector(irq4_vector, test_handler);
  caller_sends("m");
  EXPECT_EQ(log_.runs, 0);
  // The mask holds back delivery, not the request, which stays visible here.
  EXPECT_EQ(pic_requests() & 0x10, 0x10);
  port_out(pic_mask_port, port_in(pic_mask_port) & ~0x10);
  EXPECT_EQ(log_.runs, 1);
  EXPECT_EQ(log_.received, "m");
}

TEST_F(InterruptDelivery, InterruptsDisabled_HandlerRunsWhenEnabled) {
  install_and_unmask();
  disable_interrupts();
  caller_sends("d");
  EXPECT_EQ(log_.runs, 0);
  // Delivers before it returns, so no yield is needed before the checks.
  enable_interrupts();
  EXPECT_EQ(log_.runs, 1);
}

TEST_F(InterruptDelivery, Out2Clear_NoRequestReachesTheController) {
  install_and_unmask();
  // 0Bh without bit 3, which is OUT2.
  port_out(base + uart_mcr, 0x03);
  caller_sends("o");
  EXPECT_EQ(log_.runs, 0);
  EXPECT_EQ(pic_requests(), 0);
}

TEST_F(InterruptDelivery, NoEndOfInterrupt_LineBlockedUntilIt) {
  install_and_unmask();
  log_.end_interrupt = false;
  caller_sends("1");
  EXPECT_EQ(log_.runs, 1);
  caller_sends("2");
  EXPECT_EQ(log_.runs, 1);
  port_out(pic_command_port, 0x0B);  // read the in-service register
  EXPECT_EQ(port_in(pic_command_port), 0x10);
  port_out(pic_command_port, pic_end_of_interrupt);
  EXPECT_EQ(log_.runs, 2);
  EXPECT_EQ(log_.received, "12");
}

TEST_F(InterruptDelivery, NothingInstalled_BiosMasksTheLine) {
  port_out(pic_mask_port, port_in(pic_mask_port) & ~0x10);
  caller_sends("u");
  EXPECT_EQ(port_in(pic_mask_port) & 0x10, 0x10);
  port_out(pic_command_port, 0x0B);
  EXPECT_EQ(port_in(pic_command_port), 0);
}

TEST(InterruptController, PowerOn_MaskAsTheBiosLeavesIt) {
  pc_hardware_reset();
  EXPECT_EQ(port_in(pic_mask_port), 0xB8);
  port_out(pic_mask_port, 0xA8);
  EXPECT_EQ(port_in(pic_mask_port), 0xA8);
  EXPECT_NE(get_interrupt_vector(12), nullptr);
  EXPECT_EQ(get_interrupt_vector(0x21), nullptr);
  pc_hardware_reset();
}

namespace {

std::string served;
void com1_handler() {
  served += '4';
  while (!(port_in(base + uart_iir_fcr) & 0x01)) port_in(base + uart_data);
  port_out(pic_command_port, pic_end_of_interrupt);
}
void com2_handler() {
  served += '3';
  while (!(port_in(0x2F8 + uart_iir_fcr) & 0x01)) port_in(0x2F8 + uart_data);
  port_out(pic_command_port, pic_end_of_interrupt);
}

}  // namespace

TEST_F(InterruptDelivery, TwoLinesRequested_LowerNumberFirstAndInServiceBlocksOnlyLowerPriority) {
  int two[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, two), 0);
  setenv("HVKCOM2", ("fd:" + std::to_string(two[0])).c_str(), 1);
  pc_hardware_reset();  // both lines' settings read afresh
  line_attach(1, base, 4);
  port_out(base + uart_ier, 0x01);
  port_out(base + uart_mcr, 0x0B);
  line_attach(2, 0x2F8, 3);
  port_out(0x2F8 + uart_ier, 0x01);
  port_out(0x2F8 + uart_mcr, 0x0B);
  set_interrupt_vector(irq4_vector, com1_handler);
  set_interrupt_vector(11, com2_handler);
  port_out(pic_mask_port, 0xA0);  // lines 3 and 4 unmasked, among others

  served.clear();
  // Held off until both requests stand, so the order served comes from priority and not from which
  // byte arrived first.
  disable_interrupts();
  ASSERT_EQ(write(fds[1], "a", 1), 1);
  ASSERT_EQ(write(two[1], "b", 1), 1);
  for (int i = 0; i < 50 && (line_input_count(1) == 0 || line_input_count(2) == 0); ++i) host_yield(5);
  EXPECT_EQ(pic_requests() & 0x18, 0x18);
  enable_interrupts();
  EXPECT_EQ(served, "34");

  // Line 4 in service (no end of interrupt yet) does not hold back line 3.
  served.clear();
  port_out(pic_command_port, 0x0B);
  set_interrupt_vector(irq4_vector, [] {
    served += '4';
    while (!(port_in(base + uart_iir_fcr) & 0x01)) port_in(base + uart_data);
  });
  caller_sends("c");
  EXPECT_EQ(served, "4");
  EXPECT_EQ(port_in(pic_command_port), 0x10);
  ASSERT_EQ(write(two[1], "d", 1), 1);
  for (int i = 0; i < 50 && served.size() < 2; ++i) host_yield(5);
  EXPECT_EQ(served, "43");
  // Line 4 in service holds back line 5 behind it.
  port_out(pic_mask_port, 0x80);
  line_attach(2, 0x2F8, 5);
  port_out(0x2F8 + uart_mcr, 0x0B);
  set_interrupt_vector(13, com2_handler);
  ASSERT_EQ(write(two[1], "e", 1), 1);
  // A fixed number of yields, as there is no arrival to wait for: the handler is expected not to
  // run.
  for (int i = 0; i < 5; ++i) host_yield(5);
  EXPECT_EQ(served, "43");
  port_out(pic_command_port, pic_end_of_interrupt);
  EXPECT_EQ(served, "433");
  unsetenv("HVKCOM2");
  close(two[0]);
  close(two[1]);
}

namespace {

void handler_that_leaves_the_line_in_service() {}
void handler_that_ends_it() { port_out(pic_command_port, pic_end_of_interrupt); }

}  // namespace

// interrupt_waiting, kept at every change of the controller, and
// interrupts_serve_at_once: at random masks, requests, ends of interrupt,
// deliveries (whose handler may leave its line in service), vectors and the
// interrupt flag, both answer as the controller's registers, read back
// through its ports, say.
TEST(InterruptController, WaitingAndServeAtOnce_AreWhatTheRegistersGiveAfterEveryChange) {
  pc_hardware_reset();
  std::uint32_t x = 7;
  // A fixed seed repeats the same steps on every run. The low 8 bits are dropped because in such a
  // generator they repeat after short periods.
  auto next = [&x](std::uint32_t below) {
    x = x * 1664525u + 1013904223u;
    return (x >> 8) % below;
  };
  const InterruptHandler handlers[] = {handler_that_leaves_the_line_in_service, handler_that_ends_it, nullptr};
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    switch (next(8)) {
      case 0: port_out(pic_mask_port, static_cast<std::uint8_t>(next(256))); break;
      // Mostly no requests, since interrupts_serve_at_once can only be true when no unmasked line
      // is pending.
      case 1: pic_set_requests(next(3) == 0 ? static_cast<std::uint8_t>(next(256)) : 0); break;
      case 2:
        port_out(pic_command_port, next(2) ? pic_end_of_interrupt : static_cast<std::uint8_t>(0x60 | next(8)));
        break;
      case 3: set_interrupt_vector(static_cast<std::uint8_t>(pic_first_vector + next(8)), handlers[next(3)]); break;
      case 4:
        if (next(2)) {
          disable_interrupts();
        } else {
          enable_interrupts();
        }
        break;
      case 5: deliver_interrupts(); break;
      case 6: pic_set_requests(0); break;
      default: break;
    }
    const bool flag = interrupts_enabled();
    // Port 20h gives whichever register was chosen last, so each read needs its own command: bit 0
    // clear for requests, set for in service.
    port_out(pic_command_port, 0x0A);  // OCW3: read IRR
    const std::uint8_t irr = port_in(pic_command_port);
    port_out(pic_command_port, 0x0B);  // OCW3: read ISR
    const std::uint8_t isr = port_in(pic_command_port);
    const std::uint8_t mask = port_in(pic_mask_port);
    ASSERT_EQ(interrupt_waiting, (irr & ~mask) != 0);
    for (std::uint8_t line = 0; line < 10; ++line) {
      for (InterruptHandler h : handlers) {
        const bool expected = flag && line < 8 && (irr & ~mask) == 0 && isr == 0 && !(mask & (1u << line)) &&
                              get_interrupt_vector(static_cast<std::uint8_t>(pic_first_vector + line)) == h;
        ASSERT_EQ(interrupts_serve_at_once(line, h), expected) << "line " << int(line);
      }
    }
  }
  enable_interrupts();
  pc_hardware_reset();
}

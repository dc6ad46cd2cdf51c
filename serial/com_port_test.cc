#include "serial/com_port.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_line.h"
#include "platform/host_wait.h"
#include "platform/interrupts.h"
#include "platform/pc_hardware.h"
#include "platform/uart_model.h"
#include "serial/caller_line_test_support.h"
#include "serial/interrupt_driver.h"
#include "test_support/caller_line.h"

namespace {

using caller_line_support::keys_received;
using caller_line_support::settle;

enum class Driver { interrupts, bios };

// The output-cancel hook as the session layer would have it: here it counts.
std::int16_t cancels = 0;
void count_cancel() { ++cancels; }

const char* driver_name(Driver d) { return d == Driver::interrupts ? "interrupt driver" : "BIOS driver"; }

bool nothing_to_read(int fd, int ms = 50) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) == 0;
}

bool caller_sees_end_of_file(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 1000) <= 0) return false;
  char c;
  return read(fd, &c, 1) == 0;
}

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The door's port (COM1 unless a test says otherwise) bound to one end of a
// socket pair by HVKCOMn=fd:N; the test is the caller at the other end.
class ComPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    unsetenv("COMBASE");
    unsetenv("COMIRQ");
    unsetenv("NO16550");
    bind_port(1);
    com.local = false;
    com.seven_bit = false;
    com.via_bios = true;
    com.ignore_cts = false;
    cancels = 0;
    set_output_cancel_hook(count_cancel);
  }
  void TearDown() override {
    line_hold_cts_for_test(false);
    com_reset();
    pc_hardware_reset();
    com.port = 0;
    com.local = false;
    com.via_bios = true;
    com.seven_bit = false;
    set_output_cancel_hook(nullptr);
    for (int n = 1; n <= 8; ++n) unsetenv(("HVKCOM" + std::to_string(n)).c_str());
    unsetenv("COMBASE");
    unsetenv("COMIRQ");
    unsetenv("NO16550");
    close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
  }
  void bind_port(int port) {
    setenv(("HVKCOM" + std::to_string(port)).c_str(), ("fd:" + std::to_string(fds[0])).c_str(), 1);
    com_reset();
    pc_hardware_reset();
    com.port = static_cast<std::int16_t>(port);
  }
  void open_with(Driver d) {
    com.via_bios = d == Driver::bios;
    com_open();
  }
  void caller_sends(const std::string& s) {
    ASSERT_EQ(write(fds[1], s.data(), s.size()), static_cast<ssize_t>(s.size()));
    settle();
  }
  void caller_hangs_up() {
    close(fds[1]);
    fds[1] = -1;
    settle();
  }
  int fds[2] = {-1, -1};
};

// Two runs of a differential test: the same state after every step, and the
// same bytes to the caller.
template <class Step>
void expect_same_runs(const std::vector<Step>& a, const std::vector<Step>& b, const std::string& a_bytes,
                      const std::string& b_bytes) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_TRUE(a[i] == b[i]) << "step " << i;
  EXPECT_EQ(a_bytes.size(), b_bytes.size());
  EXPECT_TRUE(a_bytes == b_bytes);
}

}  // namespace

TEST_F(ComPortTest, Xoff_PausesOutputAndAnyNextByteResumesWithoutBeingAKey) {
  open_with(Driver::interrupts);
  caller_sends("\x13");
  EXPECT_TRUE(com.xoff_paused);
  send_to_caller("held back");
  settle();
  EXPECT_TRUE(nothing_to_read(fds[1]));
  caller_sends("x");
  EXPECT_FALSE(com.xoff_paused);
  EXPECT_EQ(test_support::read_count(fds[1], 9), "held back");
  EXPECT_EQ(keys_received(), "");
}

// Output held by an XOFF waits for the caller's next byte without waking
// more than about once a second, and goes on the moment that byte comes.
TEST_F(ComPortTest, XoffHeldDrain_SleepsUntilTheCallersNextByte) {
  open_with(Driver::interrupts);
  caller_sends("\x13");
  ASSERT_TRUE(com.xoff_paused);
  send_to_caller("held back");
  const std::uint64_t waits_before = host_wait_count();
  const auto start = std::chrono::steady_clock::now();
  std::thread caller([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(write(fds[1], "x", 1), 1);
  });
  com_drain();
  const auto took = std::chrono::steady_clock::now() - start;
  caller.join();
  EXPECT_FALSE(com.xoff_paused);
  EXPECT_GE(took, std::chrono::milliseconds(1400));
  EXPECT_LT(took, std::chrono::milliseconds(1500 + 800));
  EXPECT_LE(host_wait_count() - waits_before, 8u);
  EXPECT_EQ(test_support::read_count(fds[1], 9), "held back");
}

TEST_F(ComPortTest, CtrlSWhileWaitingForAKey_IsAnOrdinaryKey) {
  open_with(Driver::interrupts);
  com.xoff_char = xoff_none;
  caller_sends("\x13");
  EXPECT_FALSE(com.xoff_paused);
  EXPECT_EQ(keys_received(), "\x13");
}

TEST_F(ComPortTest, XoffAndCallerGone_DrainDoesNotHangForEver) {
  open_with(Driver::interrupts);
  caller_sends("\x13");
  send_to_caller("nobody reads this");
  caller_hangs_up();
  com_drain();
  EXPECT_EQ(com.transmit.count, 0);
}

TEST_F(ComPortTest, CtrlK_EmptiesBothQueuesAndMarksOutputCancelled) {
  open_with(Driver::interrupts);
  line_set_output_budget(1, 0);
  // More than the host line holds (16 KiB), less than that and the ring.
  for (int i = 0; i < 70; ++i) send_to_caller(std::string(255, 'd'));
  ASSERT_GT(com.transmit.count, 0);
  caller_sends("ab");
  ASSERT_EQ(com.receive.count, 2);
  caller_sends("\x0B");
  EXPECT_EQ(com.transmit.count, 0);
  EXPECT_EQ(com.receive.count, 0);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(keys_received(), "");
}

TEST_F(ComPortTest, ReceivedFilteringAndSevenBit_DependOnTheDriver) {
  struct Case {
    Driver driver;
    bool seven_bit;
    std::string sent;
    std::string keys;
  };
  const Case cases[] = {
      // 227 never reaches the interrupt driver's queue; the BIOS driver passes
      // it on, where it reads as carrier lost.
      {Driver::interrupts, false,
       "a\xE3"
       "b",
       "ab"},
      {Driver::bios, false,
       "a\xE3"
       "b",
       "a\xE3"
       "b"},
      {Driver::interrupts, true, "\xC1", "A"},
      {Driver::bios, true, "\xC1", "\xC1"},
      {Driver::bios, false, "\x13\x0B", "\x13\x0B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(driver_name(c.driver)) + (c.seven_bit ? ", seven bit" : ""));
    bind_port(1);
    com.seven_bit = c.seven_bit;
    open_with(c.driver);
    caller_sends(c.sent);
    EXPECT_EQ(keys_received(), c.keys);
    com_close();
  }
}

TEST_F(ComPortTest, ByteWithLineError_IsDropped) {
  open_with(Driver::interrupts);
  disable_interrupts();
  ASSERT_EQ(write(fds[1], "fg", 2), 2);
  settle();
  uart_inject_line_error(1, 0x08);  // framing error on 'f'
  enable_interrupts();
  EXPECT_EQ(keys_received(), "g");
}

TEST_F(ComPortTest, FullReceiveQueue_Drops3001stAndKeepsTheFirst3000InOrder) {
  open_with(Driver::interrupts);
  std::string sent;
  for (int i = 0; i < 3001; ++i) sent += static_cast<char>('A' + i % 26);
  ASSERT_EQ(write(fds[1], sent.data(), sent.size()), 3001);
  for (int i = 0; i < 50 && com.receive.count < 3000; ++i) host_yield(5);
  settle();
  ASSERT_EQ(com.receive.count, 3000);
  std::string got;
  while (com_key_ready()) got += static_cast<char>(com_read_key());
  EXPECT_EQ(got, sent.substr(0, 3000));
  EXPECT_EQ(com.receive.in_index, 1);
  EXPECT_EQ(com.receive.out_index, 1);
  // The ring wrapped from 3,000 to 1 and goes on.
  caller_sends("next");
  EXPECT_EQ(keys_received(), "next");
}

// A caller who reads 100 bytes each time the door yields.
std::vector<std::uint16_t> counts_seen;
void slow_caller_hook() {
  line_set_output_budget(1, 100);
  counts_seen.push_back(com.transmit.count);
}

TEST_F(ComPortTest, SendWith2800Queued_WaitsUntil2400RemainThenQueuesAll) {
  open_with(Driver::interrupts);
  line_set_output_budget(1, 0);
  std::string sent;
  auto send = [&](std::size_t n, char c) {
    std::string s(n, c);
    sent += s;
    send_to_caller(s);
  };
  // The host takes nothing: the first bytes fill its side, the rest queue.
  while (com.transmit.count == 0) send(255, 'a');
  while (com.transmit.count < 2545) send(std::min<std::size_t>(255, 2545 - com.transmit.count), 'b');
  send(255, 'c');
  ASSERT_EQ(com.transmit.count, 2800);

  counts_seen.clear();
  host_add_yield_hook(slow_caller_hook);
  send(255, 'Z');
  host_remove_yield_hook(slow_caller_hook);

  ASSERT_FALSE(counts_seen.empty());
  std::uint16_t last = counts_seen.back();
  EXPECT_LE(last, transmit_wait_level);
  bool passed_2700_band = false;
  for (std::size_t i = 0; i + 1 < counts_seen.size(); ++i) {
    EXPECT_GT(counts_seen[i], transmit_wait_level);
    if (counts_seen[i] <= transmit_block_level) passed_2700_band = true;
  }
  EXPECT_TRUE(passed_2700_band);
  EXPECT_EQ(com.transmit.count, last + 255);

  line_set_output_budget(1, -1);
  std::string got;
  std::thread reader([&] { got = test_support::read_count(fds[1], sent.size(), 3000); });
  com_drain();
  reader.join();
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent);
}

TEST_F(ComPortTest, CallerHangsUp_CarrierLostAndReadGives227) {
  for (Driver d : {Driver::interrupts, Driver::bios}) {
    SCOPED_TRACE(driver_name(d));
    bind_port(1);
    open_with(d);
    EXPECT_TRUE(com_carrier());
    close(fds[1]);
    settle();
    EXPECT_FALSE(com_carrier());
    EXPECT_EQ(com_read_key(), lost_key);
    com_close();
    close(fds[0]);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  }
}

TEST_F(ComPortTest, DtrLowered_HangsUpTheCaller) {
  for (Driver d : {Driver::interrupts, Driver::bios}) {
    SCOPED_TRACE(driver_name(d));
    bind_port(1);
    open_with(d);
    send_to_caller("NO CARRIER");
    com_drain();
    com_lower_dtr();
    EXPECT_EQ(test_support::read_count(fds[1], 10), "NO CARRIER");
    EXPECT_TRUE(caller_sees_end_of_file(fds[1]));
    EXPECT_FALSE(com_carrier());
    com_close();
    close(fds[0]);
    close(fds[1]);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  }
}

TEST_F(ComPortTest, No16550On_LeavesTheFifoAsFoundAtInstallAndRestore) {
  struct Case {
    const char* no16550;
    bool fifo_after_open;
    std::uint8_t trigger_after_open;
    bool fifo_after_close;
  };
  const Case cases[] = {
      {nullptr, true, 14, false}, {"off", true, 14, false}, {"on", true, 4, true},
      {"ON", true, 4, true},      {"On", true, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.no16550 ? c.no16550 : "(unset)");
    bind_port(1);
    if (c.no16550) {
      setenv("NO16550", c.no16550, 1);
    } else {
      unsetenv("NO16550");
    }
    // The FIFO as the host system left it: on, trigger level 4.
    line_attach(1, 0x3F8, 4);
    port_out(0x3FA, 0x41);
    open_with(Driver::interrupts);
    UartModel* u = uart_of_port(1);
    EXPECT_EQ(u->fifo_on, c.fifo_after_open);
    EXPECT_EQ(u->rx_trigger, c.trigger_after_open);
    com_close();
    EXPECT_EQ(u->fifo_on, c.fifo_after_close);
  }
}

TEST_F(ComPortTest, PortSettings_FromTablesAndEnvironment) {
  struct Case {
    int port;
    const char* combase;
    const char* comirq;
    int com_port;
    std::uint16_t base;
    std::uint16_t irq;
  };
  const Case cases[] = {
      {1, nullptr, nullptr, 1, 1016, 4}, {2, nullptr, nullptr, 2, 760, 3}, {4, nullptr, nullptr, 4, 744, 3},
      {5, "1016", "4", 5, 1016, 4},      {7, nullptr, nullptr, 7, 744, 5}, {8, nullptr, nullptr, 8, 1000, 5},
      {3, "x7 60", nullptr, 3, 760, 4},                               // digits only, as decimal
      {5, nullptr, nullptr, 0, 0, 0},                                 // no built-in setting
      {6, "1016", nullptr, 0, 0, 0},     {1, nullptr, "9", 0, 0, 0},  // not a line of the first controller
      {9, nullptr, nullptr, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("port " + std::to_string(c.port));
    bind_port(c.port);
    if (c.combase) setenv("COMBASE", c.combase, 1);
    else unsetenv("COMBASE");
    if (c.comirq) setenv("COMIRQ", c.comirq, 1);
    else unsetenv("COMIRQ");
    open_with(Driver::interrupts);
    EXPECT_EQ(com.port, c.com_port);
    if (c.com_port == 0) {
      send_to_caller("lost");
      EXPECT_FALSE(com_key_ready());
      EXPECT_FALSE(com_carrier());
      EXPECT_TRUE(nothing_to_read(fds[1]));
      com_close();
      continue;
    }
    EXPECT_EQ(com.base_address, c.base);
    EXPECT_EQ(com.irq, c.irq);
    EXPECT_EQ(com.vector, 8 + c.irq);
    EXPECT_EQ(com.pic_mask, 1u << c.irq);
    EXPECT_EQ(get_interrupt_vector(static_cast<std::uint8_t>(8 + c.irq)), com_interrupt_handler);
    EXPECT_EQ(port_in(pic_mask_port) & com.pic_mask, 0);
    send_to_caller("ping");
    com_drain();
    EXPECT_EQ(test_support::read_count(fds[1], 4), "ping");
    caller_sends("pong");
    EXPECT_EQ(keys_received(), "pong");
    com_close();
  }
}

TEST_F(ComPortTest, LocalMode_NoPort) {
  com.local = true;
  open_with(Driver::interrupts);
  EXPECT_EQ(com.port, 0);
  EXPECT_FALSE(com_carrier());
}

TEST_F(ComPortTest, CloseThenSend_GoesOutThroughTheBios) {
  open_with(Driver::interrupts);
  std::uint8_t mask_before = 0xB8;
  com_close();
  EXPECT_TRUE(com.via_bios);
  EXPECT_EQ(port_in(pic_mask_port), mask_before);
  EXPECT_EQ(port_in(0x3F9), 0);  // IER as found
  EXPECT_EQ(port_in(0x3FC) & 0x08, 0);
  EXPECT_NE(get_interrupt_vector(12), com_interrupt_handler);
  send_to_caller("Fatal Error!");
  com_drain();
  EXPECT_EQ(test_support::read_count(fds[1], 12), "Fatal Error!");
}

TEST_F(ComPortTest, OneMebibyte_ArrivesWholeInOrderThroughEitherDriver) {
  std::string data(1 << 20, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  for (Driver d : {Driver::interrupts, Driver::bios}) {
    SCOPED_TRACE(driver_name(d));
    bind_port(1);
    open_with(d);
    std::string got;
    std::thread reader([&] { got = test_support::read_count(fds[1], data.size(), 5000); });
    auto start = std::chrono::steady_clock::now();
    // Texts of every length up to 255, as the output path hands them over.
    for (std::size_t at = 0, n = 1; at < data.size(); at += n, n = n % 255 + 1)
      send_to_caller(std::string_view(data).substr(at, n));
    com_drain();
    reader.join();
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
    EXPECT_LT(took, std::chrono::seconds(3));
    com_close();
  }
}

// A byte the caller sent waits in the UART while output is queued (it came
// while interrupts were off): the handler serves it before the transmitter
// again, so only one byte of the output goes ahead of it, as with one byte
// per transmitter interrupt.
TEST_F(ComPortTest, XoffWaitingInTheUart_StopsOutputAfterOneByte) {
  open_with(Driver::interrupts);
  disable_interrupts();
  ASSERT_EQ(write(fds[1], "a\x13", 2), 2);
  for (int i = 0; i < 50 && line_input_count(1) < 2; ++i) host_yield(5);
  const std::string text = "hello";
  queue_put_block(com.transmit, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  service_pass();
  enable_interrupts();
  EXPECT_TRUE(com.xoff_paused);
  EXPECT_EQ(com.transmit.count, 4);
  settle();
  EXPECT_EQ(test_support::read_count(fds[1], 5, 100), "h");
  caller_sends("x");
  EXPECT_EQ(test_support::read_count(fds[1], 4), "ello");
  EXPECT_EQ(keys_received(), "a");
}

TEST_F(ComPortTest, CtrlKWaitingInTheUart_OneByteLeavesThenBothQueuesAreEmptied) {
  open_with(Driver::interrupts);
  disable_interrupts();
  ASSERT_EQ(write(fds[1], "a\x0B", 2), 2);
  for (int i = 0; i < 50 && line_input_count(1) < 2; ++i) host_yield(5);
  const std::string text = "hello";
  queue_put_block(com.transmit, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  service_pass();
  enable_interrupts();
  EXPECT_EQ(com.transmit.count, 0);
  EXPECT_EQ(com.receive.count, 0);
  EXPECT_EQ(cancels, 1);
  settle();
  EXPECT_EQ(test_support::read_count(fds[1], 5, 100), "h");
  EXPECT_EQ(keys_received(), "");
}

TEST_F(ComPortTest, CtsDown_OutputWaitsForItUnlessCtsIsIgnored) {
  for (bool ignore : {false, true}) {
    SCOPED_TRACE(ignore ? "CTS ignored" : "CTS obeyed");
    bind_port(1);
    com.ignore_cts = ignore;
    open_with(Driver::interrupts);
    line_hold_cts_for_test(true);
    send_to_caller("held back");
    settle();
    EXPECT_EQ(com.transmit.count, ignore ? 0 : 9);
    EXPECT_EQ(test_support::read_count(fds[1], 9, 100), ignore ? "held back" : "");
    line_hold_cts_for_test(false);
    send_to_caller("!");
    com_drain();
    EXPECT_EQ(test_support::read_count(fds[1], 10), ignore ? "!" : "held back!");
    com_close();
  }
  com.ignore_cts = false;
}

TEST_F(ComPortTest, TextAcrossTheTransmitRingsWrap_LeavesWholeAndInOrder) {
  open_with(Driver::interrupts);
  com.transmit.in_index = com.transmit.out_index = 2990;
  std::string text;
  for (int i = 0; i < 200; ++i) text += static_cast<char>('A' + i % 26);
  send_to_caller(text);
  EXPECT_EQ(com.transmit.count, 0);
  EXPECT_EQ(com.transmit.out_index, 190);
  com_drain();
  EXPECT_EQ(test_support::read_count(fds[1], text.size()), text);
}

TEST_F(ComPortTest, CallerGoneDuringALongDisplay_SendingGoesOnWithoutWaitingAndCarrierIsLost) {
  for (Driver d : {Driver::interrupts, Driver::bios}) {
    SCOPED_TRACE(driver_name(d));
    bind_port(1);
    open_with(d);
    send_to_caller("first words");
    caller_hangs_up();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) send_to_caller(std::string(255, 'z'));
    com_drain();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(com.transmit.count, 0);
    EXPECT_FALSE(com_carrier());
    com_close();
    close(fds[0]);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  }
}

TEST_F(ComPortTest, WaitingForAKey_CostsNextToNoProcessorTime) {
  for (Driver d : {Driver::interrupts, Driver::bios}) {
    SCOPED_TRACE(driver_name(d));
    bind_port(1);
    open_with(d);
    int caller = fds[1];
    std::thread typist([caller] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ASSERT_EQ(write(caller, "k", 1), 1);
    });
    double cpu_before = cpu_seconds();
    auto start = std::chrono::steady_clock::now();
    std::uint8_t key = com_read_key();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double cpu = cpu_seconds() - cpu_before;
    typist.join();
    EXPECT_EQ(key, 'k');
    EXPECT_GE(wall, 0.25);
    EXPECT_LT(cpu, 0.1 * wall);
    com_close();
  }
}

namespace {

// One step of the differential run below, and what it leaves.
struct StepState {
  std::uint16_t count, in_index, out_index, received;
  bool xoff_paused, thr_full, thre_interrupt;
  std::uint8_t request;
  std::int16_t lines;
  std::size_t received_so_far = 0;
  bool operator==(const StepState&) const = default;
};

StepState state_now() {
  const UartModel& u = *uart_of_port(1);
  return {com.transmit.count,
          com.transmit.in_index,
          com.transmit.out_index,
          com.receive.count,
          com.xoff_paused,
          u.thr_full,
          u.thre_interrupt,
          u.request,
          cancels};
}

}  // namespace

// Texts sent while the port is at rest go straight to the UART: with a slow
// host, CTS held, XOFF, ^K and keys from the caller mixed in at random, the
// caller receives the same bytes and the driver, the UART and the ring stand
// as they would after each text passed through the ring and the interrupt.
TEST_F(ComPortTest, TextsSentAtRest_LeaveWhatTheRingAndInterruptLeave) {
  struct Run {
    std::vector<StepState> states;
    std::string received;
    std::string keys;
  };
  // What has reached the caller's end, without waiting for more.
  auto take_available = [this](std::string& into) {
    for (;;) {
      pollfd p{fds[1], POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) break;
      char buf[65536];
      const ssize_t n = read(fds[1], buf, sizeof buf);
      if (n <= 0) break;
      into.append(buf, static_cast<std::size_t>(n));
    }
  };
  auto run = [this, &take_available](bool at_rest, unsigned seed) {
    Run r;
    uart_rest_withheld = !at_rest;
    bind_port(1);
    open_with(Driver::interrupts);
    cancels = 0;
    std::uint32_t x = seed;
    auto next = [&x](std::uint32_t below) {
      x = x * 1664525u + 1013904223u;
      return (x >> 8) % below;
    };
    int texts = 0;
    for (int step = 0; step < 600; ++step) {
      switch (next(10)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4: {
          std::string text(1 + next(255), ' ');
          for (char& c : text) c = static_cast<char>('A' + (texts + next(3)) % 26);
          ++texts;
          // A full ring waits for the line: let it move first.
          if (com.transmit.count + text.size() > 2400) {
            line_hold_cts_for_test(false);
            line_set_output_budget(1, -1);
            if (com.xoff_paused) caller_sends("x");
          }
          send_to_caller(text);
          break;
        }
        case 5: {
          const char from_caller[] = {'k', 0x13, 0x0B, 'q'};
          char c = from_caller[next(4)];
          EXPECT_EQ(write(fds[1], &c, 1), 1);
          for (int i = 0; i < 50 && line_input_count(1) == 0 && com.receive.count == 0; ++i) host_yield(0);
          host_yield(0);
          break;
        }
        case 6:
          // A slow host now and then, for long enough that its block
          // fills and the line refuses part of a text.
          if (next(4) == 0) line_set_output_budget(1, next(3) == 0 ? -1 : static_cast<long>(next(400)));
          break;
        case 7:
          line_hold_cts_for_test(next(2) == 0);
          host_yield(0);
          break;
        case 8: host_yield(0); break;
        default:
          if (next(3) == 0) {
            // A host that stops with its block nearly full: the next texts
            // are taken in part.
            line_set_output_budget(1, 0);
            const std::string filler(16384 - next(600), '.');
            line_output_write(1, reinterpret_cast<const std::uint8_t*>(filler.data()), filler.size());
          } else {
            take_available(r.received);
          }
          break;
      }
      r.states.push_back(state_now());
      r.states.back().received_so_far = r.received.size();
    }
    line_hold_cts_for_test(false);
    line_set_output_budget(1, -1);
    if (com.xoff_paused) caller_sends("x");
    // The caller reads while the door drains (a full socket would hold it),
    // and the service pass restarts output that CTS held, as the waits do.
    for (int i = 0; i < 500 && (com.transmit.count > 0 || !line_output_empty(1)); ++i) {
      service_pass();
      host_yield(1);
      take_available(r.received);
    }
    take_available(r.received);
    EXPECT_EQ(com.transmit.count, 0);
    EXPECT_TRUE(line_output_empty(1));
    while (com_key_ready()) r.keys += static_cast<char>(com_read_key());
    com_close();
    uart_rest_withheld = false;
    return r;
  };
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    const Run direct = run(true, seed);
    const Run ringed = run(false, seed);
    expect_same_runs(direct.states, ringed.states, direct.received, ringed.received);
    EXPECT_EQ(direct.keys, ringed.keys);
  }
}

// The model the interrupt driver keeps for its port against the bus's own
// answer (the one model at all eight register addresses, or none), as models
// move on and off addresses and the driver's port moves.
TEST_F(ComPortTest, PortUartKept_IsTheBussAnswerAsModelsAndThePortMove) {
  auto bus_answer = [](std::uint16_t base) -> UartModel* {
    UartModel* first = uart_at(base);
    for (std::uint16_t offset = 1; offset < 8; ++offset)
      if (uart_at(static_cast<std::uint16_t>(base + offset)) != first) return nullptr;
    return first;
  };
  struct Step {
    const char* what;
    int attach_port;        // 0: no model moves
    std::uint16_t address;  // where it goes, or the driver's new port address
  };
  const Step steps[] = {
      {"the port as opened", 0, 0},
      {"another model at COM2's address", 2, 0x2F8},
      {"the driver's port moves to COM2's address", 0, 0x2F8},
      {"a model over half of the port's registers", 3, 0x2FC},
      {"that model off again", 3, 0x3E8},
      {"the port's own model moved away", 2, 0x2E8},
      {"the driver's port where no model answers", 0, 0x2F8},
      {"back to COM1's address", 0, 0x3F8},
  };
  // The other models' lines: sockets nobody reads.
  int other[2][2];
  for (int n = 0; n < 2; ++n) {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, other[n]), 0);
    setenv(("HVKCOM" + std::to_string(n + 2)).c_str(), ("fd:" + std::to_string(other[n][0])).c_str(), 1);
  }
  open_with(Driver::interrupts);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.attach_port != 0) line_attach(s.attach_port, s.address, 3);
    else if (s.address != 0) com.base_address = s.address;
    EXPECT_EQ(interrupt_port_uart(), bus_answer(com.base_address));
  }
  com.base_address = 0x3F8;
  com_reset();
  pc_hardware_reset();
  for (auto& pair : other)
    for (int fd : pair) close(fd);
}

namespace {

// Everything a text sent at rest reads or leaves, after one step of the run
// below.
struct RestStep {
  std::uint16_t count, in_index, out_index, received;
  bool xoff_paused, transmit_busy;
  std::uint8_t ier, lcr, mcr, thr, msr_lines, msr_deltas, line_errors, request;
  bool thr_full, thre_interrupt;
  std::uint8_t pic_mask, pic_requests;
  std::int16_t cancels;
  bool carrier;
  std::size_t caller_got;
  bool operator==(const RestStep&) const = default;
};

}  // namespace

// A text sent while nothing has moved since the last one found the port at
// rest goes without checking it all again: with texts the size a display
// sends, carrier checks and waits between them, and keys, XOFF, ^K, CTS, a
// slow host, the driver's own registers and the controller's mask changed at
// random, the caller receives the same bytes and the driver, the UART and the
// controller stand as they do when every text checks afresh.
TEST_F(ComPortTest, TextsAfterOneFoundAtRest_LeaveWhatCheckingEachTextLeaves) {
  auto take_available = [this](std::string& into) {
    for (;;) {
      char buf[65536];
      pollfd p{fds[1], POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) break;
      const ssize_t n = read(fds[1], buf, sizeof buf);
      if (n <= 0) break;
      into.append(buf, static_cast<std::size_t>(n));
    }
  };
  auto run = [this, &take_available](bool check_each, unsigned seed) {
    std::pair<std::vector<RestStep>, std::string> r;
    rest_checked_at_every_text = check_each;
    // A caller of its own: the last run's stopped reading.
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    bind_port(1);
    open_with(Driver::interrupts);
    cancels = 0;
    const std::uint16_t base = com.base_address;
    std::uint32_t x = seed;
    auto next = [&x](std::uint32_t below) {
      x = x * 1664525u + 1013904223u;
      return (x >> 8) % below;
    };
    bool carrier = false;
    bool stopped_reading = false;
    for (int step = 0; step < 800; ++step) {
      const std::uint32_t what = next(24);
      if (what < 12) {
        // A line, its CR and its LF, or now and then one text longer than a part.
        static const char* const shapes[] = {"\r", "\n", "\r\n"};
        std::string text = what < 6    ? std::string(1 + next(90), static_cast<char>('a' + next(26)))
                           : what < 11 ? shapes[next(3)]
                                       : std::string(200 + next(400), '#');
        if (com.transmit.count + text.size() > 2400) {
          line_hold_cts_for_test(false);
          line_set_output_budget(1, -1);
          if (com.xoff_paused) caller_sends("x");
        }
        send_to_caller(text);
      } else if (what < 14) {
        carrier = com_carrier();
        com_wait_transmit(transmit_wait_level);
      } else if (what == 14) {
        const char from_caller[] = {'k', 0x13, 0x0B, 'q'};
        const char c = from_caller[next(4)];
        EXPECT_EQ(write(fds[1], &c, 1), 1);
        for (int i = 0; i < 50 && line_input_count(1) == 0 && com.receive.count == 0; ++i) host_yield(0);
        host_yield(0);
      } else if (what == 15) {
        line_set_output_budget(1, next(3) == 0 ? -1 : static_cast<long>(next(300)));
      } else if (what == 16) {
        line_hold_cts_for_test(next(2) == 0);
        host_yield(0);
      } else if (what == 17) {
        com.ignore_cts = !com.ignore_cts;
      } else if (what == 18) {
        // The driver's transmitter interrupt, OUT2 or the controller's line
        // off for a moment, and a text meanwhile.
        const std::uint16_t reg = next(2) ? base + uart_ier : base + uart_mcr;
        const std::uint8_t was = port_in(reg);
        port_out(reg, static_cast<std::uint8_t>(reg == base + uart_ier ? was & ~0x02 : was & ~0x08));
        send_to_caller("off");
        port_out(reg, was);
      } else if (what == 19) {
        const std::uint8_t mask = port_in(pic_mask_port);
        port_out(pic_mask_port, static_cast<std::uint8_t>(mask | com.pic_mask));
        send_to_caller("masked");
        port_out(pic_mask_port, mask);
      } else if (what == 20) {
        disable_interrupts();
        send_to_caller("disabled");
        enable_interrupts();
      } else if (what == 21) {
        host_yield(0);
      } else if (what == 22 && next(4) == 0) {
        // A display's worth without a yield: the line writes whole blocks
        // from inside the texts. Late in the run the caller stops reading
        // for good just before one, and the line is lost inside a text,
        // between two carrier checks.
        if (step > 600 && !stopped_reading) stopped_reading = shutdown(fds[1], SHUT_RD) == 0;
        for (int line = 0; line < 250 && com.transmit.count < 2000; ++line) {
          send_to_caller(std::string(78, static_cast<char>('A' + line % 26)));
          carrier = com_carrier();
          com_wait_transmit(transmit_wait_level);
          send_to_caller("\r");
          send_to_caller("\n");
        }
      } else {
        take_available(r.second);
      }
      const UartModel& u = *uart_of_port(1);
      r.first.push_back({com.transmit.count,
                         com.transmit.in_index,
                         com.transmit.out_index,
                         com.receive.count,
                         com.xoff_paused,
                         com.transmit_busy,
                         u.ier,
                         u.lcr,
                         u.mcr,
                         u.thr,
                         u.msr_lines,
                         u.msr_deltas,
                         u.line_errors,
                         u.request,
                         u.thr_full,
                         u.thre_interrupt,
                         port_in(pic_mask_port),
                         pic_requests(),
                         cancels,
                         carrier,
                         r.second.size()});
    }
    line_hold_cts_for_test(false);
    line_set_output_budget(1, -1);
    com.ignore_cts = false;
    if (com.xoff_paused) caller_sends("x");
    for (int i = 0; i < 500 && (com.transmit.count > 0 || !line_output_empty(1)); ++i) {
      service_pass();
      host_yield(1);
      take_available(r.second);
    }
    take_available(r.second);
    com_close();
    rest_checked_at_every_text = false;
    return r;
  };
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    const auto remembered = run(false, seed);
    const auto checked = run(true, seed);
    expect_same_runs(remembered.first, checked.first, remembered.second, checked.second);
    EXPECT_FALSE(remembered.second.empty());
  }
}

// For the tests of caller input, display files and the display check: a caller
// at the far end of a socket pair bound to COM1 (HVKCOM1=fd:N), the local
// screen in memory, a fresh temporary directory made current, the caller log
// in it, and a watchdog that drops the caller rather than let a test hang.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "caller_io/input.h"
#include "caller_io/macros.h"
#include "caller_io/output_state.h"
#include "door/caller_log.h"
#include "door/readbas.h"
#include "door/session_state.h"
#include "door/time_accounting.h"
#include "foundation/dos_files.h"
#include "foundation/heap_text.h"
#include "foundation/text_helpers.h"
#include "platform/host_clock.h"
#include "platform/host_keyboard.h"
#include "platform/host_line.h"
#include "platform/host_memory.h"
#include "platform/host_screen.h"
#include "platform/host_wait.h"
#include "platform/pc_hardware.h"
#include "screen/ansi_interpreter.h"
#include "screen/local_screen.h"
#include "serial/caller_line_test_support.h"
#include "serial/com_port.h"
#include "test_support/kit_world_fixture.h"

namespace caller_line_test {

// The clock moves this far at every yield while a test has it injected.
inline std::int64_t clock_step_ms = 0;
// Bytes the caller sends at the given yield (counted from the test's start),
// for keys that must arrive while the door is already waiting.
inline int yield_count = 0;
inline int send_at_yield = -1;
inline std::string send_later;
inline int caller_fd = -1;
// No test waits this long in real time: past it the caller is dropped.
inline std::chrono::steady_clock::time_point watchdog_until;
inline bool watchdog_fired = false;

inline void on_yield() {
  ++yield_count;
  if (clock_step_ms > 0) host_clock_advance_ms(clock_step_ms);
  if (send_at_yield >= 0 && yield_count >= send_at_yield && caller_fd >= 0) {
    send_at_yield = -1;
    (void)!write(caller_fd, send_later.data(), send_later.size());
  }
  if (!session.aborting && std::chrono::steady_clock::now() > watchdog_until) {
    watchdog_fired = true;
    session.aborting = true;
  }
}

}  // namespace caller_line_test

class CallerLineTest : public test_support::KitWorld {
 protected:
  CallerLineTest() : KitWorld("hvk-caller-") {}

  void SetUp() override {
    namespace t = caller_line_test;
    KitWorld::SetUp();
    console_init();

    // A caller made from nothing: every field of the records zero but those
    // set here (a run would read them from PCBoard's files).
    session = SessionState{};
    session.mode_letter = '-';
    session.local_mode = false;
    session.security_level = 20;
    session.pcb_sys.display_on.put("-1");
    session.pcb_sys.caller_alarm_on.put("-1");
    session.pcb_sys.printer_on.put(" 0");
    session.pcb_sys.dte_speed.put("19200");
    session.pcb_sys.connect_speed_field.put("19200");
    session.pcb_sys.time_allowed = 1000;
    session.pcb_sys.logon_minute = minutes_since_midnight();
    session.user_record.page_length = 23;
    session.user_record.expert.put("N");
    savestr(session.pcb_dat.caller_log, "CALLER.LOG");
    line_count = 1;
    delay_prompt_tenths = 0;

    t::clock_step_ms = 0;
    t::yield_count = 0;
    t::send_at_yield = -1;
    t::send_later.clear();
    t::watchdog_fired = false;
    t::watchdog_until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    host_add_yield_hook(t::on_yield);

    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    t::caller_fd = fds_[1];
  }

  void TearDown() override {
    namespace t = caller_line_test;
    EXPECT_FALSE(t::watchdog_fired) << "the door waited past the watchdog";
    host_remove_yield_hook(t::on_yield);
    t::caller_fd = -1;
    host_clock_clear();
    unsetenv("HVKCOM1");
    host_memory_set_size(host_memory_default_bytes);
    if (fds_[0] >= 0) close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
    KitWorld::TearDown();
  }

  // The door's COM1 on the socket, through the BIOS or the interrupt driver.
  void open_line(bool bios = true) { caller_line_support::open_line_on(fds_[0], bios); }

  // The caller types ahead; the bytes reach the door at its next waits.
  void caller_types(const std::string& bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    for (int i = 0; i < 3; ++i) host_yield(2);
  }

  // Keys that arrive only after the door has waited this many turns.
  void caller_types_after_yields(int yields, const std::string& bytes) {
    caller_line_test::send_later = bytes;
    caller_line_test::send_at_yield = caller_line_test::yield_count + yields;
  }

  void caller_hangs_up() {
    close(fds_[1]);
    fds_[1] = -1;
    caller_line_test::caller_fd = -1;
    for (int i = 0; i < 3; ++i) host_yield(2);
  }

  // Everything the door has sent the caller since the last call.
  std::string caller_sees() { return caller_line_support::received_on(fds_[1]); }

  // The local clock at 10:00 and moving step_ms at every yield of the door.
  void run_clock_fast(std::int64_t step_ms) {
    HostDateTime at;
    at.year = 1992;
    at.month = 1;
    at.day = 15;
    at.hour = 10;
    host_clock_set(at, false);
    session.pcb_sys.logon_minute = minutes_since_midnight();
    caller_line_test::clock_step_ms = step_ms;
  }

  static void write_file(const std::string& name, const std::string& bytes) {
    caller_line_support::write_file(name, bytes);
  }
  static std::string read_file(const std::string& name) { return caller_line_support::read_file(name); }

  static std::string caller_log() { return read_file("CALLER.LOG"); }

  // The text of the local screen's caller window, rows joined by line ends.
  static std::string local_screen() {
    std::string all;
    for (int row = 1; row <= caller_rows; ++row) all += host_screen_row_text(row) + "\n";
    return all;
  }

  int fds_[2] = {-1, -1};
};

// Position of needle in hay from `from`, npos when absent: for checking order.
inline std::size_t find_from(const std::string& hay, const std::string& needle, std::size_t from = 0) {
  if (from == std::string::npos) return std::string::npos;
  return hay.find(needle, from);
}

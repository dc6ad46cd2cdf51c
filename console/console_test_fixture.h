// For the tests of the sysop's console: a caller at the far end of a socket
// pair bound to COM1 (HVKCOM1=fd:N), the local screen and keyboard in memory,
// a fresh temporary directory made current (with the caller log in it), keys
// the sysop presses at a chosen moment, and a watchdog that drops the caller
// rather than let a test hang.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "caller_io/input.h"
#include "caller_io/macros.h"
#include "caller_io/output.h"
#include "caller_io/output_state.h"
#include "console/chat.h"
#include "console/sysop_keys.h"
#include "door/caller_log.h"
#include "door/readbas.h"
#include "door/session_state.h"
#include "door/time_accounting.h"
#include "foundation/dos_files.h"
#include "foundation/heap_text.h"
#include "foundation/text_helpers.h"
#include "platform/host_clock.h"
#include "platform/host_keyboard.h"
#include "platform/host_screen.h"
#include "platform/host_wait.h"
#include "platform/pc_hardware.h"
#include "screen/ansi_interpreter.h"
#include "screen/local_screen.h"
#include "serial/caller_line_test_support.h"
#include "serial/com_port.h"
#include "test_support/kit_world_fixture.h"

namespace console_test {

// Run at every yield of the door until it returns true (then it is dropped):
// keys that must arrive while the door already waits.
inline std::function<bool()> at_yield;
// No test waits this long in real time: past it the caller is dropped.
inline std::chrono::steady_clock::time_point watchdog_until;
inline bool watchdog_fired = false;

inline void on_yield() {
  if (at_yield && at_yield()) at_yield = nullptr;
  if (!session.aborting && std::chrono::steady_clock::now() > watchdog_until) {
    watchdog_fired = true;
    session.aborting = true;
  }
}

}  // namespace console_test

class ConsoleTest : public test_support::KitWorld {
 protected:
  ConsoleTest() : KitWorld("hvk-console-") {}

  void SetUp() override {
    namespace t = console_test;
    KitWorld::SetUp();
    console_init();

    session.door_name = "Tumbrix v3.3";
    session.mode_letter = '-';
    session.local_mode = false;
    session.security_level = 20;
    session.connect_speed = "14400";
    session.full_name = "SOME CALLER";
    session.start_dir = dos_current_dir();
    session.pcb_sys.display_on.put("-1");
    session.pcb_sys.printer_on.put(" 0");
    session.pcb_sys.page_bell_on.put(" 0");
    session.pcb_sys.caller_alarm_on.put("-1");
    session.pcb_sys.sysop_flag.put(" ");
    session.pcb_sys.error_corrected.put(" 0");
    session.pcb_sys.graphics.put("N");
    session.pcb_sys.logon_time.put("10:00");
    session.pcb_sys.time_allowed = 1000;
    session.pcb_sys.logon_minute = minutes_since_midnight();
    session.user_record.page_length = 23;
    session.user_record.expert.put("N");
    session.user_record.security = 20;
    savestr(session.pcb_dat.caller_log, "CALLER.LOG");
    line_count = 1;
    delay_prompt_tenths = 0;

    t::at_yield = nullptr;
    t::watchdog_fired = false;
    t::watchdog_until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    host_add_yield_hook(t::on_yield);

    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    open_line();
  }

  void TearDown() override {
    namespace t = console_test;
    EXPECT_FALSE(t::watchdog_fired) << "the door waited past the watchdog";
    host_remove_yield_hook(t::on_yield);
    t::at_yield = nullptr;
    host_clock_clear();
    unsetenv("HVKCOM1");
    if (fds_[0] >= 0) close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
    KitWorld::TearDown();
  }

  void open_line() { caller_line_support::open_line_on(fds_[0], true); }

  // The sysop presses keys on the local keyboard; the first, an extended key,
  // is dispatched as get_key and the output path do: its 0 read, then
  // sysop_key. What follows it waits for whatever reads the keyboard next.
  static void press(const std::string& pc_keys) {
    host_keyboard_push(pc_keys);
    ASSERT_EQ(local_read_key(), 0) << "a sysop key begins with 0";
    sysop_key();
  }
  static std::string key(std::uint8_t scan_code) { return std::string(1, '\0') + static_cast<char>(scan_code); }

  void caller_types(const std::string& bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    for (int i = 0; i < 3; ++i) host_yield(2);
  }

  void caller_hangs_up() {
    close(fds_[1]);
    fds_[1] = -1;
    for (int i = 0; i < 3; ++i) host_yield(2);
  }

  // Everything the door has sent the caller since the last call.
  std::string caller_sees() { return caller_line_support::received_on(fds_[1]); }

  static void write_file(const std::string& name, const std::string& bytes) {
    caller_line_support::write_file(name, bytes);
  }
  static std::string read_file(const std::string& name) { return caller_line_support::read_file(name); }

  // The text of the local screen's caller window, rows joined by line ends.
  static std::string local_screen() {
    std::string all;
    for (int row = 1; row <= caller_rows; ++row) all += host_screen_row_text(row) + "\n";
    return all;
  }

  static std::string status_row(int n) { return host_screen_row_text(caller_rows + n); }

  // Columns from..to (from 1) of a row.
  static std::string columns(const std::string& row, int from, int to) {
    return row.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
  }

  int fds_[2] = {-1, -1};
};

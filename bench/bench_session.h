// What the benchmarks share: a door session for a remote caller with ANSI on,
// started from kit_world_reset, its COM1 on one end of a socket pair
// (HVKCOM1=fd:N, test_support's CallerLine) and a reader thread
// draining the other end as fast as it can, the local screen in memory, and a
// temporary directory made current for the files a benchmark writes.
#pragma once

#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "access/display_access.h"
#include "caller_io/input.h"
#include "caller_io/output_state.h"
#include "console/console_install.h"
#include "door/caller_log.h"
#include "door/session_state.h"
#include "door/time_accounting.h"
#include "foundation/dos_files.h"
#include "foundation/heap_text.h"
#include "foundation/text_helpers.h"
#include "platform/host_keyboard.h"
#include "platform/host_line.h"
#include "platform/host_screen.h"
#include "platform/pc_hardware.h"
#include "screen/ansi_interpreter.h"
#include "screen/local_screen.h"
#include "serial/com_port.h"
#include "test_support/caller_line.h"
#include "test_support/kit_world.h"
#include "test_support/temp_dir.h"

namespace bench {

// Reads one end of a socket until it closes, as a caller whose terminal keeps
// up with anything: the bytes are counted, not kept.
class Drain {
 public:
  explicit Drain(int fd) : fd_(fd), thread_([this] { run(); }) {}
  ~Drain() { thread_.join(); }
  std::uint64_t bytes() const { return bytes_.load(std::memory_order_relaxed); }
  // Waits until at least n bytes in all have arrived.
  void wait_for(std::uint64_t n) const {
    while (bytes() < n) std::this_thread::yield();
  }

 private:
  void run() {
    char buf[65536];
    for (;;) {
      ssize_t got = read(fd_, buf, sizeof buf);
      if (got <= 0) return;
      bytes_.fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
    }
  }
  int fd_;
  std::atomic<std::uint64_t> bytes_{0};
  std::thread thread_;
};

// Write calls made by the calling thread so far (the kernel's own count).
inline std::uint64_t write_calls() {
  std::FILE* f = std::fopen("/proc/thread-self/io", "r");
  if (!f) return 0;
  char name[32];
  unsigned long long value = 0;
  std::uint64_t result = 0;
  while (std::fscanf(f, "%31[^:]: %llu\n", name, &value) == 2) {
    if (std::string(name) == "syscw") result = value;
  }
  std::fclose(f);
  return result;
}

inline void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The door's state for a caller on COM1: ANSI on, paging off (a display runs
// to its end), the local screen in memory and shown, as a sysop watches.
class Session {
 public:
  explicit Session(bool bios_driver = false) {
    test_support::kit_world_reset();
    saved_dos_error_pause_ms_ = foundation_settings.dos_error_pause_ms;
    foundation_settings.dos_error_pause_ms = 0;
    // The console and the secured display access as tumbrx has them.
    console_install();
    access_install();
    console_init();

    session.mode_letter = '-';
    session.local_mode = false;
    session.graphics_mode = true;
    session.security_level = 20;
    session.first_name = "JOHN";
    session.full_name = "JOHN DOE";
    session.pcb_sys.display_on.put("-1");
    session.pcb_sys.caller_alarm_on.put("-1");
    session.pcb_sys.printer_on.put(" 0");
    session.pcb_sys.dte_speed.put("38400");
    session.pcb_sys.connect_speed_field.put("38400");
    session.pcb_sys.time_allowed = 1440;
    session.pcb_sys.minutes_left_field = 1234;
    session.pcb_sys.logon_minute = minutes_since_midnight();
    session.pcb_sys.language_field.put("");
    session.user_record.page_length = 0;
    session.user_record.expert.put("N");
    savestr(session.pcb_dat.caller_log, "CALLER.LOG");
    session.pcb_dat.keyboard_timeout = 10;
    line_count = 1;

    line_.bind(1);
    com.port = 1;
    com.via_bios = bios_driver;
    com_open();
    drain_ = new Drain(line_.caller_fd());
  }

  ~Session() {
    com_drain();
    test_support::kit_world_reset();
    line_.close_door_end();
    delete drain_;  // the reader sees the end of the stream and stops
    unsetenv("HVKCOM1");
    foundation_settings.dos_error_pause_ms = saved_dos_error_pause_ms_;
  }

  // Everything sent so far has left the door, and the caller has it all.
  void settle(std::uint64_t expected_total) {
    com_drain();
    drain_->wait_for(expected_total);
  }
  std::uint64_t received() const { return drain_->bytes(); }

 private:
  test_support::TempDir dir_{"hvk-bench-"};
  test_support::CurrentDir current_{dir_.path()};
  test_support::CallerLine line_;
  Drain* drain_ = nullptr;
  std::uint16_t saved_dos_error_pause_ms_ = 0;
};

}  // namespace bench

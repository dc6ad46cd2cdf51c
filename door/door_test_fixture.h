// For the door's tests only: on test_support's kit world (the kit reset before
// and after each test, a fresh temporary directory), a board in it (drive C:
// through HVKDRIVE_C, the system directory C:\PCB), builders for PCBOARD.DAT,
// PCBOARD.SYS and USERS, a caller on a socket pair (HVKCOM1=fd:N), a clock put
// at a chosen moment, and whole door runs in-process through door_main.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "door/caller_log.h"
#include "door/door_main.h"
#include "door/door_run.h"
#include "door/pcboard_records.h"
#include "door/session_state.h"
#include "foundation/dos_files.h"
#include "foundation/program_end.h"
#include "platform/host_clock.h"
#include "platform/host_keyboard.h"
#include "platform/host_printer.h"
#include "platform/host_screen.h"
#include "platform/host_wait.h"
#include "platform/pc_hardware.h"
#include "serial/com_port.h"
#include "test_support/kit_world_fixture.h"
#include "test_support/temp_dir.h"

namespace door_test {

namespace fs = std::filesystem;

using test_support::read_file;
using test_support::write_file;

// The lines of a text file without their CR LF.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(text.substr(start, at - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// A caller-log line as the door writes it: the text cut or filled to 62.
inline std::string log_line_of(const std::string& text) {
  std::string line = text;
  line.resize(62, ' ');
  return line;
}

// PCBOARD.DAT: 119 lines, a one-node board without network, event or printer.
struct PcbDat {
  std::map<int, std::string> lines{
      {1, "*** PCBoard Version 14.5 data file ***"},
      {2, "THE SYSOP"},
      {5, "-1"},
      {29, "C:\\PCB\\USERS"},
      {30, "C:\\PCB\\CALLER"},
      {33, "C:\\PCB\\DISPSEC"},
      {41, "C:\\PCB\\NODESTAT"},
      {47, "C:\\PCB\\LOGOFF"},
      {52, "COM1"},
      {56, "ATH1"},
      {57, " 0"},
      {61, " 0"},
      {71, " 0"},
      {78, " 0"},
      {81, " 0"},
      {82, " 0"},
      {89, "0"},
      {90, " 0"},
      {91, "1"},
      {93, "30"},
      {94, "The Test Board"},
      {96, ".ZIP"},
      {110, "37;40"},
      {111, "1"},
      {112, " 0"},
      {113, "04:30"},
      {114, "5"},
      {116, " 0"},
      {119, "0"},
  };
  int count = 119;

  std::string bytes() const {
    std::string s;
    for (int i = 1; i <= count; ++i) {
      auto it = lines.find(i);
      s += (it == lines.end() ? std::string("0") : it->second) + "\r\n";
    }
    return s;
  }
};

// A caller in PCBOARD.SYS.
inline PcbSysRecord caller_sys(const std::string& name = "JOHN DOE", const std::string& first = "JOHN",
                               std::uint16_t user_number = 2) {
  PcbSysRecord sys;
  std::memset(sys.bytes(), ' ', pcb_sys_size);
  std::memset(sys.extension, 0, sizeof sys.extension);
  sys.display_on.put("-1");
  sys.printer_on.put(" 0");
  sys.page_bell_on.put(" 0");
  sys.caller_alarm_on.put("-1");
  sys.sysop_flag.put(" ");
  sys.error_corrected.put("-1");
  sys.graphics.put("Y");
  // The same speeds both ways keep the hang-up's pause short.
  sys.dte_speed.put("14400");
  sys.connect_speed_field.put("14400");
  sys.user_number = user_number;
  sys.first_name_field.put(first);
  sys.logon_minute = 14 * 60 + 20;
  sys.day_adjust = 0;
  sys.logon_time.put("14:20");
  sys.time_allowed = 60;
  sys.download_k = 1024;
  sys.conference_add = 0;
  sys.credit_minutes = 0;
  sys.language_field.put("");
  sys.full_name_field.put(name);
  sys.minutes_left_field = 60;
  sys.last_conference = 0;
  return sys;
}

inline std::string sys_bytes(const PcbSysRecord& sys, std::size_t count = pcb_sys_size) {
  std::string s(reinterpret_cast<const char*>(sys.bytes()), pcb_sys_size);
  s.append(reinterpret_cast<const char*>(sys.extension), sizeof sys.extension);
  s.resize(count);
  return s;
}

inline UserRecord user_of(const std::string& name, std::uint8_t security) {
  UserRecord user;
  std::memset(user.bytes(), 0, sizeof user);
  std::memcpy(user.unnamed0, name.data(), std::min<std::size_t>(name.size(), 25));
  for (std::size_t i = name.size(); i < 25; ++i) user.unnamed0[i] = ' ';
  user.city.put("SPRINGFIELD, IL");
  user.password.put("");
  user.data_phone.put("555-010-0001");
  user.home_phone.put("555-010-0002");
  user.last_date_on.put("920114");
  user.last_time_on.put("10:00");
  user.expert.put("N");
  user.security = security;
  user.times_on = 7;
  user.page_length = 23;
  user.expiry_date.put("000000");
  user.expired_security = 10;
  user.last_conference_byte = 3;
  user.scratch_number = 5;
  return user;
}

// The test clock stands still but for this step at every yield, so the door's
// pauses (the carrier check's second, the hang-up's) pass in a few yields.
inline void step_clock() { host_clock_advance_ms(50); }

// The game function of the run in progress (door_main takes a plain function).
inline std::function<void()>& game_body() {
  static std::function<void()> body;
  return body;
}
inline void game_trampoline() {
  if (game_body()) game_body()();
}

class DoorTest : public test_support::KitWorld {
 protected:
  DoorTest() : KitWorld("hvk-door-") {}

  void SetUp() override {
    fs::create_directories(dir_ / "PCB");
    setenv("HVKDRIVE_C", dir_.c_str(), 1);
    for (const char* v : {"HVKDEBUG", "RETRY_COUNT", "CAPFILE", "COMSPEC", "HVKCOM1", "HVKLPT1"}) unsetenv(v);
    KitWorld::SetUp();
    delay_prompt_tenths = 0;
    HostDateTime at;
    at.year = 1992;
    at.month = 1;
    at.day = 15;
    at.hour = 14;
    at.minute = 30;
    set_clock(at);
    write_file(board("PCBOARD.DAT"), dat.bytes());
    std::string users;
    users += record_bytes(user_of("SYSOP", 110));
    users += record_bytes(user_of("JOHN DOE", 20));
    write_file(board("USERS"), users);
    write_file(board("PCBOARD.SYS"), sys_bytes(caller_sys()));
    write_file(dir_ / "TUMBRX.CNF", "BIOS\r\n");
    game_body() = nullptr;
  }

  void TearDown() override {
    game_body() = nullptr;
    host_remove_yield_hook(step_clock);
    hang_up_caller();
    host_clock_clear();
    host_keyboard_detach();
    for (int& fd : keyboard_) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
    KitWorld::TearDown();
  }

  // The sysop's keyboard as a pipe nobody types on (keyboard_[1] types).
  void attach_keyboard() {
    ASSERT_EQ(pipe(keyboard_), 0);
    host_keyboard_attach(keyboard_[0]);
  }

  static std::string record_bytes(const UserRecord& u) {
    return std::string(reinterpret_cast<const char*>(u.bytes()), sizeof u);
  }

  fs::path board(const std::string& name) const { return dir_ / "PCB" / name; }

  void set_clock(const HostDateTime& at) {
    host_clock_set(at, false);
    host_add_yield_hook(step_clock);
  }
  void set_clock(int hour, int minute, int day = 15) {
    HostDateTime at;
    at.year = 1992;
    at.month = 1;
    at.day = day;
    at.hour = hour;
    at.minute = minute;
    set_clock(at);
  }

  void write_dat() { write_file(board("PCBOARD.DAT"), dat.bytes()); }

  // door_init with the arguments CONFIG SYSTEM_DIR.
  void start(const std::string& system_dir = "C:\\PCB") {
    const char* argv[] = {"TUMBRX.CNF", system_dir.c_str()};
    set_program_arguments(2, argv);
    door_init();
  }

  // Runs what must end through the fatal path; its exit code, -1 if it returned.
  static int ended(const std::function<void()>& f) {
    try {
      f();
    } catch (const ProgramEnd& e) {
      return e.code;
    }
    return -1;
  }

  // A caller on COM1: the door's end of a socket pair.
  void put_caller_on_line() {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    caller_fd_ = sv[0];
    door_fd_ = sv[1];
    fcntl(caller_fd_, F_SETFL, O_NONBLOCK);
    setenv("HVKCOM1", ("fd:" + std::to_string(door_fd_)).c_str(), 1);
  }
  // The caller hangs up (the door sees the carrier go).
  void hang_up_caller() {
    if (caller_fd_ >= 0) close(caller_fd_);
    caller_fd_ = -1;
  }
  // Everything the caller has received so far.
  std::string received() {
    char buf[4096];
    for (;;) {
      if (caller_fd_ < 0) break;
      ssize_t n = read(caller_fd_, buf, sizeof buf);
      if (n <= 0) break;
      received_.append(buf, static_cast<std::size_t>(n));
    }
    return received_;
  }

  // One whole door run in-process: tumbrx ARGS..., with the game given.
  int run(const std::vector<std::string>& args, std::function<void()> game = nullptr) {
    std::vector<std::string> all{"tumbrx"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    game_body() = std::move(game);
    // door_main starts with kit_reset: the machine as at power-on.
    const int status = door_main(static_cast<int>(all.size()), argv.data(), game_trampoline);
    game_body() = nullptr;
    if (door_fd_ >= 0) {
      close(door_fd_);
      door_fd_ = -1;
    }
    com_reset();
    pc_hardware_reset();
    return status;
  }
  int run_remote(std::function<void()> game = nullptr) { return run({"TUMBRX.CNF", "C:\\PCB"}, std::move(game)); }

  std::string screen_text() const {
    std::string s;
    for (int row = 1; row <= 25; ++row) s += host_screen_row_text(row) + "\n";
    return s;
  }
  std::vector<std::string> door_err() const { return lines_of(read_file(dir_ / "$door.err")); }
  std::vector<std::string> caller_log() const { return lines_of(read_file(board("CALLER"))); }

  PcbDat dat;
  int caller_fd_ = -1;
  int door_fd_ = -1;
  int keyboard_[2] = {-1, -1};
  std::string received_;
};

// A run begun with door_init on the board's files, its caller log in the
// board's directory and no printer copy left from another test.
class LoggedDoorTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    start();
    host_printer_reset();
    savestr(session.pcb_dat.caller_log, "C:\\PCB\\CALLER");
  }
  void TearDown() override {
    host_printer_reset();
    host_keyboard_clear();
    DoorTest::TearDown();
  }
  // Printing on, to LPTport, which the file at path stands for.
  void print_to(const std::string& path, int port = 1) {
    setenv("HVKLPT1", path.c_str(), 1);
    session.pcb_dat.printer_port = static_cast<std::int16_t>(port);
    session.pcb_sys.printer_on.put("-1");
  }
};

}  // namespace door_test

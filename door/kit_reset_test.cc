// kit_reset: two whole door runs in one process, each on a line of its own,
// send their callers what two door processes send; and what one reset leaves
// behind of a run (nothing of the session, the line or the layers below).
#include "door/kit_reset.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "caller_io/input.h"
#include "caller_io/macros.h"
#include "caller_io/output.h"
#include "caller_io/output_state.h"
#include "door/caller_log.h"
#include "door/door_run.h"
#include "door/door_test_fixture.h"
#include "door/drop_file_run.h"
#include "door/pcboard_files.h"
#include "door/readbas.h"
#include "foundation/foundation_state.h"
#include "foundation/record_file.h"
#include "platform/host_line.h"
#include "screen/local_screen.h"
#include "serial/com_port.h"
#include "test_support/caller_line.h"

namespace door_test {
namespace {

// What the caller of one run types before the door starts, and the game it
// plays: a colour, a macro, a prompt answered, the answer shown back.
struct Caller {
  const char* name;
  const char* keys;
};
const Caller first_caller{"FIRST", "red\r"};
const Caller second_caller{"SECOND", "a much longer answer\r"};

void game() {
  display_line("@X0EWelcome, @FIRST@.");
  prompt_and_read("Your colour?", "(Enter)=none? ");
  display_line("You said: " + session.command_line);
  display_line("$GREEN$Bye.");
}

// Everything the peer has sent until it closes or 2 s pass without a byte.
std::string read_until_quiet(int fd) { return test_support::read_with_timeout(fd, 2000, 2000); }

// No run waits this long in real time: past it the caller is dropped, so a
// run that waits on the wrong line fails instead of hanging.
std::chrono::steady_clock::time_point watchdog_until;
void watchdog() {
  if (!session.aborting && std::chrono::steady_clock::now() > watchdog_until) session.aborting = true;
}

class TwoDoorRuns : public DoorTest {
 protected:
  // One door run through door_main for this caller on a new socket pair
  // (COM1 = fd:N); the caller's end stays open until the test ends, so a
  // second run gets a line of other numbers. Returns the caller's end.
  int start_caller(const Caller& c) {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    const std::string keys = c.keys;
    EXPECT_EQ(write(sv[0], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    setenv("HVKCOM1", ("fd:" + std::to_string(sv[1])).c_str(), 1);
    write_file(board("PCBOARD.SYS"), sys_bytes(caller_sys(c.name, c.name)));
    std::string users = record_bytes(user_of("SYSOP", 110)) + record_bytes(user_of(c.name, 20));
    write_file(board("USERS"), users);
    set_clock(14, 30);
    watchdog_until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    host_add_yield_hook(watchdog);
    std::vector<std::string> all{"tumbrx", "TUMBRX.CNF", "C:\\PCB"};
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    status_ = door_main(static_cast<int>(all.size()), argv.data(), game);
    host_remove_yield_hook(watchdog);
    line_ends_.push_back(sv[1]);
    caller_ends_.push_back(sv[0]);
    return sv[0];
  }

  // The bytes a door process of its own sends this caller: the run in a
  // child that the test program starts afresh (a death test re-runs the
  // program), its caller's bytes handed back in a file.
  std::string bytes_of_a_new_process(const Caller& c, const char* out_setting) {
    // The child runs this test from its start in a directory of its own: the
    // parent's file name reaches it in the environment it inherits.
    if (!std::getenv(out_setting)) setenv(out_setting, (dir_ / out_setting).c_str(), 1);
    const std::string out = std::getenv(out_setting);
    EXPECT_EXIT(
        {
          const int caller = start_caller(c);
          shutdown(line_ends_.back(), SHUT_WR);
          const std::string got = read_until_quiet(caller);
          write_file(out, got);
          fs::remove_all(dir_);
          std::_Exit(status_ == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    unsetenv(out_setting);
    return read_file(out);
  }

  void TearDown() override {
    for (int fd : line_ends_) close(fd);
    for (int fd : caller_ends_) close(fd);
    DoorTest::TearDown();
  }

  int status_ = -1;
  std::vector<int> line_ends_;
  std::vector<int> caller_ends_;
};

TEST_F(TwoDoorRuns, OnTwoLinesInOneProcess_SendWhatTwoProcessesSend) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string first_alone = bytes_of_a_new_process(first_caller, "HVK_FIRST_RUN_BYTES");
  const std::string second_alone = bytes_of_a_new_process(second_caller, "HVK_SECOND_RUN_BYTES");
  ASSERT_NE(first_alone.find("You said: RED"), std::string::npos) << first_alone;
  ASSERT_NE(second_alone.find("You said: A MUCH LONGER ANSWER"), std::string::npos) << second_alone;

  const int first = start_caller(first_caller);
  EXPECT_EQ(status_, 0);
  const int second = start_caller(second_caller);
  EXPECT_EQ(status_, 0);
  for (int fd : line_ends_) shutdown(fd, SHUT_WR);
  EXPECT_EQ(read_until_quiet(first), first_alone);
  EXPECT_EQ(read_until_quiet(second), second_alone);
}

// After a run, each piece of state it left is back to what a new process
// starts with: a row per subsystem, its state changed as a run would leave it.
TEST_F(TwoDoorRuns, KitReset_LeavesNothingOfTheRunBefore) {
  struct Case {
    const char* state;
    std::function<void()> left_by_a_run;
    std::function<bool()> as_at_start;
  };
  const Case cases[] = {
      {"session",
       [] {
         session.full_name = "LEFT OVER";
         session.pcb_dat.archive_ext = ".ARJ";
       },
       [] {
         return session.full_name.empty() && session.pcb_dat.archive_ext == ".ZIP" &&
                session.pcb_sys.connect_speed_field.view() == "Local";
       }},
      {"output",
       [] {
         line_count = 17;
         type_ahead = "xyz";
         colour_params[3] = "0;33";
         print_output = true;
       },
       [] { return line_count == 0 && type_ahead.empty() && colour_params[3] == "0;1;33" && !print_output; }},
      {"input",
       [] {
         key_from_caller = true;
         activity_code = '7';
         activity_table[3].count = 9;
       },
       [] { return !key_from_caller && activity_code == '0' && activity_table[3].count == 0; }},
      {"macros",
       [] {
         macro_arg2 = "arg";
         last_message_number = 41;
       },
       [] { return macro_arg2.empty() && last_message_number == 0; }},
      {"caller log",
       [] {
         input_error_count = 3;
         runtime_failure_handler_installed = true;
       },
       [] { return input_error_count == 0 && !runtime_failure_handler_installed; }},
      {"readbas",
       [] {
         readbas_comment_char = ';';
         readbas_line = 12;
       },
       [] { return readbas_comment_char == '#' && readbas_line == 0; }},
      {"work names", [] { scratch_name = "C:\\PCB\\SCRATCH1"; }, [] { return scratch_name.empty(); }},
      {"run notes", [] { exit_notes = "Usage: ..."; }, [] { return exit_notes.empty(); }},
      {"drop file", [] { drop_run.active = true; }, [] { return !drop_run.active; }},
      {"foundation",
       [] {
         foundation_settings.retry_count = 1;
         recfile_error = true;
         foundation_settings.dos_error_pause_ms = 7;
       },
       // The pause is the embedding's setting: it stays.
       [] {
         return foundation_settings.retry_count == 5 && !recfile_error && foundation_settings.dos_error_pause_ms == 7;
       }},
      {"serial",
       [] {
         com.port = 3;
         com.seven_bit = true;
       },
       [] { return com.port == 0 && !com.seven_bit; }},
      {"screen",
       [] {
         caller_rows = 10;
         direct_video = false;
       },
       [] { return caller_rows == 23 && direct_video; }},
      {"host line", [this] { start_caller(first_caller); }, [] { return !line_is_open(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    c.left_by_a_run();
    kit_reset();
    EXPECT_TRUE(c.as_at_start());
  }
}

}  // namespace
}  // namespace door_test

// Start-up and shut-down of a door run. door_init gives the session its
// defaults (session_reset, the session's part of kit_reset) and takes the
// environment and the arguments; door_exit writes back what PCBoard reads when
// the caller returns to it.
#include "door/door_run.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "caller_io/display_file.h"
#include "caller_io/input.h"
#include "caller_io/macros.h"
#include "caller_io/output.h"
#include "caller_io/output_state.h"
#include "door/caller_log.h"
#include "door/console_hooks.h"
#include "door/copy_file.h"
#include "door/drop_file_run.h"
#include "door/kit_reset.h"
#include "door/pcboard_files.h"
#include "door/readbas.h"
#include "door/session_state.h"
#include "door/time_accounting.h"
#include "foundation/dos_files.h"
#include "foundation/program_end.h"
#include "foundation/text_helpers.h"
#include "platform/host_crash.h"
#include "screen/local_screen.h"
#include "serial/com_port.h"

DoorRunState door_run_state;

namespace {

std::vector<std::string> arguments;

const std::string asterisks(caller_log_width, '*');

// RETRY_COUNT: a whole number, leading blanks allowed; 5 for anything else and
// for 0.
std::int16_t retry_count_of_environment() {
  std::int16_t value = 0;
  if (!whole_number(env_value("RETRY_COUNT"), value) || value == 0) return 5;
  return value;
}

void take_arguments() {
  const std::size_t n = arguments.size();
  if (n >= 1) session.config_file = arguments[0];
  if (n >= 2) {
    session.system_dir = arguments[1];
    // A drive root such as C:\ : paths are built as C: and a backslash.
    if (session.system_dir.size() == 3) session.system_dir.truncate(2);
  }
  if (n >= 3 && !arguments[2].empty()) {
    session.mode_letter = arguments[2][0];
    session.nonstop_run = arguments[2].size() == 2 && arguments[2][1] == 'G';
  }
}

void show_usage() {
  const std::string usage =
      "Usage:   PROGRAM CONFIG_FILE SYSTEM_DIR [LOCAL]\r\n"
      "Example: halvek halvek.cnf c:\\pcb2 LOCAL\r\n";
  local_write("\r\n");
  local_write(usage);
  for (char c : usage)
    if (c != '\r') exit_notes += c;
}

// The serial driver named by the first line of the door's configuration file:
// I (interrupts) or H selects the UART driver for a remote caller.
void read_comm_driver() {
  session.start_dir = dos_current_dir();
  com.via_bios = true;
  if (session.config_file == "NONE") return;
  TextFile config;
  assign_text_file(config, session.config_file);
  if (text_open_input(config) != 0) cant_open(10000);
  Text<255> line;
  text_read_line(config, line);
  upper_case(line);
  if (!session.local_mode && (line.front() == 'I' || line.front() == 'H')) com.via_bios = false;
  text_close(config);
}

void remote_setup() {
  if (drop_run.active) {
    drop_file_take_caller(false);
    drop_file_read_board();
    read_comm_driver();
    drop_file_make_user();
    return;
  }
  take_pcboard_sys();
  read_pcboard_dat();
  read_comm_driver();
  load_user();
}

void local_setup() {
  session.mode_letter = 'K';
  session.start_dir = dos_current_dir();
  session.connect_speed = "Local";
  session.full_name = "SYSOP";
  session.first_name = "SYSOP";
  PcbSysRecord& sys = session.pcb_sys;
  sys.logon_time.put(time_text().view());
  sys.caller_alarm_on.put("-1");
  sys.user_number = 1;
  sys.credit_minutes = 0;
  sys.logon_minute = minutes_since_midnight();
  sys.time_allowed = 120;
  sys.conference_add = 0;
  sys.day_adjust = 0;
  sys.graphics.put("N");
  session.graphics_mode = false;
  if (drop_run.active) {
    drop_file_take_caller(true);
    drop_file_read_board();
    drop_file_make_user();
  } else {
    read_pcboard_dat();
    load_user();
  }
  if (session.pcb_dat.local_graphics) {
    session.graphics_mode = true;
    sys.graphics.put("Y");
  }
}

// EVENT.SYS becomes EVENT.BAT for PCBoard to run. A rename keeps the old
// date, so one byte is written back in place to give it today's.
void move_event_file() {
  const std::string from = long_path_join(session.system_dir, "EVENT.SYS");
  const std::string to = long_path_join(session.system_dir, "EVENT.BAT");
  if (dos_rename(from, to)) {
    const std::int16_t handle = dos_open(to, 2);
    if (handle == -1) return;
    std::uint8_t first = 0;
    if (dos_read(handle, &first, 1) == 1) {
      dos_seek(handle, 0, 0);
      dos_write(handle, &first, 1);
    }
    dos_close(handle);
    return;
  }
  // Deleting the source after a failed copy would lose the event altogether.
  if (copy_file(from, to)) dos_delete(from);
}

void log_off_line(std::int16_t minutes_used_in_call) {
  new_line();
  macro_arg5 = static_cast<std::uint16_t>(minutes_used_in_call);
  log_line("Minutes Used: $5W$", true);
  new_line();
  default_colour();
  const std::string word = session.mode_letter == 'G' ? "Automatically" : "Abnormally";
  std::string line = "@SYSDATE@ (@SYSTIME@) ";
  if (session.pcb_dat.network) line += "($NODE$)";
  line += " $NAME$ Off " + word;
  log_raw(line);
  log_raw(asterisks);
}

void logoff() {
  PcbSysRecord& sys = session.pcb_sys;
  UserRecord& user = session.user_record;
  const bool quit = session.command_line.front() == 'Q';

  const Text<8> today = today_yymmdd();
  if (today.view() != user.last_date_on.view()) {
    user.last_date_on.put(today);
    user.minutes_today = 0;
  }
  user.last_time_on.put(sys.logon_time.view());

  const int logon = sys.logon_minute.get();
  const int now = minutes_since_midnight();
  int used = now - logon + 1;
  int counted_today = used;
  if (now < logon) {
    // Past midnight: the call's minutes before it belong to yesterday.
    used += 1440;
    counted_today = now + 1;
  }
  user.minutes_today = user.minutes_today.get() + counted_today - sys.credit_minutes.get();

  line_count = line_count_closing;
  if (!quit) display_file(session.pcb_dat.logoff_file.view(), 2);
  log_off_line(static_cast<std::int16_t>(used));

  if (check_event(EventMode::reached)) {
    log_line("Scheduled Event ran at @SYSTIME@", false);
    log_raw(asterisks);
    move_event_file();
    session.event_ran = true;
  }
  if (sys.sysop_flag[0] == 'X') {
    const std::int16_t handle = dos_create(long_path_join(session.system_dir, "ENDPCB"));
    if (handle != -1) dos_close(handle);
  }
  if (session.pcb_dat.exit_after_call && sys.sysop_flag[0] == ' ') sys.sysop_flag.put("X");
  session.logged_off = true;
}

// A run on a host's drop file keeps its own files in the door's directory:
// the event files and ENDPCB of a PCBoard system directory go there too.
void choose_host_files() {
  const HostFiles files = locate_host_files(arguments[1], session.local_run);
  if (files.drop) {
    drop_run.active = true;
    drop_run.path = files.drop_path;
    drop_run.shown_path = files.shown_path;
    drop_run.caller.kind = files.kind;
    session.system_dir = ".";
  } else if (files.system_dir != arguments[1]) {
    session.system_dir = files.system_dir;
  } else {
    return;
  }
  session.door_bat_file = long_path_join(session.system_dir, "$DOOR.BAT");
  session.pcboard_sys_file = long_path_join(session.system_dir, "PCBOARD.SYS");
}

// A run killed in the middle of a rewrite leaves its scratch file beside the
// file it was rewriting; the next run on the board clears those whose process
// is gone, in each directory this door rewrites files in: its own (TUMBRX.LCK),
// the configuration file's, the system directory's (PCBOARD.SYS) and a drop
// file's.
void remove_stale_scratch_files() {
  dos_remove_stale_scratch("TUMBRX.LCK");
  if (session.config_file != "NONE") dos_remove_stale_scratch(session.config_file);
  dos_remove_stale_scratch(session.pcboard_sys_file);
  if (drop_run.active) dos_remove_stale_scratch(drop_run.path);
}

}  // namespace

const std::vector<std::string>& program_arguments() { return arguments; }

void set_program_arguments(int argc, const char* const* argv) {
  arguments.clear();
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i] ? argv[i] : "");
}

void door_init() {
  // The layers below start as kit_reset left them (the port's settings and
  // queues, the drive letters, the diagnostic file); the session starts afresh.
  session_reset();
  foundation_settings.debug_trace = env_value("HVKDEBUG") == "ON";
  foundation_settings.retry_count = retry_count_of_environment();

  take_arguments();
  session.door_bat_file = long_path_join(session.system_dir, "$DOOR.BAT");
  session.pcboard_sys_file = long_path_join(session.system_dir, "PCBOARD.SYS");
  session.comspec = env_value("COMSPEC");
}

void install_handlers() {
  host_ignore_break();
  runtime_failure_handler_installed = true;
}

void door_start() {
  session.door_name = "Halvek";
  install_handlers();
  if (arguments.size() < 2) {
    show_usage();
    error(" Invalid command parameters");
  }
  session.local_run = arguments.back() == "LOCAL";
  choose_host_files();
  remove_stale_scratch_files();
  if (session.local_run) local_setup();
  else remote_setup();
  local_bright_white_on_black();
  com.local = session.local_mode;
  com.ignore_cts = session.pcb_dat.ignore_cts;
  com_open();
  check_carrier();
  console_status_init();
  make_work_names();
  if (foundation_settings.debug_trace) open_capture();
  session.command_line.clear();
  session.param.clear();
  if (session.capture_open) {
    io_check(text_write_line(
        capture_file, date_text() + " " + time_text() + " (" + session.connect_speed + ") " + session.full_name));
  }
  check_event(EventMode::start);
}

void door_exit() {
  if (!session.local_run && session.aborting) {
    logoff();
    hang_up();
    if (session.event_ran || session.pcb_dat.offhook_on_drop) go_off_hook();
  }
  // A host that hands over a drop file reads back neither PCBOARD.SYS nor a
  // USERS record; PCBoard reads both, and must find both or neither new.
  if (drop_run.active) drop_file_write_back();
  else if (session.local_run) save_user();
  else write_back_caller(session.aborting);
  if (session.local_run) console_status_close();
  com_close();
  close_capture();
  end_program(0);
}

void open_capture() {
  // Open already: assigning the file again would lose its handle.
  if (session.capture_open) return;
  assign_text_file(capture_file, session.capture_name);
  const bool opened = text_open_append(capture_file) == 0;
  session.capture_open = opened;
  foundation_settings.debug_trace = opened;
  if (opened) foundation_settings.diag_out = &capture_file;
}

void close_capture() {
  if (!session.capture_open) return;
  // Off first: a failing close reports on diag_out, which must not be the
  // file being closed.
  session.capture_open = false;
  foundation_settings.debug_trace = false;
  foundation_settings.diag_out = nullptr;
  text_close(capture_file);
}

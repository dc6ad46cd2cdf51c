// The sysop's keys act between two output texts or while the door waits for
// a key, and each runs to its end before the interrupted work goes on.
#include "console/sysop_keys.h"

#include <cstdint>
#include <string>

#include "caller_io/display_file.h"
#include "caller_io/input.h"
#include "caller_io/output.h"
#include "caller_io/output_state.h"
#include "console/chat.h"
#include "console/status_line.h"
#include "door/caller_log.h"
#include "door/door_run.h"
#include "door/session_state.h"
#include "door/time_accounting.h"
#include "foundation/dos_files.h"
#include "foundation/heap_text.h"
#include "foundation/runtime_error.h"
#include "foundation/text_helpers.h"
#include "platform/host_screen.h"
#include "platform/host_shell.h"
#include "screen/local_screen.h"
#include "serial/com_port.h"

namespace {

// PC scan codes of the sysop's keys.
enum : std::uint8_t {
  key_f2 = 60,
  key_f3 = 61,
  key_f4 = 62,
  key_f5 = 63,
  key_f7 = 65,
  key_f8 = 66,
  key_f9 = 67,
  key_f10 = 68,
  key_home = 71,
  key_up = 72,
  key_page_up = 73,
  key_down = 80,
  key_page_down = 81,
  key_alt_b = 48,
  key_alt_f = 33,
  key_alt_i = 23,
  key_alt_m = 50,
  key_alt_n = 49,
  key_alt_p = 25,
  key_alt_x = 45,
  key_shift_f1 = 84,
  key_shift_f10 = 93,
};

// A two-character switch: "-1" on, " 0" off; anything not on turns on.
void toggle_switch(Field<2>& sw) { sw.put(sw.on() ? " 0" : "-1"); }

void toggle_sysop_flag(char flag) {
  Field<1>& f = session.pcb_sys.sysop_flag;
  f[0] = f[0] == flag ? ' ' : flag;
}

// Where the stack stands now, as the low 16 bits of the frame address: the
// same kind of figure as the stack pointer's offset on the PC.
std::uint16_t stack_position() {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
}

// The overlay manager's fields (/B /R /T /L) stay 0: the door has none.
void show_memory_line() {
  std::string line = "[A" + text_of_long(dos_maxavail()) + "/B0/R0/T0/L0]" + text_of_word(stack_position()) + "/" +
                     text_of_long(static_cast<std::int32_t>(heap_max_avail())) + "\r\n";
  local_write(line);
}

void toggle_capture() {
  if (session.capture_open) close_capture();
  else open_capture();
}

void toggle_print_output() {
  print_output = !print_output;
  // No colour sequence may reach the printer.
  if (print_output) {
    session.graphics_mode = false;
    session.pcb_sys.graphics[0] = 'N';
  }
}

// Shift-F1 types the first text; type_ahead keeps at most 128 characters.
void type_macro_text(std::uint8_t scan_code) {
  type_ahead = std::string(session.pcb_dat.fkey_texts[scan_code - key_shift_f1].view()) + "\r";
}

void automatic_disconnect() {
  log_line("Automatic Disconnect Completed!", false);
  show_file("HVKDUMP");
  session.aborting = true;
}

// For as long as it lives the door talks to the local console only, as in a
// LOCAL run; the caller's keys wait on the line. Whatever way the question
// ends, the caller's line comes back.
struct LocalQuestion {
  bool was_local = session.local_mode;
  LocalQuestion() { session.local_mode = true; }
  ~LocalQuestion() { session.local_mode = was_local; }
  LocalQuestion(const LocalQuestion&) = delete;
  LocalQuestion& operator=(const LocalQuestion&) = delete;
};

int page_after(std::uint8_t scan_code) {
  switch (scan_code) {
    case key_home: return status_page_help;
    case key_page_up: return status_page_areas;
    case key_page_down: return status_page_details;
    default: return status_page_caller;
  }
}

}  // namespace

void sysop_key() { sysop_command(local_read_key()); }

void sysop_command(std::uint8_t scan_code) {
  count_input_error(0);
  PcbSysRecord& sys = session.pcb_sys;
  switch (scan_code) {
    case key_f2: lock_out(); break;
    case key_f3: toggle_switch(sys.printer_on); break;
    case key_f4: toggle_switch(sys.page_bell_on); break;
    case key_f5: dos_shell(); break;
    case key_f7: toggle_switch(sys.caller_alarm_on); break;
    case key_f8: automatic_disconnect(); break;
    case key_f9: toggle_switch(sys.display_on); break;
    case key_f10:
      sysop_chat();
      request_redisplay();
      break;
    case key_up: adjust_time(300); break;
    case key_down: adjust_time(sys.minutes_left_field.get() >= 5 ? -300 : -60); break;
    case key_alt_b: show_memory_line(); break;
    case key_alt_f: toggle_capture(); break;
    case key_alt_i: input_from_file(); break;
    case key_alt_m:
      show_nodes();
      request_redisplay();
      break;
    case key_alt_n: toggle_sysop_flag('N'); break;
    case key_alt_p: toggle_print_output(); break;
    case key_alt_x: toggle_sysop_flag('X'); break;
    default:
      if (scan_code >= key_shift_f1 && scan_code <= key_shift_f10) type_macro_text(scan_code);
      break;
  }
  show_status(page_after(scan_code));
}

void lock_out() {
  if (session.local_mode) return;
  session.user_record.security = 0;
  log_line("Automatic Lock-Out completed!", true);
  session.aborting = true;
}

void dos_shell() {
  local_window_whole();
  local_clear_window();
  new_line();
  new_line();
  log_line("Sysop exited to DOS at @SYSTIME@", true);
  com_drain();
  const std::string notice = "Type EXIT to return to " + session.door_name + "\r\n";
  local_write("\r\n");
  local_write(notice);
  // The screen is not visible while the shell has the terminal, so the
  // terminal gets the notice too.
  local_screen_suspend();
  host_run_shell(session.comspec.view(), host_screen_terminal_fd(), "\r\n" + notice);
  local_screen_resume();
  if (!dos_change_dir(session.start_dir.view())) raise_runtime_error(runtime_path_not_found);
  local_clear_window();
  line_count = line_count_first_line;
  new_line();
  new_line();
  log_line("Sysop back from DOS at @SYSTIME@", true);
  new_line();
  request_redisplay();
}

void input_from_file() {
  if (input_file_active) {
    text_close(input_file);
    input_file_active = false;
    return;
  }
  // The file's keys count as the sysop's, so only the sysop may name it: the
  // question is asked on the local screen and answered from the local
  // keyboard, never from the caller's line.
  {
    LocalQuestion only_the_sysop;
    new_line();
    prompt_line("Input from what file:", "(Enter)=none? ");
  }
  if (session.command_line.empty()) return;
  if (dos_exists(session.command_line.view())) {
    assign_text_file(input_file, session.command_line.view());
    input_file_active = text_open_input(input_file) == 0;
  }
  session.command_line.clear();
}

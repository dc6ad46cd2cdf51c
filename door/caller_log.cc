// The caller log and the fatal path. Both files they write ($door.err and the
// caller log) are best effort: a door that cannot log must still end cleanly.
#include "door/caller_log.h"

#include <string>

#include "caller_io/macros.h"
#include "caller_io/output.h"
#include "door/door_run.h"
#include "door/session_state.h"
#include "foundation/dos_files.h"
#include "foundation/program_end.h"
#include "foundation/text_file.h"
#include "foundation/text_helpers.h"
#include "platform/host_clock.h"
#include "platform/host_keyboard.h"
#include "platform/host_printer.h"
#include "screen/local_screen.h"
#include "serial/com_port.h"

CallerLogState caller_log_state;
int delay_prompt_tenths = 150;

namespace {

constexpr std::string_view door_err_name = "$door.err";

bool& reporting_fatal_error = caller_log_state.reporting_fatal_error;

// Appends lines to a text file through the kit's text files; false when it
// cannot be opened. Guarded: under the file's update guard, for a file that
// every node appends to.
bool append_lines(std::string_view name, std::initializer_list<std::string_view> lines, bool guarded = false) {
  TextFile file;
  assign_text_file(file, name);
  if ((guarded ? text_open_append_guarded(file) : text_open_append(file)) != 0) return false;
  for (std::string_view line : lines) text_write_line(file, line);
  text_close(file);
  return true;
}

}  // namespace

void log_raw(std::string_view given) {
  Str255 text = given;
  expand_macros(text);
  if (session.pcb_sys.printer_on[0] == '-') print_text(text + "\r\n");
  const std::string_view log_name = session.pcb_dat.caller_log.view();
  if (log_name.empty()) return;
  // The nodes of a board share one caller log: each line goes in whole, in turn.
  append_lines(log_name, {pad_right(text, caller_log_width).view()}, true);
}

void log_line(std::string_view given, bool show) {
  const Text<128> text = given;
  if (show) display_line("$WHITE$" + text);
  log_raw("      " + text);
}

void print_text(std::string_view given) {
  const Text<128> text = given;
  const int port = session.pcb_dat.printer_port;
  if (port == 0) return;
  for (char c : text) {
    const std::uint8_t status = host_printer_write(port - 1, static_cast<std::uint8_t>(c));
    if (status & printer_status_time_out) {
      session.pcb_sys.printer_on.put(" 0");
      print_output = false;
      return;
    }
  }
}

void error(std::string_view text) {
  local_write("\a\a\r\n");
  fatal_error("Error: " + std::string(text.substr(0, 128)));
}

void cant_open(std::uint16_t code) {
  macro_arg3 = current_name;
  macro_arg5 = code;
  error("[$5W$] Can't open: $3$");
}

void cant_use(std::uint16_t code, bool locked) {
  if (!locked && dos_regs.last_error != dos_error_access_denied) cant_open(code);
  macro_arg3 = current_name;
  macro_arg5 = code;
  error(locked ? "[$5W$] Locked by another program: $3$" : "[$5W$] Access denied: $3$");
}

void fatal_error(std::string_view given) {
  // The report itself can fail (a capture file that cannot be written, a
  // record that cannot be read): that second failure ends the run unreported.
  if (reporting_fatal_error) end_program(99);
  reporting_fatal_error = true;

  Str255 message = given;
  expand_macros(message);
  Str255 header = "@SYSDATE@ @SYSTIME@ ($NODE$) @USER@ in " + session.door_name + " " + session.kit_version;
  expand_macros(header);

  const std::string detail = " " + message;
  append_lines(door_err_name, {header.view(), detail});
  exit_notes += header + "\n " + message + "\n";

  new_line();
  local_write(header + "\r\n");
  log_line(message, true);
  local_write("\r\n");
  if (!session.local_mode) display_raw_line("Fatal Error!  Returning to system...");
  com_close();
  close_capture();
  delay_prompt();
  end_program(99);
}

void delay_prompt() {
  local_write("(15 second delay) Press (Enter): \a\a");
  // Without the sysop's keyboard (HVKCONSOLE=none, or no terminal) nobody can
  // end the pause, and the host is waiting for the node.
  if (!host_keyboard_attached()) return;
  // Each tenth ends at its own moment from the start: a pause of 150 tenths
  // is 15 seconds, not 150 times what a tenth's wait overruns.
  const std::int64_t start = host_monotonic_ms();
  for (int i = 1; i <= delay_prompt_tenths; ++i) {
    // The key stays unread: it is the sysop's, for whatever runs next.
    if (local_key_ready()) return;
    const std::int64_t left = start + 100 * static_cast<std::int64_t>(i) - host_monotonic_ms();
    if (left > 0) delay_ms(static_cast<std::int32_t>(left));
  }
}

void runtime_failure_handler(int code, std::uintptr_t address) {
  if (!runtime_failure_handler_installed) end_program(99);
  runtime_failure_handler_installed = false;
  const auto offset = static_cast<std::uint32_t>(address);
  const Text<128> text = "Runtime error: " + std::to_string(code) +
                         " PC=" + hex_of_word(static_cast<std::uint16_t>(offset >> 16)) + ":" +
                         hex_of_word(static_cast<std::uint16_t>(offset & 0xFFFF));
  fatal_error(text);
}

void count_input_error(std::int16_t limit) {
  if (limit <= 0) {
    input_error_count = 0;
    return;
  }
  ++input_error_count;
  if (input_error_count == limit) {
    new_line();
    log_line("Excessive Input Errors!", true);
    session.aborting = true;
  }
}

void error_file_of(std::int16_t handle) {
  if (handle >= 2 && handle <= 10) current_name = handle_names[handle];
  macro_arg4 = current_name;
}

std::int16_t open_or_fail(std::string_view name, int mode, std::uint16_t code) {
  const std::int16_t handle = dos_open(name, mode);
  if (handle == -1) cant_open(code);
  return handle;
}

namespace {

// READ FAILURE of a read that brought got bytes (-1: none, the call failed);
// macro_arg7 holds the position read from.
[[noreturn]] void read_failure(std::int16_t handle, std::uint16_t count, int got) {
  error_file_of(handle);
  dos_close(handle);
  macro_arg5 = count;
  macro_arg6 = got < 0 ? 65535 : static_cast<std::uint16_t>(got);
  error("READ FAILURE, FN=$4$ B=$5W$ N=$6W$ P=$7L$");
}

}  // namespace

void read_or_fail(std::int16_t handle, void* buffer, std::uint16_t count) {
  macro_arg7 = dos_position();
  const int got = dos_read(handle, buffer, count);
  if (got != count) read_failure(handle, count, got);
}

void write_or_fail(std::int16_t handle, const void* buffer, std::uint16_t count) {
  dos_write(handle, buffer, count);
  if (!dos_write_short) return;
  // AX holds the bytes written, or 65535 after a failed call.
  const std::uint16_t written = dos_regs.ax;
  error_file_of(handle);
  dos_close(handle);
  macro_arg5 = written;
  macro_arg6 = count;
  error("WRITE FAILURE, FN=$4$ AX=$5W$ CX=$6W$");
}

namespace {

// The records the file holds, from its size (seek to the end).
std::uint32_t record_count(std::int16_t handle, std::uint16_t size) {
  dos_seek(handle, 0, 2);
  const std::int32_t bytes = dos_position();
  if (size == 0 || bytes < 0) return 0;
  return static_cast<std::uint32_t>(bytes) / size;
}

[[noreturn]] void beyond_eof(std::int16_t handle, std::string_view what, std::uint16_t number, std::uint32_t count) {
  error_file_of(handle);
  dos_close(handle);
  macro_arg5 = number;
  macro_arg6 = static_cast<std::uint16_t>(count);
  error("ATTEMPTED " + std::string(what) + " BEYOND EOF, FN=$4$ N=$5W$ EOF=$6W$");
}

// dos_open, or cant_use with the code: a file that may not be opened says so.
std::int16_t open_record_file(std::string_view name, int mode, std::uint16_t code) {
  const std::int16_t handle = dos_open(name, mode);
  if (handle == -1) cant_use(code, false);
  return handle;
}

// A record that another program has locked is named as such, not as a READ
// FAILURE: the sysop must find that program, not a broken disk.
[[noreturn]] void record_locked(std::int16_t handle, std::uint16_t code) {
  error_file_of(handle);
  dos_close(handle);
  cant_use(code, true);
}

// A record as a file of the DOS layer has it, in bytes.
std::uint32_t record_offset(std::uint16_t number, std::uint16_t size) {
  return static_cast<std::uint32_t>(number) * size;
}

}  // namespace

void read_record(std::string_view name, std::uint16_t number, void* buffer, std::uint16_t size) {
  const std::int16_t handle = open_record_file(name, 0, 9999);
  // Counted in 32 bits: a USERS file of 65,536 records or more is not one of
  // a few records.
  const std::uint32_t count = record_count(handle, size);
  if (number > count) beyond_eof(handle, "READ", number, count);
  dos_seek_record(handle, number, size, 0);
  macro_arg7 = dos_position();
  const int got = dos_read(handle, buffer, size);
  // Only another program's lock refuses a read with error 5, and the retries
  // of dos_read have waited for it to go.
  if (got < 0 && dos_regs.last_error == dos_error_access_denied) record_locked(handle, 9999);
  if (got != size) read_failure(handle, size, got);
  dos_close(handle);
}

std::int16_t open_record_for_write(std::string_view name, std::uint16_t number, std::uint16_t size) {
  const std::int16_t handle = open_record_file(name, 2, 9998);
  const std::uint32_t count = record_count(handle, size);
  if (number > count) beyond_eof(handle, "WRITE", number, count);
  if (dos_locked_by_other(handle, record_offset(number, size), size)) record_locked(handle, 9998);
  return handle;
}

void write_record(std::string_view name, std::uint16_t number, const void* buffer, std::uint16_t size) {
  const std::int16_t handle = open_record_for_write(name, number, size);
  dos_seek_record(handle, number, size, 0);
  write_or_fail(handle, buffer, size);
  dos_close(handle);
}

namespace {

// A file the door only reads that turned out to be no file at all (a FIFO, a
// device, a directory): it is taken as missing, and the sysop learns why.
void log_not_a_file(std::string_view name) { log_line("Not a regular file: " + std::string(name), false); }

}  // namespace

void reset_caller_log() {
  dos_not_a_file_hook = log_not_a_file;
  caller_log_state = CallerLogState{};
}

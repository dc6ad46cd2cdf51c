// PCBoard's caller log (62 columns a line), its printer copy, the input-error
// counter, the record I/O of the PCBoard files, and the one fatal path with
// $door.err and exit code 99, which run-time failures join.
#pragma once

#include <cstdint>
#include <string_view>

// Width of a caller-log line, without its CR LF.
constexpr int caller_log_width = 62;

// One caller-log line at the margin (the "Off" lines, the rows of asterisks):
// macros expanded, printed when PCBOARD.SYS's printer switch is on, appended
// to the caller log cut or filled to 62 columns. Best effort: without a log
// name or when the log cannot be opened nothing happens.
void log_raw(std::string_view text);
// Shows the text when show, and logs it indented by six spaces.
void log_line(std::string_view text, bool show);
// Prints on PCBOARD.DAT's printer port; a printer time-out switches printing
// off (printer_on " 0", print_output false) and drops the rest of the text.
void print_text(std::string_view text);
// BEL BEL on the local screen, then fatal_error of "Error: " + text.
[[noreturn]] void error(std::string_view text);
// "[$5W$] Can't open: $3$" with the code and current_name.
[[noreturn]] void cant_open(std::uint16_t code);
// A file that cannot be opened, read, written or replaced, named with the
// cause the sysop must mend: "[$5W$] Locked by another program: $3$" when
// locked, "[$5W$] Access denied: $3$" when the last failed DOS call gave
// error 5 (the file, its directory or the file system refuses this user, or
// a directory stands in the file's place), else cant_open's text.
[[noreturn]] void cant_use(std::uint16_t code, bool locked);
// $door.err, the caller log, the screens, the port closed, the pause; exit
// code 99 and nothing written back. A fatal error raised while one is being
// reported ends the run at once.
[[noreturn]] void fatal_error(std::string_view message);
// "(15 second delay) Press (Enter): " on the local screen, then up to
// delay_prompt_tenths pauses of 100 ms that a waiting local key ends.
void delay_prompt();
extern int delay_prompt_tenths;  // 150; tests shrink it

// Counts a wrong answer; at the limit the caller is dropped. A limit of 0 or
// less resets the count.
void count_input_error(std::int16_t limit);

// dos_open of the name (64 characters), or cant_open with the code.
std::int16_t open_or_fail(std::string_view name, int mode, std::uint16_t code);
// dos_read or dos_write of exactly count bytes, or the READ FAILURE or WRITE
// FAILURE fatal error.
void read_or_fail(std::int16_t handle, void* buffer, std::uint16_t count);
void write_or_fail(std::int16_t handle, const void* buffer, std::uint16_t count);
// One record of size bytes, numbered from 0; a record beyond the end of the
// file (or a failed read or write) is a fatal error. A write one past the last
// record appends it. A file that may not be opened is cant_use 9999 (reading)
// or 9998 (writing); a record that another program holds a lock on, "Locked
// by another program" with the same code: a read finds it refused, a write
// asks first, since a host's lock binds only those who ask.
void read_record(std::string_view name, std::uint16_t number, void* buffer, std::uint16_t size);
void write_record(std::string_view name, std::uint16_t number, const void* buffer, std::uint16_t size);
// write_record's checks without the write, for a write-back that must not
// begin before every file of it can take its part: the file open for reading
// and writing, the record within it or one past its end and free of other
// programs' locks, each else the fatal error write_record gives. The handle,
// open for the caller to write the record through and close.
std::int16_t open_record_for_write(std::string_view name, std::uint16_t number, std::uint16_t size);
// The name opened under the handle (2..10) becomes current_name; $4$ shows it.
void error_file_of(std::int16_t handle);

// The run-time failure handler. install_handlers puts it in place; when a
// run-time failure (or a crash) ends the run it takes itself out, then reports
// "Runtime error: N PC=XXXX:XXXX" (the address's high and low 16 bits) through
// fatal_error. Not in place (before start-up, or during its own report), the
// run ends with code 99 unreported.
[[noreturn]] void runtime_failure_handler(int code, std::uintptr_t address);

// The caller log's and the fatal path's state, reset with caller_log_state =
// CallerLogState{} (reset_caller_log).
struct CallerLogState {
  std::int16_t input_error_count = 0;  // count_input_error
  bool runtime_failure_handler_installed = false;
  bool reporting_fatal_error = false;  // a fatal error is being reported
};
extern CallerLogState caller_log_state;

inline std::int16_t& input_error_count = caller_log_state.input_error_count;
inline bool& runtime_failure_handler_installed = caller_log_state.runtime_failure_handler_installed;

// Program start: the count, the guards and the handler as they were, and the
// DOS layer's dos_not_a_file_hook logging "Not a regular file: NAME".
void reset_caller_log();

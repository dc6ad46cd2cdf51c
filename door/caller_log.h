// PCBoard's caller log (62 columns a line), its printer copy, the input-error
// counter, the record I/O of the PCBoard files, and the one fatal path with
// $door.err and exit code 99.
#pragma once

#include <cstdint>
#include <string_view>

// One caller-log line at the margin (the "Off" lines, the rows of asterisks).
void log_raw(std::string_view text);
// Shows the text when show, and logs it indented by six spaces.
void log_line(std::string_view text, bool show);
// Prints on PCBOARD.DAT's printer port; a printer time-out switches printing off.
void print_text(std::string_view text);
[[noreturn]] void error(std::string_view text);
[[noreturn]] void cant_open(std::uint16_t code);
[[noreturn]] void fatal_error(std::string_view message);
void delay_prompt();
// Counts a wrong answer; at the limit the caller is dropped. A limit of 0 or
// less resets the count.
void count_input_error(std::int16_t limit);
extern std::int16_t input_error_count;

std::int16_t open_or_fail(std::string_view name, int mode, std::uint16_t code);
void read_or_fail(std::int16_t handle, void* buffer, std::uint16_t count);
void write_or_fail(std::int16_t handle, const void* buffer, std::uint16_t count);
void read_record(std::string_view name, std::uint16_t number, void* buffer, std::uint16_t size);
void write_record(std::string_view name, std::uint16_t number, const void* buffer, std::uint16_t size);
void error_file_of(std::int16_t handle);

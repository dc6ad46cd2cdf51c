// Waiting for the caller log and the fatal path: least forms.
#include "door/caller_log.h"

#include "foundation/program_end.h"

std::int16_t input_error_count = 0;

void log_raw(std::string_view) {}
void log_line(std::string_view, bool) {}
void print_text(std::string_view) {}
void error(std::string_view) { end_program(99); }
void cant_open(std::uint16_t) { end_program(99); }
void fatal_error(std::string_view) { end_program(99); }
void delay_prompt() {}
void count_input_error(std::int16_t) {}
std::int16_t open_or_fail(std::string_view, int, std::uint16_t) { end_program(99); }
void read_or_fail(std::int16_t, void*, std::uint16_t) {}
void write_or_fail(std::int16_t, const void*, std::uint16_t) {}
void read_record(std::string_view, std::uint16_t, void*, std::uint16_t) {}
void write_record(std::string_view, std::uint16_t, const void*, std::uint16_t) {}
void error_file_of(std::int16_t) {}

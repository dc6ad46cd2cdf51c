// Run-time failures: an input/output error of the game's own files (or any
// failure the kit cannot go on from) carried, as an exception, to the kit's one
// fatal path, which shows "Runtime error: N PC=XXXX:XXXX" and ends with code 99.
#pragma once

#include <cstdint>

// The Turbo-Pascal-style numbers of the failures the text files raise.
enum : int {
  runtime_file_not_found = 2,
  runtime_path_not_found = 3,
  runtime_access_denied = 5,
  runtime_disk_read_error = 100,
  runtime_disk_write_error = 101,
  runtime_file_not_open = 103,
  runtime_file_not_open_for_input = 104,
  runtime_file_not_open_for_output = 105,
  runtime_invalid_numeric_format = 106,
};

struct RuntimeFailure {
  int code;
  // The failing code address as an offset from the program's load address.
  std::uintptr_t address;
};

// Throws a RuntimeFailure with the code and the address it was called from.
[[noreturn]] void raise_runtime_error(int code);
// Raises the run-time error when an I/O result is not 0.
void io_check(int io_result);
// A code address of this program as an offset from its load address.
std::uintptr_t code_offset_of(std::uintptr_t address);

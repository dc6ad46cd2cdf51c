// What every fuzz target shares: one temporary directory per process, made
// current, in which the readers find their files and the kit writes its own
// ($door.err, the caller log, the printer copy); the kit's state as at program
// start before every input; a clock that stands still except at the door's
// waits, so pauses pass at once; and an end of the input: once the keys a
// target pushed are used up and the door waits, the caller is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/program_end.h"
#include "foundation/runtime_error.h"

namespace fuzz {

// The process's temporary directory (absolute, short enough for the kit's
// 50-character names with a file name after it).
const std::string& temp_dir();

// While an input runs, the temporary directory is current; between inputs the
// directory the fuzzer started in is, so its corpus and artifact paths hold.
struct [[nodiscard]] InputScope {
  InputScope() = default;
  InputScope(const InputScope&) = delete;
  InputScope& operator=(const InputScope&) = delete;
  ~InputScope();
};

// The kit as at program start with the given arguments (argv[0] excluded):
// the temporary directory emptied and current, the local screen in memory,
// the keyboard empty, no caller line (local_mode), and a caller with time left
// (120 minutes from 10:00 on 01-15-92), security level 20, page length 0, who
// is being logged to CALLER.LOG in the temporary directory.
InputScope begin(const std::vector<std::string>& arguments = {"TUMBRX.CNF", "."});

// Keys typed on the local keyboard for the line editor and the prompts. The 0
// that leads a sysop's function key is left out: the sysop's keys are not the
// caller's input. Keys beyond the keyboard's queue are lost, as on the PC.
void push_keys(std::string_view keys);
// On (the default after begin): a wait with the keyboard empty drops the
// caller, so every reader comes to an end with its input.
void set_drop_when_idle(bool on);

void write_file(const std::string& name, std::string_view bytes);
std::string read_file(const std::string& name);
bool file_exists(const std::string& name);

// The code of the last run-time failure that run() saw (0 for none).
extern int last_runtime_code;

// Closes DOS handles and gives back DOS memory that an end in the middle of a
// reader left behind, as the program's exit does; run() calls it.
void release_leftovers();

// Runs the body as the door runs its work: a run-time failure goes through the
// kit's fatal path; the program's ends (door_exit, the fatal path, a failed
// memory request) are normal ends of a reader. The exit code, or -1 when the
// body returned.
template <class F>
int run(F body);

void report_runtime_failure(const RuntimeFailure& failure);

}  // namespace fuzz

template <class F>
int fuzz::run(F body) {
  int result = -1;
  last_runtime_code = 0;
  try {
    try {
      body();
    } catch (const RuntimeFailure& failure) {
      last_runtime_code = failure.code;
      report_runtime_failure(failure);
    }
  } catch (const ProgramEnd& end) {
    result = end.code;
  }
  release_leftovers();
  return result;
}

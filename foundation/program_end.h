// The one way the program ends. end_program never returns: it unwinds to main,
// which alone turns it into the process's exit status, so a test can run a whole
// door flow in-process and read the exit code from the ProgramEnd it catches.
#pragma once

struct ProgramEnd {
  int code;
};

[[noreturn]] void end_program(int code);

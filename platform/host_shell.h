// The sysop's DOS shell on the host: the command processor named by COMSPEC run
// as a child on the sysop's terminal (never on the caller's line), with the
// terminal's foreground handed to it, and waited for.
#pragma once

#include <string_view>

// Result of host_run_shell when the program could not be started at all (an
// empty name, a name that cannot be executed, no process to be had).
constexpr int host_shell_not_started = -1;

// Runs the program (a host path, executed as it stands, with no arguments) on
// terminal_fd as its standard input, output and error; with terminal_fd -1 on
// /dev/null. The child gets the signals' default handling and no descriptor
// of the door's but those three. Before the start the notice (code page 437)
// is written to the terminal, because the door's screen is not visible while
// the shell runs. Waits for the program to end and gives its exit status
// (128 + the signal for one ended by a signal), or host_shell_not_started.
// Ctrl-C and Ctrl-\ reach only the shell; the door ignores them meanwhile.
int host_run_shell(std::string_view program, int terminal_fd, std::string_view notice);

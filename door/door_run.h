// The spine of a door run: door_init gives SessionState its defaults and takes
// the command line and the environment (door_main resets the whole kit before
// it, with kit_reset), door_start reads PCBoard's files (or
// sets up a LOCAL run) and opens the line, door_exit ends every ordinary run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "door/session_state.h"
#include "foundation/text_file.h"

// The program's arguments, as main received them (argv[0] excluded).
void set_program_arguments(int argc, const char* const* argv);
// The arguments as given, whole (SYSTEM_DIR uncut).
const std::vector<std::string>& program_arguments();
// The session's defaults (session_reset), the environment (HVKDEBUG,
// RETRY_COUNT, COMSPEC) and the arguments; runs once before door_start.
void door_init();
// The usage message with fewer than two arguments (exit code 99); then the
// remote or LOCAL set-up, the line, the carrier, the status lines, the
// capture file and the scheduled-event cut.
void door_start();
// The logoff processing for a dropped caller, the USERS record and
// PCBOARD.SYS written back, the line closed; exit code 0.
[[noreturn]] void door_exit();
// The break key ignored and the run-time failure handler put in place.
void install_handlers();
void open_capture();
void close_capture();

// The run's own files and notes, reset (the capture file closed first) with
// door_run_state = DoorRunState{}. The program's arguments are not among
// them: they are what the run was started with.
struct DoorRunState {
  TextFile capture_file;
  // Lines for the sysop's shell, written to standard error once the local
  // screen has been put back: the usage message and the fatal-error report,
  // which would otherwise vanish with the screen.
  std::string exit_notes;
};
extern DoorRunState door_run_state;

inline TextFile& capture_file = door_run_state.capture_file;
inline std::string& exit_notes = door_run_state.exit_notes;

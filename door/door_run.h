// The spine of a door run: door_init gives SessionState its defaults and takes
// the command line and the environment, door_start reads PCBoard's files (or
// sets up a LOCAL run) and opens the line, door_exit ends every ordinary run.
#pragma once

#include "foundation/text_file.h"

// The program's arguments, as main received them (argv[0] excluded).
void set_program_arguments(int argc, const char* const* argv);
void door_init();
void door_start();
[[noreturn]] void door_exit();
void open_capture();
void close_capture();
extern TextFile capture_file;

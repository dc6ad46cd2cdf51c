// Waiting for the door run: least forms.
#include "door/door_run.h"

#include "foundation/program_end.h"

TextFile capture_file;

void set_program_arguments(int, const char* const*) {}
void door_init() {}
void door_start() {}
void door_exit() { end_program(0); }
void open_capture() {}
void close_capture() {}

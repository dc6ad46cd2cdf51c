// The door program's whole run: the console, the handlers, door_init and
// door_start, the game, door_exit; the one place where the program's end, a
// run-time failure or a crash becomes the exit status.
#pragma once

// Runs the door with game between door_start and door_exit (none: door_start
// then door_exit) and gives the exit status: 0 after door_exit, 99 after the
// fatal path. Run-time failures, other exceptions and crash signals go to the
// fatal path; the local screen is put back on every way out. It may run again
// in the same process: it starts with kit_reset, so each run finds the kit, the
// host line and the console as a new process would.
//
// A program that only a host runs gives up the local screen's cells when it
// has no terminal to show them on (unseen_screen_kept false): nobody can see
// them, and a display then only moves the cursor. A caller of door_main that
// reads the local screen afterwards (the tests) keeps them.
struct DoorOptions {
  bool unseen_screen_kept = true;
};
int door_main(int argc, char** argv, void (*game)(), DoorOptions options = {});

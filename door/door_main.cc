// Waiting for the door run's start sequence: least form.
#include "door/door_main.h"

#include "door/door_run.h"
#include "foundation/program_end.h"

int door_main(int argc, char** argv, void (*game)()) {
  try {
    set_program_arguments(argc - 1, argv + 1);
    door_init();
    door_start();
    if (game) game();
    door_exit();
  } catch (const ProgramEnd& e) {
    return e.code;
  }
}

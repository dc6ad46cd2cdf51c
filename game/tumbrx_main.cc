// tumbrx: the door program. main is the only place that turns the program's end
// into an exit status.
#include "foundation/program_end.h"

int main(int argc, char** argv) {
  try {
    end_program(0);
  } catch (const ProgramEnd& e) {
    return e.code;
  }
}

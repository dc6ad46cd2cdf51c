/*
 * Throws the exit code, so the stack unwinds to whoever catches it.
 */
#include "foundation/program_end.h"

void end_program(int code) { throw ProgramEnd{code}; }

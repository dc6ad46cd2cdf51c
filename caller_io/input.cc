// Waiting for caller input.
#include "caller_io/input.h"

void check_carrier() {}
void wait_for_enter() {}

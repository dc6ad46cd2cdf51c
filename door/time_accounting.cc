// Waiting for the time accounting.
#include "door/time_accounting.h"

std::int16_t minutes_used() { return 0; }

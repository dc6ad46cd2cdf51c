// Waiting for the time accounting: least forms.
#include "door/time_accounting.h"

std::int16_t minutes_used() { return 0; }
std::int16_t minutes_left() { return 0; }
std::int16_t minutes_to_event() { return 9999; }
bool check_event(EventMode) { return false; }
void check_time_limit() {}
void adjust_time(std::int32_t) {}
void show_time_status(bool) {}
void disconnect_warning() {}
void reset_time_accounting() {}

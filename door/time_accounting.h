// The caller's time: minutes used and left, the scheduled-event cut, credits
// from the game and the sysop, the time limit and the disconnect warnings. The
// figures live in the PCBOARD.SYS image and reach PCBoard when it is written back.
#pragma once

#include <cstdint>

enum class EventMode { start, reached };

std::int16_t minutes_used();
// Also stored in the image's minutes_left_field, which $TIME$ shows.
std::int16_t minutes_left();
// Minutes until callers must be off for the event; 9999 without an event.
std::int16_t minutes_to_event();
// Start mode cuts the time for a coming event; reached mode tells whether the
// event's own time has come.
bool check_event(EventMode mode);
void check_time_limit();
void adjust_time(std::int32_t seconds);
void show_time_status(bool with_used = true);
void disconnect_warning();
// Back to the start values (the notice pending, the last warning at 99).
void reset_time_accounting();

// The caller's time: minutes used and left, the scheduled-event cut, credits,
// the time limit and the disconnect warnings. (The first form: the door's own
// work fills it out.)
#pragma once

#include <cstdint>

std::int16_t minutes_used();

// The game's random numbers: a linear congruential source seeded from the time
// of day, as the combination and the award draw need.
#pragma once

#include <cstdint>

void seed_random_from_clock();
void seed_random(std::uint32_t seed);
// A number from 0 to n - 1 (0 when n is below 1).
int random_below(int n);

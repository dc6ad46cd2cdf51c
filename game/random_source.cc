#include "game/random_source.h"

#include "foundation/text_helpers.h"

namespace {

std::uint32_t seed_value = 0;

}  // namespace

void seed_random(std::uint32_t seed) { seed_value = seed; }

// Hours, minutes, seconds and hundredths of the time of day make the seed.
void seed_random_from_clock() { seed_random(static_cast<std::uint32_t>(ms_since_midnight() / 10)); }

int random_below(int n) {
  if (n < 1) return 0;
  seed_value = seed_value * 134775813u + 1u;
  return static_cast<int>((static_cast<std::uint64_t>(seed_value) * static_cast<std::uint32_t>(n)) >> 32);
}

// The host's monotonic clock in milliseconds, as the timing tests read it
// beside the door's own (which a test may have injected).
#pragma once

#include <time.h>

#include <cstdint>

namespace test_support {

inline std::int64_t steady_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace test_support

// The host's clocks as the timing tests read them beside the door's own
// (which a test may have injected).
#pragma once

#include <time.h>

#include <cstdint>

namespace test_support {

inline std::int64_t steady_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Sleeps to 20 ms past the real clock's next whole second.
inline void just_past_a_second() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Within a second's first 20 ms the sleep passes a whole second, and
  // nanosleep refuses a nanosecond field of a second or more.
  const long ns = 1000000000L - now.tv_nsec + 20000000L;
  const timespec rest{ns / 1000000000L, ns % 1000000000L};
  nanosleep(&rest, nullptr);
}

// A wait told a moment also ends at the real clock's next whole second, so
// one started in a second's last moments sleeps no longer than its caller's
// short bound. A test of what comes before a long sleep starts clear of the
// second's last 200 ms.
inline void clear_of_a_seconds_end() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_nsec > 800000000L) just_past_a_second();
}

}  // namespace test_support

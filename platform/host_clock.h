// The host's clocks as the kit's DOS date-and-time and BIOS tick services see
// them: the local date and time of day with hundredths, and the monotonic clock.
// Unit tests may put the local clock at a chosen moment; the programs never do.
#pragma once

#include <cstdint>

struct HostDateTime {
  int year = 1980;  // four digits: 1992
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;     // 0..23
  int minute = 0;
  int second = 0;
  int hundredths = 0;  // 0..99
  int weekday = 0;     // 0 Sunday .. 6 Saturday, as DOS reports it; ignored when set
};

// The local date and time now: the host's time zone, hundredths from the
// sub-second clock (or the moment a test put the clock at).
HostDateTime host_local_time();

// The same moment to the second, with hundredths 0, for callers that need no
// finer time (the minute of a time limit, the text of a date): within a second
// already converted it needs only the coarse clock, which costs a third of
// the sub-second one.
HostDateTime host_local_second();

// Milliseconds of the monotonic clock: never runs backward, no meaning of its
// own beyond differences.
std::int64_t host_monotonic_ms();

// The BIOS tick count: the monotonic clock in 55 ms steps (wraps at 2^32).
std::uint32_t host_tick_count();

// --- Test injection --------------------------------------------------------
// Puts the local clock at the given moment. With advancing it runs on from
// there with the monotonic clock; without, it stands still until the next
// host_clock_advance_ms.
void host_clock_set(const HostDateTime& at, bool advancing);
// Moves the monotonic clock, and with it the local clock, forward by ms, so a
// test can reach a time-out without waiting for it.
void host_clock_advance_ms(std::int64_t ms);
// The local clock is the host's own again. The monotonic clock keeps what it
// was moved forward, because it must never run backward.
void host_clock_clear();

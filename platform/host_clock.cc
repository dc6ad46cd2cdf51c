#include "platform/host_clock.h"

#include <time.h>

namespace {

constexpr std::int64_t ms_per_day = 86400000;

// What a test put the local clock at: a moment counted in local milliseconds
// from 1 January 1970, and how it moves on from there.
struct InjectedClock {
  bool active = false;
  bool advancing = false;
  std::int64_t base_ms = 0;      // the local moment set
  std::int64_t set_at_mono = 0;  // the monotonic clock when it was set
  std::int64_t steps_ms = 0;     // moved forward since, for a standing clock
};

InjectedClock injected;
std::int64_t monotonic_offset_ms = 0;

// The local date and time of the last second converted: the output path reads
// the clock at every line, and the conversion to local time costs far more
// than the reading. A second converts to the same local time every time.
struct ConvertedSecond {
  bool valid = false;
  time_t second = 0;
  HostDateTime local;
};

ConvertedSecond converted;

constexpr std::int64_t ns_per_second = 1000000000;

// How far the coarse clock may lag the sub-second one: it stands at the last
// timer tick, so two of its steps and a millisecond cover it with room.
std::int64_t coarse_lag_ns() {
  static const std::int64_t lag = [] {
    timespec res{};
    std::int64_t step = 10000000;  // a 100 Hz tick, when the host will not say
    if (clock_getres(CLOCK_REALTIME_COARSE, &res) == 0 && res.tv_sec == 0 && res.tv_nsec > 0) step = res.tv_nsec;
    return 2 * step + 1000000;
  }();
  return lag;
}

// Days from 1 January 1970 of a proleptic Gregorian date, and back; exact for
// every year, so an injected clock crosses month, year and century ends right.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

HostDateTime date_time_of_local_ms(std::int64_t local_ms) {
  std::int64_t days = local_ms / ms_per_day;
  std::int64_t in_day = local_ms % ms_per_day;
  if (in_day < 0) {
    in_day += ms_per_day;
    --days;
  }
  HostDateTime t;
  civil_from_days(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(in_day / 3600000);
  t.minute = static_cast<int>(in_day / 60000 % 60);
  t.second = static_cast<int>(in_day / 1000 % 60);
  t.hundredths = static_cast<int>(in_day % 1000 / 10);
  // 1 January 1970 was a Thursday.
  t.weekday = static_cast<int>(((days % 7) + 11) % 7);
  return t;
}

std::int64_t local_ms_of(const HostDateTime& t) {
  return days_from_civil(t.year, t.month, t.day) * ms_per_day +
         ((static_cast<std::int64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 +
         static_cast<std::int64_t>(t.hundredths) * 10;
}

}  // namespace

std::int64_t host_monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000 + monotonic_offset_ms;
}

std::uint32_t host_tick_count() { return static_cast<std::uint32_t>(host_monotonic_ms() / 55); }

HostDateTime host_local_time() {
  if (injected.active) {
    const std::int64_t moved = injected.advancing ? host_monotonic_ms() - injected.set_at_mono : injected.steps_ms;
    return date_time_of_local_ms(injected.base_ms + moved);
  }
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const time_t seconds = ts.tv_sec;
  if (!converted.valid || converted.second != seconds) {
    tm local{};
    localtime_r(&seconds, &local);
    HostDateTime& t = converted.local;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    // A leap second reads as the last second of its minute, as DOS never shows 60.
    t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    t.weekday = local.tm_wday;
    converted.second = seconds;
    converted.valid = true;
  }
  HostDateTime t = converted.local;
  t.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  return t;
}

HostDateTime host_local_second() {
  if (!injected.active && converted.valid) {
    // The coarse clock never runs ahead of the sub-second one and lags it by
    // less than coarse_lag_ns: a reading that puts the true moment wholly
    // inside the converted second gives that second, as a full reading would.
    timespec coarse{};
    clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
    const std::int64_t now_ns = static_cast<std::int64_t>(coarse.tv_sec) * ns_per_second + coarse.tv_nsec;
    const std::int64_t second_ns = static_cast<std::int64_t>(converted.second) * ns_per_second;
    if (now_ns >= second_ns && now_ns + coarse_lag_ns() < second_ns + ns_per_second) {
      HostDateTime t = converted.local;
      t.hundredths = 0;
      return t;
    }
  }
  HostDateTime t = host_local_time();
  t.hundredths = 0;
  return t;
}

void host_clock_set(const HostDateTime& at, bool advancing) {
  injected.active = true;
  injected.advancing = advancing;
  injected.base_ms = local_ms_of(at);
  injected.set_at_mono = host_monotonic_ms();
  injected.steps_ms = 0;
}

void host_clock_advance_ms(std::int64_t ms) {
  if (ms <= 0) return;
  monotonic_offset_ms += ms;
  if (injected.active && !injected.advancing) injected.steps_ms += ms;
}

void host_clock_clear() { injected = InjectedClock{}; }

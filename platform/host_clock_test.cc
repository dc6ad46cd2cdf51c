/*
 * Tests the host clock in both of its states: put at a chosen moment, where exact dates can be
 * expected, and left to the host, where readings are only compared with other readings. The
 * injected moment is process-wide state, so the fixture drops it after each test. What the
 * monotonic clock was moved forward stays for the tests that follow, which is why they check
 * differences and never absolute values.
 */
#include "platform/host_clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

class HostClock : public ::testing::Test {
 protected:
  void TearDown() override { host_clock_clear(); }
  // Leaves weekday at its default 0: setting the clock ignores it, so an expected weekday must
  // come from the date itself.
  static HostDateTime at(int year, int month, int day, int hour, int minute, int second, int hundredths) {
    HostDateTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.hundredths = hundredths;
    return t;
  }
};

void expect_at(const HostDateTime& t, int year, int month, int day, int hour, int minute, int second, int hundredths,
               int weekday) {
  EXPECT_EQ(t.year, year);
  EXPECT_EQ(t.month, month);
  EXPECT_EQ(t.day, day);
  EXPECT_EQ(t.hour, hour);
  EXPECT_EQ(t.minute, minute);
  EXPECT_EQ(t.second, second);
  EXPECT_EQ(t.hundredths, hundredths);
  EXPECT_EQ(t.weekday, weekday);
}

TEST_F(HostClock, Set_StandingClock_ReadsTheMomentWithItsWeekday) {
  host_clock_set(at(1992, 1, 5, 9, 5, 7, 42), false);
  expect_at(host_local_time(), 1992, 1, 5, 9, 5, 7, 42, 0);  // a Sunday
  // A second reading finds the same hundredths, since a standing clock takes nothing from the time
  // that passes between calls.
  expect_at(host_local_time(), 1992, 1, 5, 9, 5, 7, 42, 0);
}

TEST_F(HostClock, Advance_CrossesDayMonthYearAndLeapDays) {
  // The first three cases start 10 ms before midnight, so they land exactly on 0:00:00.00. 2000
  // has a 29 February and 2100 has none, which covers the 400 and 100 year rules. In the last,
  // 7.42 s plus 123 ms is 7.543 s, read as 54 hundredths because the rest is cut off, not rounded.
  struct Case {
    HostDateTime from;
    std::int64_t ms;
    int year, month, day, hour, minute, second, hundredths, weekday;
  } cases[] = {
      {at(1999, 12, 31, 23, 59, 59, 99), 10, 2000, 1, 1, 0, 0, 0, 0, 6},
      {at(1992, 2, 28, 23, 59, 59, 99), 10, 1992, 2, 29, 0, 0, 0, 0, 6},
      {at(1991, 2, 28, 23, 59, 59, 99), 10, 1991, 3, 1, 0, 0, 0, 0, 5},
      {at(2000, 2, 28, 12, 0, 0, 0), 86400000, 2000, 2, 29, 12, 0, 0, 0, 2},
      {at(2100, 2, 28, 12, 0, 0, 0), 86400000, 2100, 3, 1, 12, 0, 0, 0, 1},
      {at(1992, 1, 5, 9, 5, 7, 42), 3 * 3600000 + 123, 1992, 1, 5, 12, 5, 7, 54, 0},
  };
  for (const Case& c : cases) {
    // Setting the clock also zeroes the steps made so far, so no case carries over into the next.
    host_clock_set(c.from, false);
    host_clock_advance_ms(c.ms);
    expect_at(host_local_time(), c.year, c.month, c.day, c.hour, c.minute, c.second, c.hundredths, c.weekday);
  }
}

TEST_F(HostClock, Advancing_RunsOnWithTheMonotonicClock) {
  host_clock_set(at(1992, 1, 5, 23, 59, 59, 0), true);
  // 23:59:59.00 plus 1.5 s is 0:00:00.50 on the 6th. Real time runs on as well, so hundredths has
  // only a lower bound, and second stays 0 if the reading comes within half a second.
  host_clock_advance_ms(1500);
  const HostDateTime t = host_local_time();
  EXPECT_EQ(t.day, 6);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.second, 0);
  EXPECT_GE(t.hundredths, 50);
}

TEST_F(HostClock, Monotonic_NeverRunsBackward_AndAdvancesWhenMoved) {
  const std::int64_t first = host_monotonic_ms();
  host_clock_advance_ms(5000);
  const std::int64_t moved = host_monotonic_ms();
  EXPECT_GE(moved - first, 5000);
  // Clearing gives up the local moment but not the 5000 ms, otherwise this reading would fall
  // below moved.
  host_clock_clear();
  EXPECT_GE(host_monotonic_ms(), moved);
  host_clock_advance_ms(-1000);  // ignored: the clock only moves forward
  EXPECT_GE(host_monotonic_ms(), moved);
}

TEST_F(HostClock, TickCount_Is55MsSteps) {
  const std::uint32_t before = host_tick_count();
  host_clock_advance_ms(550);
  const std::uint32_t after = host_tick_count();
  // 550 ms is exactly ten steps; real time passing between the readings may complete one more.
  EXPECT_GE(after - before, 10u);
  EXPECT_LE(after - before, 11u);
}

TEST_F(HostClock, Cleared_ReadsTheHostsLocalTime) {
  host_clock_set(at(1992, 1, 5, 9, 5, 7, 42), false);
  host_clock_clear();
  // Read both clocks until they fall within one second, so a second boundary
  // between the two readings cannot fail the test.
  for (int tries = 0; tries < 5; ++tries) {
    const HostDateTime t = host_local_time();
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    // A leap second is 60 here but 59 in the host clock's reading, so that pair counts as
    // agreement.
    if (local->tm_sec != t.second && !(local->tm_sec == 60 && t.second == 59)) continue;
    EXPECT_EQ(t.year, local->tm_year + 1900);
    EXPECT_EQ(t.month, local->tm_mon + 1);
    EXPECT_EQ(t.day, local->tm_mday);
    EXPECT_EQ(t.hour, local->tm_hour);
    EXPECT_EQ(t.minute, local->tm_min);
    EXPECT_EQ(t.weekday, local->tm_wday);
    EXPECT_GE(t.hundredths, 0);
    EXPECT_LE(t.hundredths, 99);
    return;
  }
  FAIL() << "the host clock never agreed with time()";
}

// Gives a number for ordering moments, not a true count of seconds: 13 and 32 exceed the highest
// month and day, so a later date always gives a larger number. From 31 January to 1 February it
// grows by two days' worth.
std::int64_t second_of(const HostDateTime& t) {
  return ((((static_cast<std::int64_t>(t.year) * 13 + t.month) * 32 + t.day) * 24 + t.hour) * 60 + t.minute) * 60 +
         t.second;
}

// The reading to the second lies between two full readings around it, every
// time, across second boundaries too: a cached second must never outlive its
// second.
TEST_F(HostClock, LocalSecond_IsTheSecondOfAFullReading_AcrossSecondBoundaries) {
  const HostDateTime start = host_local_time();
  int boundaries = 0;
  int last_second = start.second;
  // Until a tenth of a second past the next boundary (at most 1.2 s).
  const std::int64_t give_up = host_monotonic_ms() + 1200;
  std::int64_t until = give_up;
  for (int i = 0; host_monotonic_ms() < until; ++i) {
    // This full reading also refreshes the converted second, so the next call can usually answer
    // from it through the coarse clock.
    const HostDateTime before = host_local_time();
    const HostDateTime second = host_local_second();
    const HostDateTime after = host_local_time();
    ASSERT_EQ(second.hundredths, 0);
    ASSERT_GE(second_of(second), second_of(before)) << i;
    ASSERT_LE(second_of(second), second_of(after)) << i;
    // Midnight may fall between the outer readings, and then either weekday would be right.
    if (before.weekday == after.weekday) {
      ASSERT_EQ(second.weekday, before.weekday);
    }
    if (after.second != last_second) {
      ++boundaries;
      last_second = after.second;
      const std::int64_t soon = host_monotonic_ms() + 100;
      // Only ever shortens the run, so a later boundary cannot prolong it.
      if (soon < until) until = soon;
    }
  }
  EXPECT_GE(boundaries, 1);
}

TEST_F(HostClock, LocalSecond_FollowsAnInjectedClock) {
  host_clock_set(at(1992, 1, 5, 9, 5, 7, 42), false);
  expect_at(host_local_second(), 1992, 1, 5, 9, 5, 7, 0, 0);
  host_clock_advance_ms(1000);
  expect_at(host_local_second(), 1992, 1, 5, 9, 5, 8, 0, 0);
  // From here the host's time must show again, with nothing of the injected 1992 left in the
  // reading to the second.
  host_clock_clear();
  const HostDateTime t = host_local_second();
  const HostDateTime full = host_local_time();
  EXPECT_LE(second_of(t), second_of(full));
  EXPECT_NE(t.year, 1992);
}

}  // namespace

#include "platform/host_wait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/host_clock.h"
#include "test_support/steady_clock.h"

namespace {

int watched_slot = -1;
bool seen_nothing = false;
void note_what_the_wait_found() { seen_nothing = host_wait_found_nothing(watched_slot); }

}  // namespace

// A line skips its read only where the wait's poll() has just looked at its
// descriptor and found nothing: data, the other end gone, or a descriptor
// the poll did not look at all mean a read.
TEST(HostWait, FoundNothing_OnlyInsideTheHooksOfAWaitThatSawNoInput) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  watched_slot = host_wait_add(fds[0], POLLIN);
  host_add_yield_hook(note_what_the_wait_found);

  host_yield(0);
  EXPECT_TRUE(seen_nothing);
  EXPECT_FALSE(host_wait_found_nothing(watched_slot));  // not inside a wait

  ASSERT_EQ(write(fds[1], "k", 1), 1);
  host_yield(0);
  EXPECT_FALSE(seen_nothing);
  char c;
  ASSERT_EQ(read(fds[0], &c, 1), 1);

  host_wait_set_events(watched_slot, 0);  // not looked at by the poll
  host_yield(0);
  EXPECT_FALSE(seen_nothing);
  host_wait_set_events(watched_slot, POLLIN);

  close(fds[1]);
  host_yield(0);
  EXPECT_FALSE(seen_nothing);  // end of file is for the read to find

  host_remove_yield_hook(note_what_the_wait_found);
  host_wait_remove(watched_slot);
  close(fds[0]);
}

// --- Waits that know when to act -------------------------------------------

namespace {

std::int64_t real_ns() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int hook_runs = 0;
void count_hook_runs() { ++hook_runs; }

// Wake-ups since the mark: waits that blocked.
struct WakeUps {
  std::uint64_t mark = host_wait_count();
  int count() const { return static_cast<int>(host_wait_count() - mark); }
};

// A watched quiet socket, as a caller's line at a prompt.
struct QuietLine {
  int fds[2] = {-1, -1};
  int slot = -1;
  QuietLine() {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    slot = host_wait_add(fds[0], POLLIN);
    hook_runs = 0;
    host_add_yield_hook(count_hook_runs);
  }
  ~QuietLine() {
    host_remove_yield_hook(count_hook_runs);
    host_wait_remove(slot);
    close(fds[0]);
    close(fds[1]);
  }
};

}  // namespace

// Told nothing but "the next second", a wait blocks until the clock's next
// whole second: never before it (the loop would only look again), and the
// clock then already reads the new second.
TEST(HostWait, ToldTheNextSecond_EndsOnlyOnceTheClocksSecondHasChanged) {
  QuietLine line;
  const WakeUps wakes;
  for (int round = 0; round < 2; ++round) {
    const std::int64_t start = real_ns();
    const std::int64_t mono = host_monotonic_ms();
    host_wait_until_next_second();
    host_yield(10);
    EXPECT_GT(real_ns() / 1000000000, start / 1000000000) << "round " << round;
    EXPECT_LT(host_monotonic_ms() - mono, 3000) << "round " << round;
  }
  EXPECT_EQ(wakes.count(), 2);
  EXPECT_GE(hook_runs, 2);
}

// A loop waiting for a moment says it before each yield: it reaches that
// moment in a wake-up or two (the moment, and a whole second on the way),
// never a hundred a second and never early.
TEST(HostWait, ToldAMoment_ReachesItInAtMostTwoWakeUps) {
  QuietLine line;
  for (int ms : {1, 60, 250, 700}) {
    const WakeUps wakes;
    const std::int64_t due = host_monotonic_ms() + ms;
    while (host_monotonic_ms() < due) {
      host_wait_until(due);
      host_yield(10);
    }
    EXPECT_LE(wakes.count(), 2) << ms << " ms";
    EXPECT_LT(host_monotonic_ms() - due, 2000) << ms << " ms";
  }
}

// Something that falls due by itself (a lone Esc's time-out) ends any wait by
// then; a wait told nothing keeps its caller's bound.
TEST(HostWait, SomethingDue_ShortensTheWaitButNeverBelowItsTime) {
  QuietLine line;
  const std::int64_t start_real = real_ns();
  const std::int64_t start = host_monotonic_ms();
  host_wait_due_in(150);
  host_wait_until_next_second();
  host_yield(10);
  const std::int64_t waited = host_monotonic_ms() - start;
  const std::int64_t to_second_ms = (1000000000 - start_real % 1000000000) / 1000000;
  EXPECT_GE(waited, std::min<std::int64_t>(150, to_second_ms) - 1);
  EXPECT_LT(waited, 2000);

  const std::int64_t untold = host_monotonic_ms();
  host_yield(10);
  EXPECT_LT(host_monotonic_ms() - untold, 1000);
}

// A byte on the line ends a wait told the next second at once, and the hooks
// see it there.
TEST(HostWait, InputOnTheLine_EndsAToldWaitAtOnce) {
  QuietLine line;
  ASSERT_EQ(write(line.fds[1], "k", 1), 1);
  const std::int64_t start = host_monotonic_ms();
  host_wait_until(start + 5000);
  host_yield(10);
  EXPECT_LT(host_monotonic_ms() - start, 500);
  EXPECT_GE(hook_runs, 1);
}

// Under a clock a test has put elsewhere, the clock does not move with the
// host's: a told wait keeps the caller's short bound, so a test stepping its
// clock at every yield reaches its time-outs in a moment.
TEST(HostWait, UnderAnInjectedClock_AToldWaitKeepsItsCallersBound) {
  QuietLine line;
  HostDateTime at;
  at.year = 1992;
  at.month = 1;
  at.day = 15;
  at.hour = 10;
  host_clock_set(at, false);
  const std::int64_t start = host_monotonic_ms();
  for (int i = 0; i < 20; ++i) {
    host_wait_until_next_second();
    host_yield(10);
  }
  host_clock_clear();
  EXPECT_LT(host_monotonic_ms() - start, 2000);
  EXPECT_EQ(hook_runs, 20);
}

namespace {

std::int64_t first_hook_run_ms = -1;
void note_first_hook_run() {
  if (first_hook_run_ms < 0) first_hook_run_ms = host_monotonic_ms();
}

}  // namespace

// Before a long sleep the hooks have a pass without blocking: what they owe
// (the local screen's drawing of the prompt just written) is not held back
// until the wait ends.
TEST(HostWait, BeforeALongSleep_TheHooksRunFirst) {
  QuietLine line;
  test_support::clear_of_a_seconds_end();
  first_hook_run_ms = -1;
  host_add_yield_hook(note_first_hook_run);
  const std::int64_t start = host_monotonic_ms();
  host_wait_until(start + 900);
  host_yield(10);
  const std::int64_t ended = host_monotonic_ms();
  host_remove_yield_hook(note_first_hook_run);
  ASSERT_GE(first_hook_run_ms, 0);
  EXPECT_LE(first_hook_run_ms - start, std::min<std::int64_t>(ended - start, 300));
  EXPECT_GE(hook_runs, 2);
}

// How the door waits at a prompt on the host's own clock: it sleeps until the
// clock's next second or until the caller sends something, so an idle caller
// costs about one wake-up a second and a key is still taken at once.

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "caller_io/caller_line_test_fixture.h"
#include "caller_io/input.h"
#include "foundation/dos_files.h"
#include "platform/host_wait.h"
#include "test_support/steady_clock.h"

namespace {

using test_support::steady_ms;

class IdleWait : public CallerLineTest, public ::testing::WithParamInterface<bool> {};

// The caller sits at the prompt for a second and a half, then types: the key
// comes back, after no more wake-ups than the seconds that passed (and a few
// for the line taking the key), and without waiting for the next second.
TEST_P(IdleWait, GetKey_SleepsBetweenSecondsAndWakesForTheKey) {
  open_line(GetParam());
  const std::uint64_t before = host_wait_count();
  const std::int64_t start = steady_ms();
  std::int64_t sent_at = 0;
  std::thread caller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    sent_at = steady_ms();
    (void)!write(caller_line_test::caller_fd, "7", 1);
  });
  const std::uint8_t key = get_key();
  const std::int64_t got_at = steady_ms();
  caller.join();
  EXPECT_EQ(key, '7');
  EXPECT_GE(got_at - start, 1500);
  EXPECT_LT(got_at - sent_at, 900) << "the key waited for the clock";
  EXPECT_LE(host_wait_count() - before, 8u);
}

INSTANTIATE_TEST_SUITE_P(Drivers, IdleWait, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Bios" : "Interrupt"; });

// A tick delay ends when the tick count has passed its time, not before, and
// sleeps there in a wake-up or two rather than one every 10 ms.
TEST_F(CallerLineTest, TickDelay_EndsOnItsTickInOneOrTwoWakeUps) {
  for (std::uint16_t ms : {std::uint16_t{60}, std::uint16_t{330}}) {
    const std::uint64_t before = host_wait_count();
    const std::int64_t start = steady_ms();
    tick_delay(ms);
    const std::int64_t waited = steady_ms() - start;
    EXPECT_GE(waited, ms - 55) << ms;
    EXPECT_LT(waited, ms + 1500) << ms;
    EXPECT_LE(host_wait_count() - before, 3u) << ms;
  }
}

}  // namespace

// delay_ms on the host's own clock: never short of its time, over by no more
// than the clock's hundredth and the host's wake-up, and asleep meanwhile.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>

#include "foundation/text_helpers.h"
#include "platform/host_wait.h"
#include "test_support/steady_clock.h"

namespace {

using test_support::steady_ms;

TEST(DelayOnTheHostsClock, LastsItsTimeInAWakeUpOrTwo) {
  for (std::int32_t ms : {1, 100, 550, 1200}) {
    const std::uint64_t wakes = host_wait_count();
    const std::int64_t start = steady_ms();
    delay_ms(ms);
    const std::int64_t took = steady_ms() - start;
    EXPECT_GE(took, ms) << ms << " ms";
    EXPECT_LT(took, ms + 500) << ms << " ms";
    // The moment, a whole second on the way, and one for the clock's hundredth.
    EXPECT_LE(host_wait_count() - wakes, 3u) << ms << " ms";
  }
}

}  // namespace

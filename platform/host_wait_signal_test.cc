// A hang-up signal ends the wait it arrives in or just before, whenever it
// comes: a signal that lands between the loop's last look and the poll() must
// not leave the door asleep until the wait's time.
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>

#include "platform/host_line.h"
#include "platform/host_wait.h"
#include "test_support/steady_clock.h"

namespace {

// Raises the armed signal from inside the wait, after its last look and
// before it blocks: the narrowest window there is.
int signal_at_the_check = 0;
bool raise_just_before_blocking() {
  if (signal_at_the_check != 0) {
    const int sig = signal_at_the_check;
    signal_at_the_check = 0;
    raise(sig);
  }
  return false;
}

// COM1 on a quiet socket pair: the line's open installs the hang-up handlers.
class SignalWake : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    setenv("HVKCOM1", ("fd:" + std::to_string(fds_[0])).c_str(), 1);
    reopen();
  }
  void TearDown() override {
    host_line_reset();
    unsetenv("HVKCOM1");
    close(fds_[0]);
    close(fds_[1]);
  }
  // A fresh line with its carrier and no signal noted.
  void reopen() {
    host_line_reset();
    line_open(1);
    ASSERT_TRUE(line_carrier(1));
  }
  int fds_[2] = {-1, -1};
};

// The signal comes after the wait's last look, for a wait told nothing (its
// bound is the caller's three seconds) and for one told a moment ahead, whose
// hooks first have a look without blocking: that look finds the signal, and
// the wait then does not block at all.
TEST_F(SignalWake, SignalJustBeforeTheWaitBlocks_EndsItAtOnce) {
  host_wait_add_check(raise_just_before_blocking);
  for (int sig : {SIGHUP, SIGTERM}) {
    for (bool told : {false, true}) {
      reopen();
      if (told) test_support::clear_of_a_seconds_end();
      signal_at_the_check = sig;
      const std::uint64_t wakes = host_wait_count();
      const std::int64_t start = test_support::steady_ms();
      if (told) {
        host_wait_until(start + 3000);
        host_yield(10);
      } else {
        host_yield(3000);
      }
      const std::int64_t waited = test_support::steady_ms() - start;
      const std::string what = std::to_string(sig) + (told ? ", told wait" : ", untold wait");
      EXPECT_EQ(signal_at_the_check, 0) << "the check never ran";
      EXPECT_NE(line_hangup_signal, 0);
      EXPECT_LT(waited, 500) << what;
      if (told) {
        EXPECT_EQ(host_wait_count(), wakes) << what;
      }
      EXPECT_FALSE(line_carrier(1));
    }
  }
}

// From another thread, at moments spread over the start of the wait: while
// the door was still busy before it, as it looks, while it blocks. Every wait
// ends promptly, and a signal ends one wait only: the next one sleeps its
// time again.
TEST_F(SignalWake, SignalFromAnotherThreadAtAnyMoment_EndsTheWaitPromptly) {
  const pthread_t waiter = pthread_self();
  int late = 0;
  for (int round = 0; round < 200; ++round) {
    reopen();
    const bool while_busy = round % 4 == 0;
    const int delay_us = (round % 50) * 20;
    const std::int64_t start = test_support::steady_ms();
    std::thread sender([&] {
      if (delay_us > 0) {
        const timespec d{0, delay_us * 1000L};
        nanosleep(&d, nullptr);
      }
      pthread_kill(waiter, round % 2 ? SIGTERM : SIGHUP);
    });
    if (while_busy) sender.join();
    host_yield(2000);
    while (line_hangup_signal == 0 && test_support::steady_ms() - start < 2000) host_yield(2000);
    const std::int64_t waited = test_support::steady_ms() - start;
    if (!while_busy) sender.join();
    if (waited >= 500) ++late;
    ASSERT_NE(line_hangup_signal, 0) << "round " << round;
  }
  EXPECT_EQ(late, 0) << "of 200 waits, these slept past their signal";

  // The signal is spent: a wait after it sleeps to its bound.
  const std::int64_t start = test_support::steady_ms();
  host_yield(150);
  EXPECT_GE(test_support::steady_ms() - start, 140);
}

}  // namespace

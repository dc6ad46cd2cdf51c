// The guarded call: crash signals come back as failures with their numbers,
// ordinary returns and exceptions pass through, and the handlers that were
// there before are back afterwards.
#include "platform/host_crash.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <stdexcept>

namespace {

void divide_by_zero(void*) {
  volatile int dividend = 7;
  volatile int zero = 0;
  volatile int quotient = dividend / zero;
  (void)quotient;
}

void touch_unmapped(void*) {
  volatile std::uintptr_t unmapped = 8;
  *reinterpret_cast<volatile int*>(unmapped) = 1;
}

void raise_illegal(void*) { raise(SIGILL); }

void count(void* context) { ++*static_cast<int*>(context); }

void throw_one(void*) { throw std::runtime_error("passes through"); }

TEST(HostCrash, CrashSignals_ReturnWithTheirFailureNumbers) {
  struct Case {
    void (*body)(void*);
    int signal;
    int code;
  } cases[] = {
      {divide_by_zero, SIGFPE, 200},
      {touch_unmapped, SIGSEGV, 216},
      {raise_illegal, SIGILL, 217},
  };
  for (const auto& c : cases) {
    HostCrash crash;
    EXPECT_FALSE(host_run_guarded(c.body, nullptr, crash));
    EXPECT_EQ(crash.signal, c.signal);
    EXPECT_EQ(crash.failure_code, c.code);
    EXPECT_NE(crash.address, 0u);
  }
  // Each crash was caught afresh: the guard is ready for the next call.
  int n = 0;
  HostCrash crash;
  EXPECT_TRUE(host_run_guarded(count, &n, crash));
  EXPECT_EQ(n, 1);
}

TEST(HostCrash, TheFaultingInstructionIsTheAddress) {
  HostCrash crash;
  ASSERT_FALSE(host_run_guarded(divide_by_zero, nullptr, crash));
  const auto start = reinterpret_cast<std::uintptr_t>(&divide_by_zero);
  EXPECT_GE(crash.address, start);
  EXPECT_LT(crash.address, start + 256);
}

TEST(HostCrash, ExceptionsPassThrough_AndTheOldHandlersComeBack) {
  struct sigaction before {};
  sigaction(SIGSEGV, nullptr, &before);
  HostCrash crash;
  EXPECT_THROW(host_run_guarded(throw_one, nullptr, crash), std::runtime_error);
  struct sigaction after {};
  sigaction(SIGSEGV, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST(HostCrash, Break_IsIgnored) {
  host_ignore_break();
  raise(SIGINT);
  SUCCEED() << "still running";
  signal(SIGINT, SIG_DFL);
}

}  // namespace

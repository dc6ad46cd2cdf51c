/*
 * Checks that a raised failure carries its code and an address inside the raising function, and
 * that io_check lets 0 pass.
 */
#include "foundation/runtime_error.h"

#include <gtest/gtest.h>

namespace {

// Kept out of line so that the return address recorded by raise_runtime_error lies in this
// function's own code, just after its start.
[[gnu::noinline]] void fail_here() { raise_runtime_error(106); }

TEST(RuntimeError, Raise_CarriesTheCodeAndAnOffsetInsideTheProgram) {
  RuntimeFailure caught{0, 0};
  try {
    fail_here();
  } catch (const RuntimeFailure& failure) {
    caught = failure;
  }
  EXPECT_EQ(caught.code, 106);
  // The address lies within fail_here's code, as an offset from the load address.
  const std::uintptr_t function = code_offset_of(reinterpret_cast<std::uintptr_t>(&fail_here));
  EXPECT_GT(caught.address, function);
  EXPECT_LT(caught.address, function + 64);
}

TEST(RuntimeError, IoCheck_RaisesOnlyOnNonzero) {
  EXPECT_NO_THROW(io_check(0));
  try {
    io_check(103);
    FAIL() << "no failure raised";
  } catch (const RuntimeFailure& failure) {
    EXPECT_EQ(failure.code, 103);
  }
}

}  // namespace

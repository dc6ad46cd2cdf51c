// Yielding the processor while the door waits. The multitasker the kit looks
// for is the host operating system: giving up the time slice blocks in one
// poll() on the caller's line, the local keyboard and the signals until the
// first of them, or the time the waiting loop said it must act
// (host_wait_until), and no later than the next whole second; a loop that
// says nothing waits at most 10 ms.
#pragma once

#include <cstdint>

#include "foundation/foundation_state.h"

// The kinds the kit tells apart: 0 DESQview, 1 DoubleDOS, 2 none, 3 not yet
// looked for, 4 the host operating system.
enum : std::uint8_t {
  multitasker_desqview = 0,
  multitasker_doubledos = 1,
  multitasker_none = 2,
  multitasker_unknown = 3,
  multitasker_host = 4,
};

inline constexpr std::uint8_t& multitasker_kind = foundation_state.multitasker_kind;

void detect_multitasker();
void give_up_time_slice();

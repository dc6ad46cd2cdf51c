// Yielding the processor while the door waits. The multitasker the kit looks
// for is the host operating system: giving up the time slice blocks in poll()
// on the caller's line and the local keyboard for at most 10 ms.
#pragma once

#include <cstdint>

// The kinds the kit tells apart: 0 DESQview, 1 DoubleDOS, 2 none, 3 not yet
// looked for, 4 the host operating system.
enum : std::uint8_t {
  multitasker_desqview = 0,
  multitasker_doubledos = 1,
  multitasker_none = 2,
  multitasker_unknown = 3,
  multitasker_host = 4,
};

extern std::uint8_t multitasker_kind;

void detect_multitasker();
void give_up_time_slice();

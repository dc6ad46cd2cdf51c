/*
 * Looks for the multitasker while its kind is unknown, then yields to the host.
 */
#include "foundation/multitasker.h"

#include "platform/host_wait.h"

void detect_multitasker() { multitasker_kind = multitasker_host; }

void give_up_time_slice() {
  if (multitasker_kind == multitasker_unknown) detect_multitasker();
  host_yield(10);
}

// Crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL) as run-time failures: a guarded
// call catches them on an alternate stack and returns to its caller with the
// failure number and the failing code address, so the kit's one fatal path can
// report them. Also the break key (SIGINT), which a door run ignores.
#pragma once

#include <cstdint>

struct HostCrash {
  int signal = 0;
  // 216 for a memory fault (SIGSEGV, SIGBUS), 200 for a division by zero
  // (SIGFPE), 217 for anything else (SIGILL).
  int failure_code = 0;
  // The code address that failed (absolute; the kit makes it an offset).
  std::uintptr_t address = 0;
};

// Runs body(context) with the crash signals caught. True when body returned;
// false when a crash signal ended it, with crash filled in. The handlers that
// were there before (the screen's terminal restore, or none) are back when it
// returns either way, and an exception leaving body passes through unchanged.
// Nothing of body's frames is unwound after a crash: what it held stays held.
bool host_run_guarded(void (*body)(void*), void* context, HostCrash& crash);

// The break key does nothing from now on; programs started later (the sysop's
// DOS shell) still get it in the ordinary way.
void host_ignore_break();

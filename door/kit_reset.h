// One reset for the whole kit: every piece of its state as at program start,
// bottom up: the host line and the machine (UARTs, interrupt controller,
// vectors), the screen and keyboard, the DOS layer, the COM port, the
// session's own state, and last the layers above the session (the sysop's
// console, secured display access, the game) through the hooks they install.
// The door run starts with it, so a second run in one process behaves as a new
// process would; the test fixtures, the fuzz harness and the benchmarks start
// from it too.
//
// Left as they are: the clock a test injects, the yield hooks and idle-wait
// descriptors a test installs, the program's arguments, the size of the DOS
// memory pool, and the pauses tests shrink (foundation_settings'
// dos_error_pause_ms and dos_guard_wait_ms, delay_prompt_tenths), which are
// settings of the process, not state of a run.
#pragma once

// A layer above the session resets its own state with this; installing the
// same hook again changes nothing. Hooks run in the order installed.
using KitResetHook = void (*)();
void kit_add_reset_hook(KitResetHook hook);

void kit_reset();

// The session layer's part of kit_reset: SessionState with its defaults,
// caller input and output, macros, the caller log, time accounting, the
// configuration reader, the PCBoard work names, the drop-file run and the
// capture file. door_init starts with it.
void session_reset();

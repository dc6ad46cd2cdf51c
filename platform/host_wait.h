// The host's idle wait: the kit's "give up the time slice". A wait blocks in
// one ppoll() on the descriptors that the line and the keyboard have
// registered until the first of them has something, a signal arrives, or the
// time it was told to act falls due, then runs the yield hooks (the UART model
// moves bytes and delivers interrupts there). Nothing of the door spins
// without coming here.
//
// A loop that waits for a time says when it next has to act (host_wait_until,
// host_wait_until_next_second) before it yields; that wait then blocks until
// that time and never past the next whole second of the clock, so a door
// waiting at a prompt wakes about once a second. A wait nobody told when
// blocks for at most the time its caller gives host_yield, as it always did.
// Anything that falls due by itself (the lone Esc of the keyboard) says so
// with host_wait_due, which only ever shortens a wait.
#pragma once

#include <cstdint>

// Registers a descriptor to wake the wait; events are poll() events (POLLIN,
// POLLOUT). Returns a slot number for later changes.
int host_wait_add(int fd, short events);
void host_wait_set_events(int slot, short events);
void host_wait_remove(int slot);

// Hooks run after every wait, in the order added; a hook is added once.
using YieldHook = void (*)();
void host_add_yield_hook(YieldHook hook);
void host_remove_yield_hook(YieldHook hook);
void host_run_yield_hooks();

// Checks run before a wait blocks, added once each: true when something has
// arrived that no descriptor shows (keys pushed into the keyboard's queue
// from a hook); the wait then only polls. A check says so once per arrival.
using WaitCheck = bool (*)();
void host_wait_add_check(WaitCheck check);

// The waiting loop's own word for the next wait: it has nothing to do before
// the given moment of host_monotonic_ms() (or before the next whole second of
// the clock), so the wait may block until then. The earliest said before a
// wait counts; every wait forgets it, so the loop says it before each yield.
void host_wait_until(std::int64_t monotonic_ms);
void host_wait_until_next_second();
// Something falls due at that moment of host_monotonic_ms() (or in ms): the
// next wait, told or not, blocks no later. Said from a hook for the wait after.
void host_wait_due(std::int64_t monotonic_ms);
void host_wait_due_in(int ms);

// The signals the door acts on (the host's hang-up) end a wait whenever they
// arrive: in it, or just before it blocks, where a plain ppoll() would sleep
// on to its time. The handler calls host_wait_wake_from_signal(), which leaves
// a byte in a pipe that every wait polls with the rest. The pipe is made once,
// before the first handler is installed; it is closed at exec.
void host_wait_watch_signals();
// From a signal handler: async-signal-safe, errno as it was.
void host_wait_wake_from_signal();

// Blocks until a watched descriptor is ready, a signal arrives, or the time
// falls due: the time told (at most the next whole second), else max_ms (0
// polls once without blocking); then runs the hooks. Before a wait longer
// than max_ms the hooks also run once without blocking, so that whatever
// they still owe (drawing the local screen) is done before the door sleeps.
// Under a clock a test has put elsewhere, the wait never blocks longer than
// max_ms, since the test's clock does not move with the host's.
void host_yield(int max_ms);
// True only inside the hooks of a wait whose poll() looked at the slot's
// descriptor and found nothing to read on it (no data, end or error): a read
// there would only fail. Anywhere else, false.
bool host_wait_found_nothing(int slot);

// How many waits have blocked (ppoll() or a sleep with a time-out) since the
// program began: each is a wake-up of the door. For tests and measurement.
std::uint64_t host_wait_count();

// The host's idle wait: the kit's "give up the time slice". A wait blocks in
// poll() on the descriptors that the line and the keyboard have registered, for
// at most the time asked, then runs the yield hooks (the UART model moves bytes
// and delivers interrupts there). Nothing of the door spins without coming here.
#pragma once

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

// Blocks until a watched descriptor is ready or max_ms pass (0 polls once
// without blocking), then runs the hooks.
void host_yield(int max_ms);
// True only inside the hooks of a wait whose poll() looked at the slot's
// descriptor and found nothing to read on it (no data, end or error): a read
// there would only fail. Anywhere else, false.
bool host_wait_found_nothing(int slot);

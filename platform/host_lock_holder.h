// Another process holding a POSIX record lock on part of a file, as another
// node's program would while it updates a shared record. Tests of the sharing
// rules start one, read against it, and stop it again.
#pragma once

#include <cstdint>
#include <string>

// Forks a child that takes an exclusive record lock on length bytes from
// start of the host file and holds it until stopped. Returns the child's
// process id once the lock is in place, or -1 when that failed.
int host_start_lock_holder(const std::string& host_path, std::int64_t start, std::int64_t length);
// Ends the child and waits for it; its lock goes with it.
void host_stop_lock_holder(int pid);

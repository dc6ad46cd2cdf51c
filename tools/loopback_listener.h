// The listening socket of tumbserve, the stand-in host: bound to the loopback
// address only, so a demo door with a known caller and no password is never
// reachable from another machine.
#pragma once

#include <string>

// Listens on 127.0.0.1:port (0: a free port the system picks). Returns the
// descriptor (close-on-exec) and the port it got, or -1 with error set.
int listen_on_loopback(int port, int& bound_port, std::string& error);

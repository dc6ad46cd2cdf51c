// What the caller's-line tests share: reading what the door side sent, pumping
// the line until bytes arrive, and a pty to stand for a device or a terminal.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/host_line.h"
#include "platform/host_wait.h"
#include "test_support/caller_line.h"

// Reads what the door side sent, waiting up to ms for the first bytes.
inline std::string read_peer(int fd, int ms = 500) { return test_support::read_with_timeout(fd, ms, 20); }

inline bool peer_sees_end_of_file(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 500) <= 0) return false;
  char c;
  return read(fd, &c, 1) == 0;
}

// Pumps the line until the received count reaches want, or gives up.
inline void pump_until_input(int port, std::size_t want) {
  for (int i = 0; i < 100 && line_input_count(port) < want; ++i) {
    host_yield(5);
    line_pump(port);
  }
}

inline std::string take_all(int port) {
  std::string s;
  while (line_input_count(port) > 0) s += static_cast<char>(line_input_take(port));
  return s;
}

// A pty's master side, its slave the device that port n's line opens; -1
// when the system has none to give.
inline int pty_for_port(int port) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  setenv(("HVKCOM" + std::to_string(port)).c_str(), ptsname(master), 1);
  return master;
}

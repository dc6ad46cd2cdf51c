// For tests that put a caller at the far end of a socket pair bound to COM1:
// opening the door's side as the line, reading what the caller received, and
// small file helpers. Shared by the serial port's, the input and the sysop
// console fixtures.
#pragma once

#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/host_wait.h"
#include "platform/pc_hardware.h"
#include "serial/com_port.h"
#include "test_support/caller_line.h"

namespace caller_line_support {

// The door's COM1 on descriptor door_fd, through the BIOS or the interrupt driver.
inline void open_line_on(int door_fd, bool bios) {
  setenv("HVKCOM1", ("fd:" + std::to_string(door_fd)).c_str(), 1);
  com_reset();
  pc_hardware_reset();
  com.port = 1;
  com.via_bios = bios;
  com_open();
}

// A few idle turns of the door: what the caller sent arrives, output leaves.
inline void settle() {
  for (int i = 0; i < 3; ++i) host_yield(5);
}

// The keys the port has received, waiting a few turns for the first.
inline std::string keys_received() {
  std::string got;
  for (int i = 0; i < 5 && !com_key_ready(); ++i) settle();
  while (com_key_ready()) got += static_cast<char>(com_read_key());
  return got;
}

// Everything the door has sent to the caller's end since the last call.
inline std::string received_on(int caller_fd) {
  com_drain();
  return test_support::read_with_timeout(caller_fd, 30, 30);
}

inline void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace caller_line_support

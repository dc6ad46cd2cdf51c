// A caller's line for a test: a socket pair whose door end a test binds to
// COM1 (HVKCOM1=fd:N, bind()) and whose caller end the test reads and writes,
// with reads that wait at most a given time and never spin.
#pragma once

#include <string>

namespace test_support {

// What the peer sends on fd: waits up to first_ms for the first bytes, then
// takes more while they keep coming within quiet_ms of each other; ends at
// the peer's end of file. Never blocks past those times.
std::string read_with_timeout(int fd, int first_ms = 500, int quiet_ms = 20);
// At least want bytes of what the peer sends on fd, if they come within
// within_ms in all (fewer when they do not, or at the peer's end of file).
std::string read_count(int fd, std::size_t want, int within_ms = 1000);

class CallerLine {
 public:
  CallerLine();  // aborts the process when no socket pair can be made
  ~CallerLine();
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;

  int door_fd() const { return door_fd_; }
  int caller_fd() const { return caller_fd_; }
  // HVKCOM<port>=fd:<door end>.
  void bind(int port = 1) const;
  // The caller types bytes; false when the socket did not take them all.
  bool type(const std::string& bytes) const;
  // What the door sent since the last read (read_with_timeout).
  std::string read(int first_ms = 500, int quiet_ms = 20) const;
  // The caller hangs up: its end is closed.
  void hang_up();
  void close_door_end();

 private:
  int door_fd_ = -1;
  int caller_fd_ = -1;
};

}  // namespace test_support

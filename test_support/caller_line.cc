/*
 * Joins a test to a door through a connected pair of Unix stream sockets, so what is written at
 * one end is read at the other. The constructor makes the pair, bind puts the door end's
 * descriptor number into the environment, and the destructor closes whatever is still open. The
 * free read functions limit their waits with poll: one stops at a pause, the other at a byte
 * count.
 */
#include "test_support/caller_line.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace test_support {

std::string read_with_timeout(int fd, int first_ms, int quiet_ms) {
  std::string got;
  if (fd < 0) return got;
  pollfd p{fd, POLLIN, 0};
  // With 500 and 20, a silent line costs 500 ms and a reply ends 20 ms after its last bytes.
  while (poll(&p, 1, got.empty() ? first_ms : quiet_ms) > 0) {
    char buf[8192];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

std::string read_count(int fd, std::size_t want, int within_ms) {
  std::string got;
  if (fd < 0) return got;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(within_ms);
  while (got.size() < want) {
    // Worked out anew each round so that slow pieces share one limit: 300 ms into 1000, poll gets
    // at most 700.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buf[65536];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

CallerLine::CallerLine() {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) std::abort();
  door_fd_ = sv[0];
  caller_fd_ = sv[1];
}

CallerLine::~CallerLine() {
  hang_up();
  close_door_end();
}

void CallerLine::bind(int port) const {
  setenv(("HVKCOM" + std::to_string(port)).c_str(), ("fd:" + std::to_string(door_fd_)).c_str(), 1);
}

bool CallerLine::type(const std::string& bytes) const {
  return caller_fd_ >= 0 && ::write(caller_fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

std::string CallerLine::read(int first_ms, int quiet_ms) const {
  return read_with_timeout(caller_fd_, first_ms, quiet_ms);
}

void CallerLine::hang_up() {
  if (caller_fd_ >= 0) close(caller_fd_);
  // Marks the end closed, so the destructor does not close the number again after something else
  // has taken it.
  caller_fd_ = -1;
}

void CallerLine::close_door_end() {
  if (door_fd_ >= 0) close(door_fd_);
  door_fd_ = -1;
}

}  // namespace test_support

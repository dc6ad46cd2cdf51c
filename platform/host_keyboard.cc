#include "platform/host_keyboard.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>

#include "platform/host_wait.h"
#include "platform/terminal_keys.h"

int keyboard_escape_ms = 50;

namespace {

int input_fd = -1;
int watch_slot = -1;
std::deque<std::uint8_t> queue;
std::string pending;  // terminal bytes not yet a whole key
long long last_byte_ms = 0;
int lost = 0;

long long now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Keys queued since a loop or a wait last looked.
bool keys_unseen = false;

bool take_unseen_keys() {
  const bool unseen = keys_unseen && !queue.empty();
  keys_unseen = false;
  return unseen;
}

void enqueue(const std::string& keys) {
  // A key that arrives outside the descriptor (pushed, or decoded in a hook
  // after the loop looked) ends the next wait at once, so the loop sees it.
  if (!keys.empty()) {
    keys_unseen = true;
    host_wait_add_check(take_unseen_keys);
  }
  // An extended key is two bytes; it goes in whole or not at all.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::size_t width = (keys[i] == '\0' && i + 1 < keys.size()) ? 2 : 1;
    if (queue.size() + width > static_cast<std::size_t>(keyboard_queue_size)) {
      lost += static_cast<int>(width);
    } else {
      for (std::size_t k = 0; k < width; ++k) queue.push_back(static_cast<std::uint8_t>(keys[i + k]));
    }
    i += width - 1;
  }
}

void decode_pending() {
  if (pending.empty()) return;
  const long long waited = now_ms() - last_byte_ms;
  bool timed_out = waited >= keyboard_escape_ms;
  std::string keys;
  decode_terminal_keys(pending, timed_out, keys);
  enqueue(keys);
  // A lone Esc, or the start of a sequence, becomes keys when the terminal
  // has been quiet for keyboard_escape_ms: the wait must end by then.
  if (!pending.empty() && !timed_out) host_wait_due_in(static_cast<int>(keyboard_escape_ms - waited));
}

// Reads what the terminal has sent, without ever blocking: the descriptor is
// the sysop's tty, shared with the shell, so it is never made non-blocking.
void read_terminal() {
  if (input_fd < 0) return;
  for (;;) {
    pollfd p{input_fd, POLLIN, 0};
    int r = poll(&p, 1, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    if (p.revents & (POLLERR | POLLNVAL)) {
      host_keyboard_detach();
      break;
    }
    char buf[256];
    ssize_t n = read(input_fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The terminal hung up: no key will come from it again, and a watch on
      // it would wake every wait at once.
      host_keyboard_detach();
      break;
    }
    pending.append(buf, static_cast<std::size_t>(n));
    last_byte_ms = now_ms();
    if (n < static_cast<ssize_t>(sizeof buf)) break;
  }
  decode_pending();
}

void keyboard_hook() {
  read_terminal();
  decode_pending();
}

}  // namespace

void host_keyboard_attach(int fd) {
  host_keyboard_detach();
  input_fd = fd;
  watch_slot = host_wait_add(fd, POLLIN);
  host_add_yield_hook(keyboard_hook);
}

void host_keyboard_detach() {
  if (watch_slot >= 0) host_wait_remove(watch_slot);
  watch_slot = -1;
  input_fd = -1;
}

bool host_keyboard_attached() { return input_fd >= 0; }

bool host_keyboard_ready() {
  keyboard_hook();
  if (queue.empty()) return false;
  keys_unseen = false;
  return true;
}

std::uint8_t host_keyboard_read() {
  while (!host_keyboard_ready()) {
    if (input_fd < 0 && pending.empty()) return 0;
    // Keys come through the descriptor; a lone Esc has told the wait its time.
    host_wait_until_next_second();
    host_yield(10);
  }
  std::uint8_t key = queue.front();
  queue.pop_front();
  return key;
}

void host_keyboard_push(std::string_view pc_keys) { enqueue(std::string(pc_keys)); }

void host_keyboard_push_terminal(std::string_view terminal_bytes) {
  pending.append(terminal_bytes);
  last_byte_ms = now_ms();
  decode_pending();
  host_add_yield_hook(keyboard_hook);
}

void host_keyboard_clear() {
  queue.clear();
  pending.clear();
  lost = 0;
}

int host_keyboard_lost_count() { return lost; }

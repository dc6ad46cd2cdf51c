#include "platform/host_wait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int watched_slot = -1;
bool seen_nothing = false;
void note_what_the_wait_found() { seen_nothing = host_wait_found_nothing(watched_slot); }

}  // namespace

// A line skips its read only where the wait's poll() has just looked at its
// descriptor and found nothing: data, the other end gone, or a descriptor
// the poll did not look at all mean a read.
TEST(HostWait, FoundNothing_OnlyInsideTheHooksOfAWaitThatSawNoInput) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  watched_slot = host_wait_add(fds[0], POLLIN);
  host_add_yield_hook(note_what_the_wait_found);

  host_yield(0);
  EXPECT_TRUE(seen_nothing);
  EXPECT_FALSE(host_wait_found_nothing(watched_slot));  // not inside a wait

  ASSERT_EQ(write(fds[1], "k", 1), 1);
  host_yield(0);
  EXPECT_FALSE(seen_nothing);
  char c;
  ASSERT_EQ(read(fds[0], &c, 1), 1);

  host_wait_set_events(watched_slot, 0);  // not looked at by the poll
  host_yield(0);
  EXPECT_FALSE(seen_nothing);
  host_wait_set_events(watched_slot, POLLIN);

  close(fds[1]);
  host_yield(0);
  EXPECT_FALSE(seen_nothing);  // end of file is for the read to find

  host_remove_yield_hook(note_what_the_wait_found);
  host_wait_remove(watched_slot);
  close(fds[0]);
}

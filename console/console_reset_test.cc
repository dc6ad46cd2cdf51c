// The console's own state goes back with the kit's: console_install hooks its
// reset into kit_reset.
#include "console/console_reset.h"

#include <gtest/gtest.h>

#include "console/chat.h"
#include "console/console_install.h"
#include "door/kit_reset.h"

namespace {

TEST(ConsoleReset, KitResetPutsTheChatBackOnceTheConsoleIsInstalled) {
  console_install();
  chat_requests_on = false;
  last_poll = 300;
  kit_reset();
  EXPECT_TRUE(chat_requests_on);
  EXPECT_EQ(last_poll, 0);
}

}  // namespace
